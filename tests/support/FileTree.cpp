#include "FileTree.h"

#include <windows.h>

#include "Handles.h"

namespace {

bool IsRealFolder(const WIN32_FIND_DATAA& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Calls `visit` for every entry of `folder` but "." and "..".
template <typename Visit> void ForEachEntry(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAA data;
    FindHandle search(FindFirstFileA((folder + "\\*").c_str(), &data));
    if (!search)
        return;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..")
            visit(folder + "\\" + name, data);
    } while (FindNextFileA(search.get(), &data));
}

void CollectBelow(const std::string& folder, std::vector<std::string>& into) {
    ForEachEntry(folder, [&](const std::string& full, const WIN32_FIND_DATAA& data) {
        into.push_back(full);
        if (IsRealFolder(data))
            CollectBelow(full, into);
    });
}

} // namespace

void RemoveTree(const std::string& path) {
    ForEachEntry(path, [](const std::string& full, const WIN32_FIND_DATAA& data) {
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (IsRealFolder(data))
            RemoveTree(full);
        else if (!DeleteFileA(full.c_str()))
            RemoveDirectoryA(full.c_str()); // a link to a folder
    });
    RemoveDirectoryA(path.c_str());
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> paths;
    CollectBelow(folder, paths);
    return paths;
}
