#include "support/TopWindows.h"

#include "platform/Unicode.h"

// Puts the DLL's path into the new process and queues LoadLibraryW on its thread, which must still
// be suspended before its first instruction. The call runs when the thread is resumed, so the
// path's memory has to remain allocated after this returns; true means queued, not loaded.
bool LoadBeforeStart(HANDLE process, HANDLE thread, const std::string& dll) {
    const std::wstring wide = Wide(dll);
    const size_t size = (wide.size() + 1) * sizeof(wchar_t);
    void* name = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!name || !WriteProcessMemory(process, name, wide.c_str(), size, nullptr))
        return false;
    // Wine maps its system DLLs at the same address in every process.
    auto load = reinterpret_cast<PAPCFUNC>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    return load && QueueUserAPC(load, thread, reinterpret_cast<ULONG_PTR>(name)) != 0;
}

namespace {

struct WindowSearch {
    DWORD Process;
    // A reference is enough, because EnumWindows returns only after the last callback.
    const std::string& ClassName;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    // Process 0 and an empty class name each match every window.
    if ((search->Process == 0 || process == search->Process) &&
        (search->ClassName.empty() || ClassNameOf(hwnd) == search->ClassName))
        search->Found.push_back(hwnd);
    return TRUE;
}

} // namespace

std::vector<HWND> TopLevelWindows(DWORD process, const std::string& className) {
    WindowSearch search{process, className, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::string ClassNameOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return Utf8(name);
}

ChildProcess::ChildProcess(const std::string& commandLine, const std::string& folder,
                           const STARTUPINFOA* startup) {
    // The caller's request as the W call takes it; its texts (desktop,
    // title) are UTF-8, as every text of the tests.
    STARTUPINFOW info{};
    // `info` points into these strings, so they must live until CreateProcessW returns.
    std::wstring desktop, title;
    if (startup) {
        info.dwX = startup->dwX;
        info.dwY = startup->dwY;
        info.dwXSize = startup->dwXSize;
        info.dwYSize = startup->dwYSize;
        info.dwXCountChars = startup->dwXCountChars;
        info.dwYCountChars = startup->dwYCountChars;
        info.dwFillAttribute = startup->dwFillAttribute;
        info.dwFlags = startup->dwFlags;
        info.wShowWindow = startup->wShowWindow;
        if (startup->lpDesktop) {
            desktop = Wide(startup->lpDesktop);
            info.lpDesktop = desktop.data();
        }
        if (startup->lpTitle) {
            title = Wide(startup->lpTitle);
            info.lpTitle = title.data();
        }
    }
    info.cb = sizeof info;
    // The handles are not copied and the child inherits none, so the flag must not announce them.
    info.dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
    PROCESS_INFORMATION process{};
    std::wstring line = Wide(commandLine);
    const std::wstring wideFolder = Wide(folder);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        folder.empty() ? nullptr : wideFolder.c_str(), &info, &process))
        return;
    FProcess.reset(process.hProcess);
    CloseHandle(process.hThread);
    FId = process.dwProcessId;
}

ChildProcess::ChildProcess(const std::string& commandLine, const std::string& folder,
                           const std::function<bool(HANDLE process, HANDLE thread)>& beforeRun) {
    STARTUPINFOW info{};
    info.cb = sizeof info;
    PROCESS_INFORMATION process{};
    std::wstring line = Wide(commandLine);
    const std::wstring wideFolder = Wide(folder);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_SUSPENDED, nullptr,
                        folder.empty() ? nullptr : wideFolder.c_str(), &info, &process))
        return;
    KernelHandle thread(process.hThread);
    KernelHandle handle(process.hProcess);
    // ResumeThread returns the earlier suspend count, or -1 on failure. In either failing case the
    // process is ended here, so that it does not stay behind suspended.
    if (!beforeRun(handle.get(), thread.get()) ||
        ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        TerminateProcess(handle.get(), 1);
        WaitForSingleObject(handle.get(), 5000);
        return;
    }
    // Handed over only once the child runs; until then FProcess is empty.
    FProcess = std::move(handle);
    FId = process.dwProcessId;
}

ChildProcess::~ChildProcess() {
    // A zero timeout only asks whether the child still runs. One that has ended keeps its own exit
    // code.
    if (FProcess && WaitForSingleObject(FProcess.get(), 0) == WAIT_TIMEOUT)
        Terminate();
}

bool ChildProcess::Wait(DWORD timeoutMs) {
    return FProcess && WaitForSingleObject(FProcess.get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD ChildProcess::ExitCode() const {
    // Also the answer when no process was started.
    DWORD code = STILL_ACTIVE;
    if (FProcess)
        GetExitCodeProcess(FProcess.get(), &code);
    return code;
}

void ChildProcess::Terminate() {
    if (!FProcess)
        return;
    TerminateProcess(FProcess.get(), 99);
    // TerminateProcess only begins the end, so this waits up to five seconds for it. ExitCode then
    // gives 99 for a child stopped here.
    WaitForSingleObject(FProcess.get(), 5000);
}

HWND ShellWindowShowing(const std::string& title) {
    for (HWND w : TopLevelWindows(0, "ExplorerWClass")) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        wchar_t text[MAX_PATH] = {};
        GetWindowTextW(w, text, MAX_PATH);
        if (process != GetCurrentProcessId() && IsWindowVisible(w) && Utf8(text) == title)
            return w;
    }
    return nullptr;
}

bool CloseShellWindow(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    const KernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (!process) {
        for (int waited = 0; IsWindow(window) && waited < 5000; waited += 20)
            Sleep(20);
        return !IsWindow(window);
    }
    if (WaitForSingleObject(process.get(), 5000) == WAIT_OBJECT_0)
        return true;
    TerminateProcess(process.get(), 1);
    return false;
}
