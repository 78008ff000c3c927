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
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>
#include <tlhelp32.h>

#include "bench/BenchSupport.h"
#include "bench/HugeData.h"
#include "platform/Handles.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "support/TopWindows.h"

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

// The threads a process has now, and the processor time they have used.
// Wine answers GetProcessTimes for another process with the caller's own
// times, so the time is taken thread by thread; a thread that has ended
// takes its time with it.
struct ThreadSample {
    size_t Count = 0;
    double Processor = 0; // seconds, kernel and user
    double Main = 0;      // of them, the thread `main`
};

ThreadSample SampleThreads(DWORD process, DWORD main) {
    ThreadSample sample;
    KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE)
        return sample;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != process)
            continue;
        sample.Count += 1;
        KernelHandle thread(
            OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
        FILETIME created, exited, kernel, user;
        if (!thread || !GetThreadTimes(thread.get(), &created, &exited, &kernel, &user))
            continue;
        const double seconds = static_cast<double>(Ticks(kernel) + Ticks(user)) / 1e7;
        sample.Processor += seconds;
        if (entry.th32ThreadID == main)
            sample.Main = seconds;
    }
    return sample;
}

std::string ReadBytes(const std::string& path, bool& found) {
    FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
    found = static_cast<bool>(file);
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (file && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

// Presses Cancel (or OK) on the program's boxes, once each: none may hold
// a start or an end.
class BoxAnswerer {
public:
    explicit BoxAnswerer(DWORD process) : FProcess(process) {}
    // True while one of its boxes is still on screen; `at`: seconds from
    // the creation, printed with the box.
    bool Answer(const char* when, double at) {
        bool open = false;
        for (HWND box : TopLevelWindows(FProcess, "#32770")) {
            if (!IsWindowVisible(box))
                continue;
            open = true;
            if (!FAnswered.insert(box).second)
                continue;
            char seen[64];
            std::snprintf(seen, sizeof seen, " at %.3f s: ", at);
            Texts.push_back(when + std::string(seen) + OneLine(AnswerBox(box)));
        }
        return open;
    }
    std::vector<std::string> Texts;

private:
    DWORD FProcess;
    std::set<HWND> FAnswered;
};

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

// One fresh start of the program with its list as `kind` makes it.
StartFigures TimeStart(const ListKind& kind) {
    const std::string folder = ExtractFileDir(kind.Exe);
    const std::string listFile = folder + "\\default.dvn";
    // The settings' defaults every time (the notice of a long list comes
    // again), and the list as it was: the last end wrote what it kept.
    DeleteFileW(Wide(folder + "\\qelmor.ini").c_str());
    WriteFileBytes(listFile, kind.Bytes);

    StartFigures figures;
    ChildProcess child("\"" + kind.Exe + "\"", folder);
    if (!child.Started())
        throw std::runtime_error("cannot start " + kind.Exe);
    const double createdAt = Now() - SecondsSinceCreation(child.Handle());
    const auto since = [createdAt] { return Now() - createdAt; };
    BoxAnswerer boxes(child.Id());
    double sampled = -1;
    DWORD mainThread = 0;
    ThreadSample last;
    const auto sampleThreads = [&] {
        if (sampled >= 0 && Now() - sampled < kThreadsEvery)
            return last;
        sampled = Now();
        last = SampleThreads(child.Id(), mainThread);
        if (last.Count > figures.PeakThreads) {
            figures.PeakThreads = last.Count;
            figures.PeakThreadsAt = since();
        }
        return last;
    };
    const auto finish = [&](const std::string& failure) {
        figures.Failure = failure;
        figures.Boxes = boxes.Texts;
        return figures;
    };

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
            if (!main)
                splash = nullptr;
            else if (forms.size() == 1)
                break;
        } else if (!IsWindow(splash)) {
            break;
        }
        sampleThreads();
        // Every round: a box up before the splash has gone may hold it.
        boxes.Answer("starting", since());
        if (since() > kReadyDeadline)
            return finish("not ready within " + std::to_string(int(kReadyDeadline)) + " s");
        if (child.Wait(since() < 1 ? 1 : 10))
            return finish("ended before it was ready (code " + std::to_string(child.ExitCode()) +
                          ")");
    }
    figures.Ready = since();
    mainThread = GetWindowThreadProcessId(main, nullptr);
    sampled = -1;
    figures.ProcessorAtReady = sampleThreads().Processor;
    figures.MainAtReady = last.Main;

    // Settled: the lines past those shown are judged on workers, and the
    // close must not come before their answers.
    double processor = figures.ProcessorAtReady, lastGrowth = figures.Ready;
    for (;;) {
        const bool boxOpen = boxes.Answer("settling", since());
        const double now = sampleThreads().Processor;
        if (now != processor) {
            processor = now;
            lastGrowth = since();
        }
        if (!boxOpen && since() - figures.Ready >= kSettleAtLeast &&
            since() - lastGrowth >= kQuietSeconds) {
            figures.SettledInTime = true;
            break;
        }
        if (since() > kSettleDeadline)
            break;
        if (child.Wait(50))
            return finish("ended while it judged its list (code " +
                          std::to_string(child.ExitCode()) + ")");
    }
    figures.Settled = lastGrowth;
    figures.Processor = processor;
    figures.Main = last.Main;
    figures.ThreadsAtClose = SampleThreads(child.Id(), mainThread).Count;

    // Closed as the user closes it: it saves its files and ends.
    PostMessageW(main, WM_CLOSE, 0, 0);
    const double closed = Now();
    bool ended = false;
    while (!(ended = child.Wait(10)) && Now() - closed < kExitDeadline)
        boxes.Answer("ending", since());
    if (ended) {
        figures.Exit = Now() - closed;
        figures.ExitCode = child.ExitCode();
    } else {
        child.Terminate();
    }
    figures.SavedBytes = ReadBytes(listFile, figures.Saved);
    return finish(figures.SettledInTime ? ""
                                        : "still busy " + std::to_string(int(kSettleDeadline)) +
                                              " s after its start");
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
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        saved.Lines += 1;
        if (line.rfind("junk", 0) == 0)
            saved.Junk += 1;
        else if (line.rfind(absent, 0) == 0)
            saved.Absent += 1;
        else
            saved.Existing += 1;
        at = end + 2;
    }
    // No list left at all is what an empty list keeps too.
    saved.AsExpected = bytes == kind.KeptBytes && (f.Saved || kind.KeptBytes.empty());
    return saved;
}

std::string Time(double seconds) {
    if (seconds < 0)
        return "never";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

void PrintStart(int run, const ListKind& kind, const StartFigures& f, char drive) {
    std::printf("run %d, %s: ready %s", run, kind.Name.c_str(), Time(f.Ready).c_str());
    if (f.Ready >= 0) {
        const SavedList saved = Judge(kind, f, drive);
        std::printf(", settled %s (processor %.3f s at ready, of it %.3f s the user-interface "
                    "thread; %.3f s and %.3f s then), threads at most %zu (at %.2f s; %zu at the "
                    "close), end %s after WM_CLOSE (code %lu)\n",
                    Time(f.Settled).c_str(), f.ProcessorAtReady, f.MainAtReady, f.Processor, f.Main,
                    f.PeakThreads, f.PeakThreadsAt, f.ThreadsAtClose, Time(f.Exit).c_str(),
                    static_cast<unsigned long>(f.ExitCode));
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

template <typename F> std::vector<double> Each(const std::vector<StartFigures>& all, F figure) {
    std::vector<double> values;
    for (const StartFigures& f : all)
        values.push_back(figure(f));
    return values;
}

void PrintEach(const std::string& what, const std::vector<double>& values, const char* unit) {
    std::printf("  %s:", what.c_str());
    for (double v : values) {
        if (v < 0)
            std::printf(" never");
        else
            std::printf(" %.3f", v);
    }
    std::printf(" %s (median %.3f)\n", unit, Median(values));
}

// Arguments: the lines of each list (100,000) and the number of runs (3);
// every run starts each list afresh, the empty one first.
int Run() {
    const std::vector<std::string> args = Arguments();
    const int lines = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : kDefaultLines;
    const int runs = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : kDefaultRuns;
    if (GetACP() != 932)
        std::printf("warning: the ANSI code page is %u, not 932\n", GetACP());

    const char drive = AbsentDrive();
    const TempFolder work("dorvane_listlines_");
    const std::vector<std::string> files = MakeFlatFolder(work / "files", kExistingFiles);
    using K = LineKind;
    std::vector<ListKind> kinds;
    kinds.push_back(MakeList(work, "empty list", {}, 0, files, drive));
    kinds.push_back(MakeList(work, "existing", {K::Existing}, lines, files, drive));
    kinds.push_back(MakeList(work, "absent drive", {K::Absent}, lines, files, drive));
    kinds.push_back(MakeList(work, "junk", {K::Junk}, lines, files, drive));
    kinds.push_back(
        MakeList(work, "mixed", {K::Existing, K::Absent, K::Junk}, lines, files, drive));
    const ListKind& empty = kinds.front();

    std::printf("bench_listlines: startup lists of %s lines, %d runs (%s)\n",
                Thousands(lines).c_str(), runs, work.Path().c_str());
    std::printf("lists: existing: %d files in turn (%s); absent drive: %c:\\away\\<n>.txt (%c: "
                "is not in this prefix); junk: junk<n>.x, relative; mixed: the three in turn\n",
                kExistingFiles, (work / "files").c_str(), drive, drive);
    for (const ListKind& kind : kinds)
        std::printf("  %s: %s lines, %s bytes, of which %s bytes name something\n",
                    kind.Name.c_str(), Thousands(kind.Lines).c_str(),
                    Thousands(static_cast<long long>(kind.Bytes.size())).c_str(),
                    Thousands(static_cast<long long>(kind.KeptBytes.size())).c_str());
    std::fflush(stdout);

    // Unmeasured: the first window of a Wine session starts its desktop
    // process, and the files' entries come into the cache.
    TimeStart(empty);
    TimeStart(kinds[1]);

    std::vector<std::vector<StartFigures>> all(kinds.size());
    for (int run = 1; run <= runs; ++run)
        for (size_t k = 0; k < kinds.size(); ++k) {
            all[k].push_back(TimeStart(kinds[k]));
            PrintStart(run, kinds[k], all[k].back(), drive);
        }

    const auto ready = [](const StartFigures& f) { return f.Ready; };
    const auto settled = [](const StartFigures& f) { return f.Settled; };
    const auto processor = [](const StartFigures& f) { return f.Processor; };
    const auto mainProcessor = [](const StartFigures& f) { return f.Main; };
    const auto processorAtReady = [](const StartFigures& f) { return f.ProcessorAtReady; };
    const auto mainAtReady = [](const StartFigures& f) { return f.MainAtReady; };
    const auto exitTime = [](const StartFigures& f) { return f.Exit; };
    const auto threads = [](const StartFigures& f) { return static_cast<double>(f.PeakThreads); };
    const std::vector<StartFigures>& emptyRuns = all.front();
    for (const StartFigures& f : emptyRuns)
        if (f.Ready < 0)
            throw std::runtime_error("the empty list did not start: " + f.Failure);
    const double emptyReady = Median(Each(emptyRuns, ready));

    std::printf("\n== Until ready (%d runs; seconds from the process's creation)\n", runs);
    for (size_t k = 0; k < kinds.size(); ++k)
        PrintEach(kinds[k].Name, Each(all[k], ready), "s");
    std::printf("processor time until ready, all threads and the user-interface thread:\n");
    for (size_t k = 0; k < kinds.size(); ++k) {
        PrintEach(kinds[k].Name + ", all", Each(all[k], processorAtReady), "s");
        PrintEach(kinds[k].Name + ", user-interface thread", Each(all[k], mainAtReady), "s");
    }
    for (size_t k = 1; k < kinds.size(); ++k) {
        const std::vector<double> times = Each(all[k], ready);
        if (std::any_of(times.begin(), times.end(), [](double t) { return t < 0; })) {
            std::printf("ready with %s %s: not ready in every run: target missed\n",
                        Thousands(lines).c_str(), kinds[k].Name.c_str());
            continue;
        }
        double worst = 0;
        for (int i = 0; i < runs; ++i)
            worst = std::max(worst, times[static_cast<size_t>(i)] /
                                        emptyRuns[static_cast<size_t>(i)].Ready);
        std::printf("%s: median %.3f s against %.3f s empty: %.2f times (worst run %.2f)\n",
                    kinds[k].Name.c_str(), Median(times), emptyReady, Median(times) / emptyReady,
                    worst);
        PrintVerdict("ready with " + Thousands(lines) + " lines, " + kinds[k].Name +
                         " / empty list (medians)",
                     Median(times) / emptyReady, kReadyTarget, "x");
    }

    std::printf("\n== Judged (processor time no longer growing; seconds from the creation) and "
                "processor time until then\n");
    for (size_t k = 0; k < kinds.size(); ++k) {
        PrintEach(kinds[k].Name + ", settled", Each(all[k], settled), "s");
        PrintEach(kinds[k].Name + ", processor time", Each(all[k], processor), "s");
        PrintEach(kinds[k].Name + ", of it the user-interface thread", Each(all[k], mainProcessor),
                  "s");
        for (const StartFigures& f : all[k])
            if (f.Ready >= 0 && !f.SettledInTime)
                std::printf("  %s: still busy at the close\n", kinds[k].Name.c_str());
    }

    std::printf("\n== Threads at their peak, from the start until settled (for information)\n");
    for (size_t k = 0; k < kinds.size(); ++k) {
        const std::vector<double> peaks = Each(all[k], threads);
        std::printf("  %s: %.0f at most (runs:", kinds[k].Name.c_str(),
                    *std::max_element(peaks.begin(), peaks.end()));
        for (double p : peaks)
            std::printf(" %.0f", p);
        std::printf(")\n");
    }

    std::printf("\n== End after WM_CLOSE (seconds)\n");
    for (size_t k = 0; k < kinds.size(); ++k)
        PrintEach(kinds[k].Name, Each(all[k], exitTime), "s");
    for (size_t k = 1; k < kinds.size(); ++k) {
        const std::vector<double> times = Each(all[k], exitTime);
        if (std::any_of(times.begin(), times.end(), [](double t) { return t < 0; })) {
            std::printf("end after WM_CLOSE with %s %s: did not end in every run: target "
                        "missed\n",
                        Thousands(lines).c_str(), kinds[k].Name.c_str());
            continue;
        }
        PrintVerdict("end after WM_CLOSE with " + Thousands(lines) + " lines, " + kinds[k].Name +
                         " (worst run)",
                     *std::max_element(times.begin(), times.end()), kExitTarget, "s");
        for (const StartFigures& f : all[k])
            if (f.ExitCode != 0) {
                std::printf("  %s: the program ended with code %lu\n", kinds[k].Name.c_str(),
                            static_cast<unsigned long>(f.ExitCode));
                break;
            }
    }

    std::printf("\n== The list after the end, against the lines that name something (last run; "
                "for information)\n");
    for (size_t k = 0; k < kinds.size(); ++k) {
        const ListKind& kind = kinds[k];
        const StartFigures& f = all[k].back();
        if (f.Ready < 0) {
            std::printf("  %s: not started\n", kind.Name.c_str());
            continue;
        }
        const SavedList saved = Judge(kind, f, drive);
        int differing = 0;
        for (const StartFigures& g : all[k])
            differing += g.Ready >= 0 && !Judge(kind, g, drive).AsExpected;
        std::printf("  %s: %s bytes against %s (%.3f of them); kept %s of %s lines: %s of %s "
                    "existing, %s of %s absent, %s of %s junk; %s%s\n",
                    kind.Name.c_str(),
                    Thousands(static_cast<long long>(f.SavedBytes.size())).c_str(),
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
                    differing ? (" (differs in " + std::to_string(differing) + " of " +
                                 std::to_string(runs) + " runs)")
                                    .c_str()
                              : "");
    }
    return 0;
}

} // namespace

int main() {
    return RunBenchmark("bench_listlines", Run);
}
