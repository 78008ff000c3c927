// The shell's own menu on a launcher-menu entry, shown over the launcher
// menu by the right button. The entry's volume is asked first, off this
// thread and only so long: a path that is gone, or whose volume is away or
// slow, gets the message a left click would give instead.
#include "mainwindow/UnMein.h"

#include <memory>

#include "platform/BoundedWait.h"
#include "platform/UiThread.h"
#include "catalogue/MyFileOperation.h"
#include "launch/ShellMenu.h"

bool TFmMein::EntryRightClick(TMenuItem* item, int x, int y) {
    if (!item || item->Hint().empty() || item->Tag < 0 || item->Tag >= FLaunchList->Count())
        return false;
    const std::string path = FLaunchList->Strings(static_cast<int>(item->Tag));
    const unsigned asked = ++FShellMenuAsked;
    const POINT at{x, y};
    const std::weak_ptr<TFmMein*> self = FSelf;
    FShellMenuProbes.Run(VolumeRoot(path), [self, path, asked, at] {
        // The probe holds what it writes: it may outlive this wait, and is
        // read only when it ended in time.
        const auto presence = std::make_shared<TPathPresence>(TPathPresence::Unreachable);
        const bool answered =
            RunWithin(kShellMenuProbeMs, [presence, path] { *presence = ProbePath(path); });
        const TPathPresence answer = answered ? *presence : TPathPresence::Unreachable;
        PostToUiThread([self, path, asked, at, answer] {
            if (const auto alive = self.lock())
                if (*alive)
                    (*alive)->ShellMenuAnswered(asked, path, answer, at);
        });
    });
    return true;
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
