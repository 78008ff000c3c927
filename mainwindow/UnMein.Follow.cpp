// The catalogue follows the file system: registered folders are watched, a
// change has the folder read again off this thread, and the catalogue is
// made anew from the listings when the reading arrives and nobody is
// looking at menu or tree.
#include "mainwindow/UnMein.h"

#include "platform/UiThread.h"
#include "catalogue/CatalogueSource.h"
#include "catalogue/FolderWatcher.h"

namespace {

// While a menu is open (or the window shows the tree), a remake that waits
// looks again this often.
constexpr UINT kFollowTickMs = 100;
// How long listings that arrived wait for the others still being read:
// local folders all come within it, and a slow volume holds back no other
// root for longer.
constexpr DWORD kGatherMs = 300;

} // namespace

void TFmMein::WatchRegisteredFolders() {
    if (!FWatcher)
        FWatcher = std::make_unique<TFolderWatcher>(
            [this](const std::string& root) { RegisteredFolderChanged(root); });
    // Folders kept whole are never listed: nothing of them to follow. A
    // registered file is named too: asking here whether each path is a
    // folder would wait on its volume, and the watcher, which opens on
    // workers, simply finds it cannot watch a file.
    // Only the roots shown: a folder left out of the catalogue has nothing
    // shown to keep right.
    std::vector<std::string> roots;
    if (!KeepFoldersWhole())
        for (int i = 0; i < FRegistList->Count() && i < FCatalogue.RootLimit(); ++i)
            roots.push_back(FRegistList->Strings(i));
    FWatcher->Watch(roots);
}

bool TFmMein::KeepsListingsOf(const std::string& root) const {
    return FWatcher && FWatcher->Watching(root);
}

void TFmMein::RegisteredFolderChanged(const std::string& root) {
    FSource->Reread(root);
}

void TFmMein::ListingArrived(bool forBuild) {
    if (!FRemakeForBuild && !FFollowPending)
        FRemakeSince = GetTickCount();
    if (forBuild)
        FRemakeForBuild = true;
    else
        FFollowPending = true;
    ScheduleRemake();
}

// Listings that arrive together make one remake; while others are still
// being read, the remake waits a moment for them, so that a start with many
// folders makes the catalogue once, not once per folder.
void TFmMein::ScheduleRemake() {
    if (FRemakePosted)
        return;
    if (FSource->Reading()) {
        LookAgainForRemake();
        return;
    }
    const std::weak_ptr<TFmMein*> self = FSelf;
    FRemakePosted = PostToUiThread([self] {
        if (const auto alive = self.lock())
            if (*alive) {
                (*alive)->FRemakePosted = false;
                (*alive)->RemakeWhenAllowed();
            }
    });
}

// A menu the user has open is never changed under the pointer, and a change
// of the file system does not rebuild the tree the window shows: both take
// the change when they next open. What a build of the user's showed as being
// read fills in as soon as no menu is open.
void TFmMein::RemakeWhenAllowed() {
    const bool gathered = !FSource->Reading() || GetTickCount() - FRemakeSince >= kGatherMs;
    const bool now = gathered && !PopupMenuShowing() &&
                     (FRemakeForBuild || (FFollowPending && !IsWindowVisible(Handle())));
    if (!now) {
        if (FRemakeForBuild || FFollowPending)
            LookAgainForRemake();
        return;
    }
    FFollowTick.Cancel();
    FRemakeForBuild = false;
    FFollowPending = false;
    ClearCatalogueForRemake();
    MakeCatalogue();
}

bool TFmMein::CatalogueSettled() {
    return !FSource->Reading() && !FPresence->Asking() && !FDropWait.Pending() && !FRemakePosted &&
           !FRemakeForBuild && !(FFollowPending && !IsWindowVisible(Handle()));
}

// The tick of a waiting remake, which hands itself over again for as long
// as the remake waits: each look puts the next one a whole tick off.
void TFmMein::LookAgainForRemake() {
    FFollowTick.PostAfter(kFollowTickMs, [this] { RemakeWhenAllowed(); });
}
