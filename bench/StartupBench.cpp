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
// complete (settings read, list loaded, catalogue built, tray icon
// registered) and its message loop runs. The tray icon itself is
// registered earlier, while the form is read; the time its callback window
// first shows is printed too. The catalogue build alone is timed in a
// fresh process as well (this program started again with --build), so that
// neither side finds the shell's icon cache warm.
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
#include "platform/Handles.h"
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

// What can be seen from outside of a starting program.
struct Probe {
    bool TrayWindow = false; // the window the tray icon reports to exists
    bool Ready = false;
    HWND Main = nullptr; // the window to close it by
};

// Looks at a starting program. Every look costs the child some of Wine's
// server time, so the full search over all windows runs only until the
// splash and the main window are known; then one IsWindow call tells when
// the splash has gone.
class Prober {
public:
    virtual ~Prober() = default;
    virtual Probe Look(DWORD process) = 0;
};

class ProgramProber : public Prober {
public:
    Probe Look(DWORD process) override {
        Probe probe;
        if (FMain && FSplash) {
            probe.TrayWindow = true;
            probe.Main = FMain;
            probe.Ready = !IsWindow(FSplash);
            return probe;
        }
        // The splash is a form of the same class, without the tray's window.
        HWND main = nullptr, splash = nullptr;
        const std::vector<HWND> forms = TopLevelWindows(process, "TDorvaneForm");
        for (HWND form : forms) {
            if (FindWindowExW(form, nullptr, L"TDorvaneTrayCallback", nullptr))
                main = form;
            else
                splash = form;
        }
        if (main) {
            FMain = main;
            FSplash = splash;
        }
        probe.TrayWindow = FMain != nullptr;
        probe.Main = FMain;
        probe.Ready = FMain && forms.size() == 1;
        return probe;
    }

private:
    HWND FMain = nullptr;
    HWND FSplash = nullptr;
};

class MinimalProber : public Prober {
public:
    Probe Look(DWORD process) override {
        Probe probe;
        for (HWND window : TopLevelWindows(process, "DorvaneBenchTray")) {
            wchar_t text[16] = {};
            GetWindowTextW(window, text, static_cast<int>(std::size(text)));
            if (std::wcscmp(text, L"ready") == 0) {
                probe.TrayWindow = probe.Ready = true;
                probe.Main = window;
            }
        }
        return probe;
    }
};

struct StartFigures {
    double TrayWindow = 0; // seconds from creation
    double Ready = 0;
    double Settled = 0;        // last change of processor time or memory seen
    double PeakWorkingSet = 0; // bytes, once the memory has settled
};

// The child is ended when it goes, whatever happens meanwhile.
StartFigures TimeStart(const std::string& exe, Prober&& prober) {
    ChildProcess child("\"" + exe + "\"", ExtractFileDir(exe));
    if (!child.Started())
        throw std::runtime_error("cannot start " + exe);
    StartFigures figures;
    Probe seen;
    const double started = Now();
    for (;;) {
        seen = prober.Look(child.Id());
        if (seen.TrayWindow && figures.TrayWindow == 0)
            figures.TrayWindow = SecondsSinceCreation(child.Handle());
        if (seen.Ready)
            break;
        const double waited = Now() - started;
        if (waited > kDeadlineSeconds)
            throw std::runtime_error(exe + " was not ready within the deadline");
        // After the first second a coarser look is still far finer than
        // the figure, and costs the child less.
        if (child.Wait(waited < 1 ? 1 : 10))
            throw std::runtime_error(exe + " ended before it was ready");
    }
    figures.Ready = SecondsSinceCreation(child.Handle());
    // The icons arrive after the ready point; the memory is read once
    // neither the program's processor time nor its memory has changed for a
    // few seconds. Wine reports another process's processor time only now
    // and then, and the pictures mostly fill memory the build has freed, so
    // this is when the memory has settled, not when the last icon arrived
    // (bench_catalogue sees that inside the process).
    constexpr double kQuietSeconds = 3.0;
    double lastChange = Now();
    long long cpu = -1;
    SIZE_T workingSet = 0, peak = 0;
    while (Now() - lastChange < kQuietSeconds && Now() - started < kDeadlineSeconds) {
        FILETIME created, exited, kernel, user;
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        if (!GetProcessTimes(child.Handle(), &created, &exited, &kernel, &user) ||
            !GetProcessMemoryInfo(child.Handle(), &memory, sizeof memory))
            break;
        const long long used = Ticks(kernel) + Ticks(user);
        if (used != cpu || memory.WorkingSetSize != workingSet ||
            memory.PeakWorkingSetSize != peak) {
            cpu = used;
            workingSet = memory.WorkingSetSize;
            peak = memory.PeakWorkingSetSize;
            lastChange = Now();
            figures.Settled = SecondsSinceCreation(child.Handle());
        }
        if (child.Wait(100))
            throw std::runtime_error(exe + " ended before its icons were in place");
    }
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(child.Handle(), &counters, sizeof counters))
        throw std::runtime_error("GetProcessMemoryInfo failed");
    figures.PeakWorkingSet = static_cast<double>(counters.PeakWorkingSetSize);
    // Closed as the user would close it: it saves its files and ends.
    PostMessageW(seen.Main, WM_CLOSE, 0, 0);
    if (!child.Wait(120000))
        child.Terminate();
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
    form.FRegistList->LoadFromFile(listFile);
    // The folders are read in the background: the build is complete once
    // the catalogue shows every listing.
    const double seconds = Seconds([&] {
        form.BuildCatalogue();
        MSG msg;
        while (!form.CatalogueSettled()) {
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    });
    char text[64];
    std::snprintf(text, sizeof text, "%.6f %d\n", seconds, form.FLaunchList->Count());
    WriteFileBytes(resultFile, text);
    form.ClearAll();
    return 0;
}

// The line a child started with --build or --shell-cost left behind.
std::string ChildResult(const std::string& resultFile) {
    FileHandle file(CreateFileW(Wide(resultFile).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    char text[64] = {};
    DWORD got = 0;
    if (!file || !ReadFile(file.get(), text, sizeof text - 1, &got, nullptr))
        return std::string();
    return text;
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

double MeasureShellCost(const std::string& leaf, const std::string& resultFile) {
    DeleteFileW(Wide(resultFile).c_str());
    const std::string exe = OwnPath();
    ChildProcess child("\"" + exe + "\" --shell-cost \"" + leaf + "\" \"" + resultFile + "\"");
    if (!child.Started() || !child.Wait(static_cast<DWORD>(kDeadlineSeconds * 1000)))
        throw std::runtime_error("the shell's cost was not measured");
    return std::atof(ChildResult(resultFile).c_str());
}

double TimeBuild(const std::string& listFile, const std::string& resultFile, int& items) {
    DeleteFileW(Wide(resultFile).c_str());
    const std::string exe = OwnPath();
    ChildProcess child("\"" + exe + "\" --build \"" + listFile + "\" \"" + resultFile + "\"");
    if (!child.Started())
        throw std::runtime_error("cannot start " + exe);
    if (!child.Wait(static_cast<DWORD>(kDeadlineSeconds * 1000)))
        throw std::runtime_error("the catalogue build did not end within the deadline");
    double seconds = 0;
    if (std::sscanf(ChildResult(resultFile).c_str(), "%lf %d", &seconds, &items) != 2)
        throw std::runtime_error("the catalogue build reported nothing");
    return seconds;
}

// Starts the program `runs` times, each with the settings' defaults.
std::vector<StartFigures> StartProgram(const std::string& exe, int runs) {
    std::vector<StartFigures> all;
    for (int run = 0; run < runs; ++run) {
        DeleteFileW(Wide(ExtractFileDir(exe) + "\\qelmor.ini").c_str());
        all.push_back(TimeStart(exe, ProgramProber()));
    }
    return all;
}

std::vector<double> ReadyTimes(const std::vector<StartFigures>& all) {
    std::vector<double> times;
    for (const StartFigures& f : all)
        times.push_back(f.Ready);
    return times;
}

double BestTrayWindow(const std::vector<StartFigures>& all) {
    std::vector<double> times;
    for (const StartFigures& f : all)
        times.push_back(f.TrayWindow);
    return Best(times);
}

double HighestPeak(const std::vector<StartFigures>& all) {
    double peak = 0;
    for (const StartFigures& f : all)
        peak = std::max(peak, f.PeakWorkingSet);
    return peak;
}

void PrintRuns(const char* what, const std::vector<double>& seconds) {
    std::printf("  %s:", what);
    for (double s : seconds)
        std::printf(" %.3f", s);
    std::printf(" s\n");
}

// Arguments: the number of registered folders of 1,000 files each (10 by
// default: 10,000 files) and the number of starts with them (2 by default).
int Run() {
    const std::vector<std::string> args = Arguments();
    if (args.size() == 4 && args[1] == "--build")
        return BuildOnly(args[2], args[3]);
    if (args.size() == 4 && args[1] == "--shell-cost")
        return ShellCostOnly(args[2], args[3]);
    const int folders = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 10;
    const int runs = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 2;
    const int quickRuns = 5;

    const TempFolder work("dorvane_startup_");
    std::printf("generating %d registered folders of %d items in %s\n", folders, kItemsPerFolder,
                work.Path().c_str());
    std::fflush(stdout);
    CoInitialize(nullptr); // shortcuts are written through the shell
    const std::vector<std::string> roots = MakeRealisticTree(work / "items", folders);
    const size_t halfCount = std::min(roots.size(), std::max<size_t>(1, roots.size() / 2));
    const std::vector<std::string> halfList(roots.begin(),
                                            roots.begin() + static_cast<std::ptrdiff_t>(halfCount));
    const int halfFolders = static_cast<int>(std::max<size_t>(1, roots.size() / 2));
    const std::string full = MakeProgramFolder(work, "full", roots, DORVANE_PROGRAM_EXE);
    // The same program with the first half of the folders: the memory a
    // further item costs, apart from what any catalogue costs once.
    const std::string half = MakeProgramFolder(work, "half", halfList, DORVANE_PROGRAM_EXE);
    const std::string empty = MakeProgramFolder(work, "empty", {}, DORVANE_PROGRAM_EXE);
    const std::string minimal = ExtractFileDir(OwnPath()) + "\\bench_minimaltray.exe";
    const std::string listFile = ExtractFileDir(full) + "\\default.dvn";

    // One unmeasured start of each kind: the first window of a Wine session
    // starts its desktop process, and the file cache fills (the first start
    // with the full catalogue was the slowest of its round).
    TimeStart(minimal, MinimalProber());
    StartProgram(empty, 1);
    StartProgram(full, 1);

    std::vector<StartFigures> minimalRuns, emptyRuns, fullRuns, halfRuns;
    std::vector<double> builds;
    int items = 0;
    for (int run = 0; run < quickRuns; ++run) {
        minimalRuns.push_back(TimeStart(minimal, MinimalProber()));
        emptyRuns.push_back(StartProgram(empty, 1).front());
    }
    for (int run = 0; run < runs; ++run) {
        fullRuns.push_back(StartProgram(full, 1).front());
        if (halfFolders < folders)
            halfRuns.push_back(StartProgram(half, 1).front());
        builds.push_back(TimeBuild(listFile, work / "build.txt", items));
        std::printf("  run %d: start-up %.3f s, catalogue build %.3f s\n", run + 1,
                    fullRuns.back().Ready, builds.back());
        std::fflush(stdout);
    }

    const double tMinimal = Best(ReadyTimes(minimalRuns));
    const double tEmpty = Best(ReadyTimes(emptyRuns));
    const double tFull = Best(ReadyTimes(fullRuns));
    const double tBuild = Best(builds);
    const double thousands = items / 1000.0;
    std::printf("\n== Start-up (best of the runs; from process creation until ready)\n");
    std::printf("catalogue: %d registered folders of %d items, expanded: %d items\n", folders,
                kItemsPerFolder, items);
    PrintRuns("minimal tray program", ReadyTimes(minimalRuns));
    PrintRuns("dorvane.exe, empty catalogue", ReadyTimes(emptyRuns));
    PrintRuns("dorvane.exe, full catalogue", ReadyTimes(fullRuns));
    PrintRuns("catalogue build alone", builds);
    std::printf("minimal tray program: ready (icon registered) after %.3f s\n", tMinimal);
    std::printf("dorvane.exe, empty catalogue: tray window after %.3f s, ready after %.3f s\n",
                BestTrayWindow(emptyRuns), tEmpty);
    std::printf("dorvane.exe, %d items: tray window after %.3f s, ready after %.3f s\n", items,
                BestTrayWindow(fullRuns), tFull);
    std::printf("catalogue build alone (BuildCatalogue in a fresh process): %.3f s\n", tBuild);
    std::printf("ratio start-up with %d items / minimal program: %.1f\n", items, tFull / tMinimal);
    std::printf("extra time per 1,000 items: %.1f ms over the minimal program, %.1f ms over "
                "the empty catalogue\n",
                1000 * (tFull - tMinimal) / thousands, 1000 * (tFull - tEmpty) / thousands);
    const double extra = tFull - tMinimal;
    std::printf("start-up beyond the minimal program: %.3f s = catalogue build %.3f s + %.3f s "
                "(%.1f %% of the build)\n",
                extra, tBuild, extra - tBuild, 100 * (extra - tBuild) / tBuild);
    std::vector<double> settled;
    for (const StartFigures& f : fullRuns)
        settled.push_back(f.Settled);
    std::printf("dorvane.exe, %d items: memory settled (its last change seen from outside) after "
                "%.3f s, %.3f s after ready; when the last icon arrives is not seen from outside "
                "under Wine (bench_catalogue measures it inside the process)\n",
                items, Best(settled), Best(settled) - tFull);
    PrintVerdict("start-up with " + std::to_string(items) + " items / empty catalogue",
                 tFull / tEmpty, 3.0, "x");

    const double peakMinimal = HighestPeak(minimalRuns);
    const double peakEmpty = HighestPeak(emptyRuns);
    const double peakFull = HighestPeak(fullRuns);
    const double perThousand = (peakFull - peakEmpty) / kMegabyte / thousands;
    std::printf("\n== Memory (peak working set once it has settled, icons arriving; highest of the "
                "runs)\n");
    std::printf("minimal tray program %.1f MB, dorvane.exe empty catalogue %.1f MB, with %d "
                "items %.1f MB\n",
                peakMinimal / kMegabyte, peakEmpty / kMegabyte, items, peakFull / kMegabyte);
    std::printf("ratio with %d items / empty catalogue: %.2f\n", items, peakFull / peakEmpty);
    PrintVerdict("peak working set per 1,000 items (all of it over the empty catalogue)",
                 perThousand, 2.0, "MB");
    const double shell = MeasureShellCost(roots.front() + "\\sub0\\leaf0", work / "shell-cost.txt");
    std::printf("of which the shell's icon machinery, woken by the first icons a fresh process "
                "asks for, %.1f MB; without it %.3f MB per 1,000 items\n",
                shell / kMegabyte, (peakFull - peakEmpty - shell) / kMegabyte / thousands);
    if (!halfRuns.empty()) {
        const double peakHalf = HighestPeak(halfRuns);
        const int halfItems = items / folders * halfFolders;
        const double further = (peakFull - peakHalf) / kMegabyte / ((items - halfItems) / 1000.0);
        const double once = (peakHalf - peakEmpty) / kMegabyte - further * halfItems / 1000.0;
        std::printf("with %d items (%d folders) %.1f MB: what a catalogue costs once (the worker, "
                    "the shell's icon machinery) %.1f MB\n",
                    halfItems, halfFolders, peakHalf / kMegabyte, once);
        PrintVerdict("peak working set per 1,000 further items (from " + std::to_string(halfItems) +
                         " to " + std::to_string(items) + " items)",
                     further, 2.0, "MB");
    }
    return 0;
}

} // namespace

int main() {
    return RunBenchmark("bench_startup", Run);
}
