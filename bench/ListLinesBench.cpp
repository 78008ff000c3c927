// A startup list of 100,000 lines: the real dorvane.exe started in program
// folders of its own, each with a default.dvn (code page 932, CR LF) of one
// kind, against the same program with an empty list started in the same
// run: lines naming a few hundred existing files in turn (most of them
// duplicates), lines on a drive that is not there, junk relative names that
// name nothing in the program's current folder, and the three in turn.
//
// Per start, each time from the child's creation: until it is ready (the
// splash gone and the tray's callback window there, as bench_startup sees
// it); until its processor time stopped growing (its workers have judged
// the lines; at least 2 s after ready); the most threads it had meanwhile
// (Toolhelp snapshots); then, after WM_CLOSE to the main window, until the
// process has ended; and what the list file holds after the end, against
// the lines that name something (every existing and absent-drive line kept
// in order, every junk line gone). The program's boxes (the notice that the
// list holds more roots than menu and tree show) are answered and printed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>

#include "bench/BenchSupport.h"
#include "bench/HugeData.h"
#include "bench/StartedProgram.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"

namespace {

constexpr int kDefaultLines = 100000;
constexpr int kDefaultRuns = 3;
// The files the existing lines name, in turn.
constexpr int kExistingFiles = 300;

constexpr double kReadyTarget = 3.0; // times the empty list's start
constexpr double kExitTarget = 1.0;  // seconds

// A program that never gets there is reported, not waited for.
constexpr double kReadyDeadline = 300; // seconds from the creation
constexpr double kSettleDeadline = 300;
constexpr double kExitDeadline = 120; // seconds from WM_CLOSE
// Settled: at least this long after ready, and no processor time used for
// the quiet time. Thread times grow in steps of 10 ms here, and a worker
// between two batches uses none for a moment: a shorter quiet time could
// see a busy program idle.
constexpr double kSettleAtLeast = 2.0;
constexpr double kQuietSeconds = 1.5;
// Toolhelp snapshots list every thread of the system through Wine's
// server; the child waits on that server too, so they are taken no more
// often than this.
constexpr double kThreadsEvery = 0.05;

// ----------------------------------------------------------- the lists

enum class LineKind { Existing, Absent, Junk };

struct ListKind {
    std::string Name;
    std::string Exe;
    std::string Bytes;     // default.dvn as it is written before each start
    std::string KeptBytes; // what it must hold after the end
    int Lines = 0;
    int Existing = 0;
    int Absent = 0;
    int Junk = 0;
};

// The first drive letter from Q: on that this prefix lacks, for the lines
// on a drive that is not there.
char AbsentDrive() {
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Q'; letter <= 'Z'; ++letter) {
        const std::wstring root = {static_cast<wchar_t>(letter), L':', L'\\'};
        if (!(drives & (1u << (letter - 'A'))) &&
            GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR &&
            GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES)
            return letter;
    }
    throw std::runtime_error("every drive from Q: to Z: is there");
}

std::string Ansi(const std::string& text, const std::string& what) {
    const std::optional<std::string> bytes = ToAnsi(text);
    if (!bytes)
        throw std::runtime_error("the ANSI code page cannot hold the lines of " + what);
    return *bytes;
}

ListKind MakeList(const TempFolder& work, const std::string& name,
                  const std::vector<LineKind>& pattern, int lines,
                  const std::vector<std::string>& files, char drive) {
    ListKind kind;
    kind.Name = name;
    std::vector<std::string> list;
    std::string text, kept;
    list.reserve(static_cast<size_t>(lines));
    for (int i = 0; i < lines && !pattern.empty(); ++i) {
        std::string line;
        switch (pattern[static_cast<size_t>(i) % pattern.size()]) {
        case LineKind::Existing:
            line = files[static_cast<size_t>(i / pattern.size()) % files.size()];
            kind.Existing += 1;
            kept += line + "\r\n";
            break;
        case LineKind::Absent:
            line = std::string(1, drive) + ":\\away\\" + std::to_string(i) + ".txt";
            kind.Absent += 1;
            kept += line + "\r\n";
            break;
        case LineKind::Junk:
            line = "junk" + std::to_string(i) + ".x";
            kind.Junk += 1;
            break;
        }
        text += line + "\r\n";
        list.push_back(std::move(line));
    }
    kind.Lines = static_cast<int>(list.size());
    kind.Exe = MakeProgramFolder(work, name, list, DORVANE_PROGRAM_EXE);
    kind.Bytes = Ansi(text, name);
    kind.KeptBytes = Ansi(kept, name);
    return kind;
}

// ----------------------------------------------------------- the program

struct StartFigures {
    std::string Failure; // what never came, if anything
    double Ready = -1;   // seconds from the creation
    double ProcessorAtReady = 0;
    double MainAtReady = 0; // the user-interface thread's part
    double Settled = -1;    // the last growth of its processor time seen
    bool SettledInTime = false;
    double Processor = 0; // seconds of processor time until settled
    double Main = 0;
    size_t PeakThreads = 0;
    double PeakThreadsAt = 0;
    size_t ThreadsAtClose = 0;
    double Exit = -1; // from WM_CLOSE until the process ended
    DWORD ExitCode = STILL_ACTIVE;
    bool Saved = false; // the list file is there after the end
    std::string SavedBytes;
    std::vector<std::string> Boxes;
};

// The started program's threads, sampled no more often than kThreadsEvery
// (unless asked to), keeping the most it had.
class ThreadPeaks {
public:
    ThreadPeaks(const StartedProgram& started, StartFigures& figures)
        : FStarted(started), FFigures(figures) {}
    void SetMainThread(DWORD thread) { FMainThread = thread; }
    const ThreadSample& Sample(bool now = false) {
        if (!now && FSampled >= 0 && Now() - FSampled < kThreadsEvery)
            return FLast;
        FSampled = Now();
        FLast = SampleThreads(FStarted.Id(), FMainThread);
        if (FLast.Count > FFigures.PeakThreads) {
            FFigures.PeakThreads = FLast.Count;
            FFigures.PeakThreadsAt = FStarted.Since();
        }
        return FLast;
    }

private:
    const StartedProgram& FStarted;
    StartFigures& FFigures;
    DWORD FMainThread = 0;
    double FSampled = -1;
    ThreadSample FLast;
};

// Settled: the lines past those shown are judged on workers, and the close
// must not come before their answers.
void WaitUntilJudged(StartedProgram& started, ThreadPeaks& threads, BoxAnswerer& boxes,
                     StartFigures& figures) {
    double processor = figures.ProcessorAtReady, lastGrowth = figures.Ready;
    ThreadSample sample;
    for (;;) {
        const bool boxOpen = boxes.Answer("settling", started.Since());
        sample = threads.Sample();
        if (sample.Processor != processor) {
            processor = sample.Processor;
            lastGrowth = started.Since();
        }
        if (!boxOpen && started.Since() - figures.Ready >= kSettleAtLeast &&
            started.Since() - lastGrowth >= kQuietSeconds) {
            figures.SettledInTime = true;
            break;
        }
        if (started.Since() > kSettleDeadline)
            break;
        if (started.Child().Wait(50))
            throw ProgramFailure("ended while it judged its list (code " +
                                 std::to_string(started.Child().ExitCode()) + ")");
    }
    figures.Settled = lastGrowth;
    figures.Processor = processor;
    figures.Main = sample.Main;
}

// One fresh start of the program with its list as `kind` makes it.
StartFigures TimeStart(const ListKind& kind) {
    const std::string listFile = ExtractFileDir(kind.Exe) + "\\default.dvn";
    // The settings' defaults every time (the notice of a long list comes
    // again), and the list as it was: the last end wrote what it kept.
    DeleteFileW(Wide(ExtractFileDir(kind.Exe) + "\\qelmor.ini").c_str());
    WriteFileBytes(listFile, kind.Bytes);

    StartFigures figures;
    StartedProgram started(kind.Exe);
    BoxAnswerer boxes(started.Id());
    ThreadPeaks threads(started, figures);
    try {
        figures.Ready = started.WaitUntilReady(kReadyDeadline, [&] {
            threads.Sample();
            // Every look: a box up before the splash has gone may hold it.
            boxes.Answer("starting", started.Since());
        });
        threads.SetMainThread(started.MainThread());
        const ThreadSample atReady = threads.Sample(true);
        figures.ProcessorAtReady = atReady.Processor;
        figures.MainAtReady = atReady.Main;
        WaitUntilJudged(started, threads, boxes, figures);
        figures.ThreadsAtClose = SampleThreads(started.Id(), started.MainThread()).Count;
        const StartedProgram::Ending ending =
            started.Close(kExitDeadline, [&] { boxes.Answer("ending", started.Since()); });
        figures.Exit = ending.Seconds;
        figures.ExitCode = ending.Code;
        figures.SavedBytes = ReadFileBytes(listFile, &figures.Saved);
        if (!figures.SettledInTime)
            figures.Failure =
                "still busy " + std::to_string(int(kSettleDeadline)) + " s after its start";
    } catch (const ProgramFailure& failure) {
        figures.Failure = failure.what();
    }
    figures.Boxes = boxes.Texts();
    return figures;
}

// ----------------------------------------------------------- the figures

// What the list file held after the end, line by line.
struct SavedList {
    int Lines = 0;
    int Existing = 0;
    int Absent = 0;
    int Junk = 0;
    bool AsExpected = false; // every line naming something, in order, and nothing else
};

SavedList Judge(const ListKind& kind, const StartFigures& f, char drive) {
    SavedList saved;
    const std::string& bytes = f.SavedBytes;
    const std::string absent = std::string(1, drive) + ":\\";
    for (const std::string& line : SplitLines(bytes)) {
        saved.Lines += 1;
        if (line.rfind("junk", 0) == 0)
            saved.Junk += 1;
        else if (line.rfind(absent, 0) == 0)
            saved.Absent += 1;
        else
            saved.Existing += 1;
    }
    // No list left at all is what an empty list keeps too.
    saved.AsExpected = bytes == kind.KeptBytes && (f.Saved || kind.KeptBytes.empty());
    return saved;
}

void PrintStart(int run, const ListKind& kind, const StartFigures& f, char drive) {
    std::printf("run %d, %s: ready %s", run, kind.Name.c_str(), SecondsOrNever(f.Ready).c_str());
    if (f.Ready >= 0) {
        const SavedList saved = Judge(kind, f, drive);
        std::printf(", settled %s (processor %.3f s at ready, of it %.3f s the user-interface "
                    "thread; %.3f s and %.3f s then), threads at most %zu (at %.2f s; %zu at the "
                    "close), end %s after WM_CLOSE (code %lu)\n",
                    SecondsOrNever(f.Settled).c_str(), f.ProcessorAtReady, f.MainAtReady,
                    f.Processor, f.Main, f.PeakThreads, f.PeakThreadsAt, f.ThreadsAtClose,
                    SecondsOrNever(f.Exit).c_str(), static_cast<unsigned long>(f.ExitCode));
        std::printf("  list after the end: %s bytes, %s lines (%s existing, %s absent, %s junk) "
                    "against %s bytes naming something: %s\n",
                    f.Saved ? Thousands(static_cast<long long>(f.SavedBytes.size())).c_str()
                            : "no file,",
                    Thousands(saved.Lines).c_str(), Thousands(saved.Existing).c_str(),
                    Thousands(saved.Absent).c_str(), Thousands(saved.Junk).c_str(),
                    Thousands(static_cast<long long>(kind.KeptBytes.size())).c_str(),
                    saved.AsExpected ? "the same" : "NOT the same");
    } else {
        std::printf("\n");
    }
    if (!f.Failure.empty())
        std::printf("  %s\n", f.Failure.c_str());
    for (const std::string& box : f.Boxes)
        std::printf("  message box, answered (%s)\n", box.c_str());
    std::fflush(stdout);
}

void PrintEach(const std::string& what, const std::vector<double>& values, const char* unit) {
    std::printf("  %s:%s %s (median %.3f)\n", what.c_str(), FormatRuns(values).c_str(), unit,
                Median(values));
}

// Every list's starts, the empty list first.
struct Starts {
    int Lines = 0;
    int Runs = 0;
    char Drive = 0;
    std::vector<ListKind> Kinds;
    std::vector<std::vector<StartFigures>> All; // by kind
};

bool AnyNever(const std::vector<double>& times) {
    return std::any_of(times.begin(), times.end(), [](double t) { return t < 0; });
}

void PrintReady(const Starts& s) {
    const auto ready = [](const StartFigures& f) { return f.Ready; };
    const auto processorAtReady = [](const StartFigures& f) { return f.ProcessorAtReady; };
    const auto mainAtReady = [](const StartFigures& f) { return f.MainAtReady; };
    const std::vector<StartFigures>& emptyRuns = s.All.front();
    const double emptyReady = Median(Each(emptyRuns, ready));
    std::printf("\n== Until ready (%d runs; seconds from the process's creation)\n", s.Runs);
    for (size_t k = 0; k < s.Kinds.size(); ++k)
        PrintEach(s.Kinds[k].Name, Each(s.All[k], ready), "s");
    std::printf("processor time until ready, all threads and the user-interface thread:\n");
    for (size_t k = 0; k < s.Kinds.size(); ++k) {
        PrintEach(s.Kinds[k].Name + ", all", Each(s.All[k], processorAtReady), "s");
        PrintEach(s.Kinds[k].Name + ", user-interface thread", Each(s.All[k], mainAtReady), "s");
    }
    for (size_t k = 1; k < s.Kinds.size(); ++k) {
        const std::string& name = s.Kinds[k].Name;
        const std::vector<double> times = Each(s.All[k], ready);
        if (AnyNever(times)) {
            std::printf("ready with %s %s: not ready in every run: target missed\n",
                        Thousands(s.Lines).c_str(), name.c_str());
            continue;
        }
        double worst = 0;
        for (size_t i = 0; i < times.size(); ++i)
            worst = std::max(worst, times[i] / emptyRuns[i].Ready);
        std::printf("%s: median %.3f s against %.3f s empty: %.2f times (worst run %.2f)\n",
                    name.c_str(), Median(times), emptyReady, Median(times) / emptyReady, worst);
        PrintVerdict("ready with " + Thousands(s.Lines) + " lines, " + name +
                         " / empty list (medians)",
                     Median(times) / emptyReady, kReadyTarget, "x");
    }
}

void PrintJudged(const Starts& s) {
    const auto settled = [](const StartFigures& f) { return f.Settled; };
    const auto processor = [](const StartFigures& f) { return f.Processor; };
    const auto mainProcessor = [](const StartFigures& f) { return f.Main; };
    std::printf("\n== Judged (processor time no longer growing; seconds from the creation) and "
                "processor time until then\n");
    for (size_t k = 0; k < s.Kinds.size(); ++k) {
        const std::string& name = s.Kinds[k].Name;
        PrintEach(name + ", settled", Each(s.All[k], settled), "s");
        PrintEach(name + ", processor time", Each(s.All[k], processor), "s");
        PrintEach(name + ", of it the user-interface thread", Each(s.All[k], mainProcessor), "s");
        for (const StartFigures& f : s.All[k])
            if (f.Ready >= 0 && !f.SettledInTime)
                std::printf("  %s: still busy at the close\n", name.c_str());
    }
    std::printf("\n== Threads at their peak, from the start until settled (for information)\n");
    for (size_t k = 0; k < s.Kinds.size(); ++k) {
        const std::vector<double> peaks = Each(
            s.All[k], [](const StartFigures& f) { return static_cast<double>(f.PeakThreads); });
        std::printf("  %s: %.0f at most (runs:%s)\n", s.Kinds[k].Name.c_str(), Worst(peaks),
                    FormatRuns(peaks, 1, 0).c_str());
    }
}

void PrintEnd(const Starts& s) {
    const auto exitTime = [](const StartFigures& f) { return f.Exit; };
    std::printf("\n== End after WM_CLOSE (seconds)\n");
    for (size_t k = 0; k < s.Kinds.size(); ++k)
        PrintEach(s.Kinds[k].Name, Each(s.All[k], exitTime), "s");
    for (size_t k = 1; k < s.Kinds.size(); ++k) {
        const std::string& name = s.Kinds[k].Name;
        const std::vector<double> times = Each(s.All[k], exitTime);
        if (AnyNever(times)) {
            std::printf("end after WM_CLOSE with %s %s: did not end in every run: target "
                        "missed\n",
                        Thousands(s.Lines).c_str(), name.c_str());
            continue;
        }
        PrintVerdict("end after WM_CLOSE with " + Thousands(s.Lines) + " lines, " + name +
                         " (worst run)",
                     Worst(times), kExitTarget, "s");
        for (const StartFigures& f : s.All[k])
            if (f.ExitCode != 0) {
                std::printf("  %s: the program ended with code %lu\n", name.c_str(),
                            static_cast<unsigned long>(f.ExitCode));
                break;
            }
    }
}

void PrintList(const Starts& s, size_t k) {
    const ListKind& kind = s.Kinds[k];
    const StartFigures& f = s.All[k].back();
    if (f.Ready < 0) {
        std::printf("  %s: not started\n", kind.Name.c_str());
        return;
    }
    const SavedList saved = Judge(kind, f, s.Drive);
    int differing = 0;
    for (const StartFigures& g : s.All[k])
        differing += g.Ready >= 0 && !Judge(kind, g, s.Drive).AsExpected;
    const std::string differs = differing ? " (differs in " + std::to_string(differing) + " of " +
                                                std::to_string(s.Runs) + " runs)"
                                          : "";
    std::printf("  %s: %s bytes against %s (%.3f of them); kept %s of %s lines: %s of %s "
                "existing, %s of %s absent, %s of %s junk; %s%s\n",
                kind.Name.c_str(), Thousands(static_cast<long long>(f.SavedBytes.size())).c_str(),
                Thousands(static_cast<long long>(kind.KeptBytes.size())).c_str(),
                kind.KeptBytes.empty()
                    ? (f.SavedBytes.empty() ? 1.0 : 0.0)
                    : static_cast<double>(f.SavedBytes.size()) / kind.KeptBytes.size(),
                Thousands(saved.Lines).c_str(), Thousands(kind.Lines).c_str(),
                Thousands(saved.Existing).c_str(), Thousands(kind.Existing).c_str(),
                Thousands(saved.Absent).c_str(), Thousands(kind.Absent).c_str(),
                Thousands(saved.Junk).c_str(), Thousands(kind.Junk).c_str(),
                saved.AsExpected ? "every line naming something, in order, and nothing else"
                                 : "NOT what names something",
                differs.c_str());
}

void MakeLists(const TempFolder& work, Starts& s) {
    const std::vector<std::string> files = MakeFlatFolder(work / "files", kExistingFiles);
    using K = LineKind;
    const int lines = s.Lines;
    s.Kinds.push_back(MakeList(work, "empty list", {}, 0, files, s.Drive));
    s.Kinds.push_back(MakeList(work, "existing", {K::Existing}, lines, files, s.Drive));
    s.Kinds.push_back(MakeList(work, "absent drive", {K::Absent}, lines, files, s.Drive));
    s.Kinds.push_back(MakeList(work, "junk", {K::Junk}, lines, files, s.Drive));
    s.Kinds.push_back(
        MakeList(work, "mixed", {K::Existing, K::Absent, K::Junk}, lines, files, s.Drive));
    std::printf("bench_listlines: startup lists of %s lines, %d runs (%s)\n",
                Thousands(lines).c_str(), s.Runs, work.Path().c_str());
    std::printf("lists: existing: %d files in turn (%s); absent drive: %c:\\away\\<n>.txt (%c: "
                "is not in this prefix); junk: junk<n>.x, relative; mixed: the three in turn\n",
                kExistingFiles, (work / "files").c_str(), s.Drive, s.Drive);
    for (const ListKind& kind : s.Kinds)
        std::printf("  %s: %s lines, %s bytes, of which %s bytes name something\n",
                    kind.Name.c_str(), Thousands(kind.Lines).c_str(),
                    Thousands(static_cast<long long>(kind.Bytes.size())).c_str(),
                    Thousands(static_cast<long long>(kind.KeptBytes.size())).c_str());
    std::fflush(stdout);
}

// Arguments: the lines of each list (100,000) and the number of runs (3);
// every run starts each list afresh, the empty one first.
int Run() {
    const std::vector<std::string> args = Arguments();
    Starts s;
    s.Lines = IntArgument(args, 1, kDefaultLines, 1);
    s.Runs = IntArgument(args, 2, kDefaultRuns, 1);
    if (GetACP() != 932)
        std::printf("warning: the ANSI code page is %u, not 932\n", GetACP());
    s.Drive = AbsentDrive();
    const TempFolder work("dorvane_listlines_");
    MakeLists(work, s);

    // Unmeasured: the first window of a Wine session starts its desktop
    // process, and the files' entries come into the cache.
    TimeStart(s.Kinds[0]);
    TimeStart(s.Kinds[1]);
    s.All.resize(s.Kinds.size());
    for (int run = 1; run <= s.Runs; ++run)
        for (size_t k = 0; k < s.Kinds.size(); ++k) {
            s.All[k].push_back(TimeStart(s.Kinds[k]));
            PrintStart(run, s.Kinds[k], s.All[k].back(), s.Drive);
        }
    for (const StartFigures& f : s.All.front())
        if (f.Ready < 0)
            throw std::runtime_error("the empty list did not start: " + f.Failure);

    PrintReady(s);
    PrintJudged(s);
    PrintEnd(s);
    std::printf("\n== The list after the end, against the lines that name something (last run; "
                "for information)\n");
    for (size_t k = 0; k < s.Kinds.size(); ++k)
        PrintList(s, k);
    return 0;
}

} // namespace

int main() {
    return RunBenchmark("bench_listlines", Run);
}
