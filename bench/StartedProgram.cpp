/*
 * Starts a child process, polls it from outside and ends it. The constructor fixes the creation
 * moment that later times count from. A wait then looks again and again until it gets a window,
 * which is kept in FMain; fetching the tree and closing both work through that handle, so a wait
 * has to succeed first. The box answerer and the thread sampler need only a process id, so they
 * can run from the callbacks of these waits.
 */
#include "bench/StartedProgram.h"

#include <cstdio>

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include "bench/BenchSupport.h"
#include "platform/Handles.h"
#include "platform/SysUtils.h"

StartedProgram::StartedProgram(const std::string& exe,
                               const std::function<bool(HANDLE, HANDLE)>& beforeRun)
    : FExe(exe) {
    // The quotes keep a path with spaces together as the program name.
    const std::string line = "\"" + exe + "\"";
    FChild = beforeRun ? std::make_unique<ChildProcess>(line, ExtractFileDir(exe), beforeRun)
                       : std::make_unique<ChildProcess>(line, ExtractFileDir(exe));
    if (!FChild->Started())
        throw ProgramFailure("cannot start " + exe);
    // With Now() at 100.5 and a child 0.2 s old this gives 100.3, so time spent in `beforeRun`
    // counts as well.
    FCreatedAt = Now() - SecondsSinceCreation(FChild->Handle());
}

double StartedProgram::Since() const {
    return Now() - FCreatedAt;
}

double StartedProgram::WaitFor(const std::function<HWND()>& readyWindow, double deadline,
                               const std::function<void()>& eachLook) {
    for (;;) {
        if (eachLook)
            eachLook();
        if (const HWND window = readyWindow()) {
            FMain = window;
            return Since();
        }
        // The deadline counts from the child's creation, not from this call, and is tested only
        // after a failed look: a window found late is still accepted.
        if (Since() > deadline)
            throw ProgramFailure("not ready within " + std::to_string(static_cast<int>(deadline)) +
                                 " s");
        // After the first second a coarser look is still far finer than
        // the figures, and costs the child less.
        if (FChild->Wait(Since() < 1 ? 1 : 10))
            throw ProgramFailure("ended before it was ready (code " +
                                 std::to_string(FChild->ExitCode()) + ")");
    }
}

double StartedProgram::WaitUntilReady(double deadline, const std::function<void()>& eachLook) {
    return WaitFor([this] { return LookForProgramReady(); }, deadline, eachLook);
}

// Every look costs the child some of Wine's server time, so the search over
// all windows runs only until the splash and the main window are known;
// then one IsWindow call tells when the splash has gone.
HWND StartedProgram::LookForProgramReady() {
    // FMain set here means only that the main window was seen beside a splash, so Main() can be
    // non-null before the program is ready.
    if (FMain)
        return IsWindow(FSplash) ? nullptr : FMain;
    HWND main = nullptr, splash = nullptr;
    const std::vector<HWND> forms = TopLevelWindows(FChild->Id(), "TDorvaneForm");
    for (HWND form : forms) {
        // Both forms share a class, so only this child window tells them apart. Until it exists
        // the main form passes for a splash and the look fails.
        if (FindWindowExW(form, nullptr, L"TDorvaneTrayCallback", nullptr))
            main = form;
        else
            splash = form;
    }
    if (!main)
        return nullptr;
    FTrayWindowAt = Since();
    // No splash is left to wait for; WaitFor stores the returned window in FMain.
    if (forms.size() == 1)
        return main;
    FMain = main;
    FSplash = splash;
    return nullptr;
}

HWND StartedProgram::TreeWindow() const {
    const HWND tree = FMain ? FindChildWindow(FMain, "SysTreeView32") : nullptr;
    if (!tree)
        throw ProgramFailure("the main window has no tree");
    return tree;
}

StartedProgram::Memory StartedProgram::ReadMemory() const {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(FChild->Handle(), &counters, sizeof counters))
        return {};
    return {static_cast<double>(counters.WorkingSetSize),
            static_cast<double>(counters.PeakWorkingSetSize)};
}

StartedProgram::Ending StartedProgram::Close(double deadline,
                                             const std::function<void()>& eachWait) {
    PostMessageW(FMain, WM_CLOSE, 0, 0);
    const double closed = Now();
    Ending ending;
    bool ended = false;
    // The wait comes before the deadline test, so even a deadline of 0 gives the program 10 ms to
    // end.
    while (!(ended = FChild->Wait(10)) && Now() - closed < deadline)
        if (eachWait)
            eachWait();
    if (ended) {
        ending.Seconds = Now() - closed;
        ending.Code = FChild->ExitCode();
    } else {
        FChild->Terminate();
    }
    return ending;
}

bool BoxAnswerer::Answer(const char* when, double at) {
    bool open = false;
    for (HWND box : TopLevelWindows(FProcess, "#32770")) {
        if (!IsWindowVisible(box))
            continue;
        // Set before the duplicate test, so a box already answered still counts as open while it
        // stays visible.
        open = true;
        if (!FAnswered.insert(box).second)
            continue;
        char seen[64];
        std::snprintf(seen, sizeof seen, " at %.3f s: ", at);
        FTexts.push_back(when + std::string(seen) + OneLine(AnswerBox(box)));
    }
    return open;
}

ThreadSample SampleThreads(DWORD process, DWORD mainThread) {
    ThreadSample sample;
    // A thread snapshot covers the whole system whatever process id is passed, hence the owner
    // test in the loop.
    KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE)
        return sample;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != process)
            continue;
        // Counted before opening, so a thread whose times cannot be read is in Count but adds
        // nothing to Processor.
        sample.Count += 1;
        KernelHandle thread(
            OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
        FILETIME created, exited, kernel, user;
        if (!thread || !GetThreadTimes(thread.get(), &created, &exited, &kernel, &user))
            continue;
        // FILETIME counts 100 ns units: 2,500,000 kernel and 5,000,000 user make 0.75 s.
        const double seconds = static_cast<double>(Ticks(kernel) + Ticks(user)) / 1e7;
        sample.Processor += seconds;
        if (entry.th32ThreadID == mainThread)
            sample.Main = seconds;
    }
    return sample;
}
