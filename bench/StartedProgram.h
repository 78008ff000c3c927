// A program the benchmarks start as the shell would start it, and watch
// from outside: when it is ready, what its threads have used, its memory,
// the boxes it shows, and its end after WM_CLOSE. Times are seconds since
// the child's creation, on the clock of Now().
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>

#include "support/TopWindows.h"

// What never came in a started program (not ready in time, ended early, no
// tree); the benchmarks that go on with their other starts catch it.
class ProgramFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StartedProgram {
public:
    // Starts `exe` in its own folder; `beforeRun`, if given, gets the
    // process and its main thread before the first instruction (as
    // ChildProcess takes it). Throws ProgramFailure when it cannot start.
    explicit StartedProgram(const std::string& exe,
                            const std::function<bool(HANDLE, HANDLE)>& beforeRun = nullptr);

    DWORD Id() const { return FChild->Id(); }
    HANDLE Handle() const { return FChild->Handle(); }
    ChildProcess& Child() { return *FChild; }
    // The creation on Now()'s clock, and the seconds since.
    double CreatedAt() const { return FCreatedAt; }
    double Since() const;

    // Waits until dorvane.exe is ready: its splash (a form of the same class
    // as the main window, without the tray's callback window) is gone and
    // the main window is there. `eachLook` runs before every look. Returns
    // the seconds since the creation; throws ProgramFailure after
    // `deadline` seconds or when the program ends first.
    double WaitUntilReady(double deadline, const std::function<void()>& eachLook = nullptr);
    // The same for any program: ready once `readyWindow` returns the window
    // to close it by.
    double WaitFor(const std::function<HWND()>& readyWindow, double deadline,
                   const std::function<void()>& eachLook = nullptr);
    // The window to close it by, once ready; when the main window with the
    // tray's callback window was first seen (-1: not yet).
    HWND Main() const { return FMain; }
    DWORD MainThread() const { return GetWindowThreadProcessId(FMain, nullptr); }
    double TrayWindowAt() const { return FTrayWindowAt; }
    // The main window's tree view; throws ProgramFailure when it has none.
    HWND TreeWindow() const;

    struct Memory {
        double WorkingSet = 0; // bytes
        double Peak = 0;
    };
    // Zero when it cannot be read.
    Memory ReadMemory() const;

    struct Ending {
        double Seconds = -1; // from WM_CLOSE until the process ended; -1: killed
        DWORD Code = STILL_ACTIVE;
    };
    // Closes the main window as the user does (it saves its files and
    // ends) and waits up to `deadline` seconds for the end, running
    // `eachWait` every 10 ms; then ends the process.
    Ending Close(double deadline, const std::function<void()>& eachWait = nullptr);

private:
    HWND LookForProgramReady();

    std::string FExe;
    std::unique_ptr<ChildProcess> FChild;
    double FCreatedAt = 0;
    HWND FMain = nullptr;
    HWND FSplash = nullptr;
    double FTrayWindowAt = -1;
};

// Presses Cancel (or OK) on a program's message boxes, once each, and keeps
// what they said: no box may hold a start or an end.
class BoxAnswerer {
public:
    explicit BoxAnswerer(DWORD process) : FProcess(process) {}
    // True while one of its boxes is still on screen; `when` and `at`
    // (seconds since the creation) go with each text kept.
    bool Answer(const char* when, double at);
    const std::vector<std::string>& Texts() const { return FTexts; }

private:
    DWORD FProcess;
    std::set<HWND> FAnswered;
    std::vector<std::string> FTexts;
};

// The threads a process has now, and the processor time they have used.
// Wine answers GetProcessTimes for another process with the caller's own
// times, so the time is summed thread by thread; a thread that has ended
// takes its time with it.
struct ThreadSample {
    size_t Count = 0;
    double Processor = 0; // seconds, kernel and user
    double Main = 0;      // of them, the thread `mainThread`
};
ThreadSample SampleThreads(DWORD process, DWORD mainThread = 0);
