// A registered folder of a million entries: the real dorvane.exe started
// with a startup list of one big folder, against the same program with an
// empty catalogue started in the same run. Two layouts of the same number
// of entries: "flat" (every file in the one folder) and "tree" (a drive's
// root: program, system and user folders three to five levels deep, some
// with thousands of files, most with tens).
//
// Per start, each time from the child's creation: until it is ready (the
// splash gone, as bench_startup sees it); until the listing has settled in
// the main window's tree (its item count and its root item unchanged for
// 2 s, the root showing the folder's entries); the longest the main window
// left a WM_NULL unanswered meanwhile; the peak working set then; how long
// opening the root in the tree takes (the program makes a node's items as
// it opens, so only then does the tree's count show the listing); and,
// after WM_CLOSE to the main window, until the process has ended.
//
// The data is made once in the build folder and reused: under Wine making a
// million files takes minutes. A marker beside each layout says that it is
// complete; without one, the making runs again and keeps what is there.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shellapi.h>

#include "bench/BenchSupport.h"
#include "bench/HugeData.h"
#include "platform/Handles.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "support/TopWindows.h"

namespace {

constexpr long long kDefaultEntries = 1000000;
constexpr int kDefaultRuns = 1;

// Deadlines, so that a program that never gets there is reported, not
// waited for.
constexpr double kReadyDeadline = 300;  // from the creation
constexpr double kSettleDeadline = 600; // from the creation
constexpr double kQuietSeconds = 2.0;
constexpr DWORD kPollMs = 20;
constexpr DWORD kAnswerWaitMs = 1000;
constexpr DWORD kOpenWaitMs = 60000;
constexpr DWORD kAnswerAgainMs = 120000;
constexpr DWORD kExitDeadlineMs = 120000;

constexpr double kReadyTarget = 3.0; // times the empty catalogue's start
constexpr double kExitTarget = 1.0;  // seconds
constexpr double kMegabyte = 1024.0 * 1024.0;
const char* const kReadingMark = " (読み込み中)";

// ----------------------------------------------------------- the program

// Presses Cancel (or OK) on the program's message boxes, once each, and
// keeps what they said: none may hold a start or an end.
class BoxAnswerer {
public:
    explicit BoxAnswerer(DWORD process) : FProcess(process) {}
    void Answer(const char* when) {
        for (HWND box : TopLevelWindows(FProcess, "#32770")) {
            if (!IsWindowVisible(box) || !FAnswered.insert(box).second)
                continue;
            Texts.push_back(std::string(when) + ": " + AnswerBox(box));
        }
    }
    std::vector<std::string> Texts;

private:
    DWORD FProcess;
    std::set<HWND> FAnswered;
};

// Sends the main window WM_NULL every 20 ms from a thread of its own and
// keeps the longest stretch it went unanswered: from the first message it
// did not answer within a second until the next answer.
class AnswerWatch {
public:
    AnswerWatch(HWND window, double createdAt)
        : FWindow(window), FCreatedAt(createdAt), FThread([this] { Run(); }) {}
    ~AnswerWatch() { Stop(); }
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    void Stop() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    double Longest = 0;   // seconds
    double LongestAt = 0; // its start, seconds from the creation
    bool Open = false;    // still unanswered when the watch stopped
    long Probes = 0;

private:
    void Keep(double from, double to) {
        if (to - from > Longest) {
            Longest = to - from;
            LongestAt = from - FCreatedAt;
        }
    }
    void Run() {
        double unansweredSince = -1;
        while (!FStop) {
            const double sent = Now();
            DWORD_PTR result = 0;
            const LRESULT answered =
                SendMessageTimeoutW(FWindow, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerWaitMs, &result);
            const double back = Now();
            ++Probes;
            if (answered) {
                Keep(unansweredSince >= 0 ? unansweredSince : sent, back);
                unansweredSince = -1;
            } else if (!IsWindow(FWindow)) {
                break;
            } else if (unansweredSince < 0) {
                unansweredSince = sent;
            }
            const double spent = (Now() - sent) * 1000;
            if (spent < kPollMs)
                Sleep(static_cast<DWORD>(kPollMs - spent));
        }
        if (unansweredSince >= 0) {
            Keep(unansweredSince, Now());
            Open = true;
        }
    }

    HWND FWindow;
    double FCreatedAt;
    std::atomic<bool> FStop{false};
    std::thread FThread; // last: it starts with the members above in place
};

// The main window's tree from outside: its item count, and its first root
// read through memory allocated in the program. A message that times out
// is answered later into a slot no longer read.
class TreeProbe {
public:
    TreeProbe(HANDLE process, HWND tree)
        : FProcess(process), FTree(tree),
          FMemory(static_cast<char*>(VirtualAllocEx(process, nullptr, kSlots * kSlotSize,
                                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {
        if (!FMemory)
            throw std::runtime_error("VirtualAllocEx failed");
    }
    ~TreeProbe() { VirtualFreeEx(FProcess, FMemory, 0, MEM_RELEASE); }
    TreeProbe(const TreeProbe&) = delete;
    TreeProbe& operator=(const TreeProbe&) = delete;

    struct State {
        UINT_PTR Count = 0;
        HTREEITEM Root = nullptr;
        std::string RootText;
        bool RootHasChildren = false;
        bool operator==(const State& o) const {
            return Count == o.Count && Root == o.Root && RootText == o.RootText &&
                   RootHasChildren == o.RootHasChildren;
        }
        bool operator!=(const State& o) const { return !(*this == o); }
    };

    std::optional<UINT_PTR> Count() const { return Send(TVM_GETCOUNT, 0, 0, kAnswerWaitMs); }

    std::optional<State> Read() {
        State state;
        const std::optional<UINT_PTR> count = Count();
        const std::optional<UINT_PTR> root = Send(TVM_GETNEXTITEM, TVGN_ROOT, 0, kAnswerWaitMs);
        if (!count || !root)
            return std::nullopt;
        state.Count = *count;
        state.Root = reinterpret_cast<HTREEITEM>(*root);
        if (!state.Root)
            return state;
        char* slot = FMemory + (FNextSlot++ % kSlots) * kSlotSize;
        TVITEMW item{};
        item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_HANDLE;
        item.hItem = state.Root;
        item.pszText = reinterpret_cast<wchar_t*>(slot + kTextOffset);
        item.cchTextMax = kTextChars;
        wchar_t text[kTextChars + 1] = {};
        if (!WriteProcessMemory(FProcess, slot, &item, sizeof item, nullptr))
            return std::nullopt;
        const std::optional<UINT_PTR> got =
            Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(slot), kAnswerWaitMs);
        if (!got || !*got || !ReadProcessMemory(FProcess, slot, &item, sizeof item, nullptr) ||
            !ReadProcessMemory(FProcess, slot + kTextOffset, text, kTextChars * sizeof(wchar_t),
                               nullptr))
            return std::nullopt;
        state.RootText = Utf8(text);
        state.RootHasChildren = item.cChildren > 0;
        return state;
    }

    // Opens an item as its button does; false when that took longer than
    // the time given.
    bool Open(HTREEITEM item, DWORD timeoutMs) const {
        return Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item), timeoutMs).has_value();
    }

private:
    std::optional<UINT_PTR> Send(UINT message, WPARAM w, LPARAM l, DWORD timeoutMs) const {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(FTree, message, w, l, SMTO_NORMAL, timeoutMs, &result))
            return std::nullopt;
        return result;
    }

    static constexpr size_t kSlots = 16;
    static constexpr size_t kSlotSize = 4096;
    static constexpr size_t kTextOffset = 256;
    static constexpr int kTextChars = 1024;
    HANDLE FProcess;
    HWND FTree;
    char* FMemory;
    size_t FNextSlot = 0;
};

struct StartFigures {
    std::string Failure; // what never came, if anything
    double Ready = -1;   // seconds from the creation
    double ListingIn = -1;
    double Settled = -1; // the tree's last change before it settled
    bool SettledInTime = false;
    int Changes = 0; // tree states seen
    UINT_PTR Count = 0;
    std::string RootText;
    double Longest = 0; // the main window unanswered, from ready until settled
    double LongestAt = 0;
    bool LongestOpen = false;
    long Probes = 0;
    double PeakWorkingSet = 0; // bytes, once settled
    double WorkingSet = 0;
    double Opened = -1; // opening the root, seconds
    UINT_PTR OpenedCount = 0;
    double Exit = -1; // from WM_CLOSE until the process ended
    DWORD ExitCode = STILL_ACTIVE;
    std::vector<std::string> Boxes;
};

bool ShowsListing(const TreeProbe::State& state) {
    return state.Root && state.RootHasChildren &&
           state.RootText.find(kReadingMark) == std::string::npos;
}

// One fresh start of the program; `withRoot`: its list registers a folder,
// and the tree settles only once that shows its entries.
StartFigures TimeStart(const std::string& exe, bool withRoot) {
    DeleteFileW(Wide(ExtractFileDir(exe) + "\\qelmor.ini").c_str());
    StartFigures figures;
    ChildProcess child("\"" + exe + "\"", ExtractFileDir(exe));
    if (!child.Started())
        throw std::runtime_error("cannot start " + exe);
    const double createdAt = Now() - SecondsSinceCreation(child.Handle());
    const auto since = [createdAt] { return Now() - createdAt; };
    BoxAnswerer boxes(child.Id());
    const auto finish = [&](const std::string& failure) {
        figures.Failure = failure;
        figures.Boxes = boxes.Texts;
        return figures;
    };

    // Ready: the splash (a form of the same class, without the tray's
    // window) has gone.
    HWND main = nullptr, splash = nullptr;
    for (int round = 0;; ++round) {
        if (!main) {
            const std::vector<HWND> forms = TopLevelWindows(child.Id(), "TDorvaneForm");
            for (HWND form : forms) {
                if (FindWindowExW(form, nullptr, L"TDorvaneTrayCallback", nullptr))
                    main = form;
                else
                    splash = form;
            }
            if (!main)
                splash = nullptr;
            else if (forms.size() == 1)
                break;
        } else if (!IsWindow(splash)) {
            break;
        }
        if (round % 50 == 0)
            boxes.Answer("starting");
        if (since() > kReadyDeadline)
            return finish("not ready within " + std::to_string(int(kReadyDeadline)) + " s");
        if (child.Wait(since() < 1 ? 1 : 10))
            return finish("ended before it was ready");
    }
    figures.Ready = since();

    const HWND treeWindow = FindChildWindow(main, "SysTreeView32");
    if (!treeWindow)
        return finish("the main window has no tree");
    TreeProbe tree(child.Handle(), treeWindow);
    AnswerWatch watch(main, createdAt);
    std::optional<TreeProbe::State> last;
    double lastChange = since(), lastRead = -1;
    for (int round = 0;; ++round) {
        if (const std::optional<TreeProbe::State> state = tree.Read()) {
            lastRead = since();
            if (!last || *state != *last) {
                last = state;
                lastChange = lastRead;
                figures.Changes += 1;
            }
            if (figures.ListingIn < 0 && ShowsListing(*state))
                figures.ListingIn = lastRead;
        }
        // Settled only on answers: a program that does not answer has not.
        const bool complete = !withRoot || (last && ShowsListing(*last));
        if (complete && lastRead - lastChange >= kQuietSeconds) {
            figures.SettledInTime = true;
            break;
        }
        if (since() > kSettleDeadline)
            break;
        if (round % 5 == 0)
            boxes.Answer("settling");
        if (child.Wait(kPollMs)) {
            watch.Stop();
            return finish("ended while its listing settled (code " +
                          std::to_string(child.ExitCode()) + ")");
        }
    }
    watch.Stop();
    figures.Settled = lastChange;
    if (last) {
        figures.Count = last->Count;
        figures.RootText = last->RootText;
    }
    figures.Longest = watch.Longest;
    figures.LongestAt = watch.LongestAt;
    figures.LongestOpen = watch.Open;
    figures.Probes = watch.Probes;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(child.Handle(), &memory, sizeof memory)) {
        figures.PeakWorkingSet = static_cast<double>(memory.PeakWorkingSetSize);
        figures.WorkingSet = static_cast<double>(memory.WorkingSetSize);
    }

    // The tree's count shows the listing only once the root is open.
    if (withRoot && figures.SettledInTime && last && last->RootHasChildren) {
        const double start = Now();
        if (tree.Open(last->Root, kOpenWaitMs)) {
            figures.Opened = Now() - start;
            figures.OpenedCount = tree.Count().value_or(0);
        } else {
            // Closed only once the opening is done: the end is timed alone.
            DWORD_PTR result = 0;
            SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerAgainMs, &result);
        }
    }

    // Closed as the user closes it: it saves its files and ends.
    PostMessageW(main, WM_CLOSE, 0, 0);
    const double closed = Now();
    bool ended = false;
    while (!(ended = child.Wait(10)) && Now() - closed < kExitDeadlineMs / 1000.0)
        boxes.Answer("ending");
    if (ended) {
        figures.Exit = Now() - closed;
        figures.ExitCode = child.ExitCode();
    } else {
        child.Terminate();
    }
    return finish(figures.SettledInTime
                      ? ""
                      : "not settled within " + std::to_string(int(kSettleDeadline)) + " s");
}

std::string Time(double seconds) {
    if (seconds < 0)
        return "never";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

void PrintStart(int run, const std::string& what, bool withRoot, const StartFigures& f) {
    std::printf("run %d, %s: ready %s\n", run, what.c_str(), Time(f.Ready).c_str());
    if (f.Ready >= 0) {
        if (withRoot)
            std::printf("  listing in %s; tree %s from %s (%d states seen), tree items: %s\n",
                        Time(f.ListingIn).c_str(), f.SettledInTime ? "settled" : "still changing",
                        Time(f.Settled).c_str(), f.Changes,
                        Thousands(static_cast<long long>(f.Count)).c_str());
        else
            std::printf("  tree unchanged from %s, tree items: %s\n", Time(f.Settled).c_str(),
                        Thousands(static_cast<long long>(f.Count)).c_str());
        std::printf("  longest unanswered %.1f ms (from %.2f s%s; %ld probes); peak working set "
                    "%.1f MB (now %.1f MB)\n",
                    1000 * f.Longest, f.LongestAt, f.LongestOpen ? ", still unanswered" : "",
                    f.Probes, f.PeakWorkingSet / kMegabyte, f.WorkingSet / kMegabyte);
        if (f.Opened >= 0)
            std::printf("  root opened in %.3f s: tree items: %s\n", f.Opened,
                        Thousands(static_cast<long long>(f.OpenedCount)).c_str());
        else if (withRoot && f.SettledInTime)
            std::printf("  root not opened within %.0f s\n", kOpenWaitMs / 1000.0);
        if (f.Exit >= 0)
            std::printf("  end %.3f s after WM_CLOSE (code %lu)\n", f.Exit,
                        static_cast<unsigned long>(f.ExitCode));
        else
            std::printf("  did not end within %.0f s of WM_CLOSE: killed\n",
                        kExitDeadlineMs / 1000.0);
    }
    if (!f.Failure.empty())
        std::printf("  %s\n", f.Failure.c_str());
    for (const std::string& box : f.Boxes)
        std::printf("  message box, answered (%s)\n", OneLine(box).c_str());
    std::fflush(stdout);
}

struct Layout {
    std::string Name;
    std::string Folder;
    std::string Exe;
    std::vector<StartFigures> Runs;
};

// Arguments: the entries of each layout (1,000,000), the layout (flat,
// tree or both) and the number of runs (1); every run starts the empty
// catalogue and each layout afresh.
int Run() {
    const std::vector<std::string> args = Arguments();
    const long long entries =
        args.size() > 1 ? std::max(1LL, std::atoll(args[1].c_str())) : kDefaultEntries;
    const std::string which = args.size() > 2 ? args[2] : "both";
    const int runs = args.size() > 3 ? std::max(1, std::atoi(args[3].c_str())) : kDefaultRuns;
    if (which != "flat" && which != "tree" && which != "both") {
        std::fprintf(stderr, "usage: bench_huge [entries] [flat|tree|both] [runs]\n");
        return 2;
    }
    if (GetACP() != 932)
        std::printf("warning: the ANSI code page is %u, not 932\n", GetACP());

    std::vector<Layout> layouts;
    for (const char* name : {"flat", "tree"})
        if (which == "both" || which == name)
            layouts.push_back({name, LayoutFolder(name, entries), "", {}});
    const TempFolder work("dorvane_huge_");
    const std::string empty = MakeProgramFolder(work, "empty", {}, DORVANE_PROGRAM_EXE);
    for (Layout& layout : layouts)
        layout.Exe = MakeProgramFolder(work, layout.Name, {layout.Folder}, DORVANE_PROGRAM_EXE);

    // Unmeasured: the first window of a Wine session starts its desktop
    // process.
    TimeStart(empty, false);
    std::vector<StartFigures> emptyRuns;
    for (int run = 1; run <= runs; ++run) {
        emptyRuns.push_back(TimeStart(empty, false));
        PrintStart(run, "empty catalogue", false, emptyRuns.back());
        if (emptyRuns.back().Ready < 0)
            throw std::runtime_error("the empty catalogue did not start: " +
                                     emptyRuns.back().Failure);
        for (Layout& layout : layouts) {
            layout.Runs.push_back(TimeStart(layout.Exe, true));
            PrintStart(run, layout.Name + " " + Thousands(entries), true, layout.Runs.back());
        }
    }

    double emptyPeak = 0, emptyLongest = 0;
    for (const StartFigures& f : emptyRuns) {
        emptyPeak = std::max(emptyPeak, f.PeakWorkingSet);
        emptyLongest = std::max(emptyLongest, f.Longest);
    }
    for (const Layout& layout : layouts) {
        std::printf("\n== %s: %s entries in one registered folder (%d run%s; times from the "
                    "process's creation)\n",
                    layout.Name.c_str(), Thousands(entries).c_str(), runs, runs > 1 ? "s" : "");
        double worstRatio = 0, worstExit = 0, peak = 0, longest = 0;
        bool allReady = true, allEnded = true;
        for (int i = 0; i < runs; ++i) {
            const StartFigures& f = layout.Runs[static_cast<size_t>(i)];
            const StartFigures& e = emptyRuns[static_cast<size_t>(i)];
            if (f.Ready < 0) {
                allReady = false;
                std::printf("run %d: %s\n", i + 1, f.Failure.c_str());
                continue;
            }
            const double ratio = f.Ready / e.Ready;
            worstRatio = std::max(worstRatio, ratio);
            peak = std::max(peak, f.PeakWorkingSet);
            longest = std::max(longest, f.Longest);
            if (f.Exit < 0)
                allEnded = false;
            else
                worstExit = std::max(worstExit, f.Exit);
            std::printf("run %d: ready %.3f s against %.3f s empty (ratio %.2f)\n", i + 1, f.Ready,
                        e.Ready, ratio);
            if (f.SettledInTime)
                std::printf("  listing settled after %.3f s: tree items: %s, %s once the root is "
                            "open\n",
                            f.Settled, Thousands(static_cast<long long>(f.Count)).c_str(),
                            f.Opened >= 0 ? Thousands(static_cast<long long>(f.OpenedCount)).c_str()
                                          : "not known");
            else
                std::printf("  listing not settled within %.0f s (last change %.3f s)\n",
                            kSettleDeadline, f.Settled);
            std::printf("  peak working set %.1f MB against %.1f MB empty (%+.1f MB)\n",
                        f.PeakWorkingSet / kMegabyte, e.PeakWorkingSet / kMegabyte,
                        (f.PeakWorkingSet - e.PeakWorkingSet) / kMegabyte);
            std::printf("  longest unanswered %.1f ms against %.1f ms empty\n", 1000 * f.Longest,
                        1000 * e.Longest);
            if (f.Exit >= 0)
                std::printf("  end %.3f s after WM_CLOSE against %.3f s empty\n", f.Exit, e.Exit);
            else
                std::printf("  did not end within %.0f s of WM_CLOSE (killed)\n",
                            kExitDeadlineMs / 1000.0);
        }
        if (runs > 1)
            std::printf("peak working set (highest) %.1f MB against %.1f MB empty; longest "
                        "unanswered (worst) %.1f ms against %.1f ms empty\n",
                        peak / kMegabyte, emptyPeak / kMegabyte, 1000 * longest,
                        1000 * emptyLongest);
        if (allReady)
            PrintVerdict("ready with " + layout.Name + " " + Thousands(entries) +
                             " / empty catalogue (worst run)",
                         worstRatio, kReadyTarget, "x");
        else
            std::printf("ready with %s %s: not ready in every run: target missed\n",
                        layout.Name.c_str(), Thousands(entries).c_str());
        if (!allReady)
            continue;
        if (allEnded)
            PrintVerdict("end after WM_CLOSE with " + layout.Name + " " + Thousands(entries) +
                             " (worst run)",
                         worstExit, kExitTarget, "s");
        else
            std::printf("end after WM_CLOSE with %s %s: did not end within %.0f s in every run "
                        "(killed): target missed\n",
                        layout.Name.c_str(), Thousands(entries).c_str(), kExitDeadlineMs / 1000.0);
    }
    return 0;
}

} // namespace

int main() {
    return RunBenchmark("bench_huge", Run);
}
