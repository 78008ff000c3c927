// The one way the program starts a thread.
#pragma once

#include <functional>

#include "platform/Handles.h"

// Runs `body` on a new thread whose stack reserves `stackReserve` bytes (0:
// the program's default). Returns the thread's handle, or an empty one (and
// `body` is dropped) when the system refuses a thread.
// Nothing `body` throws leaves the thread: a thread procedure is a Windows
// callback. It is dropped there, not shown: bodies keep their own errors
// for whoever waits on them, and no box may come from a worker thread.
KernelHandle StartThread(std::function<void()> body, SIZE_T stackReserve = 0);
