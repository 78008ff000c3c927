// Shows that a registered folder on a volume that takes seconds to answer
// freezes nothing: the real dorvane.exe, with a DLL in it that makes every
// call on a path below one folder wait (tests/support/SlowVolume.cpp), started with
// a list of that folder and three ordinary ones, against the same program
// with an empty catalogue and against the same list on a volume that
// answers at once, all started the same way in the same run.
//
// Per start, each time from the child's creation: until it is ready (its
// splash is gone and the tray's callback window exists, as bench_startup
// sees it); the longest time any of its top-level windows did not answer
// (a thread of this program sends each of them WM_NULL every 10 ms); how
// many slowed calls its main thread made (the DLL counts them); until the
// folders' entries are in the main window's tree, read across processes;
// how many of the shell's lookups for the other folders' icons were made
// (the DLL counts those too); and, after WM_CLOSE to the main window, until
// the process has ended.
//
// The slow volume is Wine's Z: drive (a folder beside this program in the
// build folder), the ordinary folders and the program folders are on C:,
// as a network volume is a volume of its own beside the local disk.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "bench/AnswerWatch.h"
#include "bench/BenchSupport.h"
#include "bench/RemoteTree.h"
#include "bench/StartedProgram.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "support/TopWindows.h"

namespace {

constexpr DWORD kDefaultSlowMs = 2000;
constexpr int kDefaultRuns = 3;
constexpr int kOrdinaryFolders = 3;
constexpr int kDefaultOrdinaryFiles = 300;
constexpr int kSlowSubfolders = 3;
constexpr int kSlowFilesEach = 60; // in each subfolder
constexpr int kSlowFilesTop = 20;  // beside them: 200 files in all
constexpr int kSlowNodes = kSlowSubfolders * (1 + kSlowFilesEach) + kSlowFilesTop;
// The targets' window: the first seconds after the start.
constexpr double kProbeSeconds = 6.0;
// After the last root has filled in, the windows are still watched this
// long: the remake that shows it must freeze nothing either.
constexpr double kWatchAfterFill = 1.0;
// The windows are watched at least as long as this many slowed calls take:
// the opening of the slow folder's watch (Wine lists every folder below a
// watched one) and the reading that follows it.
constexpr int kWatchedCalls = 15;
constexpr double kExitDeadline = 30;
constexpr double kReadyDeadline = 60;

void SetEnvironment(const char* name, const std::string& value) {
    SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

// What the DLL wrote about the calls it slowed.
struct SlowReport {
    bool Read = false;
    long Calls = 0;
    long MainCalls = 0;
    // The shell's lookups of paths off the slow volume (the other folders'
    // icons), and when the last ended, from the DLL's load.
    long OtherLookups = 0;
    double OtherLookupsEnd = 0;
    std::string Text;
};

SlowReport ReadReport(const std::string& path) {
    SlowReport report;
    report.Text = ReadFileBytes(path);
    report.Read = std::sscanf(report.Text.c_str(), "slow calls %ld main thread %ld", &report.Calls,
                              &report.MainCalls) == 2;
    const size_t other = report.Text.find("other shell lookups");
    if (other != std::string::npos)
        std::sscanf(report.Text.c_str() + other, "other shell lookups %ld, the last ended %lf",
                    &report.OtherLookups, &report.OtherLookupsEnd);
    return report;
}

// A program folder: a copy of dorvane.exe and its list file.
struct ProgramFolder {
    std::string Exe;
    std::vector<std::string> Ordinary; // registered roots on the ordinary volume
    std::string Slow;                  // the registered root on the slow volume, or empty
};

ProgramFolder MakeVolumesProgram(const TempFolder& work, const std::string& name,
                                 const std::vector<std::string>& list,
                                 const std::vector<std::string>& ordinary,
                                 const std::string& slow) {
    return {MakeProgramFolder(work, name, list, DORVANE_PROGRAM_EXE), ordinary, slow};
}

struct StartFigures {
    double Ready = 0;      // seconds from creation
    Unanswered Longest6;   // the longest stretch in the first 6 s
    Unanswered ReadyTo6;   // the longest from ready until 6 s
    Unanswered ReadyToEnd; // the longest from ready on, while watched
    double Watched = 0;    // seconds from creation the windows were watched
    long Probes = 0;
    double OrdinaryIn = -1; // every ordinary root's entries in the tree
    double SlowIn = -1;     // the slow root's entries in the tree
    double MarkedFrom = -1; // the slow root first seen marked as being read
    int SlowNodes = 0;      // nodes below the slow root then
    int SlowRootsSeen = 0;  // tree items the slow root had: the remakes that showed it, plus one
    double Exit = -1;       // from WM_CLOSE until the process ended
    DWORD ExitCode = STILL_ACTIVE;
    SlowReport Report;
    std::vector<std::string> Boxes;
};

// Reads the tree until every root is in and the windows have been watched
// long enough (or the slow root's listing is far later than it can be).
void FollowTree(StartedProgram& started, RemoteTree& tree, const ProgramFolder& program,
                DWORD slowMs, StartFigures& figures) {
    // The slow root's listing takes a handful of slowed calls one after
    // the other; far more than that is a listing that never arrives.
    const double fillDeadline = kReadyDeadline + 30.0 * slowMs / 1000;
    const double watchAtLeast = program.Slow.empty()
                                    ? kProbeSeconds
                                    : std::max(kProbeSeconds, kWatchedCalls * slowMs / 1000.0 + 1);
    HTREEITEM slowItem = nullptr;
    for (;;) {
        const std::vector<RemoteTree::Root> roots = tree.Roots();
        const double now = started.Since();
        if (figures.OrdinaryIn < 0 &&
            std::all_of(program.Ordinary.begin(), program.Ordinary.end(),
                        [&](const std::string& path) { return ListedRoot(roots, path); }))
            figures.OrdinaryIn = now;
        if (figures.SlowIn < 0 && !program.Slow.empty() && ListedRoot(roots, program.Slow))
            figures.SlowIn = now;
        // Every remake makes the tree's items anew.
        for (const RemoteTree::Root& root : roots)
            if (!program.Slow.empty() && root.Shown.Text.rfind(program.Slow, 0) == 0 &&
                root.Handle != slowItem) {
                slowItem = root.Handle;
                ++figures.SlowRootsSeen;
            }
        if (figures.MarkedFrom < 0 && !program.Slow.empty() &&
            std::any_of(roots.begin(), roots.end(), [&](const RemoteTree::Root& root) {
                return root.Shown.Text == program.Slow + kReadingMark;
            }))
            figures.MarkedFrom = now;
        const bool allIn = figures.OrdinaryIn >= 0 && (program.Slow.empty() || figures.SlowIn >= 0);
        const double lastIn = std::max(figures.OrdinaryIn, figures.SlowIn);
        if (allIn && now >= std::max(watchAtLeast, lastIn + kWatchAfterFill))
            break;
        if (now > fillDeadline && now >= watchAtLeast)
            break;
        if (started.Child().Wait(20))
            throw ProgramFailure(program.Exe + " ended while its tree filled in");
    }
}

StartFigures TimeStart(const ProgramFolder& program, DWORD slowMs, const std::string& report) {
    // The settings' defaults every time: the tree shows full paths.
    DeleteFileW(Wide(ExtractFileDir(program.Exe) + "\\qelmor.ini").c_str());
    DeleteFileW(Wide(report).c_str());
    SetEnvironment("DORVANE_SLOW_MS", std::to_string(slowMs));
    SetEnvironment("DORVANE_SLOW_REPORT", report);

    StartFigures figures;
    StartedProgram started(program.Exe, [](HANDLE process, HANDLE thread) {
        return LoadBeforeStart(process, thread, WindowsPathOf(DORVANE_SLOW_VOLUME_DLL));
    });
    // The program's boxes are answered on the watch's thread as they come,
    // so that none of them holds a start.
    BoxAnswerer boxes(started.Id());
    const DWORD id = started.Id();
    AnswerWatch watch(
        [&, id] {
            boxes.Answer("shown", started.Since());
            return TopLevelWindows(id);
        },
        started.CreatedAt());
    figures.Ready = started.WaitUntilReady(kReadyDeadline);
    watch.SetMainThread(started.MainThread());

    RemoteTree tree(started.Handle(), started.TreeWindow());
    FollowTree(started, tree, program, slowMs, figures);
    watch.Stop();
    figures.Watched = started.Since();
    figures.Longest6 = watch.Longest(0, kProbeSeconds);
    figures.ReadyTo6 = watch.Longest(figures.Ready, kProbeSeconds);
    figures.ReadyToEnd = watch.Longest(figures.Ready, figures.Watched);
    figures.Probes = watch.Probes();
    // Counted once the windows are no longer watched: opening the nodes is
    // work the benchmark asks of the program.
    if (figures.SlowIn >= 0)
        for (const RemoteTree::Root& root : tree.Roots())
            if (root.Shown.Text == program.Slow)
                figures.SlowNodes = tree.CountBelow(root.Handle);

    // A box it shows meanwhile is answered, not waited on.
    const StartedProgram::Ending ending =
        started.Close(kExitDeadline, [&] { boxes.Answer("at the end", started.Since()); });
    figures.Exit = ending.Seconds;
    figures.ExitCode = ending.Code;
    figures.Report = ReadReport(report);
    figures.Boxes = boxes.Texts();
    return figures;
}

// A folder on the slow volume, removed with everything in it when it goes.
class SlowVolumeFolder {
public:
    SlowVolumeFolder()
        : FPath(WindowsPathOf(DORVANE_BENCH_DIR) + "\\slow-volume-" +
                std::to_string(GetCurrentProcessId())) {
        RemoveTree(FPath);
        CreateFolders(FPath);
    }
    ~SlowVolumeFolder() { RemoveTree(FPath); }
    SlowVolumeFolder(const SlowVolumeFolder&) = delete;
    SlowVolumeFolder& operator=(const SlowVolumeFolder&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// 200 files: a few beside three subfolders of 60, of the kinds a shared
// folder holds.
std::string MakeSlowFolder(const std::string& volume) {
    static const char* const kKinds[] = {".txt", ".pdf", ".xls", ".doc", ".exe"};
    static const char* const kSubfolders[] = {"manuals", "forms", "tools"};
    const std::string root = volume + "\\shared";
    CreateFolders(root);
    for (int f = 0; f < kSlowFilesTop; ++f)
        WriteFileBytes(root + "\\notice" + std::to_string(f) + kKinds[f % 5], "x");
    for (int s = 0; s < kSlowSubfolders; ++s) {
        const std::string sub = root + "\\" + kSubfolders[s];
        CreateFolders(sub);
        for (int f = 0; f < kSlowFilesEach; ++f)
            WriteFileBytes(sub + "\\item" + std::to_string(f) + kKinds[f % 5], "x");
    }
    return root;
}

std::string Ms(const Unanswered& u) {
    char text[160];
    std::snprintf(text, sizeof text, "%.1f ms (%s%s, from %.2f s)", 1000 * u.Length,
                  u.Class.empty() ? "none" : u.Class.c_str(), u.MainThread ? ", main thread" : "",
                  u.Start);
    return text;
}

// A negative time is one that never came, unless `signedValues`.
void PrintEach(const char* what, const std::vector<double>& values, double scale, const char* unit,
               bool signedValues = false) {
    std::printf("  %s:%s %s\n", what, FormatRuns(values, scale, 3, signedValues).c_str(), unit);
}

// Every run: an empty catalogue, the list unslowed and the list with the
// slow volume.
struct Runs {
    DWORD SlowMs = 0;
    int Count = 0;
    std::vector<StartFigures> Empty, Fast, Slow;
};

// `figure` of each kind of start: the empty catalogue's (unless
// `withEmpty` is false), the list's unslowed and the list's with the slow
// volume.
template <typename F>
void PrintKinds(const Runs& r, const std::string& what, F figure, double scale, const char* unit,
                bool withEmpty = true) {
    if (withEmpty)
        PrintEach((what + ", empty catalogue").c_str(), Each(r.Empty, figure), scale, unit);
    PrintEach((what + ", the list unslowed").c_str(), Each(r.Fast, figure), scale, unit);
    PrintEach((what + ", slow volume").c_str(), Each(r.Slow, figure), scale, unit);
}

void PrintRun(int run, const char* what, const StartFigures& f) {
    std::printf("run %d, %s: ready %s, exit %s after WM_CLOSE (code %lu)\n", run, what,
                SecondsOrNever(f.Ready).c_str(), SecondsOrNever(f.Exit).c_str(),
                static_cast<unsigned long>(f.ExitCode));
    std::printf("  longest unanswered: %s in the first %.0f s; from ready on %s until %.0f s, %s "
                "until %.1f s (%ld probes)\n",
                Ms(f.Longest6).c_str(), kProbeSeconds, Ms(f.ReadyTo6).c_str(), kProbeSeconds,
                Ms(f.ReadyToEnd).c_str(), f.Watched, f.Probes);
    std::printf("  slowed calls %ld, on the main thread %ld%s; the shell's lookups of other "
                "paths %ld, the last ended %.3f s after the start\n",
                f.Report.Calls, f.Report.MainCalls, f.Report.Read ? "" : " (no report)",
                f.Report.OtherLookups, f.Report.OtherLookupsEnd);
    std::printf("  in the tree: ordinary folders %s; slow folder marked as being read from %s, "
                "its entries %s (%d nodes below it; %d remakes showed it)\n",
                SecondsOrNever(f.OrdinaryIn).c_str(), SecondsOrNever(f.MarkedFrom).c_str(),
                SecondsOrNever(f.SlowIn).c_str(), f.SlowNodes, std::max(0, f.SlowRootsSeen - 1));
    for (const std::string& box : f.Boxes)
        std::printf("  message box: %s\n", box.c_str());
    std::fflush(stdout);
}

const auto kReady = [](const StartFigures& f) { return f.Ready; };
const auto kOrdinaryIn = [](const StartFigures& f) { return f.OrdinaryIn; };
const auto kSlowIn = [](const StartFigures& f) { return f.SlowIn; };
const auto kExitTime = [](const StartFigures& f) { return f.Exit < 0 ? 1e9 : f.Exit; };

void PrintReady(const Runs& r) {
    std::printf("\n== Start with a folder on a volume taking %lu ms a call (%d runs; times from "
                "the process's creation)\n",
                static_cast<unsigned long>(r.SlowMs), r.Count);
    PrintKinds(r, "ready", kReady, 1, "s");
    std::vector<double> beyond;
    for (int i = 0; i < r.Count; ++i)
        beyond.push_back(r.Slow[i].Ready - r.Empty[i].Ready);
    PrintEach("ready with the slow volume beyond the empty catalogue of the same run", beyond, 1,
              "s", true);
    const double bestEmpty = Best(Each(r.Empty, kReady));
    const double bestFast = Best(Each(r.Fast, kReady));
    const double bestSlow = Best(Each(r.Slow, kReady));
    std::printf("best ready: empty catalogue %.3f s, the list unslowed %.3f s, slow volume "
                "%.3f s; ratio slow volume / empty catalogue %.2f, / the list unslowed %.2f\n",
                bestEmpty, bestFast, bestSlow, bestSlow / bestEmpty, bestSlow / bestFast);
    PrintVerdict("ready with the slow volume beyond the empty catalogue (worst run)", Worst(beyond),
                 0.5, "s");
}

void PrintUnanswered(const Runs& r) {
    const auto hang6 = [](const StartFigures& f) { return f.Longest6.Length; };
    const auto hangReady6 = [](const StartFigures& f) { return f.ReadyTo6.Length; };
    const auto hangReadyEnd = [](const StartFigures& f) { return f.ReadyToEnd.Length; };
    std::printf("\nlongest a top-level window did not answer:\n");
    PrintKinds(r, "first 6 s", hang6, 1000, "ms");
    PrintKinds(r, "from ready until 6 s", hangReady6, 1000, "ms");
    PrintEach("from ready until the slow folder's watch and second reading are done, slow volume",
              Each(r.Slow, hangReadyEnd), 1000, "ms");
    // The slow volume's worst run against the empty catalogue's.
    const std::pair<double, double> hang = {Worst(Each(r.Slow, hang6)),
                                            Worst(Each(r.Empty, hang6))};
    const std::pair<double, double> fromReady = {Worst(Each(r.Slow, hangReady6)),
                                                 Worst(Each(r.Empty, hangReady6))};
    const double worstToEnd = Worst(Each(r.Slow, hangReadyEnd));
    const auto ratio = [](const std::pair<double, double>& p) {
        return p.second > 0 ? p.first / p.second : 0.0;
    };
    std::printf("worst of the runs: first 6 s %.1f ms against %.1f ms with the empty catalogue "
                "(ratio %.2f: the start-up itself, before the splash goes); from ready on %.1f "
                "ms against %.1f ms (ratio %.2f), %.1f ms until the watch and second reading "
                "are done\n",
                1000 * hang.first, 1000 * hang.second, ratio(hang), 1000 * fromReady.first,
                1000 * fromReady.second, ratio(fromReady), 1000 * worstToEnd);
    PrintVerdict("longest unanswered in the first 6 s, slow volume (worst run)", 1000 * hang.first,
                 100, "ms");
    PrintVerdict("longest unanswered from ready until 6 s, slow volume (worst run)",
                 1000 * fromReady.first, 100, "ms");
    PrintVerdict("longest unanswered from ready until the slow folder is settled (worst run)",
                 1000 * worstToEnd, 100, "ms");
}

void PrintSlowedCalls(const Runs& r) {
    const auto mainCalls = [](const StartFigures& f) {
        return f.Report.Read ? static_cast<double>(f.Report.MainCalls) : 1e9;
    };
    std::printf("\n");
    PrintEach("slowed calls on the main thread, slow volume", Each(r.Slow, mainCalls), 1, "calls");
    PrintVerdict("slowed calls on the main thread (worst run)", Worst(Each(r.Slow, mainCalls)), 0,
                 "calls");
    // The DLL's call log stays in its file; the counts per thread tell
    // which of the program's threads waited on the volume.
    std::printf("slowed calls by thread (last run):\n");
    for (const std::string& line : SplitLines(r.Slow.back().Report.Text))
        if (line.rfind("thread ", 0) == 0 || line.rfind("main thread call", 0) == 0)
            std::printf("  %s\n", line.c_str());
}

void PrintTree(const Runs& r) {
    std::printf("\n");
    PrintKinds(r, "ordinary folders in the tree", kOrdinaryIn, 1, "s", false);
    PrintKinds(r, "slow folder in the tree", kSlowIn, 1, "s", false);
    // Best of the runs, with the slow volume and unslowed.
    const std::pair<double, double> slowRoot = {Best(Each(r.Slow, kSlowIn)),
                                                Best(Each(r.Fast, kSlowIn))};
    const std::pair<double, double> ordinary = {Best(Each(r.Slow, kOrdinaryIn)),
                                                Best(Each(r.Fast, kOrdinaryIn))};
    std::printf("slow folder's %d entries in the tree (best): %.3f s against %.3f s unslowed "
                "(ratio %.1f), %.1f times one slowed call; ordinary folders %.3f s against "
                "%.3f s (ratio %.2f)\n",
                kSlowNodes, slowRoot.first, slowRoot.second,
                slowRoot.second > 0 ? slowRoot.first / slowRoot.second : 0.0,
                r.SlowMs ? slowRoot.first * 1000 / r.SlowMs : 0.0, ordinary.first, ordinary.second,
                ordinary.first / ordinary.second);
    for (const StartFigures& f : r.Slow)
        if (f.SlowIn >= 0 && f.SlowNodes != kSlowNodes)
            std::printf("the slow folder showed %d entries below it, not %d\n", f.SlowNodes,
                        kSlowNodes);
}

// The icons: one worker asks the shell for them one after the other, so
// that a lookup on the slow volume holds up those behind it.
void PrintLookups(const Runs& r) {
    const auto lookups = [](const StartFigures& f) { return f.Report.OtherLookups; };
    std::printf("the shell's lookups of paths off the slow volume (the other folders' icons, "
                "document types) until the exit:\n");
    for (int i = 0; i < r.Count; ++i)
        std::printf("  run %d: the list unslowed %ld, the last ended %.3f s after the start; slow "
                    "volume %ld by the exit at %.1f s, the last ended %.3f s after the start\n",
                    i + 1, r.Fast[i].Report.OtherLookups, r.Fast[i].Report.OtherLookupsEnd,
                    r.Slow[i].Report.OtherLookups, r.Slow[i].Watched,
                    r.Slow[i].Report.OtherLookupsEnd);
    const std::vector<double> slowLookups = Each(r.Slow, lookups);
    const double unslowed = std::max(1.0, Worst(Each(r.Fast, lookups)));
    const double fewest = *std::min_element(slowLookups.begin(), slowLookups.end());
    const double most = Worst(slowLookups);
    std::printf("other folders' icon lookups done with the slow volume: %.0f to %.0f against "
                "%.0f unslowed (ratio %.2f to %.2f)\n",
                fewest, most, unslowed, fewest / unslowed, most / unslowed);
}

void PrintExit(const Runs& r) {
    std::printf("\n");
    PrintKinds(r, "exit after WM_CLOSE", kExitTime, 1, "s");
    const double worstExit = Worst(Each(r.Slow, kExitTime));
    const double worstEmpty = Worst(Each(r.Empty, kExitTime));
    std::printf("worst exit: slow volume %.3f s against %.3f s with the empty catalogue (ratio "
                "%.2f)\n",
                worstExit, worstEmpty, worstExit / worstEmpty);
    for (const StartFigures& f : r.Slow)
        if (f.Exit >= 0 && f.ExitCode != 0)
            std::printf("the program ended with code %lu\n",
                        static_cast<unsigned long>(f.ExitCode));
    PrintVerdict("exit with the slow volume (worst run)", worstExit, 1.0, "s");
}

// Arguments: the time a call on the slow volume takes (2,000 ms by
// default), the number of runs (3) and the files in each ordinary folder
// (300), each run an empty catalogue, the list unslowed and the list with
// the slow volume, after one unmeasured start of the first two.
int Run() {
    const std::vector<std::string> args = Arguments();
    Runs r;
    r.SlowMs = static_cast<DWORD>(IntArgument(args, 1, kDefaultSlowMs, 0));
    r.Count = IntArgument(args, 2, kDefaultRuns, 1);
    const int ordinaryFiles = IntArgument(args, 3, kDefaultOrdinaryFiles, 1);
    if (GetACP() != 932)
        std::printf("warning: the ANSI code page is %u, not 932\n", GetACP());

    const TempFolder work("dorvane_volumes_");
    const SlowVolumeFolder volume;
    std::vector<std::string> ordinary;
    for (int i = 0; i < kOrdinaryFolders; ++i) {
        ordinary.push_back(work / ("local\\docs" + std::to_string(i)));
        CreateFolders(ExtractFileDir(ordinary.back()));
        MakeFlatFolder(ordinary.back(), ordinaryFiles);
    }
    const std::string slow = MakeSlowFolder(volume.Path());
    // The slow folder between ordinary ones: those after it must not wait.
    const std::vector<std::string> list = {ordinary[0], slow, ordinary[1], ordinary[2]};
    const ProgramFolder withList = MakeVolumesProgram(work, "list", list, ordinary, slow);
    const ProgramFolder empty = MakeVolumesProgram(work, "empty", {}, {}, "");
    const std::string report = work / "slow-report.txt";
    SetEnvironment("DORVANE_SLOW_FOLDER", volume.Path());

    std::printf("bench_volumes: a slow volume taking %lu ms a call (%s), %d runs\n",
                static_cast<unsigned long>(r.SlowMs), volume.Path().c_str(), r.Count);
    std::printf("catalogue: %d ordinary folders of %d files (%s), and between them one folder "
                "of %d files in %d subfolders on the slow volume\n",
                kOrdinaryFolders, ordinaryFiles, work.Path().c_str(),
                kSlowFilesTop + kSlowSubfolders * kSlowFilesEach, kSlowSubfolders);
    std::fflush(stdout);

    // Unmeasured: the first window of a Wine session starts its desktop
    // process, and the file cache fills.
    TimeStart(empty, r.SlowMs, report);
    TimeStart(withList, 0, report);
    for (int run = 1; run <= r.Count; ++run) {
        r.Empty.push_back(TimeStart(empty, r.SlowMs, report));
        PrintRun(run, "empty catalogue", r.Empty.back());
        r.Fast.push_back(TimeStart(withList, 0, report));
        PrintRun(run, "the list, no volume slowed", r.Fast.back());
        r.Slow.push_back(TimeStart(withList, r.SlowMs, report));
        PrintRun(run, "the list, slow volume", r.Slow.back());
    }
    PrintReady(r);
    PrintUnanswered(r);
    PrintSlowedCalls(r);
    PrintTree(r);
    PrintLookups(r);
    PrintExit(r);
    return 0;
}

} // namespace

int main() {
    return RunBenchmark("bench_volumes", Run);
}
