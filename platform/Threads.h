// Worker threads whose completion is reported on the main thread.
#pragma once

#include <atomic>
#include <exception>

#include "platform/Classes.h"
#include "platform/Handles.h"

// Completions reach the creating thread through the user-interface queue
// (platform/UiThread.h), which the first thread object starts if the
// program has not. At the end, StopThreadCompletion waits for every thread
// still running.
void StopThreadCompletion();

// A thread object. Execute runs on a new thread; when it has returned,
// OnTerminate runs on the thread that created the object, from whatever
// message loop that thread is in (Application->ProcessMessages, a modal
// dialog, a popup menu). With FreeOnTerminate the object then frees itself.
class TThread : public TObject {
public:
    // A derived class starts the thread with Start, at the end of its own
    // constructor at the earliest (Execute is virtual).
    TThread();
    // Waits for the thread; a completion not yet delivered is dropped.
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    // Asks Execute to stop; Execute polls Terminated.
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    bool Finished() const { return FFinished; }
    // Blocks until Execute has returned.
    void WaitFor();
    // An exception that ended Execute, if any.
    std::exception_ptr FatalException() const { return FFatalException; }

    bool FreeOnTerminate = false;
    TNotifyEvent OnTerminate;

protected:
    virtual void Execute() = 0;

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    friend struct ThreadCompletion;
    void Completed();

    KernelHandle FHandle;
    unsigned long long FTicket = 0;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::exception_ptr FFatalException;
};
