#include "platform/Threads.h"

#include <map>
#include <vector>

#include "platform/Guarded.h"
#include "platform/UiThread.h"

// Completions are handed to the user-interface thread, so every message
// loop of that thread delivers them. Threads are named by a ticket, never
// by pointer, so that a completion arriving after its object was destroyed
// finds nothing.
struct ThreadCompletion {
    static ThreadCompletion& Instance() {
        static ThreadCompletion instance;
        return instance;
    }

    static void Deliver(unsigned long long ticket) {
        auto& live = Instance().Live;
        const auto found = live.find(ticket);
        if (found != live.end()) {
            TThread* thread = found->second;
            live.erase(found); // delivered once only
            Guarded(thread, [thread] { thread->Completed(); });
        }
    }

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
    }

    std::map<unsigned long long, TThread*> Live;
    unsigned long long NextTicket = 1;
};

void StopThreadCompletion() {
    ThreadCompletion::Instance().Stop();
}

TThread::TThread() {
    ThreadCompletion& completion = ThreadCompletion::Instance();
    StartUiThreadQueue(); // on the creating thread, which then owns it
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
    // Read before FFinished is set, after which the object may be freed.
    const unsigned long long ticket = self->FTicket;
    self->FFinished = true;
    // Nothing may leave a thread procedure; without memory for the hand-over
    // the completion is lost, as after the end of the program.
    try {
        PostToUiThread([ticket] { ThreadCompletion::Deliver(ticket); });
    } catch (...) {
    }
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
