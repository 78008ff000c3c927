// Times the program's start-up with a startup list of realistic folders
// (11,110 items: programs with icons of their own, shortcuts, documents of
// ten types, three levels deep), against the same program with an empty
// catalogue, a minimal tray program of the same build and the catalogue
// build alone; reports the started program's peak working set once its
// memory has settled with the icons arriving, against an empty catalogue,
// and what the shell's icon machinery takes once it is woken.
//
// Every start is a fresh process: the real dorvane.exe, copied into a
// program folder of its own, started as the shell would start it. The time
// runs from the child's creation time (GetProcessTimes) until it is ready:
// its splash is gone, which happens only once the main form's creation is
// complete (settings read, list loaded, tray icon registered, the catalogue
// made with its roots marked as being read) and its message loop runs. The
// tray icon itself is registered earlier, while the form is read; the time
// its callback window first shows is printed too. The folders are read off
// the user-interface thread after that: the catalogue has filled in once
// every root shows its listing in the main window's tree, read from
// outside. The catalogue build alone is timed in a fresh process as well
// (this program started again with --build), so that neither side finds
// the shell's icon cache warm.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shellapi.h>

#include "bench/BenchSupport.h"
#include "bench/RemoteTree.h"
#include "bench/StartedProgram.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include <objbase.h>
#include "support/TopWindows.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

constexpr int kItemsPerFolder = 1111;
constexpr double kMegabyte = 1024.0 * 1024.0;
// No child may take longer than this to be ready or to build: a message box
// in it would otherwise hold the benchmark for ever.
constexpr double kDeadlineSeconds = 600;

std::string OwnPath() {
    wchar_t exe[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return Utf8(std::wstring_view(exe, n));
}

// The minimal program is ready once its window says so.
HWND MinimalReady(DWORD process) {
    for (HWND window : TopLevelWindows(process, "DorvaneBenchTray")) {
        wchar_t text[16] = {};
        GetWindowTextW(window, text, static_cast<int>(std::size(text)));
        if (std::wcscmp(text, L"ready") == 0)
            return window;
    }
    return nullptr;
}

struct StartFigures {
    double TrayWindow = 0; // seconds from creation
    double Ready = 0;
    double Filled = -1;        // every root's listing in the tree; -1: no roots
    double Settled = 0;        // last change of processor time or memory seen
    double PeakWorkingSet = 0; // bytes, once the memory has settled
};

// The catalogue fills in after ready, off the user-interface thread: its
// roots show as being read until their listings arrive. Returns when every
// one of the `roots` shows its listing in the main window's tree.
double WaitForCatalogue(StartedProgram& program, size_t roots) {
    RemoteTree tree(program.Handle(), program.TreeWindow());
    for (;;) {
        const std::vector<RemoteTree::Root> shown = tree.Roots();
        if (shown.size() >= roots &&
            std::all_of(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(roots),
                        [](const RemoteTree::Root& root) { return ShowsListing(root.Shown); }))
            return program.Since();
        if (program.Since() > kDeadlineSeconds)
            throw ProgramFailure("the catalogue did not fill in within the deadline");
        // Each look is a message per root the user-interface thread answers.
        if (program.Child().Wait(50))
            throw ProgramFailure("ended before its catalogue filled in");
    }
}

// The icons arrive after the ready point; the memory is read once neither
// the program's processor time nor its memory has changed for a few
// seconds. The pictures mostly fill memory the build has freed, so this is
// when the memory has settled, not when the last icon arrived
// (bench_catalogue sees that inside the process).
void WaitForMemoryToSettle(StartedProgram& program, StartFigures& figures) {
    constexpr double kQuietSeconds = 3.0;
    double lastChange = Now();
    double cpu = -1;
    StartedProgram::Memory last;
    while (Now() - lastChange < kQuietSeconds && program.Since() < kDeadlineSeconds) {
        const double used = SampleThreads(program.Id()).Processor;
        const StartedProgram::Memory memory = program.ReadMemory();
        if (used != cpu || memory.WorkingSet != last.WorkingSet || memory.Peak != last.Peak) {
            cpu = used;
            last = memory;
            lastChange = Now();
            figures.Settled = program.Since();
        }
        if (program.Child().Wait(100))
            throw ProgramFailure("ended before its icons were in place");
    }
    figures.PeakWorkingSet = program.ReadMemory().Peak;
    if (figures.PeakWorkingSet == 0)
        throw std::runtime_error("GetProcessMemoryInfo failed");
}

// One fresh start of `exe`, dorvane.exe with the settings' defaults and a
// list of `roots` registered folders, or the minimal program. The child is
// ended when it goes, whatever happens meanwhile.
StartFigures TimeStart(const std::string& exe, bool minimal, size_t roots = 0) {
    if (!minimal)
        DeleteFileW(Wide(ExtractFileDir(exe) + "\\qelmor.ini").c_str());
    StartedProgram program(exe);
    StartFigures figures;
    if (minimal) {
        const DWORD id = program.Id();
        figures.Ready = figures.TrayWindow =
            program.WaitFor([id] { return MinimalReady(id); }, kDeadlineSeconds);
    } else {
        figures.Ready = program.WaitUntilReady(kDeadlineSeconds);
        figures.TrayWindow = program.TrayWindowAt();
        if (roots > 0)
            figures.Filled = WaitForCatalogue(program, roots);
    }
    WaitForMemoryToSettle(program, figures);
    program.Close(120);
    return figures;
}

// --build: this program started again to time the catalogue's build alone
// (until every listing is shown), in a fresh process, on the roots of a list
// file.
int BuildOnly(const std::string& listFile, const std::string& resultFile) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    FolderMode = 0; // the settings' defaults, as the started program has them
    TFmMein form(nullptr);
    form.ComboBox1->SetItemIndex(1);
    form.ComboBox2->SetItemIndex(0);
    TStringList list;
    list.LoadFromFile(listFile);
    // Its lines are loaded as the start loads them, which builds the
    // catalogue. The folders are read in the background: the build is
    // complete once the catalogue shows every listing.
    const double seconds = Seconds([&] {
        form.UseRegistList(list);
        PumpUntil([&] { return form.CatalogueSettled(); });
    });
    char text[64];
    std::snprintf(text, sizeof text, "%.6f %d\n", seconds, form.LaunchList().Count());
    WriteFileBytes(resultFile, text);
    form.ClearAll();
    return 0;
}

// --shell-cost: this program started again to see what the shell's icon
// machinery takes once it is woken: the peak working set of a fresh process
// before and after asking, as the icon worker does, for the small icons of
// a folder, a document, a program and a shortcut of the tree.
int ShellCostOnly(const std::string& leaf, const std::string& resultFile) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const auto peak = [] {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
        return static_cast<double>(counters.PeakWorkingSetSize);
    };
    const double before = peak();
    WIN32_FIND_DATAW link{};
    const HANDLE found = FindFirstFileW(Wide(leaf + "\\*.lnk").c_str(), &link);
    if (found == INVALID_HANDLE_VALUE)
        throw std::runtime_error("no shortcut in " + leaf);
    FindClose(found);
    for (const std::string& path :
         {leaf, leaf + "\\note0.txt", leaf + "\\tool0.exe", leaf + "\\" + Utf8(link.cFileName)}) {
        SHFILEINFOW info{};
        if (SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info,
                           SHGFI_ICON | SHGFI_SMALLICON) &&
            info.hIcon)
            DestroyIcon(info.hIcon);
    }
    WriteFileBytes(resultFile, std::to_string(peak() - before));
    return 0;
}

// This program started again with `mode` on `argument`; returns the line
// it left in `resultFile`.
std::string RunAgain(const std::string& mode, const std::string& argument,
                     const std::string& resultFile) {
    DeleteFileW(Wide(resultFile).c_str());
    const std::string exe = OwnPath();
    ChildProcess child("\"" + exe + "\" " + mode + " \"" + argument + "\" \"" + resultFile + "\"");
    if (!child.Started())
        throw std::runtime_error("cannot start " + exe);
    if (!child.Wait(static_cast<DWORD>(kDeadlineSeconds * 1000)))
        throw std::runtime_error(mode + " did not end within the deadline");
    return ReadFileBytes(resultFile);
}

double MeasureShellCost(const std::string& leaf, const std::string& resultFile) {
    return std::atof(RunAgain("--shell-cost", leaf, resultFile).c_str());
}

double TimeBuild(const std::string& listFile, const std::string& resultFile, int& items) {
    double seconds = 0;
    if (std::sscanf(RunAgain("--build", listFile, resultFile).c_str(), "%lf %d", &seconds,
                    &items) != 2)
        throw std::runtime_error("the catalogue build reported nothing");
    return seconds;
}

double HighestPeak(const std::vector<StartFigures>& all) {
    return Worst(Each(all, [](const StartFigures& f) { return f.PeakWorkingSet; }));
}

std::vector<double> ReadyTimes(const std::vector<StartFigures>& all) {
    return Each(all, [](const StartFigures& f) { return f.Ready; });
}

void PrintRuns(const char* what, const std::vector<double>& seconds) {
    std::printf("  %s:%s s\n", what, FormatRuns(seconds).c_str());
}

// The program folders of a round: the full list, its first half, an empty
// one, and the minimal program.
struct Programs {
    int Folders = 0;
    int HalfFolders = 0;
    std::string Full, Half, Empty, Minimal;
    std::string ListFile; // the full list, for the build alone
    std::string Leaf;     // a leaf folder of the tree, for the shell's cost
};

Programs MakePrograms(const TempFolder& work, int folders) {
    CoInitialize(nullptr); // shortcuts are written through the shell
    const std::vector<std::string> roots = MakeRealisticTree(work / "items", folders);
    Programs programs;
    programs.Folders = folders;
    programs.HalfFolders = static_cast<int>(std::max<size_t>(1, roots.size() / 2));
    const std::vector<std::string> halfList(roots.begin(), roots.begin() + programs.HalfFolders);
    programs.Full = MakeProgramFolder(work, "full", roots, DORVANE_PROGRAM_EXE);
    // The same program with the first half of the folders: the memory a
    // further item costs, apart from what any catalogue costs once.
    programs.Half = MakeProgramFolder(work, "half", halfList, DORVANE_PROGRAM_EXE);
    programs.Empty = MakeProgramFolder(work, "empty", {}, DORVANE_PROGRAM_EXE);
    programs.Minimal = ExtractFileDir(OwnPath()) + "\\bench_minimaltray.exe";
    programs.ListFile = ExtractFileDir(programs.Full) + "\\default.dvn";
    programs.Leaf = roots.front() + "\\sub0\\leaf0";
    return programs;
}

struct Round {
    std::vector<StartFigures> Minimal, Empty, Full, Half;
    std::vector<double> Builds;
    int Items = 0;
};

Round MeasureRound(const TempFolder& work, const Programs& p, int runs) {
    const size_t full = static_cast<size_t>(p.Folders), half = static_cast<size_t>(p.HalfFolders);
    // One unmeasured start of each kind: the first window of a Wine session
    // starts its desktop process, and the file cache fills (the first start
    // with the full catalogue was the slowest of its round).
    TimeStart(p.Minimal, true);
    TimeStart(p.Empty, false);
    TimeStart(p.Full, false, full);
    Round round;
    for (int run = 0; run < 5; ++run) {
        round.Minimal.push_back(TimeStart(p.Minimal, true));
        round.Empty.push_back(TimeStart(p.Empty, false));
    }
    for (int run = 0; run < runs; ++run) {
        round.Full.push_back(TimeStart(p.Full, false, full));
        if (p.HalfFolders < p.Folders)
            round.Half.push_back(TimeStart(p.Half, false, half));
        round.Builds.push_back(TimeBuild(p.ListFile, work / "build.txt", round.Items));
        std::printf("  run %d: start-up %.3f s, catalogue filled in %.3f s after it; catalogue "
                    "build alone %.3f s\n",
                    run + 1, round.Full.back().Ready,
                    round.Full.back().Filled - round.Full.back().Ready, round.Builds.back());
        std::fflush(stdout);
    }
    return round;
}

void PrintStartUp(const Programs& p, const Round& r) {
    const double tMinimal = Best(ReadyTimes(r.Minimal));
    const double tEmpty = Best(ReadyTimes(r.Empty));
    const double tFull = Best(ReadyTimes(r.Full));
    const double tBuild = Best(r.Builds);
    const double tFilled = Best(Each(r.Full, [](const StartFigures& f) { return f.Filled; }));
    const double thousands = r.Items / 1000.0;
    const auto trayWindow = [](const StartFigures& f) { return f.TrayWindow; };
    std::printf("\n== Start-up (best of the runs; from process creation until ready)\n");
    std::printf("catalogue: %d registered folders of %d items, expanded: %d items\n", p.Folders,
                kItemsPerFolder, r.Items);
    PrintRuns("minimal tray program", ReadyTimes(r.Minimal));
    PrintRuns("dorvane.exe, empty catalogue", ReadyTimes(r.Empty));
    PrintRuns("dorvane.exe, full catalogue", ReadyTimes(r.Full));
    PrintRuns("dorvane.exe, full catalogue filled in",
              Each(r.Full, [](const StartFigures& f) { return f.Filled; }));
    PrintRuns("catalogue build alone", r.Builds);
    std::printf("minimal tray program: ready (icon registered) after %.3f s\n", tMinimal);
    std::printf("dorvane.exe, empty catalogue: tray window after %.3f s, ready after %.3f s\n",
                Best(Each(r.Empty, trayWindow)), tEmpty);
    std::printf("dorvane.exe, %d items: tray window after %.3f s, ready after %.3f s\n", r.Items,
                Best(Each(r.Full, trayWindow)), tFull);
    std::printf("catalogue build alone (BuildCatalogue in a fresh process): %.3f s\n", tBuild);
    std::printf("ratio start-up with %d items / minimal program: %.1f\n", r.Items,
                tFull / tMinimal);
    std::printf("extra time per 1,000 items: %.1f ms over the minimal program, %.1f ms over "
                "the empty catalogue\n",
                1000 * (tFull - tMinimal) / thousands, 1000 * (tFull - tEmpty) / thousands);
    std::printf("start-up beyond the minimal program: %.3f s, beyond the empty catalogue %.3f s; "
                "the catalogue is built after ready, off the user-interface thread\n",
                tFull - tMinimal, tFull - tEmpty);
    std::printf("dorvane.exe, %d items: catalogue filled in (every root's listing in the tree, "
                "seen from outside) after %.3f s, %.3f s after ready (the build alone %.3f s)\n",
                r.Items, tFilled, tFilled - tFull, tBuild);
    const std::vector<double> settled =
        Each(r.Full, [](const StartFigures& f) { return f.Settled; });
    std::printf("dorvane.exe, %d items: settled (its threads' processor time and its memory "
                "unchanged for 3 s) after %.3f s, %.3f s after ready; bench_catalogue sees the "
                "last icon arrive inside the process\n",
                r.Items, Best(settled), Best(settled) - tFull);
    PrintVerdict("start-up with " + std::to_string(r.Items) + " items / empty catalogue",
                 tFull / tEmpty, 3.0, "x");
}

void PrintMemory(const TempFolder& work, const Programs& p, const Round& r) {
    const double thousands = r.Items / 1000.0;
    const double peakMinimal = HighestPeak(r.Minimal);
    const double peakEmpty = HighestPeak(r.Empty);
    const double peakFull = HighestPeak(r.Full);
    const double perThousand = (peakFull - peakEmpty) / kMegabyte / thousands;
    std::printf("\n== Memory (peak working set once it has settled, icons arriving; highest of the "
                "runs)\n");
    std::printf("minimal tray program %.1f MB, dorvane.exe empty catalogue %.1f MB, with %d "
                "items %.1f MB\n",
                peakMinimal / kMegabyte, peakEmpty / kMegabyte, r.Items, peakFull / kMegabyte);
    std::printf("ratio with %d items / empty catalogue: %.2f\n", r.Items, peakFull / peakEmpty);
    PrintVerdict("peak working set per 1,000 items (all of it over the empty catalogue)",
                 perThousand, 2.0, "MB");
    const double shell = MeasureShellCost(p.Leaf, work / "shell-cost.txt");
    std::printf("of which the shell's icon machinery, woken by the first icons a fresh process "
                "asks for, %.1f MB; without it %.3f MB per 1,000 items\n",
                shell / kMegabyte, (peakFull - peakEmpty - shell) / kMegabyte / thousands);
    if (r.Half.empty())
        return;
    const double peakHalf = HighestPeak(r.Half);
    const int halfItems = r.Items / p.Folders * p.HalfFolders;
    const double further = (peakFull - peakHalf) / kMegabyte / ((r.Items - halfItems) / 1000.0);
    const double once = (peakHalf - peakEmpty) / kMegabyte - further * halfItems / 1000.0;
    std::printf("with %d items (%d folders) %.1f MB: what a catalogue costs once (the worker, "
                "the shell's icon machinery) %.1f MB\n",
                halfItems, p.HalfFolders, peakHalf / kMegabyte, once);
    PrintVerdict("peak working set per 1,000 further items (from " + std::to_string(halfItems) +
                     " to " + std::to_string(r.Items) + " items)",
                 further, 2.0, "MB");
}

// Arguments: the number of registered folders of 1,111 items each (10 by
// default: 11,110 items) and the number of starts with them (2 by default).
int Run() {
    const std::vector<std::string> args = Arguments();
    if (args.size() == 4 && args[1] == "--build")
        return BuildOnly(args[2], args[3]);
    if (args.size() == 4 && args[1] == "--shell-cost")
        return ShellCostOnly(args[2], args[3]);
    const int folders = IntArgument(args, 1, 10, 1);
    const int runs = IntArgument(args, 2, 2, 1);

    const TempFolder work("dorvane_startup_");
    std::printf("generating %d registered folders of %d items in %s\n", folders, kItemsPerFolder,
                work.Path().c_str());
    std::fflush(stdout);
    const Programs programs = MakePrograms(work, folders);
    const Round round = MeasureRound(work, programs, runs);
    PrintStartUp(programs, round);
    PrintMemory(work, programs, round);
    return 0;
}

} // namespace

int main() {
    return RunBenchmark("bench_startup", Run);
}
