#include "catalogue/MyFileOperation.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "platform/Handles.h"
#include "platform/Unicode.h"

namespace {

bool EndsInBackslash(const std::string& t) {
    const int n = static_cast<int>(t.size());
    return n > 0 && IsPathDelimiter(t, n);
}

// The search asks for read-only, hidden, directory and archive entries,
// which leaves out exactly the system entries and volume labels.
bool Listable(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_SYSTEM | 0x8 /* volume label */)) == 0;
}

// The basic search leaves out the short names, which the catalogue never
// shows; systems before Windows 7 know only the full one.
HANDLE FindFirstBasic(const std::string& pattern, WIN32_FIND_DATAW& data) {
    const std::wstring wide = Wide(pattern);
    HANDLE found = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (found == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        found = FindFirstFileW(wide.c_str(), &data);
    return found;
}

// Calls `visit` for every listable entry of the folder `base` (ending in a
// backslash), leaving out subfolders whose names begin with ".".
void ForEachEntry(const std::string& base,
                  const std::function<void(const WIN32_FIND_DATAW&)>& visit) {
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstBasic(base + "*.*", data));
    if (!search)
        return;
    do {
        if (!Listable(data.dwFileAttributes))
            continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] == L'.')
            continue;
        visit(data);
    } while (FindNextFileW(search.get(), &data));
}

void ListFolderLevel(const std::string& path, TStringList& list, unsigned char mode,
                     std::vector<FolderIdentity>& open) {
    const std::string base = AddSlash(path);
    const bool recursive = mode == lmAllDeep || mode == lmFilesDeep || mode == lmFoldersDeep;
    const bool listsFolders =
        mode == lmAllDeep || mode == lmFoldersDeep || mode == lmLevel || mode == lmFolders;
    const bool listsOthers = mode != lmFoldersDeep && mode != lmFolders;
    FolderIdentity self;
    const bool known = recursive && GetFolderIdentity(base, self);
    if (known) {
        for (const FolderIdentity& id : open)
            if (id == self)
                return; // a link back to a folder being listed: stop here
        open.push_back(self);
    }

    ForEachEntry(base, [&](const WIN32_FIND_DATAW& data) {
        const std::string full = base + Utf8(data.cFileName);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (listsFolders)
                list.Add(full);
            if (recursive)
                ListFolderLevel(full, list, mode, open);
        } else if (listsOthers) {
            list.Add(full);
        }
    });
    if (known)
        open.pop_back();
}

} // namespace

std::string AddSlash(const std::string& text) {
    if (text.empty())
        return text;
    std::string t = Trim(text);
    if (!EndsInBackslash(t))
        t += '\\';
    return t;
}

std::string RemoveSlash(const std::string& text) {
    if (text.empty())
        return text;
    std::string t = Trim(text);
    if (t.size() > 3 && EndsInBackslash(t))
        t.pop_back();
    return t;
}

void SplitPath(const std::string& path, char& drive, std::string& folder, std::string& name) {
    drive = 0;
    folder.clear();
    name.clear();
    std::string t = Trim(path);
    if (t.empty())
        return;
    t = RemoveSlash(t);
    const int attr = FileGetAttr(t);
    bool isFolder;
    if (attr == -1)
        isFolder = ExtractFileExt(t).empty();
    else
        isFolder = (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder) {
        folder = t;
    } else {
        name = ExtractFileName(path);
        folder = ExtractFileDir(path);
    }
    if (folder.size() >= 2 && folder[1] == ':') {
        drive = folder[0];
        folder = folder.substr(2);
    }
}

std::string StripExt(const std::string& name) {
    if (name.empty())
        return name;
    const std::string ext = ExtractFileExt(name);
    if (ext.empty())
        return name;
    if (ext.size() == name.size())
        return std::string();
    return name.substr(0, name.size() - ext.size());
}

bool FolderExists(const std::string& path) {
    return DirectoryExists(path);
}

bool IsFolder(const std::string& path) {
    const int attr = FileGetAttr(path);
    return attr != -1 && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
    return FileGetAttr(path) != -1;
}

std::string VolumeRoot(const std::string& path) {
    const std::string t = Trim(path);
    if (t.size() >= 2 && t[1] == ':')
        return t.substr(0, 2) + "\\";
    if (t.size() >= 2 && t[0] == '\\' && t[1] == '\\') {
        // \\server\share\: the share is the volume.
        const size_t server = t.find('\\', 2);
        if (server == std::string::npos)
            return std::string();
        const size_t share = t.find('\\', server + 1);
        return share == std::string::npos ? t + "\\" : t.substr(0, share + 1);
    }
    return std::string();
}

namespace {

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Characters no file name holds on any volume (a colon only after a drive
// letter): such a line, from a file that never was a list, names nothing
// even on a drive that is not there now.
bool NoVolumeHolds(const std::string& path) {
    const bool longForm = path.rfind("\\\\?\\", 0) == 0;
    const size_t drive = longForm ? 4 : 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '*' ||
            (c == '?' && !(longForm && i == 2)) ||
            (c == ':' && !(i == drive + 1 && IsDriveLetter(path[drive]))))
            return true;
    }
    return false;
}

// "C:\..." or "\\server\share\...": a path that names its volume. Any other
// form ("a.txt", "\tmp", "C:a.txt") is found from a current folder and is
// judged there and then, never kept for a volume that may come back.
bool NamesItsVolume(const std::string& path) {
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\')
        return true;
    if (path.rfind("\\\\", 0) != 0)
        return false;
    // A server and a share, both named.
    const size_t server = path.find('\\', 2);
    return server != std::string::npos && server > 2 && server + 1 < path.size() &&
           path[server + 1] != '\\';
}

} // namespace

TPathPresence ProbePath(const std::string& path, DWORD* attributes, TVolumesAsked* volumes) {
    if (NoVolumeHolds(path)) {
        if (attributes)
            *attributes = INVALID_FILE_ATTRIBUTES;
        return TPathPresence::Missing;
    }
    const DWORD found = GetFileAttributesW(Wide(path).c_str());
    if (attributes)
        *attributes = found;
    if (found != INVALID_FILE_ATTRIBUTES)
        return TPathPresence::Present;
    const DWORD error = GetLastError();
    if (!NamesItsVolume(path))
        return TPathPresence::Missing;
    // A name no volume can hold (a "|" in it, say) is gone wherever it is.
    if (error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
        error == ERROR_FILENAME_EXCED_RANGE)
        return TPathPresence::Missing;
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        return TPathPresence::Unreachable;
    const std::string root = VolumeRoot(path);
    const auto answers = [&root] {
        return GetFileAttributesW(Wide(root).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    bool answered = false;
    if (!volumes) {
        answered = answers();
    } else if (const auto asked = volumes->find(root); asked != volumes->end()) {
        answered = asked->second;
    } else {
        answered = answers();
        volumes->emplace(root, answered);
    }
    return answered ? TPathPresence::Missing : TPathPresence::Unreachable;
}

std::string LastFolderName(const std::string& path) {
    if (path.empty())
        return std::string();
    char drive = 0;
    std::string folder, name;
    SplitPath(RemoveSlash(path), drive, folder, name);
    folder = Trim(folder);
    if (folder.empty() || folder == "\\")
        return std::string();
    return folder.substr(static_cast<size_t>(LastDelimiter("\\", folder)));
}

bool GetFolderIdentity(const std::string& path, FolderIdentity& identity) {
    FileHandle folder(CreateFileW(Wide(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder.get(), &info))
        return false;
    // Some volumes report 0 for every file: that identifies nothing.
    if (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0)
        return false;
    identity.Volume = info.dwVolumeSerialNumber;
    identity.IndexHigh = info.nFileIndexHigh;
    identity.IndexLow = info.nFileIndexLow;
    return true;
}

void ListFolder(const std::string& path, TStringList& list, unsigned char mode) {
    std::vector<FolderIdentity> open;
    ListFolderLevel(path, list, mode, open);
}

std::unique_ptr<TStringList> ListFolderSorted(const std::string& path) {
    auto list = std::make_unique<TStringList>();
    for (const FolderEntry& entry : ListFolderEntries(path))
        list->AddShared(entry.Path);
    return list;
}

std::vector<FolderEntry> ListFolderEntries(const std::string& path, size_t limit, bool* cut) {
    struct Listed {
        FolderEntry Entry;
        std::wstring Name; // as the search gave it, for sorting
        size_t Found;      // the search's order, where names compare equal
    };
    // Subfolders first, then by name ignoring case. Every path starts with
    // the same folder, so comparing the names alone orders them as
    // comparing the paths would; they are compared as the search gave them,
    // without converting them again.
    const auto before = [](const Listed& a, const Listed& b) {
        if (a.Entry.IsFolder() != b.Entry.IsFolder())
            return a.Entry.IsFolder();
        const int order = CompareTextW(a.Name, b.Name);
        return order != 0 ? order < 0 : a.Found < b.Found;
    };
    // Beyond the limit only the first entries are kept: whenever twice as
    // many have been found, the later half goes.
    const size_t keep = std::min(limit, std::numeric_limits<size_t>::max() / 2);
    std::vector<Listed> listed;
    bool left = false;
    const auto trim = [&] {
        if (listed.size() <= keep)
            return;
        std::nth_element(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(keep),
                         listed.end(), before);
        listed.resize(keep);
        left = true;
    };
    const std::string base = AddSlash(path);
    size_t found = 0;
    ForEachEntry(base, [&](const WIN32_FIND_DATAW& data) {
        listed.push_back({{std::make_shared<const std::string>(base + Utf8(data.cFileName)),
                           data.dwFileAttributes},
                          std::wstring(data.cFileName),
                          found++});
        if (listed.size() >= 2 * keep + 1)
            trim();
    });
    trim();
    std::sort(listed.begin(), listed.end(), before);
    if (cut)
        *cut = left;
    std::vector<FolderEntry> entries;
    entries.reserve(listed.size());
    for (Listed& l : listed)
        entries.push_back(std::move(l.Entry));
    return entries;
}
