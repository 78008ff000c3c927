#include "catalogue/WorkQueues.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include <objbase.h>
#include <windows.h>

#include "platform/Handles.h"

namespace {

constexpr SIZE_T kThreadStack = 256 * 1024;

} // namespace

struct TWorkQueuesState {
    std::mutex Lock;
    std::condition_variable Ended; // a key's thread ended
    // Under Lock:
    bool Stopped = false;
    // A key's entry lives while its thread does.
    std::map<std::string, std::deque<std::function<void()>>> Queues;
};

namespace {

using TStatePtr = std::shared_ptr<TWorkQueuesState>;

struct TThreadStart {
    TStatePtr State;
    std::string Key;
};

// Takes the key's next work, or ends the key's thread (its entry goes)
// when there is none or the queues stopped.
bool NextWork(TWorkQueuesState& state, const std::string& key, std::function<void()>& work) {
    const std::lock_guard<std::mutex> lock(state.Lock);
    const auto queue = state.Queues.find(key);
    if (queue == state.Queues.end())
        return false;
    if (state.Stopped || queue->second.empty()) {
        state.Queues.erase(queue);
        state.Ended.notify_all();
        return false;
    }
    work = std::move(queue->second.front());
    queue->second.pop_front();
    return true;
}

DWORD WINAPI QueueThread(LPVOID param) {
    // No exception may leave a thread procedure.
    try {
        const std::unique_ptr<TThreadStart> start(static_cast<TThreadStart*>(param));
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::function<void()> work;
        while (NextWork(*start->State, start->Key, work)) {
            try {
                work();
            } catch (...) {
            }
            // What the work held goes now, not when the next work comes.
            work = nullptr;
        }
        if (SUCCEEDED(com))
            CoUninitialize();
    } catch (...) {
    }
    return 0;
}

} // namespace

TWorkQueues::TWorkQueues() : FState(std::make_shared<TWorkQueuesState>()) {}

TWorkQueues::~TWorkQueues() {
    std::map<std::string, std::deque<std::function<void()>>> dropped;
    {
        const std::lock_guard<std::mutex> lock(FState->Lock);
        FState->Stopped = true;
        for (auto& queue : FState->Queues)
            dropped[queue.first].swap(queue.second);
    }
    // Freed outside the lock: what the work held may itself hand work over.
}

bool TWorkQueues::WaitIdle(unsigned milliseconds) {
    std::unique_lock<std::mutex> lock(FState->Lock);
    return FState->Ended.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return FState->Queues.empty(); });
}

bool TWorkQueues::Run(const std::string& key, std::function<void()> work) {
    const std::lock_guard<std::mutex> lock(FState->Lock);
    if (FState->Stopped)
        return false;
    const auto queue = FState->Queues.find(key);
    if (queue != FState->Queues.end()) {
        queue->second.push_back(std::move(work));
        return true;
    }
    FState->Queues[key].push_back(std::move(work));
    auto* start = new TThreadStart{FState, key};
    const KernelHandle thread(CreateThread(nullptr, kThreadStack, QueueThread, start,
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (thread)
        return true;
    delete start;
    FState->Queues.erase(key);
    return false;
}
