// The shell's own menu on a launcher-menu entry, shown over the launcher
// menu by the right button. The entry's volume is asked first, off this
// thread and only so long: a path that is gone, or whose volume is away or
// slow, gets the message a left click would give instead.
#include "mainwindow/UnMein.h"

#include <functional>
#include <memory>

#include "mainwindow/SearchWindow.h"
#include "platform/BoundedWait.h"
#include "platform/UiThread.h"
#include "catalogue/MyFileOperation.h"
#include "launch/ShellMenu.h"

// Asks the entry's volume off this thread, only so long; `answered` runs
// on this thread with what it said (Unreachable when it said nothing in
// time), unless the form is gone by then.
void TFmMein::ProbeEntry(const std::string& path,
                         std::function<void(TFmMein&, TPathPresence)> answered) {
    const std::weak_ptr<TFmMein*> self = FSelf;
    FShellMenuProbes.Run(VolumeRoot(path), [self, path, answered] {
        // The probe holds what it writes: it may outlive this wait, and is
        // read only when it ended in time.
        const auto presence = std::make_shared<TPathPresence>(TPathPresence::Unreachable);
        const bool inTime =
            RunWithin(kShellMenuProbeMs, [presence, path] { *presence = ProbePath(path); });
        const TPathPresence answer = inTime ? *presence : TPathPresence::Unreachable;
        PostToUiThread([self, answered, answer] {
            if (const auto alive = self.lock())
                if (*alive)
                    answered(**alive, answer);
        });
    });
}

bool TFmMein::EntryRightClick(TMenuItem* item, int x, int y) {
    if (!item || item->Hint().empty() || item->Tag < 0 || item->Tag >= FLaunchList->Count())
        return false;
    const std::string path = FLaunchList->Strings(static_cast<int>(item->Tag));
    const unsigned asked = ++FShellMenuAsked;
    const POINT at{x, y};
    ProbeEntry(path, [path, asked, at](TFmMein& form, TPathPresence presence) {
        form.ShellMenuAnswered(asked, path, presence, at);
    });
    return true;
}

void TFmMein::SearchEntryAction(int item, TSearchWindow::TEntryAction action, POINT at) {
    if (item < 0 || item >= FLaunchList->Count())
        return;
    const std::string path = FLaunchList->Strings(item);
    const unsigned asked = ++FShellMenuAsked;
    ProbeEntry(path, [path, asked, action, at](TFmMein& form, TPathPresence presence) {
        form.SearchEntryAnswered(asked, path, action, presence, at);
    });
}

void TFmMein::SearchEntryAnswered(unsigned asked, const std::string& path,
                                  TSearchWindow::TEntryAction action, TPathPresence presence,
                                  POINT at) {
    // The user has gone on meanwhile, or closed the window.
    if (asked != FShellMenuAsked || !FSearchWindow || !FSearchWindow->Showing())
        return;
    if (presence != TPathPresence::Present) {
        ReportLaunchFailure(path, presence == TPathPresence::Missing ? TOpenOutcome::Missing
                                                                     : TOpenOutcome::Unreachable);
        return;
    }
    using TAction = TSearchWindow::TEntryAction;
    switch (action) {
    case TAction::ShellMenu:
        // A command chosen has its own window to show: the search is done.
        if (ShowShellMenu(path, FSearchWindow->Handle(), at) == TShellMenuOutcome::Chosen)
            FSearchWindow->Hide(false);
        break;
    case TAction::OpenHoldingFolder:
        if (OpenContainingFolder(path))
            FSearchWindow->Hide(false);
        break;
    case TAction::RunAsAdministrator:
        if (RunAsAdministrator(path, FSearchWindow->Handle()))
            FSearchWindow->Hide(false);
        break;
    }
}

void TFmMein::ShellMenuAnswered(unsigned asked, const std::string& path, TPathPresence presence,
                                POINT at) {
    // The user has gone on meanwhile: clicked another entry, or closed the
    // launcher menu.
    if (asked != FShellMenuAsked || !PopupMenuShowing())
        return;
    if (presence != TPathPresence::Present) {
        // As a left click: the launcher menu closes, then the message.
        EndMenu();
        const std::weak_ptr<TFmMein*> self = FSelf;
        PostToUiThread([self, path, presence] {
            if (const auto alive = self.lock())
                if (*alive)
                    (*alive)->ReportLaunchFailure(path, presence == TPathPresence::Missing
                                                            ? TOpenOutcome::Missing
                                                            : TOpenOutcome::Unreachable);
        });
        return;
    }
    const TShellMenuOutcome outcome = ShowShellMenu(path, PopupMenuOwner(), at, true);
    // A chosen command closes the launcher menu too; so does the end of
    // the program that came while the shell's menu showed.
    if (outcome == TShellMenuOutcome::Chosen || Application->Terminated())
        EndMenu();
    else
        PopupMenu1->StayOpen();
}
