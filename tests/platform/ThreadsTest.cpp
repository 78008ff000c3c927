/*
 * Checks that work finished or handed over by other threads reaches the user interface thread
 * through its message loop. A Probe starts itself, sleeps on its own thread and records in a
 * ProbeLog where and when its completion ran. Completions wait until messages are pumped, by
 * PumpFor or by an open menu, so the tests can look at the state before and after. The queue tests
 * do the same for PostToUiThread, including its behavior after StopUiThreadQueue.
 */
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Menus.h"
#include "support/MenuDriver.h"
#include "platform/Threads.h"
#include "platform/UiThread.h"

namespace {

// Lives outside the Probe because a probe that frees itself cannot be asked afterwards. It must be
// declared before the probe and outlive it.
struct ProbeLog {
    // Atomic because the worker thread writes it while the test's thread reads it.
    std::atomic<DWORD> executeThread{0};
    DWORD terminateThread = 0;
    int terminations = 0;
    bool finishedAtTermination = false;
    bool destroyed = false;
    bool menuOpenAtTermination = false;
};

class Probe final : public TThread {
public:
    Probe(ProbeLog& log, DWORD sleepMs, bool fail = false)
        : FLog(log), FSleep(sleepMs), FFail(fail) {
        // Captures the log and not the probe, and gets the thread object as sender.
        OnTerminate = [&log](TObject* sender) {
            log.terminateThread = GetCurrentThreadId();
            log.finishedAtTermination = static_cast<TThread*>(sender)->Finished();
            log.menuOpenAtTermination = !VisibleMenuWindows().empty();
            ++log.terminations;
        };
        // Start comes last: Execute may run at once and needs the fields above, and OnTerminate
        // has to be set before the thread can end.
        Start();
    }
    ~Probe() override { FLog.destroyed = true; }

protected:
    void Execute() override {
        FLog.executeThread = GetCurrentThreadId();
        Sleep(FSleep);
        // The exception leaves Execute on the worker thread, so the base class has to catch it
        // there; escaping a thread would end the process.
        if (FFail)
            throw std::runtime_error("failed");
    }

private:
    ProbeLog& FLog;
    DWORD FSleep;
    bool FFail;
};

TEST(Thread, OnTerminateRunsOnTheMainThreadAndFreeOnTerminateFreesIt) {
    ProbeLog log;
    auto* probe = new Probe(log, 50); // frees itself
    probe->FreeOnTerminate = true;
    EXPECT_EQ(log.terminations, 0) << "nothing before the message loop runs";
    // Pumps messages until the probe is gone, for three seconds at most.
    PumpFor(3000, [&] { return log.destroyed; });
    EXPECT_EQ(log.terminations, 1);
    EXPECT_EQ(log.terminateThread, GetCurrentThreadId());
    EXPECT_NE(log.executeThread.load(), GetCurrentThreadId());
    EXPECT_TRUE(log.finishedAtTermination);
    EXPECT_TRUE(log.destroyed);
}

TEST(Thread, CompletionIsDeliveredInsideAModalMenuLoop) {
    ProbeLog log;
    auto* probe = new Probe(log, 100);
    probe->FreeOnTerminate = true;
    TPopupMenu menu(nullptr);
    auto* item = new TMenuItem(&menu);
    item->SetCaption("wait");
    menu.Items()->Add(item);
    {
        MenuScript script([&](HWND) {
            const DWORD start = GetTickCount();
            while (!log.destroyed && GetTickCount() - start < 3000)
                Sleep(10);
        });
        // No other call in this test pumps messages, so a completion counted below must have been
        // delivered by the menu's own loop.
        menu.Popup(50, 50);
    }
    EXPECT_EQ(log.terminations, 1);
    EXPECT_TRUE(log.menuOpenAtTermination) << "delivered while the menu was open";
    EXPECT_TRUE(log.destroyed);
}

TEST(Thread, ACompletionArrivingAfterTheObjectWasFreedIsDropped) {
    ProbeLog log;
    {
        Probe probe(log, 10);
        // Waits for the worker without pumping messages, so the completion is still undelivered
        // when the block destroys the probe.
        probe.WaitFor();
        EXPECT_TRUE(probe.Finished());
    } // destroyed with its completion still queued
    EXPECT_TRUE(log.destroyed);
    // Gives the queued completion a chance to arrive. Without pumping, a count of 0 would prove
    // nothing.
    PumpFor(200);
    EXPECT_EQ(log.terminations, 0);
}

TEST(Thread, AnExceptionEndsExecuteAndIsKept) {
    ProbeLog log;
    Probe probe(log, 0, true);
    PumpFor(3000, [&] { return log.terminations > 0; });
    EXPECT_EQ(log.terminations, 1);
    // Has to stop the test when empty, as rethrowing a null exception pointer is undefined.
    ASSERT_TRUE(probe.FatalException());
    EXPECT_THROW(std::rethrow_exception(probe.FatalException()), std::runtime_error);
}

} // namespace

namespace {

TEST(UiThreadQueue, WorkHandedOverByWorkersRunsOnTheUserInterfaceThreadInOrder) {
    StartUiThreadQueue();
    std::vector<int> order;
    std::vector<DWORD> threads;
    // The work captures i by value, since the loop has moved on by the time it runs. The vectors
    // need no lock: they are filled on the test's own thread, after the worker has been joined.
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
    // Stops the test on a shortfall, so that the loop below does not read past the end of order.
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
    // The queued work holds a second reference to the integer. Once the queue has dropped the
    // work, the count falls from 2 back to 1.
    ASSERT_TRUE(PostToUiThread([&ran, held] { ran = true; }));
    StopUiThreadQueue();
    EXPECT_EQ(held.use_count(), 1) << "the waiting work was dropped with what it held";
    EXPECT_FALSE(PostToUiThread([&ran] { ran = true; }));
    // Would run the work if either of the two had stayed in the queue.
    PumpFor(200);
    EXPECT_FALSE(ran);
    StartUiThreadQueue(); // for the tests after this one
}

} // namespace
