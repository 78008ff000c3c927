// The one way work gets back to the user-interface thread: any thread hands
// a callable over, and the user-interface thread runs it from whatever
// message loop it is in (the program's, a modal dialog's, a popup menu's).
#pragma once

#include <functional>

// Makes the hidden window through which work arrives. Called on the
// user-interface thread, before any worker may hand work over (the
// program's start, or the first object that starts a worker; once is
// enough, more calls change nothing).
void StartUiThreadQueue();
// Drops the work still waiting and refuses new work: a worker that finishes
// after the end finds nobody to hand its result to. On the user-interface
// thread, at the program's end.
void StopUiThreadQueue();

// A modal dialog's loop (a message box, a file or folder dialog) that is
// ended by a message sent from another thread drops the message it takes
// from the queue right after (Wine's does): when that was the queue's
// wake-up, everything handed over later would wait for ever. Made on the
// user-interface thread around such a dialog; once the dialog is over it
// wakes the queue again when work is waiting.
class TModalLoopScope {
public:
    TModalLoopScope() = default;
    ~TModalLoopScope();
    TModalLoopScope(const TModalLoopScope&) = delete;
    TModalLoopScope& operator=(const TModalLoopScope&) = delete;
};

// Runs `work` on the user-interface thread soon; false (and `work` is
// dropped) when the queue is not running. Work runs in the order it was
// handed over; an exception it raises is shown as any other error.
bool PostToUiThread(std::function<void()> work);

// Runs `work` on the user-interface thread once `milliseconds` have passed
// and nothing else waits in its message queue (a timer's turn: after posted
// work, input and painting). On the user-interface thread. Gives a number
// for CancelUiThreadWork; 0 (and `work` is dropped) when the queue is not
// running or the system has no timer left.
unsigned long long PostToUiThreadAfter(unsigned milliseconds, std::function<void()> work);
// Takes back work handed over with PostToUiThreadAfter that has not begun;
// 0 and numbers of work already run are ignored (a number is never given
// twice). On the user-interface thread.
void CancelUiThreadWork(unsigned long long id);

// The one piece of later work an object has waiting on the user-interface
// thread (a wait, the next tick of a repeating one): handing over anew
// takes back what still waits, and the holder takes it back when it goes,
// so the work may use its owner freely. On the user-interface thread.
class TPendingUiWork {
public:
    TPendingUiWork() = default;
    ~TPendingUiWork() { Cancel(); }
    TPendingUiWork(const TPendingUiWork&) = delete;
    TPendingUiWork& operator=(const TPendingUiWork&) = delete;

    // PostToUiThreadAfter in place of what still waits; false when the
    // work could not be handed over. Work that repeats hands itself over
    // again as it runs.
    bool PostAfter(unsigned milliseconds, std::function<void()> work);
    void Cancel();
    // Work is waiting: handed over and not yet begun.
    bool Pending() const { return FId != 0; }

private:
    unsigned long long FId = 0;
};
