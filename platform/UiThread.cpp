#include "platform/UiThread.h"

#include <deque>
#include <mutex>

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
        {
            const std::lock_guard<std::mutex> lock(FLock);
            window = FWindow;
            FWindow = nullptr;
            dropped.swap(FWork);
            FPosted = false;
        }
        // Destroyed outside the lock: what the work held may post again.
        dropped.clear();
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

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != kRunWork)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        Instance().RunAll();
        return 0;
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
};

} // namespace

void StartUiThreadQueue() {
    UiThreadQueue::Instance().Start();
}

void StopUiThreadQueue() {
    UiThreadQueue::Instance().Stop();
}

bool PostToUiThread(std::function<void()> work) {
    return UiThreadQueue::Instance().Post(std::move(work));
}
