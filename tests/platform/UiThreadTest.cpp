#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Menus.h"
#include "support/MenuDriver.h"
#include "platform/UiThread.h"

namespace {

TEST(UiThreadQueue, WorkIsDeliveredInsideAModalMenuLoop) {
    StartUiThreadQueue();
    std::atomic<bool> ran{false};
    bool menuOpenWhenRun = false;
    std::thread worker([&] {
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
        for (int i = 0; i < 1000; ++i)
            EXPECT_TRUE(PostToUiThread([&order, &threads, i] {
                order.push_back(i);
                threads.push_back(GetCurrentThreadId());
            }));
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the message loop";
    PumpFor(3000, [&] { return order.size() == 1000; });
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
    ASSERT_NE(PostToUiThreadAfter(0, [&] { order.push_back("later"); }), 0u);
    ASSERT_TRUE(PostToUiThread([&] { order.push_back("posted"); }));
    const unsigned long long takenBack =
        PostToUiThreadAfter(0, [&] { order.push_back("taken back"); });
    ASSERT_NE(takenBack, 0u);
    CancelUiThreadWork(takenBack);
    ASSERT_NE(PostToUiThreadAfter(150,
                                  [&] {
                                      delayedAt = GetTickCount();
                                      order.push_back("delayed");
                                  }),
              0u);
    PumpFor(2000, [&] { return order.size() >= 3; });
    PumpFor(100);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "later", "delayed"}))
        << "each runs once, after the work posted before its turn";
    EXPECT_GE(delayedAt - start + 20, 150u); // tick granularity
}

TEST(UiThreadQueue, AfterTheEndWorkIsRefusedAndWhatWaitedIsDropped) {
    StartUiThreadQueue();
    bool ran = false;
    auto held = std::make_shared<int>(0);
    ASSERT_TRUE(PostToUiThread([&ran, held] { ran = true; }));
    ASSERT_NE(PostToUiThreadAfter(0, [&ran, held] { ran = true; }), 0u);
    StopUiThreadQueue();
    EXPECT_EQ(held.use_count(), 1) << "the waiting work was dropped with what it held";
    EXPECT_FALSE(PostToUiThread([&ran] { ran = true; }));
    EXPECT_EQ(PostToUiThreadAfter(0, [&ran] { ran = true; }), 0u);
    PumpFor(200);
    EXPECT_FALSE(ran);
    StartUiThreadQueue(); // for the tests after this one
}

} // namespace
