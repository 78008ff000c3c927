// The catalogue: the launch table, the launcher menu, the view tree and the
// icon list, all derived from the registration list. Item index i is at
// once FLaunchList[i], image i, the menu item tagged i and (while every
// expanded folder lists something) the tree node at depth-first position i.
#include "mainwindow/UnMein.h"

#include "catalogue/CatalogueSource.h"
#include "catalogue/IconFetcher.h"
#include "catalogue/MyFileOperation.h"
#include "mainwindow/UnGlobal.h"
#include "platform/UiThread.h"

#include <dbt.h>

#include <algorithm>
#include <climits>

namespace {

const char* const kShortcutSuffix = "へのショートカット";
// After the name of a registered path whose volume cannot be reached now.
const char* const kUnavailableMark = " (未接続)";
// After the name of a registered path whose volume has not answered yet.
const char* const kReadingMark = " (読み込み中)";
// The last entry of a folder cut for the catalogue's limits.
const char* const kCutEntry = "このフォルダを開く (以下省略)";
// The last root entry when the list holds more roots than are shown.
const char* const kRootsCutEntry = "以下省略 (残りの登録は一覧ファイルにあります)";
const char* const kRootsCutNotice =
    "登録が多すぎるため、メニューとツリーには最初の %s 件だけを表示しています。\r\n\r\n"
    "残りの登録も一覧ファイルにそのまま残ります。";
// The notice of cut folders: the head, their paths, the tail, the limits.
const char* const kCutNoticeHead =
    "次のフォルダは項目が多すぎるため、メニューとツリーには一部だけを表示しています。";
const char* const kCutNoticeTail = "省略した所にある「このフォルダを開く」で、フォルダそのものを開"
                                   "けます。登録はそのまま残ります。";

// 50000 as "50,000", as the notice shows counts.
std::string Grouped(size_t count) {
    std::string digits = std::to_string(count);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

} // namespace

// ------------------------------------------------------------ display names

std::string TFmMein::DisplayName(const std::string& path, int mode) const {
    return DisplayName(path, mode, mode == 2 && IsFolder(path));
}

std::string TFmMein::DisplayName(const std::string& path, int mode, bool isFolder) const {
    switch (mode) {
    case 0:
        return path;
    case 1:
        return BareFileName(path);
    case 2: {
        const std::string folder = LastFolderName(path);
        if (isFolder)
            return folder;
        return folder + "\\" + BareFileName(path);
    }
    default:
        return std::string();
    }
}

std::string TFmMein::BareFileName(const std::string& path) const {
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

// ------------------------------------------------------------------ rebuild

TFmMein::TRootShape TFmMein::CurrentShape() const {
    return {ComboBox1->ItemIndex(), ComboBox2->ItemIndex(), !KeepFoldersWhole()};
}

void TFmMein::BuildCatalogue() {
    // Every root takes the modes as they are now.
    FRootShapes.assign(static_cast<size_t>(FRegistList->Count()), CurrentShape());
    // What cannot be followed is read again, and fills in as it arrives.
    FSource->RereadUnless([this](const std::string& root) { return KeepsListingsOf(root); });
    MakeCatalogue();
}

void TFmMein::MakeCatalogue() {
    if (FRootShapes.size() != static_cast<size_t>(FRegistList->Count()))
        FRootShapes.assign(static_cast<size_t>(FRegistList->Count()), CurrentShape());
    DropRootsFoundGone();
    // Watched before they are read: a change in between is not missed.
    WatchRegisteredFolders();
    FHasUnavailableRoots = false;
    FLaunchList->Clear();
    FRootCount = 0;
    FNextIndex = 0;
    FListedEntries = 0;
    FCutRoots.clear();
    const int shown = std::min(FRegistList->Count(), RootLimit());
    FRootsCut = shown < FRegistList->Count();
    if (!FRootsCut)
        FToldRootsCut = false; // cut again one day, it is told again
    TreeView1->Items()->BeginUpdate();
    try {
        for (int i = 0; i < shown; ++i)
            AddRootItems(FRegistList->Strings(i), FRootShapes[static_cast<size_t>(i)]);
        if (FRootsCut)
            AddRootsCutEntry();
    } catch (...) {
        TreeView1->Items()->EndUpdate();
        FIcons->Commit();
        throw;
    }
    TreeView1->Items()->EndUpdate();
    FSource->ForgetUnused();
    // A share that is away gives no sign when it comes back: it is asked
    // again now and then.
    // Started once, not again at each remake, which would put it off for as
    // long as a folder keeps changing.
    if (FHasUnavailableRoots != FRetrying) {
        FRetrying = FHasUnavailableRoots;
        if (FRetrying)
            SetTimer(Handle(), kRetryTimer, FRetryUnavailableMs, nullptr);
        else
            KillTimer(Handle(), kRetryTimer);
    }
    // The worker gets its requests once the message loop is idle.
    FIcons->Commit();
    TellOfCutFolders();
}

void TFmMein::ClearCatalogue() {
    ClearMenuTreeAndTable();
    ImageList1->Clear();
    FIcons->Reset();
}

// A remake keeps the images: the build that follows redraws only those
// whose picture changed.
void TFmMein::ClearCatalogueForRemake() {
    ClearMenuTreeAndTable();
    FIcons->Recycle();
}

void TFmMein::ClearMenuTreeAndTable() {
    PopupMenu1->Items()->Clear();
    TreeView1->Items()->Clear();
    FNextIndex = 0;
    FRootCount = 0;
    FLaunchList->Clear();
}

void TFmMein::ClearAll() {
    ClearCatalogue();
    FRegistList->Clear();
}

bool TFmMein::KeepFoldersWhole() const {
    return FolderMode != 0;
}

void TFmMein::AppendRoot(const std::string& path) {
    const TRootShape shape = CurrentShape();
    // The registration list holds the path already: its shape goes beside it.
    if (FRootShapes.size() + 1 == static_cast<size_t>(FRegistList->Count()))
        FRootShapes.push_back(shape);
    // Past the roots shown it is one more left out: the catalogue is made
    // anew once, to end with the entry that says so.
    if (FRegistList->Count() > RootLimit()) {
        ClearCatalogueForRemake();
        MakeCatalogue();
        return;
    }
    WatchRegisteredFolders();
    AddRootItems(path, shape);
    FIcons->Commit();
    TellOfCutFolders();
}

// Without committing the images: a build commits them once at its end, so
// that the image list grows only once.
void TFmMein::AddRootItems(const std::string& path, const TRootShape& shape) {
    FMenuMode = shape.MenuMode;
    FTreeMode = shape.TreeMode;
    const TCatalogueSource::TListing listing = FSource->Listing(path, shape.Expand);
    if (!listing) {
        AddMarkedRoot(path, kReadingMark);
        return;
    }
    if (listing->Presence == TPathPresence::Unreachable) {
        FHasUnavailableRoots = true;
        AddMarkedRoot(path, kUnavailableMark);
        return;
    }
    if (listing->Contents) {
        FRootCut = false;
        AppendFolderRoot(path, *listing->Contents);
        if (FRootCut)
            FCutRoots.insert(path);
        else
            FToldCutRoots.erase(path); // cut again one day, it is told again
        FRootCount += 1;
        return;
    }
    const bool isFolder = listing->IsFolder();
    AddItemPath(path, listing->Attributes);
    AddRootMenuItem(path, isFolder);
    if (FRootCount == 0)
        AddFirstRootNode(path, isFolder);
    else
        AddRootNode(path, isFolder);
    FRootCount += 1;
    FNextIndex += 1;
}

// A root whose volume is away (a stick in a drawer, a server asleep), or
// has not answered yet, is one entry, marked, until the answer comes;
// choosing it opens it as any entry, or says why it cannot.
void TFmMein::AddMarkedRoot(const std::string& path, const char* mark) {
    AddItemPath(path);
    PopupMenu1->Items()->Add(
        MakeCatalogueItem(ExtractFileName(DisplayName(path, FMenuMode, false)) + mark, "mn", true));
    TTreeNodes* nodes = TreeView1->Items();
    nodes->Add(nodes->RootCount() > 0 ? nodes->Root(nodes->RootCount() - 1) : nullptr,
               std::make_shared<const std::string>(DisplayName(path, FTreeMode, false) + mark),
               FNextIndex);
    FRootCount += 1;
    FNextIndex += 1;
}

int TFmMein::RootLimit() const {
    // The roots are one more list of entries, held to what a folder may show.
    return static_cast<int>(std::min<size_t>(FCatalogueLimits.FolderEntries, INT_MAX));
}

// Neither a launch nor an index of its own: it only says that the list
// holds more, and as the last root nothing after it needs a position.
void TFmMein::AddRootsCutEntry() {
    auto* item = new TMenuItem(this);
    item->SetCaption(kRootsCutEntry);
    item->Enabled = false;
    item->Tag = -1;
    PopupMenu1->Items()->Add(item);
    TTreeNodes* nodes = TreeView1->Items();
    nodes->Add(nodes->RootCount() > 0 ? nodes->Root(nodes->RootCount() - 1) : nullptr,
               std::make_shared<const std::string>(kRootsCutEntry), -1);
}

// A list file's entries are dropped once their volume says they are gone
// (one whose volume is away stays, and fills in when it comes): before a
// build, for every entry whose answer has come. The roots shown are judged
// by their listings, the others by the presence checks asked at the load.
void TFmMein::DropRootsFoundGone() {
    if (FPruneWhenRead.empty())
        return;
    // Only the roots shown are looked at: a list of 100,000 lines costs
    // each build no more than the roots it shows. A path listed twice is
    // answered for both entries at once.
    const int shown = std::min(FRegistList->Count(), RootLimit());
    std::unordered_set<std::string> gone;
    std::vector<std::string> settled;
    for (int i = 0; i < shown; ++i) {
        const std::string& path = FRegistList->Strings(i);
        if (!FPruneWhenRead.count(path))
            continue;
        // The reading the build asks for anyway.
        const auto listing = FSource->Listing(path, FRootShapes[static_cast<size_t>(i)].Expand);
        if (!listing)
            continue;
        settled.push_back(path);
        if (listing->Presence == TPathPresence::Missing)
            gone.insert(path);
    }
    RemoveRegistEntries(gone);
    for (const std::string& path : settled)
        FPruneWhenRead.erase(path);
}

void TFmMein::PresenceArrived(const TPresenceChecks::TAnswers& answers) {
    for (const auto& [path, presence] : answers) {
        if (!FPruneWhenRead.erase(path))
            continue;
        if (presence == TPathPresence::Missing)
            FFoundGone.insert(path);
    }
    // Answers come a thousand at a time: those of a moment are dropped in
    // one pass over the list.
    if (!FFoundGone.empty() && !FDropPending) {
        FDropPending = true;
        SetTimer(Handle(), kDropTimer, kDropGatherMs, nullptr);
    }
}

void TFmMein::DropFoundGone() {
    KillTimer(Handle(), kDropTimer);
    FDropPending = false;
    std::unordered_set<std::string> gone;
    gone.swap(FFoundGone);
    const int first = RemoveRegistEntries(gone);
    // Entries past those shown change nothing that shows; a root shown (the
    // same path further up) makes the catalogue anew.
    if (first >= 0 && first < FRootCount)
        ListingArrived(true);
}

int TFmMein::RemoveRegistEntries(const std::unordered_set<std::string>& paths) {
    if (paths.empty())
        return -1;
    int first = -1;
    TStringList kept;
    std::vector<TRootShape> keptShapes;
    keptShapes.reserve(FRootShapes.size());
    for (int i = 0; i < FRegistList->Count(); ++i) {
        if (paths.count(FRegistList->Strings(i))) {
            if (first < 0)
                first = i;
            continue;
        }
        kept.AddShared(FRegistList->SharedStrings(i));
        if (static_cast<size_t>(i) < FRootShapes.size())
            keptShapes.push_back(FRootShapes[static_cast<size_t>(i)]);
    }
    FRegistList->Assign(kept);
    FRootShapes = std::move(keptShapes);
    return first;
}

void TFmMein::RebuildWhenVolumesArrive(TMessage& message) {
    // Only an arrival can bring a missing volume back; everything else
    // about devices changes nothing here.
    if (message.WParam == DBT_DEVICEARRIVAL && FHasUnavailableRoots)
        RereadUnavailableRoots(true);
    message.Result = TRUE;
}

void TFmMein::RereadUnavailableRoots(bool forBuild) {
    const int shown = std::min(FRegistList->Count(), RootLimit());
    for (int i = 0; i < shown && static_cast<size_t>(i) < FRootShapes.size(); ++i) {
        const std::string& path = FRegistList->Strings(i);
        const auto listing = FSource->Listing(path, FRootShapes[static_cast<size_t>(i)].Expand);
        if (listing && listing->Presence == TPathPresence::Unreachable)
            FSource->Reread(path, forBuild);
    }
}

// The image (the picture already known for the path, or a blank one) joins
// the list when the build or the registration ends, before anything is
// drawn; the shell is asked in the background.
void TFmMein::AddItemIcon(std::shared_ptr<const std::string> path, DWORD attributes) {
    FIcons->Add(std::move(path), attributes);
}

// The item's image and its launch table entry, which share the path's text
// with the icon requests, the hint and (for full paths) the tree node.
void TFmMein::AddItemPath(const std::string& path, DWORD attributes) {
    AddItemPath(std::make_shared<const std::string>(path), attributes);
}

void TFmMein::AddItemPath(std::shared_ptr<const std::string> path, DWORD attributes) {
    // The item's index is the entry it gets in the launch table: after a
    // registration that failed halfway (an entry made, its item not), the
    // next item still launches its own path.
    FNextIndex = FLaunchList->Count();
    AddItemIcon(path, attributes);
    FLaunchList->AddShared(std::move(path));
}

bool TFmMein::IconsComplete() const {
    return FIcons->Idle();
}

// Every menu item of the catalogue: item index FNextIndex, named after it,
// its path (the launch table's entry FNextIndex, made just before) as its
// hint; an item that launches calls LaunchItemClick.
TMenuItem* TFmMein::MakeCatalogueItem(const std::string& caption, const char* namePrefix,
                                      bool launches) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    item->SetHint(FLaunchList->SharedStrings(FNextIndex));
    item->ImageIndex = FNextIndex;
    if (launches)
        item->OnClick = [this](TObject* sender) { LaunchItemClick(sender); };
    item->SetName(namePrefix + IntToStr(FNextIndex));
    item->Tag = FNextIndex;
    return item;
}

// Every node of the catalogue's tree: the path's text in the tree's display
// mode and the given image (-1: none). Without a parent it is a new last
// root.
TTreeNode* TFmMein::MakeCatalogueNode(TTreeNode* parent, const std::string& path, bool isFolder,
                                      int imageIndex) {
    TTreeNodes* nodes = TreeView1->Items();
    std::shared_ptr<const std::string> text = NodeText(path, isFolder, imageIndex);
    if (parent)
        return nodes->AddChild(parent, std::move(text), imageIndex);
    return nodes->Add(nodes->RootCount() > 0 ? nodes->Root(nodes->RootCount() - 1) : nullptr,
                      std::move(text), imageIndex);
}

// A full path shares the launch table's text for the item, where it has
// been made: a big tree then keeps each path once.
std::shared_ptr<const std::string> TFmMein::NodeText(const std::string& path, bool isFolder,
                                                     int imageIndex) const {
    if (FTreeMode == 0 && imageIndex >= 0 && imageIndex < FLaunchList->Count() &&
        FLaunchList->Strings(imageIndex) == path)
        return FLaunchList->SharedStrings(imageIndex);
    return std::make_shared<const std::string>(DisplayName(path, FTreeMode, isFolder));
}

void TFmMein::AddRootMenuItem(const std::string& path, bool isFolder) {
    PopupMenu1->Items()->Add(
        MakeCatalogueItem(ExtractFileName(DisplayName(path, FMenuMode, isFolder)), "mn", true));
}

// The tree is empty: the node goes at the root level like any further one.
TTreeNode* TFmMein::AddFirstRootNode(const std::string& path, bool isFolder) {
    return AddRootNode(path, isFolder);
}

TTreeNode* TFmMein::AddRootNode(const std::string& path, bool isFolder) {
    return MakeCatalogueNode(nullptr, path, isFolder, FNextIndex);
}

// ------------------------------------------------------- folder expansion

// Menu and tree are made in one walk, so that both show the same listing. A
// folder whose listing is empty has no menu item and takes no index. A
// root folder still needs its root node (root positions are list
// positions); it shows no icon. A nested one gets no node at all.
void TFmMein::AppendFolderRoot(const std::string& path, const TListedFolder& contents) {
    if (contents.Entries.empty()) {
        MakeCatalogueNode(nullptr, path, true, -1);
        return;
    }
    const int index = FNextIndex;
    TMenuItem* head = AddFolderMenuItem(
        {std::make_shared<const std::string>(path), FILE_ATTRIBUTE_DIRECTORY}, PopupMenu1->Items());
    TTreeNode* node = MakeCatalogueNode(nullptr, path, true, index);
    AppendFolderContents(path, contents, head, node);
}

TMenuItem* TFmMein::AddFolderMenuItem(const FolderEntry& folder, TMenuItem* parent) {
    AddItemPath(folder.Path, folder.Attributes);
    // A folder's head opens its submenu; it launches nothing.
    TMenuItem* item = MakeCatalogueItem(DisplayName(*folder.Path, FMenuMode, true), "mn", false);
    parent->Add(item);
    FNextIndex += 1;
    return item;
}

void TFmMein::AppendFolderContents(const std::string& path, const TListedFolder& folder,
                                   TMenuItem* head, TTreeNode* node) {
    for (size_t i = 0; i < folder.Entries.size(); ++i) {
        // Past what the catalogue may hold, the rest is left to the shell.
        if (CatalogueFull()) {
            AddCutEntry(path, head, node);
            return;
        }
        FListedEntries += 1;
        const FolderEntry& entry = folder.Entries[i];
        // A subfolder not expanded (a link back to a folder above it, or
        // one past the limits) is a single entry like a file.
        if (const TListedFolder* sub = folder.Expansion(i)) {
            if (sub->Entries.empty())
                continue;
            const int index = FNextIndex;
            TMenuItem* subhead = AddFolderMenuItem(entry, head);
            TTreeNode* child = MakeCatalogueNode(node, *entry.Path, true, index);
            AppendFolderContents(*entry.Path, *sub, subhead, child);
            continue;
        }
        AddItemPath(entry.Path, entry.Attributes);
        head->Add(
            MakeCatalogueItem(DisplayName(*entry.Path, FMenuMode, entry.IsFolder()), "smn", true));
        MakeCatalogueNode(node, *entry.Path, entry.IsFolder(), FNextIndex);
        FNextIndex += 1;
    }
    if (folder.Cut)
        AddCutEntry(path, head, node);
}

// An item like any other (its index, image and launch table entry): it
// opens the folder itself, where the shell shows everything.
void TFmMein::AddCutEntry(const std::string& folder, TMenuItem* head, TTreeNode* node) {
    FRootCut = true;
    AddItemPath(folder, FILE_ATTRIBUTE_DIRECTORY);
    head->Add(MakeCatalogueItem(kCutEntry, "smn", true));
    TreeView1->Items()->AddChild(node, std::make_shared<const std::string>(kCutEntry), FNextIndex);
    FNextIndex += 1;
}

bool TFmMein::CatalogueFull() const {
    return FListedEntries >= FCatalogueLimits.Entries;
}

void TFmMein::SetCatalogueLimits(const TListingLimits& limits) {
    FCatalogueLimits = limits;
    FSource->SetLimits(limits);
}

// Once for each folder, not at every start: the folders told of are kept
// in the settings. The box comes from the message loop, after the build.
void TFmMein::TellOfCutFolders() {
    if (FRootsCut && !FToldRootsCut) {
        FToldRootsCut = true;
        std::string text = kRootsCutNotice;
        text.replace(text.find("%s"), 2, Grouped(static_cast<size_t>(RootLimit())));
        InformLater(text);
    }
    std::string folders;
    for (const std::string& root : FCutRoots)
        if (FToldCutRoots.insert(root).second)
            folders += root + "\r\n";
    if (folders.empty())
        return;
    const std::string limits = "(表示するのは 1 つのフォルダにつき " +
                               Grouped(FCatalogueLimits.FolderEntries) + " 項目、全体で " +
                               Grouped(FCatalogueLimits.Entries) + " 項目までです)";
    InformLater(std::string(kCutNoticeHead) + "\r\n\r\n" + folders + "\r\n" + kCutNoticeTail +
                "\r\n" + limits);
}

void TFmMein::InformLater(const std::string& text) {
    const std::weak_ptr<TFmMein*> self = FSelf;
    PostToUiThread([self, text] {
        if (const auto alive = self.lock())
            if (*alive)
                (*alive)->Inform(text);
    });
}
