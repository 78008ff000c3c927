#include <atomic>
#include <memory>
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

TEST(UiThreadQueue, AfterTheEndWorkIsRefusedAndWhatWaitedIsDropped) {
    StartUiThreadQueue();
    bool ran = false;
    auto held = std::make_shared<int>(0);
    ASSERT_TRUE(PostToUiThread([&ran, held] { ran = true; }));
    StopUiThreadQueue();
    EXPECT_EQ(held.use_count(), 1) << "the waiting work was dropped with what it held";
    EXPECT_FALSE(PostToUiThread([&ran] { ran = true; }));
    PumpFor(200);
    EXPECT_FALSE(ran);
    StartUiThreadQueue(); // for the tests after this one
}

} // namespace
