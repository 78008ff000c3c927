// Work that touches files, run off the user-interface thread: one queue per
// key, each with a thread of its own while it has work. A caller keys work
// by what may hang together (a registered folder, a volume), so that a
// sleeping NAS or a share whose server is gone holds up only its own work.
//
// The threads share nothing with the object but the queues: the object can
// go while a call is still under way; that thread then finishes its call on
// its own and ends without starting anything further.
#pragma once

#include <functional>
#include <memory>
#include <string>

struct TWorkQueuesState;

class TWorkQueues {
public:
    TWorkQueues();
    // Drops the work not yet started and returns at once.
    ~TWorkQueues();
    TWorkQueues(const TWorkQueues&) = delete;
    TWorkQueues& operator=(const TWorkQueues&) = delete;

    // Runs `work` on the thread of `key` (compared exactly), after the work
    // handed over before with that key. Each thread has COM set up (a
    // single-threaded apartment) for the shell calls work may make. An
    // exception that leaves `work` is dropped there. False when no thread
    // could be started (`work` is dropped).
    bool Run(const std::string& key, std::function<void()> work);
    // Waits at most `milliseconds` for every queue to run dry; true when
    // they did.
    bool WaitIdle(unsigned milliseconds);

private:
    std::shared_ptr<TWorkQueuesState> FState;
};
