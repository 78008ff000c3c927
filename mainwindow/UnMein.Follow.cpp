// The catalogue follows the file system: registered folders are watched,
// and a change makes the catalogue anew once things have settled, with
// every listing that did not change kept.
#include "mainwindow/UnMein.h"

#include "catalogue/FolderWatcher.h"

namespace {

constexpr UINT_PTR kFollowTimer = 0x464C;
constexpr UINT kFollowTickMs = 100;
// The watcher gathers a folder's changes for a moment before it reports
// them; reports of several folders close together make one rebuild.
constexpr DWORD kSettleMs = 100;

} // namespace

void TFmMein::WatchRegisteredFolders() {
    if (!FWatcher)
        FWatcher = std::make_unique<TFolderWatcher>(
            [this](const std::string& root) { RegisteredFolderChanged(root); });
    // Folders kept whole are never listed: nothing of them to follow. A
    // registered file is named too: asking here whether each path is a
    // folder would wait on its volume, and the watcher, which opens on
    // workers, simply finds it cannot watch a file.
    std::vector<std::string> roots;
    if (!KeepFoldersWhole())
        roots = FRegistList->ToVector();
    FWatcher->Watch(roots);
}

bool TFmMein::KeepsListingsOf(const std::string& root) const {
    return FWatcher && FWatcher->Watching(root);
}

void TFmMein::RegisteredFolderChanged(const std::string& root) {
    FListings.ForgetBelow(root);
    FFollowDue = GetTickCount() + kSettleMs;
    if (!FFollowPending) {
        FFollowPending = true;
        SetTimer(Handle(), kFollowTimer, kFollowTickMs, nullptr);
    }
}

bool TFmMein::FollowTimer(TMessage& message) {
    if (message.Msg != WM_TIMER || message.WParam != kFollowTimer)
        return false;
    message.Result = 0;
    const bool settled = static_cast<LONG>(GetTickCount() - FFollowDue) >= 0;
    // A menu the user has open, or the window showing the tree, is never
    // changed under the pointer: it takes the change when it next opens.
    if (!FFollowPending || !settled || PopupMenuShowing() || IsWindowVisible(Handle()))
        return true;
    KillTimer(Handle(), kFollowTimer);
    FFollowPending = false;
    ClearCatalogue();
    BuildCatalogue();
    return true;
}
