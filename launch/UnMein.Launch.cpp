// Opening a launcher-menu entry: programs are started directly, shortcuts
// are resolved once, everything else goes to the shell's "open".
#include "mainwindow/UnMein.h"

#include <shellapi.h>

#include "platform/Dialogs.h"
#include "platform/Handles.h"
#include "platform/Unicode.h"
#include "catalogue/MyFileOperation.h"
#include "launch/ShellLink.h"

namespace {

const char kUnreachableText[] = "ドライブまたはネットワーク上の場所に接続できません。\r\n"
                                "USB メモリの接続やネットワークの状態を確かめてください。";

std::string LaunchExtension(const std::string& path) {
    return AnsiLowerCase(ExtractFileExt(path));
}

std::string FolderPart(const std::string& path) {
    return path.substr(0, static_cast<size_t>(LastDelimiter("\\:", path)));
}

void StartProgram(const std::string& path) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The launcher's own start request (a minimised start, say) is passed on.
    GetStartupInfoW(&startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, hence a modifiable string; the quotes keep a
    // path with spaces together as one program name.
    std::wstring commandLine = L"\"" + Wide(path) + L"\"";
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
        // The handles are filled in only on success. Closing them does not end the started
        // program.
        KernelHandle processHandle(process.hProcess);
        KernelHandle threadHandle(process.hThread);
    }
}

} // namespace

bool TFmMein::ResolveLaunchTarget(std::string& path) {
    if (LaunchExtension(path) != ".lnk")
        return PathExists(path);
    TShellOptions options;
    ResolveShortcut(path, options);
    // The caller's string is replaced even when the check below fails, so the shortcut's own path
    // can no longer be read from it.
    path = options.Path;
    return options.Ok && PathExists(path);
}

// Turns a menu click into a launch: the item's Tag indexes the launch table, so Tag 3 opens entry
// 3. Each failed check shows its message and returns before anything is started.
void TFmMein::LaunchItemClick(TObject* sender) {
    const auto* item = dynamic_cast<const TMenuItem*>(sender);
    if (!item)
        return;
    // This is a copy, so resolving a shortcut below leaves the launch table's entry as it was.
    std::string path = FLaunchList->Strings(static_cast<int>(item->Tag));
    const TPathPresence presence = ProbePath(path);
    if (presence == TPathPresence::Unreachable) {
        ShowMessage("Error !!\r\n\r\n" + path + "\r\n\r\n" + kUnreachableText);
        return;
    }
    if (presence == TPathPresence::Missing) {
        ShowMessage("Error !!\r\n\r\n" + path + "\r\n\r\n" + "ファイルが見つかりません");
        return;
    }
    if (LaunchExtension(path) == ".lnk" && !ResolveLaunchTarget(path)) {
        Inform("予期せぬエラー! ファイルが開けません");
        return;
    }
    // Taken again after resolving: a "tool.lnk" that points to "C:\Apps\tool.exe" now yields
    // ".exe" and is started directly.
    const std::string extension = LaunchExtension(path);
    const std::string workDir = RemoveSlash(FolderPart(path));
    if (extension == ".exe")
        StartProgram(path);
    else
        ShellExecuteW(Handle(), L"open", Wide(path).c_str(), nullptr, Wide(workDir).c_str(),
                      SW_SHOW);
}
