/*
 * Tests the queue that runs work on the user-interface thread, and StartThread. Each queue test
 * starts the queue, hands closures over, then lets messages flow through a pump, an open menu or a
 * message box until the work has run. The closures mostly capture the test's locals by reference,
 * so those locals must outlive the pumping. The queue outlives a single test, so the one that
 * stops it starts it again at its end.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dialogs.h"
#include "platform/Handles.h"
#include "platform/Menus.h"
#include "platform/Threads.h"
#include "platform/UiThread.h"
#include "platform/WinUtils.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "support/TopWindows.h"

namespace {

TEST(UiThreadQueue, WorkIsDeliveredInsideAModalMenuLoop) {
    StartUiThreadQueue();
    std::atomic<bool> ran{false};
    bool menuOpenWhenRun = false;
    std::thread worker([&] {
        // Gives the menu time to open, so that the work arrives while the menu's own loop is
        // fetching messages.
        Sleep(100);
        PostToUiThread([&] {
            ran = true;
            menuOpenWhenRun = !VisibleMenuWindows().empty();
        });
    });
    TPopupMenu menu(nullptr);
    auto* item = new TMenuItem(&menu);
    item->SetCaption("wait");
    menu.Items()->Add(item);
    {
        // The script holds the menu open until the work has run. The 3000 ms limit turns work that
        // never arrives into a failed expectation instead of a hang.
        MenuScript script([&](HWND) {
            const DWORD start = GetTickCount();
            while (!ran && GetTickCount() - start < 3000)
                Sleep(10);
        });
        menu.Popup(50, 50);
    }
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(menuOpenWhenRun) << "delivered while the menu was open";
}

TEST(UiThreadQueue, WorkHandedOverByWorkersRunsOnTheUserInterfaceThreadInOrder) {
    StartUiThreadQueue();
    std::vector<int> order;
    std::vector<DWORD> threads;
    std::thread worker([&] {
        // The index is captured by value because the closure runs long after its turn of the loop
        // has ended.
        for (int i = 0; i < 1000; ++i)
            EXPECT_TRUE(PostToUiThread([&order, &threads, i] {
                order.push_back(i);
                threads.push_back(GetCurrentThreadId());
            }));
    });
    // All 1000 pieces are handed over before this thread fetches a message, so finding the list
    // empty shows that posting alone runs nothing.
    worker.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the message loop";
    PumpFor(3000, [&] { return order.size() == 1000; });
    // Ends the test on a short count, as the loop below indexes up to 999.
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    for (DWORD id : threads)
        EXPECT_EQ(id, GetCurrentThreadId());
}

TEST(UiThreadQueue, LaterWorkWaitsForItsDelayAndForPostedWorkAndCanBeTakenBack) {
    StartUiThreadQueue();
    std::vector<std::string> order;
    const DWORD start = GetTickCount();
    DWORD delayedAt = 0;
    // Handed over first with no delay, yet expected after "posted", which is handed over next.
    ASSERT_NE(PostToUiThreadAfter(0, [&] { order.push_back("later"); }), 0u);
    ASSERT_TRUE(PostToUiThread([&] { order.push_back("posted"); }));
    const unsigned long long takenBack =
        PostToUiThreadAfter(0, [&] { order.push_back("taken back"); });
    ASSERT_NE(takenBack, 0u);
    // Taken back before any message is pumped, so the work cannot have begun.
    CancelUiThreadWork(takenBack);
    ASSERT_NE(PostToUiThreadAfter(150,
                                  [&] {
                                      delayedAt = GetTickCount();
                                      order.push_back("delayed");
                                  }),
              0u);
    PumpFor(2000, [&] { return order.size() >= 3; });
    // Pumps on after the third entry, so that a piece run twice or the one taken back would show
    // up in the list.
    PumpFor(100);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "later", "delayed"}))
        << "each runs once, after the work posted before its turn";
    // The tick count moves in steps of roughly 10 to 16 ms, so a measured 135 ms passes (155)
    // while 125 ms fails (145).
    EXPECT_GE(delayedAt - start + 20, 150u); // tick granularity
}

TEST(UiThreadQueue, AfterTheEndWorkIsRefusedAndWhatWaitedIsDropped) {
    StartUiThreadQueue();
    bool ran = false;
    // Each waiting closure holds a copy, so a count of 1 after the stop means that both closures
    // were destroyed and only the test's own pointer is left.
    auto held = std::make_shared<int>(0);
    ASSERT_TRUE(PostToUiThread([&ran, held] { ran = true; }));
    ASSERT_NE(PostToUiThreadAfter(0, [&ran, held] { ran = true; }), 0u);
    StopUiThreadQueue();
    EXPECT_EQ(held.use_count(), 1) << "the waiting work was dropped with what it held";
    EXPECT_FALSE(PostToUiThread([&ran] { ran = true; }));
    EXPECT_EQ(PostToUiThreadAfter(0, [&ran] { ran = true; }), 0u);
    // Gives work that survived the stop a chance to run before the flag is checked.
    PumpFor(200);
    EXPECT_FALSE(ran);
    StartUiThreadQueue(); // for the tests after this one
}

TEST(UiThreadQueue, AHolderKeepsOnePieceWaitingAndTakesItBackWhenItGoes) {
    StartUiThreadQueue();
    std::vector<std::string> ran;
    TPendingUiWork holder;
    EXPECT_FALSE(holder.Pending());
    ASSERT_TRUE(holder.PostAfter(0, [&] { ran.push_back("replaced"); }));
    // A second hand-over through the same holder takes the place of the first, so "replaced" must
    // not appear in the list.
    ASSERT_TRUE(holder.PostAfter(0, [&] { ran.push_back("second"); }));
    EXPECT_TRUE(holder.Pending());
    {
        // This holder is destroyed before anything is pumped, and its work must go with it.
        TPendingUiWork gone;
        ASSERT_TRUE(gone.PostAfter(0, [&] { ran.push_back("holder gone"); }));
    }
    // A single run that finds tick no longer pending turns this false for good.
    bool pendingWhileRunning = true;
    TPendingUiWork cancelled;
    ASSERT_TRUE(cancelled.PostAfter(0, [&] { ran.push_back("cancelled"); }));
    cancelled.Cancel();
    EXPECT_FALSE(cancelled.Pending());
    TPendingUiWork tick;
    std::function<void()> next = [&] {
        pendingWhileRunning = pendingWhileRunning && tick.Pending();
        ran.push_back("tick");
        // "second" is already in the list, so the ticks bring the size to 2, 3 and 4; the first
        // two hand over again and the third stops.
        if (ran.size() < 4)
            tick.PostAfter(10, next);
    };
    ASSERT_TRUE(tick.PostAfter(50, next)); // after "second"
    PumpFor(2000, [&] { return ran.size() >= 4; });
    PumpFor(100);
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "tick", "tick", "tick"}))
        << "only the last piece handed over runs, and a tick that hands itself over repeats";
    EXPECT_FALSE(pendingWhileRunning) << "work that has begun is no longer waiting";
    EXPECT_FALSE(holder.Pending());
    EXPECT_FALSE(tick.Pending());
}

// A remake that waits on listings puts its look off again with each one
// that arrives: the wait counts from the latest hand-over.
TEST(UiThreadQueue, HandingOverAnewStartsTheWaitAgain) {
    StartUiThreadQueue();
    TPendingUiWork holder;
    DWORD ranAt = 0;
    const DWORD start = GetTickCount();
    ASSERT_TRUE(holder.PostAfter(300, [&] { ranAt = GetTickCount(); }));
    PumpFor(200);
    ASSERT_EQ(ranAt, 0u);
    ASSERT_TRUE(holder.PostAfter(300, [&] { ranAt = GetTickCount(); }));
    PumpFor(2000, [&] { return ranAt != 0; });
    ASSERT_NE(ranAt, 0u);
    // The first hand-over was due at about 300 ms, the second, made at about 200 ms, at about 500
    // ms. The bound of 450 tells them apart.
    EXPECT_GE(ranAt - start, 450u) << "the second hand-over waits its whole time";
}

constexpr UINT kHandOverAndClose = WM_APP + 1;

std::atomic<bool> gRan{false};

// A window of the user-interface thread through which another thread ends
// a box: the work is handed over and the box's button pressed in one sent
// message, as when a worker's result comes just as another program (a
// screen reader, an automation tool) presses the button.
LRESULT CALLBACK CloserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kHandOverAndClose)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    const HWND box = reinterpret_cast<HWND>(lParam);
    // Posted before the press, so the work is already waiting when the box starts to close.
    PostToUiThread([] { gRan = true; });
    SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    return 0;
}

HWND WaitForBox(int limitMs) {
    // Counts the sleeps rather than the clock: a limit of 10000 gives 500 looks, 20 ms apart.
    for (int waited = 0; waited < limitMs; waited += 20) {
        for (HWND hwnd : TopLevelWindows(GetCurrentProcessId(), "#32770"))
            if (IsWindowVisible(hwnd))
                return hwnd;
        Sleep(20);
    }
    return nullptr;
}

TEST(UiThreadQueue, WorkHandedOverAsAModalBoxIsClosedFromOutsideStillRuns) {
    StartUiThreadQueue();
    gRan = false;
    const WindowHandle closer(
        CreateHiddenWindow("TUiQueueTestCloser", CloserProc, THiddenWindowKind::MessageOnly));
    ASSERT_TRUE(closer);
    std::atomic<bool> pressed{false};
    std::thread outside([&] {
        if (const HWND box = WaitForBox(10000)) {
            // Returns only after CloserProc has handled the message on the window's thread, so
            // pressed is set once the button press has been processed.
            SendMessageW(closer.get(), kHandOverAndClose, 0, reinterpret_cast<LPARAM>(box));
            pressed = true;
            return;
        }
        // No box to press: nothing may stay open behind the test.
        for (HWND hwnd : TopLevelWindows(GetCurrentProcessId(), "#32770"))
            PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    });
    TMessageBoxRequest request;
    request.Text = "閉じられます";
    request.Caption = "Dorvane";
    ShowSystemMessageBox(request);
    outside.join();
    ASSERT_TRUE(pressed) << "the box never showed";

    const DWORD start = GetTickCount();
    while (!gRan && GetTickCount() - start < 3000) {
        // With no handles to wait for, this returns on new input or after 20 ms, so the flag and
        // the time limit are checked again even when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpMessages();
    }
    EXPECT_TRUE(gRan) << "the work handed over as the box closed never ran";

    // And the queue still works for what comes after.
    gRan = false;
    PostToUiThread([] { gRan = true; });
    const DWORD again = GetTickCount();
    while (!gRan && GetTickCount() - again < 3000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpMessages();
    }
    EXPECT_TRUE(gRan) << "the queue stopped running work";
}

TEST(StartThread, RunsTheBodyOnAThreadOfItsOwnAndKeepsWhatItThrowsInside) {
    std::atomic<DWORD> ranOn{0};
    const KernelHandle thread = StartThread(
        [&ranOn] {
            ranOn = GetCurrentThreadId();
            // An exception leaving a thread's entry function would end the whole process, so it
            // must be caught before that.
            throw std::runtime_error("inside the thread");
        },
        64 * 1024);
    ASSERT_TRUE(thread);
    // The exit code means something only once the thread has ended; a running one reports
    // STILL_ACTIVE.
    ASSERT_EQ(WaitForSingleObject(thread.get(), 5000), WAIT_OBJECT_0);
    DWORD code = 1;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 0u) << "the thread ended as usual";
    EXPECT_NE(ranOn.load(), 0u);
    EXPECT_NE(ranOn.load(), GetCurrentThreadId());
}

} // namespace
