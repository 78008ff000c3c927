// Work that touches files, run off the user-interface thread: one queue per
// key, each served by a thread while it has work. A caller keys work by what
// may hang together (a registered folder, a volume), so that a sleeping NAS
// or a share whose server is gone holds up only its own work.
//
// Keys may be put in groups (their volume, say) that share a few threads:
// a list of a hundred thousand folders must not start as many threads. A key
// with work and no thread waits in its group's line until a thread of the
// group has emptied its own key's queue; a key that hangs so holds one thread
// of its group only, and no other group at all.
//
// The threads share nothing with the object but the queues: the object can
// go while a call is still under way; that thread then finishes its call on
// its own and ends without starting anything further.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TWorkQueuesState;

class TWorkQueues {
public:
    using TGroupOf = std::function<std::string(const std::string& key)>;

    // Every key its own group, each with a thread of its own while it has
    // work.
    TWorkQueues();
    // Keys of one group (`groupOf(key)`, compared exactly) share at most
    // `threadsPerGroup` threads at once (0 is taken as 1). `groupOf` is
    // called on the caller's thread, under no lock, with every Run: it must
    // be cheap, and give a key the same group every time.
    TWorkQueues(TGroupOf groupOf, size_t threadsPerGroup);
    // Drops the work not yet started, waiting keys' included, and returns at
    // once.
    ~TWorkQueues();
    TWorkQueues(const TWorkQueues&) = delete;
    TWorkQueues& operator=(const TWorkQueues&) = delete;

    // Runs `work` on a thread of `key`'s group (keys compared exactly), after
    // the work handed over before with that key, never beside it. Each
    // thread has COM set up (a single-threaded apartment) for the shell calls
    // work may make. An exception that leaves `work` is dropped there. False
    // when no thread could be started and none of the group runs to take
    // the key later (`work` is dropped); a key waiting for a thread of its
    // group is handed over.
    bool Run(const std::string& key, std::function<void()> work);
    // Run for many keys at once, in one hand-over: the threads already at
    // work are interrupted once, not once per key. Whether each was taken.
    std::vector<bool> RunAll(std::vector<std::pair<std::string, std::function<void()>>> works);
    // Waits at most `milliseconds` for every queue, waiting ones included,
    // to run dry; true when they did.
    bool WaitIdle(unsigned milliseconds);

private:
    std::shared_ptr<TWorkQueuesState> FState;
};
