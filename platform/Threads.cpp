#include "platform/Threads.h"

#include <map>
#include <vector>

#include "platform/Guarded.h"
#include "platform/WinUtils.h"

// Completions travel as posted messages to a hidden window of the creating
// thread, so every message loop of that thread delivers them. Threads are
// named by a ticket, never by pointer, so that a completion arriving after
// its object was destroyed finds nothing.
struct ThreadCompletion {
    static constexpr UINT kDone = WM_APP + 0x3A1;

    static ThreadCompletion& Instance() {
        static ThreadCompletion instance;
        return instance;
    }

    HWND Window() {
        if (!FWindow)
            FWindow.reset(CreateHiddenWindow("TDorvaneThreadWindow", WndProc,
                                             THiddenWindowKind::MessageOnly));
        return FWindow.get();
    }

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != kDone)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        auto& live = Instance().Live;
        const auto found = live.find(static_cast<unsigned long long>(lParam));
        if (found != live.end()) {
            TThread* thread = found->second;
            live.erase(found); // delivered once only
            Guarded(thread, [thread] { thread->Completed(); });
        }
        return 0;
    }

    // Where a finished thread posts its completion; none once stopped.
    HWND PostTarget() const { return FWindow.get(); }

    // Waits for every thread still running; those that own themselves are
    // freed without their completion, which could no longer be delivered.
    // Then the window goes.
    void Stop() {
        std::vector<TThread*> running;
        for (const auto& entry : Live)
            running.push_back(entry.second);
        for (TThread* thread : running)
            thread->WaitFor();
        for (TThread* thread : running)
            if (thread->FreeOnTerminate)
                delete thread; // leaves Live in its destructor
        FWindow.reset();
    }

    std::map<unsigned long long, TThread*> Live;
    unsigned long long NextTicket = 1;

private:
    WindowHandle FWindow;
};

void StartThreadCompletion() {
    ThreadCompletion::Instance().Window();
}

void StopThreadCompletion() {
    ThreadCompletion::Instance().Stop();
}

TThread::TThread() {
    ThreadCompletion& completion = ThreadCompletion::Instance();
    completion.Window(); // made by the creating thread, which then owns it
    FTicket = completion.NextTicket++;
    completion.Live[FTicket] = this;
}

TThread::~TThread() {
    ThreadCompletion::Instance().Live.erase(FTicket);
    WaitFor();
}

void TThread::Start() {
    if (FHandle)
        return;
    DWORD id = 0;
    FHandle.reset(CreateThread(nullptr, 0, ThreadProc, this, 0, &id));
    if (!FHandle)
        throw Exception("CreateThread failed (" + IntToStr(static_cast<int>(GetLastError())) + ")");
}

void TThread::WaitFor() {
    if (FHandle)
        WaitForSingleObject(FHandle.get(), INFINITE);
}

DWORD WINAPI TThread::ThreadProc(LPVOID param) {
    auto* self = static_cast<TThread*>(param);
    try {
        self->Execute();
    } catch (...) {
        self->FFatalException = std::current_exception();
    }
    const unsigned long long ticket = self->FTicket;
    // Never made here: a window belongs to the thread that makes it. Read
    // before FFinished is set, after which the object may be freed.
    const HWND target = ThreadCompletion::Instance().PostTarget();
    self->FFinished = true;
    PostMessageW(target, ThreadCompletion::kDone, 0, static_cast<LPARAM>(ticket));
    return 0;
}

void TThread::Completed() {
    // An error is shown, and a thread that owns itself is freed all the same.
    Guarded(this, [this] {
        if (OnTerminate)
            OnTerminate(this);
    });
    // The object owns itself in this mode; nobody else may delete it.
    if (FreeOnTerminate)
        delete this;
}
