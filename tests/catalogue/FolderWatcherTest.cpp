// The watcher of registered folders on real folders: files made, renamed
// and removed while the message loop runs, and the reports that reach the
// user-interface thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "catalogue/FolderWatcher.h"
#include "platform/Unicode.h"
#include "support/FileTree.h"
#include "support/ImportPatch.h"
#include "support/MenuDriver.h"

namespace {

using TClock = std::chrono::steady_clock;

// The cast drops fractions: 1000.9 ms counts as 1000 and still meets a limit of 1000.
long long MillisecondsBetween(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Processor time of the whole process, user and kernel, in milliseconds.
double ProcessMilliseconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& time) {
        // The high half is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // FILETIME counts in units of 100 ns, 10,000 to the millisecond: 500,000 ticks give 50.0.
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

std::string AsciiUpper(std::string text) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which bytes
    // above 0x7F become in a signed char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Opening a folder's watch on a volume that takes its time to answer, and
// closing it on one that hangs.
std::atomic<DWORD> gOpenDelayMs{0};
// The delays are atomic because the test's thread sets them while calls on other threads may be
// reading them.
std::atomic<DWORD> gCloseDelayMs{0};
std::atomic<int> gSlowCallsUnderWay{0};
HANDLE(WINAPI* gSystemOpen)(LPCWSTR, BOOL, DWORD) = nullptr;
BOOL(WINAPI* gSystemClose)(HANDLE) = nullptr;
HANDLE WINAPI SlowOpen(LPCWSTR path, BOOL subtree, DWORD filter) {
    ++gSlowCallsUnderWay;
    // The wait comes before the real call, so the folder is not yet watched while it lasts.
    Sleep(gOpenDelayMs);
    const HANDLE change = gSystemOpen(path, subtree, filter);
    --gSlowCallsUnderWay;
    return change;
}
BOOL WINAPI SlowClose(HANDLE change) {
    ++gSlowCallsUnderWay;
    Sleep(gCloseDelayMs);
    const BOOL closed = gSystemClose(change);
    --gSlowCallsUnderWay;
    return closed;
}

// A watch that ends, as on a volume that went away.
std::atomic<bool> gWatchesEnd{false};
BOOL(WINAPI* gSystemNext)(HANDLE) = nullptr;
// Takes the place of the call that arms a change handle again after it was signalled. While
// gWatchesEnd is set it fails as for a lost network name; otherwise it hands the call on.
BOOL WINAPI EndingNext(HANDLE change) {
    if (gWatchesEnd) {
        SetLastError(ERROR_NETNAME_DELETED);
        return FALSE;
    }
    return gSystemNext(change);
}

class FolderWatcherTest : public ::testing::Test {
protected:
    // Declared first, so that it goes after the watcher.
    TempFolder folder{"dvwatch"};
    const DWORD uiThread = GetCurrentThreadId();
    // The watcher's callback writes to both vectors, so they stand before the watcher: members go
    // in reverse order, and the watcher must go first.
    std::vector<std::string> reports;
    std::vector<TClock::time_point> reportTimes;
    std::unique_ptr<TFolderWatcher> watcher = NewWatcher();

    std::unique_ptr<TFolderWatcher> NewWatcher() {
        return std::make_unique<TFolderWatcher>([this](const std::string& root) {
            EXPECT_EQ(GetCurrentThreadId(), uiThread) << "a report off the user-interface thread";
            reports.push_back(root);
            // Both vectors grow together, so reportTimes[i] is the arrival of reports[i].
            reportTimes.push_back(TClock::now());
        });
    }
    void ClearReports() {
        reports.clear();
        reportTimes.clear();
    }
    // Handles messages until `count` reports came, for at most `ms`.
    bool WaitForReports(size_t count, DWORD ms) {
        PumpFor(ms, [&] { return reports.size() >= count; });
        return reports.size() >= count;
    }
    // Handles messages until no report came for `quietMs` (10 s at most).
    void PumpUntilQuiet(DWORD quietMs = 700) {
        const auto start = TClock::now();
        size_t seen = 0;
        // One pass handles messages for quietMs and then compares the counts. The 10 s limit is
        // looked at between passes, so with 700 ms the last pass can end at about 10.7 s.
        do {
            seen = reports.size();
            PumpFor(quietMs);
        } while (reports.size() != seen && MillisecondsBetween(start, TClock::now()) < 10000);
    }
};

struct TChangeCase {
    const char* what;
    std::function<void(const std::string& root)> make;
};

// The folders and files the changes of one round work on; `round` names them.
void PrepareChanges(const std::string& root, const std::string& round) {
    CreateFolders(root + "\\a\\b");
    WriteFileBytes(root + "\\a\\b\\old" + round + ".txt", "x");
    WriteFileBytes(root + "\\a\\b\\gone" + round + ".txt", "x");
}

// The order matters: the hidden file is the one made in the second case, and the last case writes
// into the folder made just before it. With round "1" these are new1.txt and fresh1. The lambdas
// copy `round` and `deep`, as they are run after this function has returned.
std::vector<TChangeCase> Changes(const std::string& round) {
    const std::string deep = "\\a\\b\\";
    return {
        {"a file made at the top",
         [=](const std::string& r) { WriteFileBytes(r + "\\top" + round + ".txt"); }},
        {"a file made two levels down",
         [=](const std::string& r) { WriteFileBytes(r + deep + "new" + round + ".txt", "x"); }},
        {"a file renamed two levels down",
         [=](const std::string& r) {
             EXPECT_TRUE(MoveFileW(Wide(r + deep + "old" + round + ".txt").c_str(),
                                   Wide(r + deep + "renamed" + round + ".txt").c_str()));
         }},
        {"a file removed two levels down",
         [=](const std::string& r) {
             EXPECT_TRUE(DeleteFileW(Wide(r + deep + "gone" + round + ".txt").c_str()));
         }},
        {"a file hidden two levels down",
         [=](const std::string& r) {
             // Neither name nor content changes here, just an attribute.
             EXPECT_TRUE(SetFileAttributesW(Wide(r + deep + "new" + round + ".txt").c_str(),
                                            FILE_ATTRIBUTE_HIDDEN));
         }},
        {"a folder made two levels down",
         [=](const std::string& r) {
             EXPECT_TRUE(CreateDirectoryW(Wide(r + deep + "fresh" + round).c_str(), nullptr));
         }},
        {"a file made in that new folder",
         [=](const std::string& r) {
             WriteFileBytes(r + deep + "fresh" + round + "\\deeper.txt");
         }},
    };
}

TEST_F(FolderWatcherTest, AChangeAtAnyDepthIsReportedForItsRootWithinASecond) {
    const std::string root = folder / "watched";
    const std::string sibling = folder / "sibling";
    const std::string other = folder.Folder("other");
    // Made before Watch, so that these files do not count as changes.
    PrepareChanges(root, "1");
    PrepareChanges(sibling, "1");
    watcher->Watch({root, other});
    ASSERT_TRUE(watcher->Watching(root));
    ASSERT_FALSE(watcher->Watching(sibling));
    // Nothing changed yet: nothing to report.
    PumpFor(700);
    EXPECT_EQ(reports, std::vector<std::string>{});

    // An ASSERT that fails in here leaves the lambda, not the test: the remaining changes of that
    // round are skipped and the steps after the call still run.
    const auto expectEachReported = [&](const std::vector<TChangeCase>& changes) {
        for (const auto& change : changes) {
            SCOPED_TRACE(change.what);
            ClearReports();
            const auto start = TClock::now();
            change.make(root);
            // Waits longer than the 1000 ms allowed below, so a report that comes at 1200 ms fails
            // with its measured time and not just as missing.
            ASSERT_TRUE(WaitForReports(1, 1500));
            EXPECT_EQ(reports[0], root);
            EXPECT_LE(MillisecondsBetween(start, reportTimes[0]), 1000);
            // Reported again for the next change, once this report was
            // delivered.
            PumpUntilQuiet();
        }
    };
    expectEachReported(Changes("1"));

    // The same changes in a folder beside it, not watched: nothing.
    ClearReports();
    for (const auto& change : Changes("1"))
        change.make(sibling);
    // Half a second longer than a report may take, so a wrong one would have come by now.
    PumpFor(1500);
    EXPECT_EQ(reports, std::vector<std::string>{});

    // Left out for a while, then named again: watched as before, at every
    // depth.
    watcher->Watch({other});
    // Made while the root is left out of the set, so the second round has fresh old2.txt and
    // gone2.txt to work on.
    PrepareChanges(root, "2");
    watcher->Watch({root, other});
    ASSERT_TRUE(watcher->Watching(root));
    // Lets any report that comes from watching the root again pass before the changes are timed.
    PumpUntilQuiet();
    expectEachReported(Changes("2"));
}

TEST_F(FolderWatcherTest, AStormOfChangesGivesAFewReportsTheLastAfterTheLastWrite) {
    const std::string root = folder.Folder("build");
    CreateFolders(root + "\\out\\obj");
    watcher->Watch({root});
    ASSERT_TRUE(watcher->Watching(root));

    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    TClock::time_point firstWrite, lastWrite;
    // The files are written on a thread of their own because this one has to keep handling
    // messages: reports are delivered here, and they should be able to arrive during the storm.
    std::thread writer([&] {
        try {
            firstWrite = TClock::now();
            for (int i = 0; i < 2000; ++i)
                WriteFileBytes(root + "\\out\\obj\\unit" + std::to_string(i) + ".o", "object");
        } catch (...) {
            // An exception that left the thread's function would end the whole test program; the
            // flag turns it into a failed assertion below.
            failed = true;
        }
        lastWrite = TClock::now();
        // Set last, and after a failure too, so that the wait below ends early in both cases.
        done = true;
    });
    PumpFor(60000, [&] { return done.load(); });
    // The two time points are plain variables written by the other thread; they may be read here
    // because join comes first.
    writer.join();
    ASSERT_FALSE(failed);
    PumpUntilQuiet(1500);

    std::cout << "2,000 files written in " << MillisecondsBetween(firstWrite, lastWrite)
              << " ms: " << reports.size() << " reports\n";
    ASSERT_FALSE(reports.empty());
    // At most one report for 100 files on average, so changes have to be gathered and not passed
    // on one by one.
    EXPECT_LE(reports.size(), 20u);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), root),
              static_cast<std::ptrdiff_t>(reports.size()));
    // Microseconds, because a last report 0.4 ms after the last write would be cut to 0 ms and
    // fail the check for more than zero.
    const auto lastAfterStorm =
        std::chrono::duration_cast<std::chrono::microseconds>(reportTimes.back() - lastWrite);
    // A last report older than the last write would leave whoever lists the folder on it without
    // the newest files.
    EXPECT_GT(lastAfterStorm.count(), 0);
    EXPECT_LE(lastAfterStorm.count(), 1000000);
}

TEST_F(FolderWatcherTest, AHundredWatchedFoldersCostNoProcessorTimeWhileNothingChanges) {
    std::vector<std::string> roots;
    for (int i = 0; i < 100; ++i) {
        roots.push_back(folder / ("root" + std::to_string(i)));
        CreateFolders(roots.back() + "\\a\\b");
    }
    const auto start = TClock::now();
    watcher->Watch(roots);
    std::cout << "Watch of 100 folders returned in " << MillisecondsBetween(start, TClock::now())
              << " ms\n";
    const auto watchingAll = [&] {
        return std::all_of(roots.begin(), roots.end(),
                           [&](const std::string& root) { return watcher->Watching(root); });
    };
    // Watch may return before all hundred folders are open, so they get up to 5 s to follow.
    PumpFor(5000, watchingAll);
    ASSERT_TRUE(watchingAll());
    // A root whose watch started after Watch returned is reported once;
    // none is reported for nothing.
    PumpUntilQuiet();
    for (const auto& root : roots)
        EXPECT_LE(std::count(reports.begin(), reports.end(), root), 1) << root;
    ClearReports();

    const double before = ProcessMilliseconds();
    // Sleeps without handling messages, so this thread adds next to nothing to the process's time
    // and what is measured is the watcher's own work.
    Sleep(2000);
    const double spent = ProcessMilliseconds() - before;
    std::cout << "processor time over 2 s idle: " << spent << " ms\n";
    // 50 ms in 2000 ms is 2.5 % of one processor.
    EXPECT_LT(spent, 50.0);
    // Delivers whatever was queued during the sleep, which would otherwise go unseen.
    PumpFor(200);
    EXPECT_EQ(reports, std::vector<std::string>{});

    WriteFileBytes(roots.back() + "\\a\\b\\late.txt");
    ASSERT_TRUE(WaitForReports(1, 1000));
    PumpUntilQuiet();
    // Comparing the whole list shows both that the right root was reported and that the other 99
    // were silent.
    EXPECT_EQ(reports, std::vector<std::string>{roots.back()});
}

TEST_F(FolderWatcherTest, ANewSetStopsTheRootsLeftOutAndKeepsTheOthersWhateverTheirSpelling) {
    const std::string kept = folder.Folder("kept");
    const std::string dropped = folder.Folder("dropped");
    const std::string missing = folder / "missing";
    watcher->Watch({kept, dropped, missing});
    EXPECT_TRUE(watcher->Watching(kept));
    EXPECT_TRUE(watcher->Watching(dropped));
    EXPECT_FALSE(watcher->Watching(missing));

    // Both changed, their reports on the way to this thread when the set
    // changes: the dropped root's is not delivered; the kept root's is, in
    // the new spelling.
    WriteFileBytes(dropped + "\\before.txt");
    WriteFileBytes(kept + "\\before.txt");
    // Messages are not handled during this sleep, so reports that become ready stay undelivered
    // until after the next Watch.
    Sleep(400);
    // The same folder in other letters: a path ending in \kept now ends in \KEPT\. Both spellings
    // must count as one root, and reports carry the one named last.
    const std::string keptAgain = AsciiUpper(kept) + "\\";
    watcher->Watch({keptAgain, missing});
    EXPECT_TRUE(watcher->Watching(kept));
    EXPECT_TRUE(watcher->Watching(keptAgain));
    EXPECT_FALSE(watcher->Watching(dropped));
    EXPECT_FALSE(watcher->Watching(missing));
    EXPECT_TRUE(WaitForReports(1, 1000));
    PumpUntilQuiet();
    EXPECT_EQ(reports, std::vector<std::string>{keptAgain});

    ClearReports();
    WriteFileBytes(dropped + "\\after.txt");
    // Shows that the dropped root is silent before the kept one is changed; otherwise its report
    // could be mixed with the next.
    PumpFor(1000);
    EXPECT_EQ(reports, std::vector<std::string>{});
    WriteFileBytes(kept + "\\after.txt");
    EXPECT_TRUE(WaitForReports(1, 1000));
    EXPECT_EQ(reports, std::vector<std::string>{keptAgain});

    // The missing folder, once there, is watched when named again.
    PumpUntilQuiet();
    ClearReports();
    CreateFolders(missing);
    // The folder was made before this call, so its making is not a change to report; the write
    // below is the first.
    watcher->Watch({keptAgain, missing});
    EXPECT_TRUE(watcher->Watching(missing));
    WriteFileBytes(missing + "\\now.txt");
    EXPECT_TRUE(WaitForReports(1, 1000));
    EXPECT_EQ(reports, std::vector<std::string>{missing});
}

TEST_F(FolderWatcherTest, AWatchThatEndsIsReportedOnceAndStartsAgainWhenNamedAgain) {
    const std::string root = folder.Folder("share");
    const std::string other = folder.Folder("local");
    watcher->Watch({root, other});
    ASSERT_TRUE(watcher->Watching(root));
    {
        const ScopedImportPatch patch("FindNextChangeNotification",
                                      reinterpret_cast<void*>(EndingNext));
        ASSERT_TRUE(patch.Ok());
        gSystemNext = patch.Original<BOOL(WINAPI*)(HANDLE)>();
        gWatchesEnd = true;
        // The change signals the root's handle, and the attempt to arm it again then fails, which
        // ends the watch.
        WriteFileBytes(root + "\\file.txt");
        EXPECT_TRUE(WaitForReports(1, 1000));
        gWatchesEnd = false;
    }
    EXPECT_EQ(reports, std::vector<std::string>{root});
    EXPECT_FALSE(watcher->Watching(root));
    EXPECT_TRUE(watcher->Watching(other));
    ClearReports();
    WriteFileBytes(root + "\\unseen.txt");
    PumpFor(1000);
    EXPECT_EQ(reports, std::vector<std::string>{});

    // The same set as before, yet the call is not idle: a root whose watch has ended is opened
    // anew.
    watcher->Watch({root, other});
    EXPECT_TRUE(watcher->Watching(root));
    WriteFileBytes(root + "\\seen.txt");
    EXPECT_TRUE(WaitForReports(1, 1000));
    EXPECT_EQ(reports, std::vector<std::string>{root});
}

TEST_F(FolderWatcherTest, AFolderOnASlowVolumeHoldsUpNeitherWatchNorTheEnd) {
    const std::string root = folder.Folder("slow");
    const ScopedImportPatch patch("FindFirstChangeNotificationW",
                                  reinterpret_cast<void*>(SlowOpen));
    ASSERT_TRUE(patch.Ok());
    gSystemOpen = patch.Original<HANDLE(WINAPI*)(LPCWSTR, BOOL, DWORD)>();
    gOpenDelayMs = 600;

    auto start = TClock::now();
    watcher->Watch({root});
    // Far below the 600 ms that the opening takes, so Watch cannot have waited for it.
    EXPECT_LE(MillisecondsBetween(start, TClock::now()), 100);
    EXPECT_FALSE(watcher->Watching(root));
    // Its watch starts late: it is reported then, as it may have changed
    // unnoticed before.
    ASSERT_TRUE(WaitForReports(1, 2000));
    EXPECT_EQ(reports, std::vector<std::string>{root});
    // The opening alone sleeps for 600 ms; the lower limit leaves room for coarse timers.
    EXPECT_GE(MillisecondsBetween(start, reportTimes[0]), 500);
    EXPECT_TRUE(watcher->Watching(root));
    PumpUntilQuiet();
    ClearReports();
    WriteFileBytes(root + "\\file.txt");
    EXPECT_TRUE(WaitForReports(1, 1000));
    EXPECT_EQ(reports, std::vector<std::string>{root});

    // The end waits neither for an opening under way nor for a handle
    // that takes its time to close.
    const ScopedImportPatch closing("FindCloseChangeNotification",
                                    reinterpret_cast<void*>(SlowClose));
    ASSERT_TRUE(closing.Ok());
    // Set before the delays and the next Watch, as SlowClose calls through this pointer.
    gSystemClose = closing.Original<BOOL(WINAPI*)(HANDLE)>();
    gCloseDelayMs = 1000;
    gOpenDelayMs = 1000;
    // The first root is already open and has a handle to close; the second is still inside its
    // 1000 ms opening when the watcher goes. The end thus meets both slow calls at once.
    watcher->Watch({root, folder.Folder("slower")});
    start = TClock::now();
    watcher.reset();
    EXPECT_LE(MillisecondsBetween(start, TClock::now()), 100);

    // The calls left behind end, and close what they opened, before the
    // folders go.
    gOpenDelayMs = 0;
    // A sleep already begun runs its full 1000 ms; the zeros shorten just the calls that start
    // from here on, such as the close after a late opening.
    gCloseDelayMs = 0;
    PumpFor(5000, [] { return gSlowCallsUnderWay == 0; });
    // The count can touch zero between the end of an opening and the close that follows it; this
    // gives such a close time to run.
    PumpFor(200);
}

TEST_F(FolderWatcherTest, TheEndIsQuickAndNoReportComesAfterIt) {
    // A change just before the end: still gathered, or its report already
    // waiting in this thread's queue.
    for (const DWORD waitBeforeEnd : {0, 400}) {
        SCOPED_TRACE(waitBeforeEnd);
        ClearReports();
        // The last pass left no watcher, so each pass starts its own; the first replaces the one
        // the fixture made.
        watcher = NewWatcher();
        const std::string root = folder / ("root" + std::to_string(waitBeforeEnd));
        CreateFolders(root + "\\a\\b");
        watcher->Watch({root});
        ASSERT_TRUE(watcher->Watching(root));
        WriteFileBytes(root + "\\a\\b\\last.txt");
        Sleep(waitBeforeEnd);
        const auto start = TClock::now();
        watcher.reset();
        EXPECT_LE(MillisecondsBetween(start, TClock::now()), 100);
        // Messages still in the queue are handled now, after the watcher is gone, so a report that
        // outlived it would show up here.
        PumpFor(1000);
        EXPECT_EQ(reports, std::vector<std::string>{});
    }
}

} // namespace
