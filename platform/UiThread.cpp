#include "platform/UiThread.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/Guarded.h"
#include "platform/WinUtils.h"

namespace {

constexpr UINT kRunWork = WM_APP + 0x3A2;

class UiThreadQueue {
public:
    static UiThreadQueue& Instance() {
        static UiThreadQueue instance;
        return instance;
    }

    void Start() {
        const std::lock_guard<std::mutex> lock(FLock);
        if (!FWindow)
            FWindow =
                CreateHiddenWindow("TDorvaneUiQueue", WndProc, THiddenWindowKind::MessageOnly);
    }

    void Stop() {
        HWND window = nullptr;
        std::deque<std::function<void()>> dropped;
        std::map<UINT_PTR, TLater> droppedLater;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            window = FWindow;
            FWindow = nullptr;
            dropped.swap(FWork);
            droppedLater.swap(FLater);
            FPosted = false;
        }
        // Destroyed outside the lock: what the work held may post again.
        dropped.clear();
        for (const auto& later : droppedLater)
            KillTimer(nullptr, later.first);
        droppedLater.clear();
        if (window)
            DestroyWindow(window);
    }

    bool Post(std::function<void()> work) {
        const std::lock_guard<std::mutex> lock(FLock);
        if (!FWindow)
            return false;
        FWork.push_back(std::move(work));
        // One message wakes the loop for everything handed over until it
        // runs: a storm of results costs one message, not one each.
        if (!FPosted)
            FPosted = PostMessageW(FWindow, kRunWork, 0, 0) != FALSE;
        return true;
    }

    // The wake-up may be lost with a modal loop: one more costs nothing.
    void WakeAgain() {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FWindow && !FWork.empty())
            FPosted = PostMessageW(FWindow, kRunWork, 0, 0) != FALSE;
    }

    // A thread timer per piece of work (a timer of the queue's window would
    // share that window's messages with the posted work). Its number is
    // not the timer's: the system gives a killed timer's number to the next
    // one, and an old number must not take back new work.
    unsigned long long PostAfter(unsigned milliseconds, std::function<void()> work) {
        const std::lock_guard<std::mutex> lock(FLock);
        if (!FWindow)
            return 0;
        const UINT_PTR timer = SetTimer(nullptr, 0, TimerPeriod(milliseconds), TimerProc);
        if (!timer)
            return 0;
        const unsigned long long id = ++FLastLaterId;
        FLater[timer] = TLater{id, std::move(work)};
        return id;
    }

    // Work that waits gives its timer to the work taking its place: a
    // timer set again under its own number starts its period anew, one
    // call where taking back and handing over make two (each a round trip
    // to the window server under Wine, and a remake that waits on
    // listings puts its look off once for each listing that arrives).
    unsigned long long Replace(unsigned long long id, unsigned milliseconds,
                               std::function<void()> work) {
        std::function<void()> dropped; // destroyed outside the lock
        {
            const std::lock_guard<std::mutex> lock(FLock);
            const auto found = std::find_if(FLater.begin(), FLater.end(), [id](const auto& later) {
                return later.second.Id == id;
            });
            if (FWindow && id != 0 && found != FLater.end() &&
                SetTimer(nullptr, found->first, TimerPeriod(milliseconds), TimerProc) ==
                    found->first) {
                dropped = std::move(found->second.Work);
                found->second = TLater{++FLastLaterId, std::move(work)};
                return found->second.Id;
            }
        }
        Cancel(id);
        return PostAfter(milliseconds, std::move(work));
    }

    void Cancel(unsigned long long id) {
        std::function<void()> dropped; // destroyed outside the lock
        const std::lock_guard<std::mutex> lock(FLock);
        // Few pieces wait at any time.
        const auto found = std::find_if(FLater.begin(), FLater.end(),
                                        [id](const auto& later) { return later.second.Id == id; });
        if (id == 0 || found == FLater.end())
            return;
        KillTimer(nullptr, found->first);
        dropped = std::move(found->second.Work);
        FLater.erase(found);
    }

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        return Guarded(nullptr, LRESULT{0}, [&]() -> LRESULT {
            if (msg != kRunWork)
                return DefWindowProcW(hwnd, msg, wParam, lParam);
            Instance().RunAll();
            return 0;
        });
    }

    static UINT TimerPeriod(unsigned milliseconds) {
        return milliseconds < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : milliseconds;
    }

    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
        Guarded(nullptr, [id] { Instance().RunLater(id); });
    }

    void RunLater(UINT_PTR id) {
        KillTimer(nullptr, id); // each piece runs once
        std::function<void()> work;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            const auto found = FLater.find(id);
            if (found == FLater.end())
                return; // taken back
            work = std::move(found->second.Work);
            FLater.erase(found);
        }
        work();
    }

    void RunAll() {
        std::deque<std::function<void()>> work;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            work.swap(FWork);
            FPosted = false;
        }
        // Work may open a modal loop (a message box), which delivers the
        // next message: what it hands over meanwhile runs from there.
        for (auto& item : work)
            Guarded(nullptr, [&item] { item(); });
    }

    std::mutex FLock;
    HWND FWindow = nullptr;
    std::deque<std::function<void()>> FWork;
    bool FPosted = false;
    struct TLater {
        unsigned long long Id;
        std::function<void()> Work;
    };
    std::map<UINT_PTR, TLater> FLater; // by timer
    unsigned long long FLastLaterId = 0;
};

} // namespace

void StartUiThreadQueue() {
    UiThreadQueue::Instance().Start();
}

void StopUiThreadQueue() {
    UiThreadQueue::Instance().Stop();
}

TModalLoopScope::~TModalLoopScope() {
    UiThreadQueue::Instance().WakeAgain();
}

bool PostToUiThread(std::function<void()> work) {
    return UiThreadQueue::Instance().Post(std::move(work));
}

unsigned long long PostToUiThreadAfter(unsigned milliseconds, std::function<void()> work) {
    return UiThreadQueue::Instance().PostAfter(milliseconds, std::move(work));
}

void CancelUiThreadWork(unsigned long long id) {
    UiThreadQueue::Instance().Cancel(id);
}

bool TPendingUiWork::PostAfter(unsigned milliseconds, std::function<void()> work) {
    std::function<void()> run = [this, work = std::move(work)] {
        FId = 0; // begun: nothing left to take back, and free to hand over again
        work();
    };
    FId = FId != 0 ? UiThreadQueue::Instance().Replace(FId, milliseconds, std::move(run))
                   : PostToUiThreadAfter(milliseconds, std::move(run));
    return FId != 0;
}

void TPendingUiWork::Cancel() {
    CancelUiThreadWork(std::exchange(FId, 0));
}
