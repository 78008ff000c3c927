// The work queues keyed by root: a group of keys shares a few threads, a
// key that hangs holds one of them only, and each key's work keeps its
// order.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include "catalogue/WorkQueues.h"
#include "platform/Handles.h"

namespace {

// Long enough for any machine, short enough that a fault ends the test.
constexpr DWORD kLongWaitMs = 10000;

// A manual-reset event the work keeps alive as long as it may wait on it.
using TEvent = std::shared_ptr<KernelHandle>;

TEvent NewEvent() {
    return std::make_shared<KernelHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

bool WaitFor(const TEvent& event, DWORD milliseconds) {
    return WaitForSingleObject(event->get(), milliseconds) == WAIT_OBJECT_0;
}

// Opens the event when the test ends, passed or failed, so that no thread
// of the queues outlives it stuck.
class TGate {
public:
    TGate() : FEvent(NewEvent()) {}
    ~TGate() { Open(); }
    TGate(const TGate&) = delete;
    TGate& operator=(const TGate&) = delete;
    void Open() { SetEvent(FEvent->get()); }
    const TEvent& Event() const { return FEvent; }

private:
    TEvent FEvent;
};

// Signals its event when `count` works have ticked.
struct TCountdown {
    explicit TCountdown(int count) : Left(count), Done(NewEvent()) {}
    void Tick() {
        if (--Left == 0)
            SetEvent(Done->get());
    }
    std::atomic<int> Left;
    TEvent Done;
};

// How many works run at once, and on which threads.
struct TOverlap {
    void Enter() {
        const int now = ++Running;
        int peak = Peak.load();
        while (now > peak && !Peak.compare_exchange_weak(peak, now)) {
        }
        const std::lock_guard<std::mutex> lock(Lock);
        Threads.insert(GetCurrentThreadId());
    }
    void Leave() { --Running; }
    size_t ThreadCount() {
        const std::lock_guard<std::mutex> lock(Lock);
        return Threads.size();
    }
    std::atomic<int> Running{0};
    std::atomic<int> Peak{0};
    std::mutex Lock;
    std::set<DWORD> Threads;
};

// Threads of this process alive now; -1 when the system cannot say.
int ThreadsOfProcess() {
    const FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot)
        return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    return count;
}

// Every key in one group.
TWorkQueues::TGroupOf OneGroup() {
    return [](const std::string&) { return std::string("volume"); };
}

// The group is what comes before the key's slash.
TWorkQueues::TGroupOf GroupBeforeSlash() {
    return [](const std::string& key) { return key.substr(0, key.find('/')); };
}

TEST(WorkQueues, KeysOfOneGroupShareAtMostTheirCapOfThreads) {
    // A thread the first COM set-up may leave behind is not counted as ours.
    {
        TWorkQueues warmUp;
        ASSERT_TRUE(warmUp.Run("warm", [] {}));
        ASSERT_TRUE(warmUp.WaitIdle(kLongWaitMs));
    }
    Sleep(100);
    const int before = ThreadsOfProcess();
    ASSERT_GT(before, 0);

    constexpr int kKeys = 200;
    constexpr int kCap = 4;
    // Every work waits until all keys are handed over: threads started
    // beyond the cap would all be alive, and run, at once.
    TGate handedOver;
    const auto overlap = std::make_shared<TOverlap>();
    const auto countdown = std::make_shared<TCountdown>(kKeys);
    TWorkQueues queues(OneGroup(), kCap);
    for (int key = 0; key < kKeys; ++key)
        ASSERT_TRUE(queues.Run("C:\\root" + std::to_string(key),
                               [event = handedOver.Event(), overlap, countdown] {
                                   WaitFor(event, kLongWaitMs);
                                   overlap->Enter();
                                   // Long enough for the other threads'
                                   // works to run beside it.
                                   Sleep(5);
                                   overlap->Leave();
                                   countdown->Tick();
                               }));
    int peakThreads = ThreadsOfProcess();
    handedOver.Open();
    const DWORD start = GetTickCount();
    while (!WaitFor(countdown->Done, 5) && GetTickCount() - start < kLongWaitMs)
        peakThreads = std::max(peakThreads, ThreadsOfProcess());
    ASSERT_TRUE(WaitFor(countdown->Done, 0)) << countdown->Left << " works never ran";
    EXPECT_TRUE(queues.WaitIdle(kLongWaitMs));

    EXPECT_LE(overlap->Peak.load(), kCap);
    EXPECT_GE(overlap->Peak.load(), 2) << "the group's threads never ran side by side";
    EXPECT_LE(overlap->ThreadCount(), static_cast<size_t>(kCap))
        << "a thread ended instead of taking the next waiting key";
    // A little room for threads the system starts on its own.
    EXPECT_LE(peakThreads - before, kCap + 2);

    // With nothing left waiting, the threads end.
    int after = ThreadsOfProcess();
    while (after > before && GetTickCount() - start < 2 * kLongWaitMs) {
        Sleep(10);
        after = ThreadsOfProcess();
    }
    EXPECT_LE(after, before);
}

TEST(WorkQueues, KeyThatHangsHoldsOneThreadOfItsGroupOnly) {
    TGate gate;
    const auto hung = std::make_shared<std::atomic<bool>>(false);
    const auto released = std::make_shared<std::atomic<bool>>(false);
    const auto overlap = std::make_shared<TOverlap>();
    constexpr int kOthers = 50;
    const auto countdown = std::make_shared<TCountdown>(kOthers);
    TWorkQueues queues(OneGroup(), 2);
    ASSERT_TRUE(queues.Run("\\\\nas\\asleep", [event = gate.Event(), hung, released] {
        *hung = true;
        *released = WaitFor(event, kLongWaitMs);
    }));
    for (int key = 0; key < kOthers; ++key)
        ASSERT_TRUE(queues.Run("\\\\nas\\share" + std::to_string(key), [overlap, countdown] {
            overlap->Enter();
            overlap->Leave();
            countdown->Tick();
        }));

    ASSERT_TRUE(WaitFor(countdown->Done, kLongWaitMs))
        << countdown->Left << " keys were held up by the one that hangs";
    EXPECT_FALSE(*released);
    // The hanging key holds one of the two threads; the other did the rest.
    EXPECT_EQ(overlap->ThreadCount(), 1u);
    EXPECT_FALSE(queues.WaitIdle(0));

    gate.Open();
    EXPECT_TRUE(queues.WaitIdle(kLongWaitMs));
    EXPECT_TRUE(*hung);
    EXPECT_TRUE(*released);
}

TEST(WorkQueues, GroupWhoseThreadsAllHangHoldsUpNoOtherGroup) {
    TGate gate;
    const auto slowStarted = std::make_shared<std::atomic<int>>(0);
    const auto slowWaitingRan = std::make_shared<std::atomic<bool>>(false);
    constexpr int kFast = 20;
    const auto fast = std::make_shared<TCountdown>(kFast);
    TWorkQueues queues(GroupBeforeSlash(), 2);
    for (const char* key : {"slow/1", "slow/2"})
        ASSERT_TRUE(queues.Run(key, [event = gate.Event(), slowStarted] {
            ++*slowStarted;
            WaitFor(event, kLongWaitMs);
        }));
    // Both threads of its group hang: this key waits in line.
    ASSERT_TRUE(queues.Run("slow/3", [slowWaitingRan] { *slowWaitingRan = true; }));
    for (int key = 0; key < kFast; ++key)
        ASSERT_TRUE(queues.Run("fast/" + std::to_string(key), [fast] { fast->Tick(); }));

    ASSERT_TRUE(WaitFor(fast->Done, kLongWaitMs)) << fast->Left << " keys of the other group";
    const DWORD start = GetTickCount();
    while (*slowStarted < 2 && GetTickCount() - start < kLongWaitMs)
        Sleep(1);
    EXPECT_EQ(*slowStarted, 2);
    EXPECT_FALSE(*slowWaitingRan) << "a third thread ran in a group of two";

    gate.Open();
    EXPECT_TRUE(queues.WaitIdle(kLongWaitMs));
    EXPECT_TRUE(*slowWaitingRan);
}

TEST(WorkQueues, EachKeysWorkRunsInOrderAndNeverTwoAtOnce) {
    constexpr int kKeys = 12;
    constexpr int kWorks = 200;
    struct TKeyRecord {
        std::atomic<bool> Busy{false};
        std::atomic<int> Overlaps{0};
        std::vector<int> Order; // only the key's own work touches it
    };
    const auto records = std::make_shared<std::vector<TKeyRecord>>(kKeys);
    const auto countdown = std::make_shared<TCountdown>(kKeys * kWorks);
    TWorkQueues queues(OneGroup(), 3);
    // Handed over in turns, so that keys wait in line with work piling up.
    for (int work = 0; work < kWorks; ++work)
        for (int key = 0; key < kKeys; ++key)
            ASSERT_TRUE(queues.Run("D:\\k" + std::to_string(key), [records, countdown, key, work] {
                TKeyRecord& record = (*records)[static_cast<size_t>(key)];
                if (record.Busy.exchange(true))
                    ++record.Overlaps;
                record.Order.push_back(work);
                if (work % 50 == 0)
                    Sleep(1);
                record.Busy = false;
                countdown->Tick();
            }));

    ASSERT_TRUE(WaitFor(countdown->Done, kLongWaitMs)) << countdown->Left << " works never ran";
    ASSERT_TRUE(queues.WaitIdle(kLongWaitMs));
    std::vector<int> expected(kWorks);
    for (int work = 0; work < kWorks; ++work)
        expected[static_cast<size_t>(work)] = work;
    for (int key = 0; key < kKeys; ++key) {
        const TKeyRecord& record = (*records)[static_cast<size_t>(key)];
        EXPECT_EQ(record.Overlaps.load(), 0) << "key " << key;
        EXPECT_EQ(record.Order, expected) << "key " << key;
    }
}

TEST(WorkQueues, WaitIdleCountsKeysWaitingForAThread) {
    TGate gate;
    const auto started = NewEvent();
    const auto waitingRan = std::make_shared<std::atomic<int>>(0);
    TWorkQueues queues(OneGroup(), 1);
    ASSERT_TRUE(queues.Run("E:\\first", [event = gate.Event(), started] {
        SetEvent(started->get());
        WaitFor(event, kLongWaitMs);
    }));
    ASSERT_TRUE(queues.Run("E:\\second", [waitingRan] { ++*waitingRan; }));
    ASSERT_TRUE(WaitFor(started, kLongWaitMs));

    EXPECT_FALSE(queues.WaitIdle(50));
    EXPECT_EQ(*waitingRan, 0);

    gate.Open();
    EXPECT_TRUE(queues.WaitIdle(kLongWaitMs));
    EXPECT_EQ(*waitingRan, 1);
}

TEST(WorkQueues, DestructorDropsWaitingWorkAndReturnsAtOnce) {
    TGate gate;
    const auto started = NewEvent();
    const auto firstRan = std::make_shared<std::atomic<int>>(0);
    const auto droppedRan = std::make_shared<std::atomic<int>>(0);
    // Held by every work: gone once all of it has run or been dropped.
    auto canary = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = canary;
    auto queues = std::make_unique<TWorkQueues>(OneGroup(), 1);
    ASSERT_TRUE(queues->Run("F:\\busy", [event = gate.Event(), started, firstRan, canary] {
        SetEvent(started->get());
        WaitFor(event, kLongWaitMs);
        ++*firstRan;
    }));
    for (const char* key : {"F:\\busy", "F:\\waiting", "F:\\waiting", "F:\\other"})
        ASSERT_TRUE(queues->Run(key, [droppedRan, canary] { ++*droppedRan; }));
    canary.reset();
    ASSERT_TRUE(WaitFor(started, kLongWaitMs));

    const DWORD before = GetTickCount();
    queues.reset();
    EXPECT_LT(GetTickCount() - before, 1000u) << "the destructor waited for the work under way";
    // What the dropped work held is freed then; only the work under way
    // still holds it.
    EXPECT_EQ(watch.use_count(), 1);

    gate.Open();
    const DWORD start = GetTickCount();
    while (!watch.expired() && GetTickCount() - start < kLongWaitMs)
        Sleep(1);
    ASSERT_TRUE(watch.expired()) << "the work under way never ended";
    EXPECT_EQ(*firstRan, 1);
    EXPECT_EQ(*droppedRan, 0);
}

TEST(WorkQueues, WithoutGroupsEveryKeyHasAThreadOfItsOwn) {
    TGate gate;
    constexpr int kKeys = 16;
    const auto started = std::make_shared<TCountdown>(kKeys);
    TWorkQueues queues;
    for (int key = 0; key < kKeys; ++key)
        ASSERT_TRUE(queues.Run("G:\\" + std::to_string(key), [event = gate.Event(), started] {
            started->Tick();
            WaitFor(event, kLongWaitMs);
        }));
    EXPECT_TRUE(WaitFor(started->Done, kLongWaitMs))
        << started->Left << " keys waited for a thread of another key";
    gate.Open();
    EXPECT_TRUE(queues.WaitIdle(kLongWaitMs));
}

} // namespace
