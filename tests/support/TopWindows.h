// Other processes as the tests and the benchmarks start and watch them:
// child processes that never outlive their owner, and the top-level
// windows of a process. No test framework here: the benchmarks use it too.
// Texts (class names, command lines, folders) are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/Handles.h"

// Has a child started suspended load `dll` on its main thread before its
// first instruction (an APC that the thread runs as it starts).
bool LoadBeforeStart(HANDLE process, HANDLE thread, const std::string& dll);

// The top-level windows of `process` (of every process when it is 0) whose
// class is `className`; every class when it is empty. In the order
// EnumWindows gives them.
std::vector<HWND> TopLevelWindows(DWORD process, const std::string& className = "");

// A window's class name.
std::string ClassNameOf(HWND window);

// The shell's own window of a folder (another process's), by its title;
// null when none shows.
HWND ShellWindowShowing(const std::string& title);
// Closes a shell window a test made open and waits for its process to end:
// it would otherwise outlive the test, holding what the test's output goes
// to. False when it had to be ended by force.
bool CloseShellWindow(HWND window);

// A process started by a test or a benchmark: without inherited handles or
// a console, so that it cannot hold the runner's output; terminated (by its
// own handle) if it is still running when the object goes.
class ChildProcess {
public:
    // `commandLine` as CreateProcessW takes it, in UTF-8; `folder` empty:
    // the caller's current folder. Of `startup`, the flags, show request,
    // position, sizes and texts (UTF-8, despite the A structure) count.
    ChildProcess(const std::string& commandLine, const std::string& folder = "",
                 const STARTUPINFOA* startup = nullptr);
    // Started suspended: `beforeRun` gets the process and its main thread
    // before that runs a single instruction of the program; when it returns
    // false the process is ended and Started() is false.
    ChildProcess(const std::string& commandLine, const std::string& folder,
                 const std::function<bool(HANDLE process, HANDLE thread)>& beforeRun);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return static_cast<bool>(FProcess); }
    DWORD Id() const { return FId; }
    HANDLE Handle() const { return FProcess.get(); }
    // True when the process ended within the time.
    bool Wait(DWORD timeoutMs);
    // The exit code (STILL_ACTIVE while it runs).
    DWORD ExitCode() const;
    // Ends the process now, by its handle, and waits for it.
    void Terminate();

private:
    KernelHandle FProcess;
    DWORD FId = 0;
};
