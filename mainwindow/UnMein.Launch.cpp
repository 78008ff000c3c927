// Choosing a launcher-menu entry: the path is opened off the user-interface
// thread (its volume may be asleep or gone); what went wrong is told here
// once the worker knows.
#include "mainwindow/UnMein.h"

#include "platform/Dialogs.h"
#include "platform/UiThread.h"
#include "catalogue/MyFileOperation.h"
#include "launch/OpenPath.h"

namespace {

const char kUnreachableText[] = "ドライブまたはネットワーク上の場所に接続できません。\r\n"
                                "USB メモリの接続やネットワークの状態を確かめてください。";

} // namespace

void TFmMein::LaunchItemClick(TObject* sender) {
    const auto* item = dynamic_cast<const TMenuItem*>(sender);
    if (!item)
        return;
    LaunchItem(static_cast<int>(item->Tag));
}

void TFmMein::LaunchItem(int index) {
    const std::string path = FLaunchList->Strings(index);
    // What is started often comes first among what the search finds.
    FSearchIndex.NoteStart(path);
    const std::weak_ptr<TFmMein*> self = FSelf;
    // One queue per volume: opening waits only behind what was chosen on
    // the same volume.
    FLaunches.Run(VolumeRoot(path), [self, path] {
        const TOpenOutcome outcome = OpenPath(path);
        if (outcome == TOpenOutcome::Started)
            return;
        PostToUiThread([self, path, outcome] {
            if (const auto alive = self.lock())
                if (*alive)
                    (*alive)->ReportLaunchFailure(path, outcome);
        });
    });
}

void TFmMein::ReportLaunchFailure(const std::string& path, TOpenOutcome outcome) {
    switch (outcome) {
    case TOpenOutcome::Unreachable:
        ShowMessage("Error !!\r\n\r\n" + path + "\r\n\r\n" + kUnreachableText);
        break;
    case TOpenOutcome::Missing:
        ShowMessage("Error !!\r\n\r\n" + path + "\r\n\r\n" + "ファイルが見つかりません");
        break;
    case TOpenOutcome::BrokenShortcut:
        Inform("予期せぬエラー! ファイルが開けません");
        break;
    case TOpenOutcome::Started:
        break;
    }
}
