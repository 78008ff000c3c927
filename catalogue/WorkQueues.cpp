#include "catalogue/WorkQueues.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <objbase.h>
#include <windows.h>

#include "platform/Threads.h"

namespace {

constexpr SIZE_T kThreadStack = 256 * 1024;
// How long a thread whose work ran dry waits for more before it ends. Under
// Wine a thread costs more to start than a probe of a path costs to run: a
// build handing over thousands of roots would otherwise start a thread for
// nearly every one of them.
constexpr std::chrono::milliseconds kLinger(100);

using TWork = std::function<void()>;

struct TGroup {
    size_t Threads = 0;
    size_t Idle = 0; // of them, waiting a moment for more work
    // Keys with work and no thread, first come first served.
    std::deque<std::string> Waiting;
};

using TGroups = std::map<std::string, TGroup>;

struct TKeyQueue {
    explicit TKeyQueue(TGroups::iterator group) : Group(group) {}
    // Lives while its key is queued; so its group does too.
    TGroups::iterator Group;
    std::deque<TWork> Works;
};

} // namespace

struct TWorkQueuesState {
    TWorkQueuesState(TWorkQueues::TGroupOf groupOf, size_t threadsPerGroup)
        : GroupOf(std::move(groupOf)), Cap(threadsPerGroup ? threadsPerGroup : 1) {}

    const TWorkQueues::TGroupOf GroupOf; // empty: a key is its own group
    const size_t Cap;
    std::mutex Lock;
    std::condition_variable Ended;   // a thread ended, or a queue ran dry
    std::condition_variable Arrived; // a key waits for a thread, or stop
    // Under Lock:
    bool Stopped = false;
    // A key's entry lives while a thread serves it or it waits for one.
    std::map<std::string, TKeyQueue> Queues;
    // A group's entry lives while it has threads or waiting keys.
    TGroups Groups;
};

namespace {

using TStatePtr = std::shared_ptr<TWorkQueuesState>;

// A group nobody serves or waits in goes.
void ForgetIfUnused(TWorkQueuesState& state, TGroups::iterator group) {
    if (group->second.Threads == 0 && group->second.Waiting.empty())
        state.Groups.erase(group);
}

// Takes the next work of the thread's key; once that queue is dry, moves
// the thread on to its group's next waiting key. Ends the thread (false)
// when its group has nothing waiting or the queues stopped.
bool NextWork(TWorkQueuesState& state, std::string& key, TWork& work) {
    std::unique_lock<std::mutex> lock(state.Lock);
    auto queue = state.Queues.find(key);
    if (queue == state.Queues.end())
        return false;
    const TGroups::iterator group = queue->second.Group;
    bool lingered = false;
    while (!state.Stopped) {
        if (queue != state.Queues.end()) {
            if (!queue->second.Works.empty()) {
                work = std::move(queue->second.Works.front());
                queue->second.Works.pop_front();
                return true;
            }
            state.Queues.erase(queue);
            queue = state.Queues.end();
            state.Ended.notify_all();
        }
        if (group->second.Waiting.empty()) {
            if (lingered)
                break;
            lingered = true;
            ++group->second.Idle;
            state.Arrived.wait_for(lock, kLinger,
                                   [&] { return state.Stopped || !group->second.Waiting.empty(); });
            --group->second.Idle;
            continue;
        }
        key = std::move(group->second.Waiting.front());
        group->second.Waiting.pop_front();
        queue = state.Queues.find(key);
        lingered = false;
    }
    if (queue != state.Queues.end())
        state.Queues.erase(queue);
    --group->second.Threads;
    ForgetIfUnused(state, group);
    state.Ended.notify_all();
    return false;
}

void ServeQueues(const TStatePtr& state, std::string key) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TWork work;
    while (NextWork(*state, key, work)) {
        try {
            work();
        } catch (...) {
        }
        // What the work held goes now, not when the next work comes.
        work = nullptr;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
}

// Under the state's lock: the thread waits for it before it looks at a queue.
bool StartServer(const TStatePtr& state, const std::string& key) {
    return static_cast<bool>(StartThread([state, key] { ServeQueues(state, key); }, kThreadStack));
}

} // namespace

TWorkQueues::TWorkQueues() : TWorkQueues(nullptr, SIZE_MAX) {}

TWorkQueues::TWorkQueues(TGroupOf groupOf, size_t threadsPerGroup)
    : FState(std::make_shared<TWorkQueuesState>(std::move(groupOf), threadsPerGroup)) {}

TWorkQueues::~TWorkQueues() {
    std::vector<std::deque<TWork>> dropped;
    {
        const std::lock_guard<std::mutex> lock(FState->Lock);
        FState->Stopped = true;
        FState->Arrived.notify_all();
        // Waiting keys have no thread to end them: they go here.
        for (auto& group : FState->Groups) {
            for (const std::string& key : group.second.Waiting) {
                const auto queue = FState->Queues.find(key);
                if (queue == FState->Queues.end())
                    continue;
                dropped.push_back(std::move(queue->second.Works));
                FState->Queues.erase(queue);
            }
            group.second.Waiting.clear();
        }
        for (auto& queue : FState->Queues)
            dropped.push_back(std::move(queue.second.Works));
    }
    // Freed outside the lock: what the work held may itself hand work over.
}

bool TWorkQueues::WaitIdle(unsigned milliseconds) {
    std::unique_lock<std::mutex> lock(FState->Lock);
    return FState->Ended.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return FState->Queues.empty(); });
}

namespace {

// Under the state's lock: hands `work` to `key`'s queue, starting or waking
// a thread of its group as needed. False when nobody can take it (`work`
// then goes to `refused`); `wake` is set when a waiting thread must look.
bool Enqueue(const TStatePtr& statePtr, const std::string& key, std::string groupName, TWork& work,
             TWork& refused, bool& wake) {
    TWorkQueuesState& state = *statePtr;
    const auto known = state.Queues.find(key);
    if (known != state.Queues.end()) {
        known->second.Works.push_back(std::move(work));
        return true;
    }
    const TGroups::iterator group = state.Groups.try_emplace(std::move(groupName)).first;
    auto queue = state.Queues.end();
    try {
        queue = state.Queues.emplace(key, TKeyQueue(group)).first;
        queue->second.Works.push_back(std::move(work));
        // A thread waiting for more takes it at once.
        if (group->second.Waiting.size() < group->second.Idle) {
            group->second.Waiting.push_back(key);
            wake = true;
            return true;
        }
        if (group->second.Threads < state.Cap && StartServer(statePtr, key)) {
            ++group->second.Threads;
            return true;
        }
        // A thread of the group takes the key when its own queue is dry.
        if (group->second.Threads > 0) {
            group->second.Waiting.push_back(key);
            wake = true;
            return true;
        }
    } catch (...) {
        // Nothing left half made: no entry without a thread to end it.
        if (queue != state.Queues.end())
            state.Queues.erase(queue);
        ForgetIfUnused(state, group);
        throw;
    }
    refused = std::move(queue->second.Works.front());
    state.Queues.erase(queue);
    ForgetIfUnused(state, group);
    state.Ended.notify_all();
    return false;
}

} // namespace

bool TWorkQueues::Run(const std::string& key, std::function<void()> work) {
    std::vector<std::pair<std::string, TWork>> one;
    one.emplace_back(key, std::move(work));
    return RunAll(std::move(one)).front();
}

std::vector<bool>
TWorkQueues::RunAll(std::vector<std::pair<std::string, std::function<void()>>> works) {
    // Outside the lock: it is the caller's code.
    std::vector<std::string> groupNames;
    groupNames.reserve(works.size());
    for (const auto& item : works)
        groupNames.push_back(FState->GroupOf ? FState->GroupOf(item.first) : item.first);
    // Work refused is freed after the lock, as the destructor frees it.
    std::vector<TWork> refused(works.size());
    std::vector<bool> queued(works.size(), false);
    TWorkQueuesState& state = *FState;
    const std::lock_guard<std::mutex> lock(state.Lock);
    if (state.Stopped)
        return queued;
    bool wake = false;
    for (size_t i = 0; i < works.size(); ++i)
        queued[i] = Enqueue(FState, works[i].first, std::move(groupNames[i]), works[i].second,
                            refused[i], wake);
    if (wake)
        state.Arrived.notify_all();
    return queued;
}
