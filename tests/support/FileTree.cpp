/*
 * Creates, lists and deletes files and folders for tests through the wide Windows calls.
 * RemoveTree and FilesBelow share one directory walk and one rule for what to descend into.
 * TempFolder ties a uniquely named folder to an object's life: the constructor makes it, File and
 * Folder fill it, and the destructor removes the whole tree.
 */
#include "support/FileTree.h"

#include <atomic>
#include <stdexcept>

#include <windows.h>

#include "platform/Handles.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"

namespace {

// A junction or folder link carries both attributes. Treating it as a leaf keeps the recursion
// from leaving the tree or running in circles.
bool IsRealFolder(const WIN32_FIND_DATAW& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Calls `visit` for every entry of `folder` but "." and "..".
template <typename Visit> void ForEachEntry(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileW(Wide(folder + "\\*").c_str(), &data));
    // A folder that is missing or cannot be opened counts as empty, so neither walk reports it.
    if (!search)
        return;
    do {
        const std::string name = Utf8(data.cFileName);
        if (name != "." && name != "..")
            visit(folder + "\\" + name, data);
    } while (FindNextFileW(search.get(), &data));
}

void CollectBelow(const std::string& folder, std::vector<std::string>& into) {
    ForEachEntry(folder, [&](const std::string& full, const WIN32_FIND_DATAW& data) {
        into.push_back(full);
        if (IsRealFolder(data))
            CollectBelow(full, into);
    });
}

} // namespace

void RemoveTree(const std::string& path) {
    ForEachEntry(path, [](const std::string& full, const WIN32_FIND_DATAW& data) {
        const std::wstring wide = Wide(full);
        // DeleteFileW refuses read-only files. The attributes in `data` were read earlier, so the
        // test below still sees the original ones.
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (IsRealFolder(data))
            RemoveTree(full);
        else if (!DeleteFileW(wide.c_str()))
            RemoveDirectoryW(wide.c_str()); // a link to a folder
    });
    // Windows removes only empty folders, so this comes after the contents. Failures are ignored:
    // what could not be deleted stays behind.
    RemoveDirectoryW(Wide(path).c_str());
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> paths;
    CollectBelow(folder, paths);
    return paths;
}

// Starts at 3 to skip a drive root: "C:\a\b" creates "C:\a" at i = 4, then "C:\a\b" at i = 6, the
// end of the string. Calls for folders that already exist fail, and that result is ignored.
void CreateFolders(const std::string& path) {
    // Every backslash byte of a UTF-8 path is a backslash.
    for (size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '\\')
            CreateDirectoryW(Wide(path.substr(0, i)).c_str(), nullptr);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        throw std::runtime_error("cannot create " + path);
    // Continues from `done` after a partial write. Zero bytes written counts as a failure, or the
    // loop would never end; empty content skips it.
    for (size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, nullptr) ||
            written == 0)
            throw std::runtime_error("cannot write " + path);
        done += written;
    }
}

std::string MakeUniqueTempFolder(const std::string& prefix) {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH, base);
    // When the buffer is too small, the call returns the size it needs, which exceeds MAX_PATH.
    if (n == 0 || n > MAX_PATH)
        throw std::runtime_error("no temporary folder");
    const std::string folder = Utf8(base);
    // Shared by every thread: each try takes a number no other try had.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        const std::string path = folder + prefix + std::to_string(GetCurrentProcessId()) + "_" +
                                 std::to_string(++counter);
        if (CreateDirectoryW(Wide(path).c_str(), nullptr))
            return path;
        // Only a taken name, perhaps left by an earlier process with the same id, is worth another
        // number. Any other error would just repeat.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create " + path);
    }
}

TempFolder::TempFolder(const std::string& prefix) : FPath(MakeUniqueTempFolder(prefix)) {}

TempFolder::~TempFolder() {
    RemoveTree(FPath);
}

std::string TempFolder::File(const std::string& relative, const std::string& bytes) const {
    const std::string path = *this / relative;
    CreateFolders(ExtractFileDir(path));
    WriteFileBytes(path, bytes);
    return path;
}

std::string TempFolder::Folder(const std::string& relative) const {
    const std::string path = *this / relative;
    CreateFolders(path);
    return path;
}

std::string WindowsPathOf(const std::string& unixPath) {
    std::string path = unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // Searching backwards from position 0 tests the prefix alone: "/src/a.txt" becomes
    // "Z:\src\a.txt", while "C:/a" becomes "C:\a".
    return path.rfind("\\", 0) == 0 ? "Z:" + path : path;
}
