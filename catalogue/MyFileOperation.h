// Path functions and the folder listing. Paths are UTF-8 texts; the
// system's wide functions are called with them converted.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"

std::string AddSlash(const std::string& text);
std::string RemoveSlash(const std::string& text);
// drive: the drive letter or 0; folder and name as the path gives them.
void SplitPath(const std::string& path, char& drive, std::string& folder, std::string& name);
std::string StripExt(const std::string& name);
bool FolderExists(const std::string& path);
bool IsFolder(const std::string& path);
bool PathExists(const std::string& path);

// What a volume says of a path. Missing only when the volume itself
// answered (its root is there) and said the path is not: a drive without
// its medium, a stick not plugged in or a server out of reach cannot tell
// whether the path is gone.
// `attributes`, when given, receives the path's attributes (present) or
// INVALID_FILE_ATTRIBUTES: a caller that needs both asks the volume once.
enum class TPathPresence { Present, Missing, Unreachable };
// Volume roots already asked whether they answer, so that judging many
// missing paths on one volume asks its root once.
using TVolumesAsked = std::map<std::string, bool>;
TPathPresence ProbePath(const std::string& path, DWORD* attributes = nullptr,
                        TVolumesAsked* volumes = nullptr);
// The root of the path's volume with its backslash ("C:\",
// "\\server\share\"); empty for a relative path.
std::string VolumeRoot(const std::string& path);
// The name of the last folder of the path (a file's holding folder, a
// folder's own name); empty in or at a drive root.
std::string LastFolderName(const std::string& path);

// What ListFolder lists. Any value from 6 to 255 lists as lmFiles.
enum TListMode : unsigned char {
    // Subfolders and other entries, each subfolder followed by its own
    // contents, down every level.
    lmAllDeep = 0,
    // Other entries only, down every level.
    lmFilesDeep = 1,
    // Subfolders only, each followed by its own subfolders.
    lmFoldersDeep = 2,
    // Subfolders and other entries of this folder only.
    lmLevel = 3,
    // Other entries of this folder only.
    lmFiles = 4,
    // Subfolders of this folder only.
    lmFolders = 5,
};

// Appends the folder's entries as full paths, as `mode` (a TListMode)
// says. Subfolders whose names begin with "." are skipped; entries marked
// as system are not returned. Never clears the list. A folder link back to
// a folder being listed is listed but not descended into again.
void ListFolder(const std::string& path, TStringList& list, unsigned char mode);
// The folder's own entries (lmLevel), sorted ignoring case, subfolders
// first.
std::unique_ptr<TStringList> ListFolderSorted(const std::string& path);

// One entry of a folder listing, with the attributes the listing gave, so
// that nobody has to ask the file system about it again.
struct FolderEntry {
    // Shared with the launch table, the hints and the kept listings, which
    // all hold the same text.
    std::shared_ptr<const std::string> Path;
    DWORD Attributes = 0;
    bool IsFolder() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // A junction, symbolic link or mount point: the only kind of entry
    // through which a folder can lead back to one of its ancestors.
    bool IsLink() const { return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};
// The same entries as ListFolderSorted, in the same order; at most the
// first `limit` of them, `cut` (when given) telling whether any were left
// out. A folder of any size then costs memory for `limit` entries only.
std::vector<FolderEntry> ListFolderEntries(const std::string& path,
                                           size_t limit = static_cast<size_t>(-1),
                                           bool* cut = nullptr);

// Identifies a folder on disk whatever path leads to it, so that links back
// to an ancestor can be recognised.
struct FolderIdentity {
    DWORD Volume = 0;
    DWORD IndexHigh = 0;
    DWORD IndexLow = 0;
    bool operator==(const FolderIdentity& o) const {
        return Volume == o.Volume && IndexHigh == o.IndexHigh && IndexLow == o.IndexLow;
    }
};
// False when the folder cannot be opened or its volume gives no usable
// file ID (all zero); such a folder is expanded without the loop check.
bool GetFolderIdentity(const std::string& path, FolderIdentity& identity);
