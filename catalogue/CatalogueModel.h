// The catalogue as data: what the launcher menu, the view tree, the images
// and the launch table show for the registered roots, made from the roots'
// listings (read off the user-interface thread, catalogue/RootListing.h),
// the limits and the display modes, without any window. The form applies
// the rows this makes to its menu, tree, image list and launch table.
//
// Item indices are handed out from 0 upwards, one per row that is an item,
// in the order the rows are made: index i is the launch table's entry i,
// image i, the menu item tagged i and (while every expanded folder lists
// something) the tree node at depth-first position i.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalogue/RootListing.h"

// How an item's text is made from its path. The menu and the tree each
// have their mode (the index chosen in their combo box); any other value,
// as -1 when none is chosen, gives an empty text.
enum class TDisplayMode : int {
    FullPath = 0,
    FileName = 1,      // without a launch extension and the shortcut suffix
    FileAndFolder = 2, // the holding folder's name, a backslash, the file name
};

// The file name without a launch extension (.exe, .lnk, .url) and, for
// those, without the suffix that the shell gives the names of shortcuts.
std::string BareFileName(const std::string& path);
// The path's text in display mode `mode`; asks the file system whether the
// path is a folder when the mode needs it.
std::string DisplayName(const std::string& path, int mode);
// The same, when the caller knows whether the path is a folder.
std::string DisplayName(const std::string& path, int mode, bool isFolder);

// The folder rule: registered folders are expanded into submenus and
// subtrees only under this value; every other one keeps them whole.
constexpr std::int32_t kExpandFolders = 0;

// The texts of the entries that stand for no path of their own.
// After the name of a registered path whose volume cannot be reached now.
extern const char* const kUnavailableMark;
// After the name of a registered path whose volume has not answered yet.
extern const char* const kReadingMark;
// The last entry of a folder cut for the catalogue's limits.
extern const char* const kCutEntry;
// The last root entry when the list holds more roots than are shown.
extern const char* const kRootsCutEntry;

enum class TCatalogueRowKind : unsigned char {
    // A registered file, a folder kept whole, or a root whose volume is
    // away or has not answered yet: a top-level entry that launches.
    RootEntry,
    // An expanded folder's submenu entry, at any depth: launches nothing.
    FolderHead,
    // An entry inside an expanded folder, at any depth: launches.
    FileItem,
    // The last entry of a folder cut for the limits: opens the folder.
    CutEntry,
    // A registered folder whose listing is empty: a root node only (root
    // positions are list positions), no item index and no menu entry.
    EmptyFolderRoot,
    // Says the list holds more roots than are shown: a disabled menu entry
    // and a root node, with no item index.
    RootsCutEntry,
};

// One row of the catalogue: a menu item, a tree node or both.
struct TCatalogueRow {
    TCatalogueRowKind Kind = TCatalogueRowKind::FileItem;
    // The row this one is under in the same table; -1 at the top level
    // (the menu's top level and the tree's roots).
    int Parent = -1;
    // The item index; -1 for a row that is no item.
    int Index = -1;
    // What the listing said of the path, for its icon.
    DWORD Attributes = INVALID_FILE_ATTRIBUTES;
    // The launch table's entry and the menu item's hint; null for a row
    // that is no item. Shared with the listing where it came from one.
    std::shared_ptr<const std::string> Path;
    std::string MenuCaption;
    // Shares Path when the tree shows full paths.
    std::shared_ptr<const std::string> NodeText;

    bool InMenu() const { return Kind != TCatalogueRowKind::EmptyFolderRoot; }
    bool Launches() const {
        return Kind == TCatalogueRowKind::RootEntry || Kind == TCatalogueRowKind::FileItem ||
               Kind == TCatalogueRowKind::CutEntry;
    }
    // The menu item's name is this followed by the index; null: no name.
    const char* NamePrefix() const;
};

class TCatalogueModel {
public:
    // The display modes and the folder rule a root is made with: a remake
    // (its listing arrived) keeps them, and only a build of the user's
    // takes the modes as they are then.
    struct TRootShape {
        int MenuMode;
        int TreeMode;
        bool Expand;
    };
    // What became of a root.
    enum class TRootOutcome {
        Single,      // one entry: a file, or a folder kept whole
        Reading,     // one marked entry: its listing is on its way
        Unavailable, // one marked entry: its volume cannot be reached
        Expanded,    // a submenu and a subtree, every listed entry in them
        ExpandedCut, // the same, cut for the limits
    };

    // A registered drive root or a huge share must not fill the memory, nor
    // a folder of 50,000 files make a menu that takes seconds to open: the
    // catalogue lists at most this much, and shows where it was cut.
    static constexpr size_t kCatalogueEntries = 50000;
    static constexpr size_t kFolderEntries = 5000;

    // Starts a catalogue of `registered` roots: no items, nothing cut.
    // Returns how many of them it shows (see RootLimit).
    int StartBuild(int registered);
    // After rows were applied only in part (the platform failed halfway):
    // the items and roots the form holds, where the next ones continue.
    void ResumeAt(std::int32_t nextIndex, std::int32_t rootCount) {
        FRows.clear();
        FNextIndex = nextIndex;
        FRootCount = rootCount;
    }
    // Appends the rows of one root. `listing` null: not read yet.
    TRootOutcome AppendRoot(const std::string& path, const TRootShape& shape,
                            const TRootListing* listing);
    // The last row of a catalogue that does not show every root.
    void AppendRootsCutEntry();

    // The rows made since the last call, handed over; Parent counts within
    // the returned table.
    std::vector<TCatalogueRow> TakeRows();
    const std::vector<TCatalogueRow>& Rows() const { return FRows; }

    // The index the next item takes.
    std::int32_t NextIndex() const { return FNextIndex; }
    // Roots made since the build started.
    std::int32_t RootCount() const { return FRootCount; }

    // What the catalogue may hold; kept listings stay as they were read.
    void SetLimits(const TListingLimits& limits) { FLimits = limits; }
    const TListingLimits& Limits() const { return FLimits; }
    // How many roots menu and tree show, at most: a list of 100,000 lines
    // must not make a menu of 100,000 items. The others stay registered.
    int RootLimit() const;
    // Whether the catalogue holds as many listed entries as it may.
    bool Full() const { return FListedEntries >= FLimits.Entries; }

    // The build met a root whose volume could not be reached.
    bool HasUnavailableRoots() const { return FHasUnavailableRoots; }
    // Registered folders that this build cut.
    const std::set<std::string>& CutRoots() const { return FCutRoots; }
    // This build left roots out.
    bool RootsCut() const { return FRootsCut; }

private:
    int AddRow(TCatalogueRowKind kind, int parent, std::shared_ptr<const std::string> path,
               DWORD attributes, std::string menuCaption, bool isFolder,
               std::shared_ptr<const std::string> nodeText = nullptr);
    void AddMarkedRoot(const std::string& path, const char* mark);
    void AppendFolderRoot(const std::string& path, const TListedFolder& contents);
    void AppendFolderContents(const std::string& path, const TListedFolder& folder, int head);
    void AddCutEntry(const std::string& folder, int head);
    std::shared_ptr<const std::string> NodeText(const std::shared_ptr<const std::string>& path,
                                                bool isFolder) const;

    std::vector<TCatalogueRow> FRows;
    std::int32_t FRootCount = 0;
    std::int32_t FNextIndex = 0;
    TListingLimits FLimits{kCatalogueEntries, kFolderEntries};
    // Entries the build took from listings, against the limit.
    size_t FListedEntries = 0;
    bool FHasUnavailableRoots = false;
    std::set<std::string> FCutRoots;
    bool FRootsCut = false;
    bool FRootCut = false; // the root being added was cut
    TRootShape FShape{static_cast<int>(TDisplayMode::FileName),
                      static_cast<int>(TDisplayMode::FullPath), true};
};
