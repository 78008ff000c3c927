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
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>

#include "bench/AnswerWatch.h"
#include "bench/BenchSupport.h"
#include "bench/HugeData.h"
#include "bench/RemoteTree.h"
#include "bench/StartedProgram.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"

namespace {

constexpr long long kDefaultEntries = 1000000;
constexpr int kDefaultRuns = 1;

// Deadlines, so that a program that never gets there is reported, not
// waited for.
constexpr double kReadyDeadline = 300;  // from the creation
constexpr double kSettleDeadline = 600; // from the creation
constexpr double kQuietSeconds = 2.0;
constexpr DWORD kPollMs = 20;
constexpr DWORD kOpenWaitMs = 60000;
constexpr DWORD kAnswerAgainMs = 120000;
constexpr double kExitDeadline = 120;

constexpr double kReadyTarget = 3.0; // times the empty catalogue's start
constexpr double kExitTarget = 1.0;  // seconds
constexpr double kMegabyte = 1024.0 * 1024.0;

// ----------------------------------------------------------- the program

// The main window's tree as the benchmark follows it: its item count and
// its first root.
struct TreeState {
    UINT_PTR Count = 0;
    HTREEITEM Root = nullptr;
    RemoteTree::Item Shown;
    bool operator==(const TreeState& o) const {
        return Count == o.Count && Root == o.Root && Shown.Text == o.Shown.Text &&
               Shown.HasChildren == o.Shown.HasChildren;
    }
    bool operator!=(const TreeState& o) const { return !(*this == o); }
};

// Nothing when the tree did not answer.
std::optional<TreeState> ReadTree(RemoteTree& tree) {
    const std::optional<UINT_PTR> count = tree.Count();
    if (!count)
        return std::nullopt;
    TreeState state;
    state.Count = *count;
    state.Root = tree.Next(nullptr, TVGN_ROOT);
    if (!state.Root)
        return *count ? std::nullopt : std::optional<TreeState>(state);
    const std::optional<RemoteTree::Item> shown = tree.Read(state.Root);
    if (!shown)
        return std::nullopt;
    state.Shown = *shown;
    return state;
}

bool ShowsListing(const TreeState& state) {
    return state.Root && ShowsListing(state.Shown);
}

struct StartFigures {
    std::string Failure; // what never came, if anything
    double Ready = -1;   // seconds from the creation
    double ListingIn = -1;
    double Settled = -1; // the tree's last change before it settled
    bool SettledInTime = false;
    int Changes = 0; // tree states seen
    UINT_PTR Count = 0;
    std::string RootText;
    Unanswered Longest; // the main window unanswered, from ready until settled
    long Probes = 0;
    double PeakWorkingSet = 0; // bytes, once settled
    double WorkingSet = 0;
    double Opened = -1; // opening the root, seconds
    UINT_PTR OpenedCount = 0;
    double Exit = -1; // from WM_CLOSE until the process ended
    DWORD ExitCode = STILL_ACTIVE;
    std::vector<std::string> Boxes;
};

// Follows the tree until it has been unchanged for the quiet time (and,
// `withRoot`, shows the folder's listing) or the deadline has passed.
// Returns the last state seen.
std::optional<TreeState> SettleListing(StartedProgram& started, RemoteTree& tree, bool withRoot,
                                       BoxAnswerer& boxes, StartFigures& figures) {
    std::optional<TreeState> last;
    double lastChange = started.Since(), lastRead = -1;
    for (int round = 0;; ++round) {
        if (const std::optional<TreeState> state = ReadTree(tree)) {
            lastRead = started.Since();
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
        if (started.Since() > kSettleDeadline)
            break;
        if (round % 5 == 0)
            boxes.Answer("settling", started.Since());
        if (started.Child().Wait(kPollMs))
            throw ProgramFailure("ended while its listing settled (code " +
                                 std::to_string(started.Child().ExitCode()) + ")");
    }
    figures.Settled = lastChange;
    if (last) {
        figures.Count = last->Count;
        figures.RootText = last->Shown.Text;
    }
    return last;
}

// The tree's count shows the listing only once the root is open.
void OpenRoot(StartedProgram& started, RemoteTree& tree, const TreeState& last,
              StartFigures& figures) {
    const double start = Now();
    if (tree.Open(last.Root, kOpenWaitMs)) {
        figures.Opened = Now() - start;
        figures.OpenedCount = tree.Count().value_or(0);
    } else {
        // Closed only once the opening is done: the end is timed alone.
        DWORD_PTR result = 0;
        SendMessageTimeoutW(started.Main(), WM_NULL, 0, 0, SMTO_NORMAL, kAnswerAgainMs, &result);
    }
}

// From ready on: the listing settling, the main window watched meanwhile,
// the memory then, the root opened, and the end.
void FollowStart(StartedProgram& started, bool withRoot, BoxAnswerer& boxes,
                 StartFigures& figures) {
    RemoteTree tree(started.Handle(), started.TreeWindow());
    const HWND main = started.Main();
    AnswerWatch watch([main] { return std::vector<HWND>{main}; }, started.CreatedAt());
    const std::optional<TreeState> last = SettleListing(started, tree, withRoot, boxes, figures);
    watch.Stop();
    figures.Longest = watch.Longest(0, kSettleDeadline + 1);
    figures.Probes = watch.Probes();
    const StartedProgram::Memory memory = started.ReadMemory();
    figures.PeakWorkingSet = memory.Peak;
    figures.WorkingSet = memory.WorkingSet;
    if (withRoot && figures.SettledInTime && last && last->Shown.HasChildren)
        OpenRoot(started, tree, *last, figures);
    const StartedProgram::Ending ending =
        started.Close(kExitDeadline, [&] { boxes.Answer("ending", started.Since()); });
    figures.Exit = ending.Seconds;
    figures.ExitCode = ending.Code;
}

// One fresh start of the program; `withRoot`: its list registers a folder,
// and the tree settles only once that shows its entries.
StartFigures TimeStart(const std::string& exe, bool withRoot) {
    DeleteFileW(Wide(ExtractFileDir(exe) + "\\qelmor.ini").c_str());
    StartFigures figures;
    StartedProgram started(exe);
    BoxAnswerer boxes(started.Id());
    try {
        int look = 0;
        figures.Ready = started.WaitUntilReady(kReadyDeadline, [&] {
            if (look++ % 50 == 0)
                boxes.Answer("starting", started.Since());
        });
        FollowStart(started, withRoot, boxes, figures);
        if (!figures.SettledInTime)
            figures.Failure = "not settled within " + std::to_string(int(kSettleDeadline)) + " s";
    } catch (const ProgramFailure& failure) {
        figures.Failure = failure.what();
    }
    figures.Boxes = boxes.Texts();
    return figures;
}

void PrintStart(int run, const std::string& what, bool withRoot, const StartFigures& f) {
    std::printf("run %d, %s: ready %s\n", run, what.c_str(), SecondsOrNever(f.Ready).c_str());
    if (f.Ready >= 0) {
        if (withRoot)
            std::printf("  listing in %s; tree %s from %s (%d states seen), tree items: %s\n",
                        SecondsOrNever(f.ListingIn).c_str(),
                        f.SettledInTime ? "settled" : "still changing",
                        SecondsOrNever(f.Settled).c_str(), f.Changes,
                        Thousands(static_cast<long long>(f.Count)).c_str());
        else
            std::printf("  tree unchanged from %s, tree items: %s\n",
                        SecondsOrNever(f.Settled).c_str(),
                        Thousands(static_cast<long long>(f.Count)).c_str());
        std::printf("  longest unanswered %.1f ms (from %.2f s%s; %ld probes); peak working set "
                    "%.1f MB (now %.1f MB)\n",
                    1000 * f.Longest.Length, f.Longest.Start,
                    f.Longest.Open ? ", still unanswered" : "", f.Probes,
                    f.PeakWorkingSet / kMegabyte, f.WorkingSet / kMegabyte);
        if (f.Opened >= 0)
            std::printf("  root opened in %.3f s: tree items: %s\n", f.Opened,
                        Thousands(static_cast<long long>(f.OpenedCount)).c_str());
        else if (withRoot && f.SettledInTime)
            std::printf("  root not opened within %.0f s\n", kOpenWaitMs / 1000.0);
        if (f.Exit >= 0)
            std::printf("  end %.3f s after WM_CLOSE (code %lu)\n", f.Exit,
                        static_cast<unsigned long>(f.ExitCode));
        else
            std::printf("  did not end within %.0f s of WM_CLOSE: killed\n", kExitDeadline);
    }
    if (!f.Failure.empty())
        std::printf("  %s\n", f.Failure.c_str());
    for (const std::string& box : f.Boxes)
        std::printf("  message box, answered (%s)\n", box.c_str());
    std::fflush(stdout);
}

struct Layout {
    std::string Name;
    std::string Folder;
    std::string Exe;
    std::vector<StartFigures> Runs;
};

// One run's figures of a layout against the empty catalogue's of the same
// run.
void PrintLayoutRun(int run, const StartFigures& f, const StartFigures& e) {
    std::printf("run %d: ready %.3f s against %.3f s empty (ratio %.2f)\n", run, f.Ready, e.Ready,
                f.Ready / e.Ready);
    if (f.SettledInTime)
        std::printf("  listing settled after %.3f s: tree items: %s, %s once the root is open\n",
                    f.Settled, Thousands(static_cast<long long>(f.Count)).c_str(),
                    f.Opened >= 0 ? Thousands(static_cast<long long>(f.OpenedCount)).c_str()
                                  : "not known");
    else
        std::printf("  listing not settled within %.0f s (last change %.3f s)\n", kSettleDeadline,
                    f.Settled);
    std::printf("  peak working set %.1f MB against %.1f MB empty (%+.1f MB)\n",
                f.PeakWorkingSet / kMegabyte, e.PeakWorkingSet / kMegabyte,
                (f.PeakWorkingSet - e.PeakWorkingSet) / kMegabyte);
    std::printf("  longest unanswered %.1f ms against %.1f ms empty\n", 1000 * f.Longest.Length,
                1000 * e.Longest.Length);
    if (f.Exit >= 0)
        std::printf("  end %.3f s after WM_CLOSE against %.3f s empty\n", f.Exit, e.Exit);
    else
        std::printf("  did not end within %.0f s of WM_CLOSE (killed)\n", kExitDeadline);
}

void PrintLayout(const Layout& layout, const std::vector<StartFigures>& emptyRuns,
                 long long entries) {
    const int runs = static_cast<int>(layout.Runs.size());
    const std::string name = layout.Name + " " + Thousands(entries);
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
        worstRatio = std::max(worstRatio, f.Ready / e.Ready);
        peak = std::max(peak, f.PeakWorkingSet);
        longest = std::max(longest, f.Longest.Length);
        if (f.Exit < 0)
            allEnded = false;
        else
            worstExit = std::max(worstExit, f.Exit);
        PrintLayoutRun(i + 1, f, e);
    }
    if (runs > 1)
        std::printf(
            "peak working set (highest) %.1f MB against %.1f MB empty; longest "
            "unanswered (worst) %.1f ms against %.1f ms empty\n",
            peak / kMegabyte,
            Worst(Each(emptyRuns, [](const StartFigures& f) { return f.PeakWorkingSet; })) /
                kMegabyte,
            1000 * longest,
            1000 * Worst(Each(emptyRuns, [](const StartFigures& f) { return f.Longest.Length; })));
    if (!allReady) {
        std::printf("ready with %s: not ready in every run: target missed\n", name.c_str());
        return;
    }
    PrintVerdict("ready with " + name + " / empty catalogue (worst run)", worstRatio, kReadyTarget,
                 "x");
    if (allEnded)
        PrintVerdict("end after WM_CLOSE with " + name + " (worst run)", worstExit, kExitTarget,
                     "s");
    else
        std::printf("end after WM_CLOSE with %s: did not end within %.0f s in every run "
                    "(killed): target missed\n",
                    name.c_str(), kExitDeadline);
}

// Arguments: the entries of each layout (1,000,000), the layout (flat,
// tree or both) and the number of runs (1); every run starts the empty
// catalogue and each layout afresh.
int Run() {
    const std::vector<std::string> args = Arguments();
    const long long entries =
        args.size() > 1 ? std::max(1LL, std::atoll(args[1].c_str())) : kDefaultEntries;
    const std::string which = args.size() > 2 ? args[2] : "both";
    const int runs = IntArgument(args, 3, kDefaultRuns, 1);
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
    for (const Layout& layout : layouts)
        PrintLayout(layout, emptyRuns, entries);
    return 0;
}

} // namespace

int main() {
    return RunBenchmark("bench_huge", Run);
}
