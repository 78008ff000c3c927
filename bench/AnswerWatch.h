// How long a started program's windows leave a message unanswered, seen
// from a thread of the benchmark.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

// One stretch in which a window did not answer.
struct Unanswered {
    double Start = 0;  // seconds from the child's creation
    double Length = 0; // seconds
    std::string Class;
    bool MainThread = false; // of the thread that owns the main window
    bool Open = false;       // still unanswered when the watch stopped
};

// Sends each of `windows()` (asked again every round) WM_NULL every 10 ms
// from a thread of its own, and keeps every stretch from a message one did
// not answer within a second until its next answer (or until it went).
class AnswerWatch {
public:
    AnswerWatch(std::function<std::vector<HWND>()> windows, double createdAt);
    ~AnswerWatch() { Stop(); }
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    // The thread whose stretches count as the main thread's.
    void SetMainThread(DWORD thread) { FMainThread = thread; }
    void Stop();
    // The longest stretch, or part of one, between `from` and `to`
    // (seconds from the creation).
    Unanswered Longest(double from, double to) const;
    long Probes() const { return FProbes; }

private:
    struct Stretch {
        double Start;
        double Length;
        std::string Class;
        DWORD Thread;
        bool Open;
    };
    void Run();
    void Record(HWND window, double sent, double back, bool open = false);

    std::function<std::vector<HWND>()> FWindows;
    double FCreatedAt;
    std::atomic<DWORD> FMainThread{0};
    std::atomic<bool> FStop{false};
    std::atomic<long> FProbes{0};
    // The class and thread of each window seen, on the watch's thread.
    std::map<HWND, std::pair<std::string, DWORD>> FKnown;
    mutable std::mutex FMutex;
    std::vector<Stretch> FStretches;
    std::thread FThread; // last: it starts with the members above in place
};
