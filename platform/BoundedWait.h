// Calls on a volume that may not answer (a share whose server sleeps, a
// stick going to sleep) made from the user-interface thread with a limit:
// the call runs on a thread of its own, and the caller waits only so long.
#pragma once

#include <functional>

#include <windows.h>

// Runs `work` on a thread of its own and waits at most `milliseconds` for
// it. True when it ended in time; an exception it raised is raised again
// here. False when it goes on alone: it must then hold (by value or shared)
// everything it uses, and its exception goes nowhere. A thread that cannot
// be started runs `work` here.
bool RunWithin(DWORD milliseconds, std::function<void()> work);
