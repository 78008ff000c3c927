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

// Runs `work` on the user-interface thread soon; false (and `work` is
// dropped) when the queue is not running. Work runs in the order it was
// handed over; an exception it raises is shown as any other error.
bool PostToUiThread(std::function<void()> work);
