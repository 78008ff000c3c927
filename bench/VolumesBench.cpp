// Shows that a registered folder on a volume that takes seconds to answer
// freezes nothing: the real dorvane.exe, with a DLL in it that makes every
// call on a path below one folder wait (bench/SlowVolume.cpp), started with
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
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "bench/BenchSupport.h"
#include "platform/Handles.h"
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
// The windows are asked this often, and answered within this time (one
// that takes longer is asked again until it answers).
constexpr DWORD kProbeEveryMs = 10;
constexpr DWORD kAnswerWaitMs = 1000;
// The targets' window: the first seconds after the start.
constexpr double kProbeSeconds = 6.0;
// After the last root has filled in, the windows are still watched this
// long: the remake that shows it must freeze nothing either.
constexpr double kWatchAfterFill = 1.0;
// The windows are watched at least as long as this many slowed calls take:
// the opening of the slow folder's watch (Wine lists every folder below a
// watched one) and the reading that follows it.
constexpr int kWatchedCalls = 15;
constexpr DWORD kExitDeadlineMs = 30000;
constexpr double kReadyDeadline = 60;
const char* const kReadingMark = " (読み込み中)";

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

void SetEnvironment(const char* name, const std::string& value) {
    SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

std::string ReadText(const std::string& path) {
    FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
    std::string text;
    if (!file)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

// One stretch in which a window did not answer.
struct Unanswered {
    double Start = 0;  // seconds from the child's creation
    double Length = 0; // seconds
    std::string Class;
    bool MainThread = false; // of the thread that owns the main window
};

// Asks every top-level window of a process, from a thread of its own, to
// answer WM_NULL, every 10 ms, and keeps how long each took; answers the
// program's message boxes, so that none of them holds a start.
class AnswerWatch {
public:
    AnswerWatch(DWORD process, double createdAt)
        : FProcess(process), FCreatedAt(createdAt), FThread([this] { Run(); }) {}
    ~AnswerWatch() { Stop(); }
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    void SetMainThread(DWORD thread) { FMainThread = thread; }
    void Stop() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    // The longest stretch, or part of one, between `from` and `to`
    // (seconds from the creation).
    Unanswered Longest(double from, double to) const {
        const std::lock_guard<std::mutex> lock(FMutex);
        Unanswered longest;
        for (const Unanswered& u : FStretches) {
            const double start = std::max(u.Start, from);
            const double length = std::min(u.Start + u.Length, to) - start;
            if (length > longest.Length) {
                longest = u;
                longest.Start = start;
                longest.Length = length;
            }
        }
        return longest;
    }
    std::vector<std::string> Boxes() const {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FBoxes;
    }
    long Probes() const { return FProbes; }

private:
    void Record(HWND window, double sent, double back) {
        DWORD thread = GetWindowThreadProcessId(window, nullptr);
        const std::lock_guard<std::mutex> lock(FMutex);
        FStretches.push_back(
            {sent - FCreatedAt, back - sent, ClassNameOf(window), thread == FMainThread});
    }

    void Answer(HWND box) {
        if (!IsWindowVisible(box))
            return;
        const std::string text = AnswerBox(box);
        const std::lock_guard<std::mutex> lock(FMutex);
        FBoxes.push_back(text);
    }

    void Run() {
        // The first probe a window left unanswered, by window.
        std::map<HWND, double> waiting;
        while (!FStop) {
            const double round = Now();
            for (HWND window : TopLevelWindows(FProcess)) {
                if (ClassNameOf(window) == "#32770")
                    Answer(window);
                DWORD_PTR result = 0;
                const double sent = Now();
                const LRESULT answered = SendMessageTimeoutW(
                    window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerWaitMs, &result);
                const double back = Now();
                ++FProbes;
                const auto open = waiting.find(window);
                if (answered || !IsWindow(window)) {
                    // A window that went while it did not answer ends its
                    // stretch there.
                    if (open != waiting.end()) {
                        Record(window, open->second, back);
                        waiting.erase(open);
                    } else if (answered) {
                        Record(window, sent, back);
                    }
                } else if (open == waiting.end()) {
                    waiting[window] = sent;
                }
            }
            const double spent = (Now() - round) * 1000;
            if (spent < kProbeEveryMs)
                Sleep(static_cast<DWORD>(kProbeEveryMs - spent));
        }
        const double end = Now();
        for (const auto& [window, sent] : waiting)
            Record(window, sent, end);
    }

    DWORD FProcess;
    double FCreatedAt;
    std::atomic<DWORD> FMainThread{0};
    std::atomic<bool> FStop{false};
    std::atomic<long> FProbes{0};
    mutable std::mutex FMutex;
    std::vector<Unanswered> FStretches;
    std::vector<std::string> FBoxes;
    std::thread FThread;
};

// The main window's tree, read from outside through memory this program
// allocates in the other one. Every message has a time limit: a program
// that freezes holds the benchmark no longer than that.
class RemoteTree {
public:
    RemoteTree(HANDLE process, HWND tree)
        : FProcess(process), FTree(tree),
          FMemory(static_cast<char*>(
              VirtualAllocEx(process, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {
        if (!FMemory)
            throw std::runtime_error("VirtualAllocEx failed");
    }
    ~RemoteTree() { VirtualFreeEx(FProcess, FMemory, 0, MEM_RELEASE); }
    RemoteTree(const RemoteTree&) = delete;
    RemoteTree& operator=(const RemoteTree&) = delete;

    HTREEITEM Next(HTREEITEM item, WPARAM relation) const {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(FTree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item),
                                 SMTO_ABORTIFHUNG, kAnswerWaitMs, &result))
            return nullptr;
        return reinterpret_cast<HTREEITEM>(result);
    }

    struct Item {
        std::string Text;
        bool HasChildren; // shown with a button; its nodes are made when it opens
    };
    std::optional<Item> Read(HTREEITEM item) const {
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_HANDLE;
        tv.hItem = item;
        tv.pszText = reinterpret_cast<wchar_t*>(FMemory + kTextOffset);
        tv.cchTextMax = kTextChars;
        DWORD_PTR result = 0;
        wchar_t text[kTextChars + 1] = {};
        if (!WriteProcessMemory(FProcess, FMemory, &tv, sizeof tv, nullptr) ||
            !SendMessageTimeoutW(FTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(FMemory),
                                 SMTO_ABORTIFHUNG, kAnswerWaitMs, &result) ||
            !result || !ReadProcessMemory(FProcess, FMemory, &tv, sizeof tv, nullptr) ||
            !ReadProcessMemory(FProcess, FMemory + kTextOffset, text, kTextChars * sizeof(wchar_t),
                               nullptr))
            return std::nullopt;
        return Item{Utf8(text), tv.cChildren > 0};
    }

    struct Root {
        HTREEITEM Handle;
        Item Shown;
    };
    std::vector<Root> Roots() const {
        std::vector<Root> roots;
        for (HTREEITEM item = Next(nullptr, TVGN_ROOT); item && roots.size() < 1000;
             item = Next(item, TVGN_NEXT))
            roots.push_back({item, Read(item).value_or(Item{"", false})});
        return roots;
    }

    // The nodes below an item at every depth; opens those that have any,
    // as a click on their buttons would (the program makes a node's
    // children when it opens).
    int CountBelow(HTREEITEM item) const {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(FTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item),
                            SMTO_ABORTIFHUNG, kAnswerWaitMs, &result);
        int count = 0;
        for (HTREEITEM child = Next(item, TVGN_CHILD); child; child = Next(child, TVGN_NEXT)) {
            count += 1;
            const std::optional<Item> shown = Read(child);
            if (shown && shown->HasChildren)
                count += CountBelow(child);
        }
        return count;
    }

private:
    static constexpr size_t kSize = 4096;
    static constexpr size_t kTextOffset = 512;
    static constexpr int kTextChars = 1024;
    HANDLE FProcess;
    HWND FTree;
    char* FMemory;
};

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
    report.Text = ReadText(path);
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

bool Filled(const std::vector<RemoteTree::Root>& roots, const std::string& path) {
    for (const RemoteTree::Root& root : roots)
        if (root.Shown.Text == path && root.Shown.HasChildren)
            return true;
    return false;
}

StartFigures TimeStart(const ProgramFolder& program, DWORD slowMs, const std::string& report) {
    const std::string folder = ExtractFileDir(program.Exe);
    // The settings' defaults every time: the tree shows full paths.
    DeleteFileW(Wide(folder + "\\qelmor.ini").c_str());
    DeleteFileW(Wide(report).c_str());
    SetEnvironment("DORVANE_SLOW_MS", std::to_string(slowMs));
    SetEnvironment("DORVANE_SLOW_REPORT", report);

    StartFigures figures;
    ChildProcess child(Quoted(program.Exe), folder, [](HANDLE process, HANDLE thread) {
        return LoadBeforeStart(process, thread, WindowsPathOf(DORVANE_SLOW_VOLUME_DLL));
    });
    if (!child.Started())
        throw std::runtime_error("cannot start " + program.Exe);
    const double createdAt = Now() - SecondsSinceCreation(child.Handle());
    const auto since = [createdAt] { return Now() - createdAt; };
    AnswerWatch watch(child.Id(), createdAt);

    // Ready: the splash (a form of the same class, without the tray's
    // window) has gone.
    HWND main = nullptr, splash = nullptr;
    for (;;) {
        if (!main) {
            const std::vector<HWND> forms = TopLevelWindows(child.Id(), "TDorvaneForm");
            for (HWND form : forms) {
                if (FindWindowExW(form, nullptr, L"TDorvaneTrayCallback", nullptr))
                    main = form;
                else
                    splash = form;
            }
            if (main) {
                watch.SetMainThread(GetWindowThreadProcessId(main, nullptr));
                if (forms.size() == 1)
                    break;
            } else {
                splash = nullptr;
            }
        } else if (!IsWindow(splash)) {
            break;
        }
        if (since() > kReadyDeadline)
            throw std::runtime_error(program.Exe + " was not ready within the deadline");
        if (child.Wait(5))
            throw std::runtime_error(program.Exe + " ended before it was ready");
    }
    figures.Ready = since();

    const HWND treeWindow = FindChildWindow(main, "SysTreeView32");
    if (!treeWindow)
        throw std::runtime_error("the main window has no tree");
    const RemoteTree tree(child.Handle(), treeWindow);
    // The slow root's listing takes a handful of slowed calls one after
    // the other; far more than that is a listing that never arrives.
    const double fillDeadline = kReadyDeadline + 30.0 * slowMs / 1000;
    const double watchAtLeast = program.Slow.empty()
                                    ? kProbeSeconds
                                    : std::max(kProbeSeconds, kWatchedCalls * slowMs / 1000.0 + 1);
    HTREEITEM slowItem = nullptr;
    for (;;) {
        const std::vector<RemoteTree::Root> roots = tree.Roots();
        if (figures.OrdinaryIn < 0 &&
            std::all_of(program.Ordinary.begin(), program.Ordinary.end(),
                        [&](const std::string& path) { return Filled(roots, path); }))
            figures.OrdinaryIn = since();
        if (figures.SlowIn < 0 && !program.Slow.empty() && Filled(roots, program.Slow))
            figures.SlowIn = since();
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
            figures.MarkedFrom = since();
        const bool allIn = figures.OrdinaryIn >= 0 && (program.Slow.empty() || figures.SlowIn >= 0);
        const double lastIn = std::max(figures.OrdinaryIn, figures.SlowIn);
        if (allIn && since() >= std::max(watchAtLeast, lastIn + kWatchAfterFill))
            break;
        if (since() > fillDeadline && since() >= watchAtLeast)
            break;
        if (child.Wait(20))
            throw std::runtime_error(program.Exe + " ended while its tree filled in");
    }
    watch.Stop();
    figures.Watched = since();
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

    // Closed as the user closes it: it saves its files and ends. A box it
    // shows meanwhile is answered, not waited on.
    PostMessageW(main, WM_CLOSE, 0, 0);
    const double closed = Now();
    bool ended = false;
    while (!(ended = child.Wait(10)) && Now() - closed < kExitDeadlineMs / 1000.0)
        for (HWND box : TopLevelWindows(child.Id(), "#32770"))
            if (IsWindowVisible(box)) {
                figures.Boxes.push_back("(at the end) " + AnswerBox(box));
                Sleep(200);
            }
    if (ended) {
        figures.Exit = Now() - closed;
        figures.ExitCode = child.ExitCode();
    } else {
        child.Terminate();
    }
    figures.Report = ReadReport(report);
    const std::vector<std::string> boxes = watch.Boxes();
    figures.Boxes.insert(figures.Boxes.begin(), boxes.begin(), boxes.end());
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

std::string Seconds3(double seconds) {
    if (seconds < 0)
        return "never";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string Ms(const Unanswered& u) {
    char text[160];
    std::snprintf(text, sizeof text, "%.1f ms (%s%s, from %.2f s)", 1000 * u.Length,
                  u.Class.empty() ? "none" : u.Class.c_str(), u.MainThread ? ", main thread" : "",
                  u.Start);
    return text;
}

template <typename F> double Worst(const std::vector<StartFigures>& all, F figure) {
    double worst = 0;
    for (const StartFigures& f : all)
        worst = std::max(worst, figure(f));
    return worst;
}

template <typename F> std::vector<double> Each(const std::vector<StartFigures>& all, F figure) {
    std::vector<double> values;
    for (const StartFigures& f : all)
        values.push_back(figure(f));
    return values;
}

// A negative time is one that never came, unless `signedValues`.
void PrintEach(const char* what, const std::vector<double>& values, double scale, const char* unit,
               bool signedValues = false) {
    std::printf("  %s:", what);
    for (double v : values) {
        if (v < 0 && !signedValues)
            std::printf(" never");
        else
            std::printf(" %.3f", v * scale);
    }
    std::printf(" %s\n", unit);
}

void PrintRun(int run, const char* what, const StartFigures& f) {
    std::printf("run %d, %s: ready %s, exit %s after WM_CLOSE (code %lu)\n", run, what,
                Seconds3(f.Ready).c_str(), Seconds3(f.Exit).c_str(),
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
                Seconds3(f.OrdinaryIn).c_str(), Seconds3(f.MarkedFrom).c_str(),
                Seconds3(f.SlowIn).c_str(), f.SlowNodes, std::max(0, f.SlowRootsSeen - 1));
    for (const std::string& box : f.Boxes)
        std::printf("  message box: %s\n", box.c_str());
    std::fflush(stdout);
}

// Arguments: the time a call on the slow volume takes (2,000 ms by
// default), the number of runs (3) and the files in each ordinary folder
// (300), each run an empty catalogue, the list unslowed and the list with
// the slow volume, after one unmeasured start of the first two.
int Run() {
    const std::vector<std::string> args = Arguments();
    const DWORD slowMs = args.size() > 1
                             ? static_cast<DWORD>(std::max(0, std::atoi(args[1].c_str())))
                             : kDefaultSlowMs;
    const int runs = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : kDefaultRuns;
    const int ordinaryFiles =
        args.size() > 3 ? std::max(1, std::atoi(args[3].c_str())) : kDefaultOrdinaryFiles;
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
                static_cast<unsigned long>(slowMs), volume.Path().c_str(), runs);
    std::printf("catalogue: %d ordinary folders of %d files (%s), and between them one folder "
                "of %d files in %d subfolders on the slow volume\n",
                kOrdinaryFolders, ordinaryFiles, work.Path().c_str(),
                kSlowFilesTop + kSlowSubfolders * kSlowFilesEach, kSlowSubfolders);
    std::fflush(stdout);

    // Unmeasured: the first window of a Wine session starts its desktop
    // process, and the file cache fills.
    TimeStart(empty, slowMs, report);
    TimeStart(withList, 0, report);

    std::vector<StartFigures> emptyRuns, fastRuns, slowRuns;
    for (int run = 1; run <= runs; ++run) {
        emptyRuns.push_back(TimeStart(empty, slowMs, report));
        PrintRun(run, "empty catalogue", emptyRuns.back());
        fastRuns.push_back(TimeStart(withList, 0, report));
        PrintRun(run, "the list, no volume slowed", fastRuns.back());
        slowRuns.push_back(TimeStart(withList, slowMs, report));
        PrintRun(run, "the list, slow volume", slowRuns.back());
    }

    const auto ready = [](const StartFigures& f) { return f.Ready; };
    const auto hang6 = [](const StartFigures& f) { return f.Longest6.Length; };
    const auto hangReady6 = [](const StartFigures& f) { return f.ReadyTo6.Length; };
    const auto hangReadyEnd = [](const StartFigures& f) { return f.ReadyToEnd.Length; };
    const auto slowIn = [](const StartFigures& f) { return f.SlowIn; };
    const auto ordinaryIn = [](const StartFigures& f) { return f.OrdinaryIn; };
    const auto exitTime = [](const StartFigures& f) { return f.Exit < 0 ? 1e9 : f.Exit; };
    const auto mainCalls = [](const StartFigures& f) {
        return f.Report.Read ? static_cast<double>(f.Report.MainCalls) : 1e9;
    };

    std::printf("\n== Start with a folder on a volume taking %lu ms a call (%d runs; times from "
                "the process's creation)\n",
                static_cast<unsigned long>(slowMs), runs);
    PrintEach("ready, empty catalogue", Each(emptyRuns, ready), 1, "s");
    PrintEach("ready, the list, no volume slowed", Each(fastRuns, ready), 1, "s");
    PrintEach("ready, the list, slow volume", Each(slowRuns, ready), 1, "s");
    std::vector<double> beyond;
    for (int i = 0; i < runs; ++i)
        beyond.push_back(slowRuns[i].Ready - emptyRuns[i].Ready);
    PrintEach("ready with the slow volume beyond the empty catalogue of the same run", beyond, 1,
              "s", true);
    const double bestEmpty = Best(Each(emptyRuns, ready));
    const double bestSlow = Best(Each(slowRuns, ready));
    std::printf("best ready: empty catalogue %.3f s, the list unslowed %.3f s, slow volume "
                "%.3f s; ratio slow volume / empty catalogue %.2f, / the list unslowed %.2f\n",
                bestEmpty, Best(Each(fastRuns, ready)), bestSlow, bestSlow / bestEmpty,
                bestSlow / Best(Each(fastRuns, ready)));
    PrintVerdict("ready with the slow volume beyond the empty catalogue (worst run)",
                 *std::max_element(beyond.begin(), beyond.end()), 0.5, "s");

    std::printf("\n");
    std::printf("longest a top-level window did not answer:\n");
    PrintEach("first 6 s, empty catalogue", Each(emptyRuns, hang6), 1000, "ms");
    PrintEach("first 6 s, the list unslowed", Each(fastRuns, hang6), 1000, "ms");
    PrintEach("first 6 s, slow volume", Each(slowRuns, hang6), 1000, "ms");
    PrintEach("from ready until 6 s, empty catalogue", Each(emptyRuns, hangReady6), 1000, "ms");
    PrintEach("from ready until 6 s, the list unslowed", Each(fastRuns, hangReady6), 1000, "ms");
    PrintEach("from ready until 6 s, slow volume", Each(slowRuns, hangReady6), 1000, "ms");
    PrintEach("from ready until the slow folder's watch and second reading are done, slow volume",
              Each(slowRuns, hangReadyEnd), 1000, "ms");
    const double worstHang = Worst(slowRuns, hang6);
    const double worstEmptyHang = Worst(emptyRuns, hang6);
    const double worstReady = Worst(slowRuns, hangReady6);
    const double worstEmptyReady = Worst(emptyRuns, hangReady6);
    std::printf("worst of the runs: first 6 s %.1f ms against %.1f ms with the empty catalogue "
                "(ratio %.2f: the start-up itself, before the splash goes); from ready on %.1f "
                "ms against %.1f ms (ratio %.2f), %.1f ms until the watch and second reading "
                "are done\n",
                1000 * worstHang, 1000 * worstEmptyHang,
                worstEmptyHang > 0 ? worstHang / worstEmptyHang : 0.0, 1000 * worstReady,
                1000 * worstEmptyReady, worstEmptyReady > 0 ? worstReady / worstEmptyReady : 0.0,
                1000 * Worst(slowRuns, hangReadyEnd));
    PrintVerdict("longest unanswered in the first 6 s, slow volume (worst run)", 1000 * worstHang,
                 100, "ms");
    PrintVerdict("longest unanswered from ready until 6 s, slow volume (worst run)",
                 1000 * worstReady, 100, "ms");
    PrintVerdict("longest unanswered from ready until the slow folder is settled (worst run)",
                 1000 * Worst(slowRuns, hangReadyEnd), 100, "ms");

    std::printf("\n");
    PrintEach("slowed calls on the main thread, slow volume", Each(slowRuns, mainCalls), 1,
              "calls");
    PrintVerdict("slowed calls on the main thread (worst run)", Worst(slowRuns, mainCalls), 0,
                 "calls");
    // The DLL's call log stays in its file; the counts per thread tell
    // which of the program's threads waited on the volume.
    std::printf("slowed calls by thread (last run):\n");
    const std::string& text = slowRuns.back().Report.Text;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind("thread ", 0) == 0 || line.rfind("main thread call", 0) == 0)
            std::printf("  %s\n", line.c_str());
        at = end + 2;
    }

    std::printf("\n");
    PrintEach("ordinary folders in the tree, the list unslowed", Each(fastRuns, ordinaryIn), 1,
              "s");
    PrintEach("ordinary folders in the tree, slow volume", Each(slowRuns, ordinaryIn), 1, "s");
    PrintEach("slow folder in the tree, the list unslowed", Each(fastRuns, slowIn), 1, "s");
    PrintEach("slow folder in the tree, slow volume", Each(slowRuns, slowIn), 1, "s");
    const double slowFill = Best(Each(slowRuns, slowIn));
    const double fastFill = Best(Each(fastRuns, slowIn));
    std::printf("slow folder's %d entries in the tree (best): %.3f s against %.3f s unslowed "
                "(ratio %.1f), %.1f times one slowed call; ordinary folders %.3f s against "
                "%.3f s (ratio %.2f)\n",
                kSlowNodes, slowFill, fastFill, fastFill > 0 ? slowFill / fastFill : 0.0,
                slowMs ? slowFill * 1000 / slowMs : 0.0, Best(Each(slowRuns, ordinaryIn)),
                Best(Each(fastRuns, ordinaryIn)),
                Best(Each(slowRuns, ordinaryIn)) / Best(Each(fastRuns, ordinaryIn)));
    for (const StartFigures& f : slowRuns)
        if (f.SlowIn >= 0 && f.SlowNodes != kSlowNodes)
            std::printf("the slow folder showed %d entries below it, not %d\n", f.SlowNodes,
                        kSlowNodes);

    // The icons: one worker asks the shell for them one after the other, so
    // that a lookup on the slow volume holds up those behind it.
    const auto lookups = [](const StartFigures& f) {
        return static_cast<double>(f.Report.OtherLookups);
    };
    std::printf("the shell's lookups of paths off the slow volume (the other folders' icons, "
                "document types) until the exit:\n");
    for (int i = 0; i < runs; ++i)
        std::printf("  run %d: the list unslowed %ld, the last ended %.3f s after the start; slow "
                    "volume %ld by the exit at %.1f s, the last ended %.3f s after the start\n",
                    i + 1, fastRuns[i].Report.OtherLookups, fastRuns[i].Report.OtherLookupsEnd,
                    slowRuns[i].Report.OtherLookups, slowRuns[i].Watched,
                    slowRuns[i].Report.OtherLookupsEnd);
    const std::vector<double> slowLookups = Each(slowRuns, lookups);
    const double unslowed = std::max(1.0, Worst(fastRuns, lookups));
    const double fewest = *std::min_element(slowLookups.begin(), slowLookups.end());
    const double most = *std::max_element(slowLookups.begin(), slowLookups.end());
    std::printf("other folders' icon lookups done with the slow volume: %.0f to %.0f against "
                "%.0f unslowed (ratio %.2f to %.2f)\n",
                fewest, most, unslowed, fewest / unslowed, most / unslowed);

    std::printf("\n");
    PrintEach("exit after WM_CLOSE, empty catalogue", Each(emptyRuns, exitTime), 1, "s");
    PrintEach("exit after WM_CLOSE, the list unslowed", Each(fastRuns, exitTime), 1, "s");
    PrintEach("exit after WM_CLOSE, slow volume", Each(slowRuns, exitTime), 1, "s");
    const double worstExit = Worst(slowRuns, exitTime);
    std::printf("worst exit: slow volume %.3f s against %.3f s with the empty catalogue (ratio "
                "%.2f)\n",
                worstExit, Worst(emptyRuns, exitTime), worstExit / Worst(emptyRuns, exitTime));
    for (const StartFigures& f : slowRuns)
        if (f.Exit >= 0 && f.ExitCode != 0)
            std::printf("the program ended with code %lu\n",
                        static_cast<unsigned long>(f.ExitCode));
    PrintVerdict("exit with the slow volume (worst run)", worstExit, 1.0, "s");
    return 0;
}

} // namespace

int main() {
    return RunBenchmark("bench_volumes", Run);
}
