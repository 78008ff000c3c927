// The catalogue: the launch table, the launcher menu, the view tree and the
// icon list, all derived from the registration list. What they show is
// made by the catalogue model (catalogue/CatalogueModel.h) from the roots'
// listings; the form puts its rows in place.
#include "mainwindow/UnMein.h"

#include "catalogue/CatalogueModel.h"
#include "catalogue/CatalogueSource.h"
#include "catalogue/IconFetcher.h"
#include "catalogue/MyFileOperation.h"
#include "mainwindow/UnGlobal.h"
#include "platform/UiThread.h"

#include <dbt.h>

#include <algorithm>

namespace {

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
    FLaunchList->Clear();
    const int shown = FCatalogue.StartBuild(FRegistList->Count());
    if (!FCatalogue.RootsCut())
        FToldRootsCut = false; // cut again one day, it is told again
    TreeView1->Items()->BeginUpdate();
    try {
        for (int i = 0; i < shown; ++i)
            AddRootItems(FRegistList->Strings(i), FRootShapes[static_cast<size_t>(i)]);
        if (FCatalogue.RootsCut()) {
            FCatalogue.AppendRootsCutEntry();
            ApplyCatalogueRows(FCatalogue.TakeRows());
        }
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
    if (!FCatalogue.HasUnavailableRoots())
        FUnavailableRetry.Cancel();
    else if (!FUnavailableRetry.Pending())
        RetryUnavailableRootsLater();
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
    FCatalogue.ResumeAt(0, 0);
    FLaunchList->Clear();
    FSearchIndex.Clear();
    SearchIndexChanged();
}

void TFmMein::ClearAll() {
    ClearCatalogue();
    FRegistList->Clear();
}

bool TFmMein::KeepFoldersWhole() const {
    return FolderMode != kExpandFolders;
}

void TFmMein::AppendRoot(const std::string& path) {
    const TRootShape shape = CurrentShape();
    // The registration list holds the path already: its shape goes beside it.
    if (FRootShapes.size() + 1 == static_cast<size_t>(FRegistList->Count()))
        FRootShapes.push_back(shape);
    // Past the roots shown it is one more left out: the catalogue is made
    // anew once, to end with the entry that says so.
    if (FRegistList->Count() > FCatalogue.RootLimit()) {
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
    // The items go on from the launch table's end and the roots from the
    // tree's: after a registration that failed halfway (an entry made, its
    // item not), the next item still launches its own path.
    FCatalogue.ResumeAt(FLaunchList->Count(), TreeView1->Items()->RootCount());
    const TCatalogueSource::TListing listing = FSource->Listing(path, shape.Expand);
    const auto outcome = FCatalogue.AppendRoot(path, shape, listing.get());
    if (outcome == TCatalogueModel::TRootOutcome::Expanded)
        FToldCutRoots.erase(path); // cut again one day, it is told again
    ApplyCatalogueRows(FCatalogue.TakeRows());
}

// Each row's image and launch table entry, then its menu item, then its
// node: a failure of the platform leaves what was added up to there.
void TFmMein::ApplyCatalogueRows(std::vector<TCatalogueRow> rows) {
    std::vector<TMenuItem*> items(rows.size(), nullptr);
    std::vector<TTreeNode*> nodes(rows.size(), nullptr);
    TTreeNodes* tree = TreeView1->Items();
    for (size_t r = 0; r < rows.size(); ++r) {
        TCatalogueRow& row = rows[r];
        const bool top = row.Parent < 0;
        const size_t parent = static_cast<size_t>(row.Parent);
        if (row.Path) {
            AddItemIcon(row.Path, row.Attributes);
            FLaunchList->AddShared(row.Path);
        }
        if (row.InMenu()) {
            items[r] = MakeCatalogueItem(row);
            (top ? PopupMenu1->Items() : items[parent])->Add(items[r]);
        }
        if (FSearchIndexInUse && row.InMenu() && row.Index >= 0)
            FSearchIndex.Add(row.Index, top ? -1 : rows[parent].Index,
                             row.Kind == TCatalogueRowKind::FolderHead, row.Path, row.MenuCaption);
        // A new root goes after the last one, however deep its subtree.
        nodes[r] =
            top ? tree->Add(tree->RootCount() > 0 ? tree->Root(tree->RootCount() - 1) : nullptr,
                            std::move(row.NodeText), row.Index)
                : tree->AddChild(nodes[parent], std::move(row.NodeText), row.Index);
    }
    SearchIndexChanged();
}

// Every menu item of the catalogue: named after its index, its path (the
// launch table's entry) as its hint; an item that launches calls
// LaunchItemClick.
TMenuItem* TFmMein::MakeCatalogueItem(const TCatalogueRow& row) {
    auto* item = new TMenuItem(this);
    item->SetCaption(row.MenuCaption);
    if (row.Path)
        item->SetHint(row.Path);
    item->ImageIndex = row.Index;
    item->Enabled = row.Kind != TCatalogueRowKind::RootsCutEntry;
    if (row.Launches())
        item->OnClick = [this](TObject* sender) { LaunchItemClick(sender); };
    // The index keeps the names unique: every item goes before the numbering
    // starts again at 0.
    if (const char* prefix = row.NamePrefix())
        item->SetNumberedName(prefix + IntToStr(row.Index));
    item->Tag = row.Index;
    return item;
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
    const int shown = std::min(FRegistList->Count(), FCatalogue.RootLimit());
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
    if (!FFoundGone.empty() && !FDropWait.Pending())
        FDropWait.PostAfter(kDropGatherMs, [this] { DropFoundGone(); });
}

void TFmMein::DropFoundGone() {
    std::unordered_set<std::string> gone;
    gone.swap(FFoundGone);
    const int first = RemoveRegistEntries(gone);
    // Entries past those shown change nothing that shows; a root shown (the
    // same path further up) makes the catalogue anew.
    if (first >= 0 && first < FCatalogue.RootCount())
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
    if (message.WParam == DBT_DEVICEARRIVAL && FCatalogue.HasUnavailableRoots())
        RereadUnavailableRoots(true);
    message.Result = TRUE;
}

// Every so often for as long as roots are away: the next ask is handed
// over as this one begins, so that the asks keep their pace.
void TFmMein::RetryUnavailableRootsLater() {
    FUnavailableRetry.PostAfter(FRetryUnavailableMs, [this] {
        RetryUnavailableRootsLater();
        RereadUnavailableRoots(false);
    });
}

void TFmMein::RereadUnavailableRoots(bool forBuild) {
    const int shown = std::min(FRegistList->Count(), FCatalogue.RootLimit());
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

bool TFmMein::IconsComplete() const {
    return FIcons->Idle();
}

void TFmMein::SetCatalogueLimits(const TListingLimits& limits) {
    FCatalogue.SetLimits(limits);
    FSource->SetLimits(limits);
}

// Once for each folder, not at every start: the folders told of are kept
// in the settings. The box comes from the message loop, after the build.
void TFmMein::TellOfCutFolders() {
    if (FCatalogue.RootsCut() && !FToldRootsCut) {
        FToldRootsCut = true;
        std::string text = kRootsCutNotice;
        text.replace(text.find("%s"), 2, Grouped(static_cast<size_t>(FCatalogue.RootLimit())));
        InformLater(text);
    }
    std::string folders;
    for (const std::string& root : FCatalogue.CutRoots())
        if (FToldCutRoots.insert(root).second)
            folders += root + "\r\n";
    if (folders.empty())
        return;
    const TListingLimits& most = FCatalogue.Limits();
    const std::string limits = "(表示するのは 1 つのフォルダにつき " + Grouped(most.FolderEntries) +
                               " 項目、全体で " + Grouped(most.Entries) + " 項目までです)";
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
