#include "catalogue/CatalogueModel.h"

#include <algorithm>
#include <climits>

#include "catalogue/MyFileOperation.h"

const char* const kUnavailableMark = " (未接続)";
const char* const kReadingMark = " (読み込み中)";
const char* const kCutEntry = "このフォルダを開く (以下省略)";
const char* const kRootsCutEntry = "以下省略 (残りの登録は一覧ファイルにあります)";

namespace {

const char* const kShortcutSuffix = "へのショートカット";

} // namespace

// ------------------------------------------------------------ display names

std::string DisplayName(const std::string& path, int mode) {
    return DisplayName(path, mode,
                       mode == static_cast<int>(TDisplayMode::FileAndFolder) && IsFolder(path));
}

std::string DisplayName(const std::string& path, int mode, bool isFolder) {
    switch (static_cast<TDisplayMode>(mode)) {
    case TDisplayMode::FullPath:
        return path;
    case TDisplayMode::FileName:
        return BareFileName(path);
    case TDisplayMode::FileAndFolder: {
        const std::string folder = LastFolderName(path);
        if (isFolder)
            return folder;
        return folder + "\\" + BareFileName(path);
    }
    }
    return std::string();
}

std::string BareFileName(const std::string& path) {
    std::string name = ExtractFileName(path);
    const std::string ext = Trim(AnsiLowerCase(ExtractFileExt(name)));
    if (ext == ".exe" || ext == ".lnk" || ext == ".url") {
        name = StripExt(name);
        const int at = AnsiPos(kShortcutSuffix, name);
        if (at > 0)
            name.resize(static_cast<size_t>(at - 1));
    }
    return name;
}

// -------------------------------------------------------------------- rows

const char* TCatalogueRow::NamePrefix() const {
    switch (Kind) {
    case TCatalogueRowKind::RootEntry:
    case TCatalogueRowKind::FolderHead:
        return "mn";
    case TCatalogueRowKind::FileItem:
    case TCatalogueRowKind::CutEntry:
        return "smn";
    case TCatalogueRowKind::EmptyFolderRoot:
    case TCatalogueRowKind::RootsCutEntry:
        break;
    }
    return nullptr;
}

// ------------------------------------------------------------------- build

int TCatalogueModel::StartBuild(int registered) {
    FRows.clear();
    FRootCount = 0;
    FNextIndex = 0;
    FListedEntries = 0;
    FHasUnavailableRoots = false;
    FCutRoots.clear();
    const int shown = std::min(registered, RootLimit());
    FRootsCut = shown < registered;
    return shown;
}

int TCatalogueModel::RootLimit() const {
    // The roots are one more list of entries, held to what a folder may show.
    return static_cast<int>(std::min<size_t>(FLimits.FolderEntries, INT_MAX));
}

std::vector<TCatalogueRow> TCatalogueModel::TakeRows() {
    std::vector<TCatalogueRow> rows;
    rows.swap(FRows);
    return rows;
}

TCatalogueModel::TRootOutcome TCatalogueModel::AppendRoot(const std::string& path,
                                                          const TRootShape& shape,
                                                          const TRootListing* listing) {
    FShape = shape;
    if (!listing) {
        AddMarkedRoot(path, kReadingMark);
        return TRootOutcome::Reading;
    }
    if (listing->Presence == TPathPresence::Unreachable) {
        FHasUnavailableRoots = true;
        AddMarkedRoot(path, kUnavailableMark);
        return TRootOutcome::Unavailable;
    }
    if (listing->Contents) {
        FRootCut = false;
        AppendFolderRoot(path, *listing->Contents);
        FRootCount += 1;
        if (!FRootCut)
            return TRootOutcome::Expanded;
        FCutRoots.insert(path);
        return TRootOutcome::ExpandedCut;
    }
    const bool isFolder = listing->IsFolder();
    AddRow(TCatalogueRowKind::RootEntry, -1, std::make_shared<const std::string>(path),
           listing->Attributes, ExtractFileName(DisplayName(path, shape.MenuMode, isFolder)),
           isFolder);
    FRootCount += 1;
    return TRootOutcome::Single;
}

// A root whose volume is away (a stick in a drawer, a server asleep), or
// has not answered yet, is one entry, marked, until the answer comes;
// choosing it opens it as any entry, or says why it cannot.
void TCatalogueModel::AddMarkedRoot(const std::string& path, const char* mark) {
    AddRow(TCatalogueRowKind::RootEntry, -1, std::make_shared<const std::string>(path),
           INVALID_FILE_ATTRIBUTES,
           ExtractFileName(DisplayName(path, FShape.MenuMode, false)) + mark, false,
           std::make_shared<const std::string>(DisplayName(path, FShape.TreeMode, false) + mark));
    FRootCount += 1;
}

// Neither a launch nor an index of its own: it only says that the list
// holds more, and as the last root nothing after it needs a position.
void TCatalogueModel::AppendRootsCutEntry() {
    TCatalogueRow row;
    row.Kind = TCatalogueRowKind::RootsCutEntry;
    row.MenuCaption = kRootsCutEntry;
    row.NodeText = std::make_shared<const std::string>(kRootsCutEntry);
    FRows.push_back(std::move(row));
}

// A row that is an item takes the next index; its node shows the path in
// the tree's mode unless it is given a text of its own.
int TCatalogueModel::AddRow(TCatalogueRowKind kind, int parent,
                            std::shared_ptr<const std::string> path, DWORD attributes,
                            std::string menuCaption, bool isFolder,
                            std::shared_ptr<const std::string> nodeText) {
    TCatalogueRow row;
    row.Kind = kind;
    row.Parent = parent;
    row.Attributes = attributes;
    row.MenuCaption = std::move(menuCaption);
    row.NodeText = nodeText ? std::move(nodeText) : NodeText(path, isFolder);
    if (kind != TCatalogueRowKind::EmptyFolderRoot) {
        row.Index = FNextIndex++;
        row.Path = std::move(path);
    }
    FRows.push_back(std::move(row));
    return static_cast<int>(FRows.size() - 1);
}

// A full path shares the item's text: a big tree then keeps each path once.
std::shared_ptr<const std::string>
TCatalogueModel::NodeText(const std::shared_ptr<const std::string>& path, bool isFolder) const {
    if (FShape.TreeMode == static_cast<int>(TDisplayMode::FullPath))
        return path;
    return std::make_shared<const std::string>(DisplayName(*path, FShape.TreeMode, isFolder));
}

// ------------------------------------------------------- folder expansion

// Menu and tree are made in one walk, so that both show the same listing. A
// folder whose listing is empty has no menu item and takes no index. A
// root folder still needs its root node (root positions are list
// positions); it shows no icon. A nested one gets no node at all.
void TCatalogueModel::AppendFolderRoot(const std::string& path, const TListedFolder& contents) {
    auto shared = std::make_shared<const std::string>(path);
    if (contents.Entries.empty()) {
        AddRow(TCatalogueRowKind::EmptyFolderRoot, -1, std::move(shared), FILE_ATTRIBUTE_DIRECTORY,
               std::string(), true);
        return;
    }
    std::string caption = DisplayName(path, FShape.MenuMode, true);
    const int head = AddRow(TCatalogueRowKind::FolderHead, -1, std::move(shared),
                            FILE_ATTRIBUTE_DIRECTORY, std::move(caption), true);
    AppendFolderContents(path, contents, head);
}

void TCatalogueModel::AppendFolderContents(const std::string& path, const TListedFolder& folder,
                                           int head) {
    for (size_t i = 0; i < folder.Entries.size(); ++i) {
        // Past what the catalogue may hold, the rest is left to the shell.
        if (Full()) {
            AddCutEntry(path, head);
            return;
        }
        FListedEntries += 1;
        const FolderEntry& entry = folder.Entries[i];
        // A subfolder not expanded (a link back to a folder above it, or
        // one past the limits) is a single entry like a file.
        if (const TListedFolder* sub = folder.Expansion(i)) {
            if (sub->Entries.empty())
                continue;
            const int subhead =
                AddRow(TCatalogueRowKind::FolderHead, head, entry.Path, entry.Attributes,
                       DisplayName(*entry.Path, FShape.MenuMode, true), true);
            AppendFolderContents(*entry.Path, *sub, subhead);
            continue;
        }
        AddRow(TCatalogueRowKind::FileItem, head, entry.Path, entry.Attributes,
               DisplayName(*entry.Path, FShape.MenuMode, entry.IsFolder()), entry.IsFolder());
    }
    if (folder.Cut)
        AddCutEntry(path, head);
}

// An item like any other (its index, image and launch table entry): it
// opens the folder itself, where the shell shows everything.
void TCatalogueModel::AddCutEntry(const std::string& folder, int head) {
    FRootCut = true;
    AddRow(TCatalogueRowKind::CutEntry, head, std::make_shared<const std::string>(folder),
           FILE_ATTRIBUTE_DIRECTORY, kCutEntry, true,
           std::make_shared<const std::string>(kCutEntry));
}
