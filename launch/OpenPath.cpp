/*
 * Opens one path and returns the outcome as a value. The path's volume is probed first, so an
 * absent shortcut file ends as Missing and only one that is present can end as BrokenShortcut. A
 * shortcut is then swapped for its target, and the target's extension picks between direct process
 * creation and the shell.
 */
#include "launch/OpenPath.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/Handles.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "catalogue/MyFileOperation.h"
#include "launch/ShellLink.h"

namespace {

std::string LaunchExtension(const std::string& path) {
    return AnsiLowerCase(ExtractFileExt(path));
}

std::string FolderPart(const std::string& path) {
    // The one-based position of the last delimiter serves as the length, so "C:\Apps\x.exe" gives
    // "C:\Apps\", eight characters with the backslash kept.
    return path.substr(0, static_cast<size_t>(LastDelimiter("\\:", path)));
}

void StartProgram(const std::string& path) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The launcher's own start request (a minimised start, say) is passed on.
    GetStartupInfoW(&startup);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + Wide(path) + L"\"";
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
        KernelHandle processHandle(process.hProcess);
        KernelHandle threadHandle(process.hThread);
    }
}

} // namespace

bool ResolveLaunchTarget(std::string& path) {
    if (LaunchExtension(path) != ".lnk")
        return PathExists(path);
    TShellOptions options;
    ResolveShortcut(path, options);
    // The path is overwritten even on failure. ResolveShortcut can return early with Ok still true
    // and Path empty, so Ok alone does not prove a target.
    path = options.Path;
    return options.Ok && PathExists(path);
}

TOpenOutcome OpenPath(const std::string& path) {
    const TPathPresence presence = ProbePath(path);
    if (presence == TPathPresence::Unreachable)
        return TOpenOutcome::Unreachable;
    if (presence == TPathPresence::Missing)
        return TOpenOutcome::Missing;
    std::string target = path;
    if (LaunchExtension(target) == ".lnk" && !ResolveLaunchTarget(target))
        return TOpenOutcome::BrokenShortcut;
    const std::string workDir = RemoveSlash(FolderPart(target));
    if (LaunchExtension(target) == ".exe")
        StartProgram(target);
    else
        // No owner window: the window belongs to another thread, which
        // this call must never wait on.
        ShellExecuteW(nullptr, L"open", Wide(target).c_str(), nullptr, Wide(workDir).c_str(),
                      SW_SHOW);
    return TOpenOutcome::Started;
}
