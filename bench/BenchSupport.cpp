/*
 * Builds file trees, measures time, handles messages and windows, and formats results for
 * benchmark programs. Durations are seconds as doubles, mostly differences of Now();
 * SecondsSinceCreation uses the system clock instead, so its values and Now() have no common
 * origin. Both text formatters use a negative time to mean that something never happened. Text is
 * held in std::string and converted with Wide and Utf8 around the wide Windows calls.
 */
#include "bench/BenchSupport.h"

#include "platform/Dialogs.h"
#include "platform/Handles.h"
#include "platform/Unicode.h"
#include "support/IconFixtures.h"
#include "support/MenuDriver.h"
#include "support/TopWindows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include <windows.h>

namespace {

std::string FileName(int index) {
    return "file" + std::to_string(index) + (index % 3 == 0 ? ".exe" : ".txt");
}

} // namespace

void MakeTree(const std::string& root, int top) {
    // CreateDirectoryW makes one level only, so each parent comes before its children and the
    // folder above `root` must exist. Results are ignored, which lets an existing folder be
    // reused.
    CreateDirectoryW(Wide(root).c_str(), nullptr);
    for (int a = 0; a < top; ++a) {
        const std::string pa = root + "\\dir" + std::to_string(a);
        CreateDirectoryW(Wide(pa).c_str(), nullptr);
        for (int b = 0; b < 10; ++b) {
            const std::string pb = pa + "\\sub" + std::to_string(b);
            CreateDirectoryW(Wide(pb).c_str(), nullptr);
            for (int c = 0; c < 10; ++c) {
                const std::string pc = pb + "\\leaf" + std::to_string(c);
                CreateDirectoryW(Wide(pc).c_str(), nullptr);
                for (int f = 0; f < 10; ++f)
                    WriteFileBytes(pc + "\\" + FileName(f));
            }
        }
    }
}

std::vector<std::string> MakeRealisticTree(const std::string& root, int top) {
    static const char* const kTypes[] = {".txt", ".doc", ".xls", ".pdf", ".html",
                                         ".jpg", ".png", ".zip", ".ini", ".csv"};
    CreateDirectoryW(Wide(root).c_str(), nullptr);
    std::vector<std::string> tops;
    // Both counters run through the whole tree, so no program or document name repeats between
    // leaves.
    int program = 0, document = 0;
    for (int a = 0; a < top; ++a) {
        tops.push_back(root + "\\group" + std::to_string(a));
        CreateDirectoryW(Wide(tops.back()).c_str(), nullptr);
        for (int b = 0; b < 10; ++b) {
            const std::string pb = tops.back() + "\\sub" + std::to_string(b);
            CreateDirectoryW(Wide(pb).c_str(), nullptr);
            for (int c = 0; c < 10; ++c) {
                const std::string pc = pb + "\\leaf" + std::to_string(c);
                CreateDirectoryW(Wide(pc).c_str(), nullptr);
                const std::string exe = pc + "\\tool" + std::to_string(program) + ".exe";
                MakeProgramWithIcon(DORVANE_TINY_PROGRAM_EXE, exe, ProgramColor(program));
                MakeLink(pc + "\\tool" + std::to_string(program) + " へのショートカット.lnk", exe);
                ++program;
                // Eight documents against ten types shift the mix from leaf to leaf: the first
                // runs from .txt to .zip, the second starts at .ini.
                for (int f = 0; f < 8; ++f, ++document)
                    WriteFileBytes(pc + "\\note" + std::to_string(document) + kTypes[document % 10],
                                   "x");
            }
        }
    }
    return tops;
}

std::vector<std::string> MakeFlatFolder(const std::string& folder, int count) {
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    std::vector<std::string> paths;
    for (int f = 0; f < count; ++f) {
        paths.push_back(folder + "\\" + FileName(f));
        WriteFileBytes(paths.back());
    }
    return paths;
}

long long Ticks(const FILETIME& time) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
}

double SecondsSinceCreation(HANDLE process) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        throw std::runtime_error("GetProcessTimes failed");
    // Ten million ticks make a second, so a difference of 15,000,000 is 1.5 s. Both ends are
    // system time, so a clock set in between shifts the result.
    return static_cast<double>(Ticks(now) - Ticks(created)) / 1e7;
}

double Now() {
    // The frequency is fixed while the system runs, so it is queried once. Initialising a local
    // static is thread-safe, which matters because AnswerWatch calls this from its own thread too.
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency;
}

HWND WaitForOwnMenuWindow(double seconds, DWORD pollMs) {
    const DWORD self = GetCurrentProcessId();
    std::vector<HWND> windows;
    const double deadline = Now() + seconds;
    // The look comes before the deadline test, so even zero seconds gives one look. Sleep handles
    // no messages: the menu has to be shown by a thread other than the caller's.
    while ((windows = VisibleMenuWindows(self)).empty() && Now() < deadline)
        Sleep(pollMs);
    return windows.empty() ? nullptr : windows.front();
}

double Seconds(const std::function<void()>& work) {
    const double start = Now();
    work();
    return Now() - start;
}

// Takes a copy, so sorting leaves the caller's run order alone. {4, 1, 3} gives 3 and {4, 1, 3, 2}
// gives 2.5; an empty list gives 0, which looks the same as a measured zero.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Best(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string FormatRuns(const std::vector<double>& values, double scale, int decimals,
                       bool negativesCount) {
    std::string text;
    for (double v : values) {
        // This text stays unless a number overwrites it. The sign is tested before scaling: {0.5,
        // -1} with scale 1000 and no decimals gives " 500 never".
        char one[48] = " never";
        if (v >= 0 || negativesCount)
            std::snprintf(one, sizeof one, " %.*f", decimals, v * scale);
        text += one;
    }
    return text;
}

std::string SecondsOrNever(double seconds) {
    if (seconds < 0)
        return "never";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

double PumpUntil(const std::function<bool()>& done, double seconds) {
    const double end = Now() + seconds;
    double longest = 0;
    MSG msg;
    // An empty `done` is skipped, leaving only the time limit. The limit is checked between
    // messages, so one slow message can overrun it.
    while (Now() < end && !(done && done())) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Waits at most 5 ms, so that `done` is asked again even when its condition changes
            // without a message reaching this thread.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        // Only translating and dispatching are timed; waiting and the cost of `done` stay out of
        // the result.
        const double t = Now();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        longest = std::max(longest, Now() - t);
    }
    return longest;
}

// A value of 0.12 against a limit of 0.1 is missed by 0.020 (20.0 %). The percentage divides by
// `limit`, which must therefore not be zero.
void PrintVerdict(const std::string& what, double value, double limit, const char* unit) {
    if (value <= limit)
        std::printf("%s: %.3f %s, limit %.3f %s: target met\n", what.c_str(), value, unit, limit,
                    unit);
    else
        std::printf("%s: %.3f %s, limit %.3f %s: target missed by %.3f %s (%.1f %%)\n",
                    what.c_str(), value, unit, limit, unit, value - limit, unit,
                    100.0 * (value - limit) / limit);
}

std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Element 0 is the program itself, as in argv. If the split failed, `wide` is null and the
    // result is empty.
    for (int i = 0; wide && i < count; ++i)
        arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

int IntArgument(const std::vector<std::string>& args, size_t index, int fallback, int least) {
    // Text that is not a number reads as 0 and is raised to `least`; `fallback` is returned as
    // given, without that check.
    return args.size() > index ? std::max(least, std::atoi(args[index].c_str())) : fallback;
}

std::string ReadFileBytes(const std::string& path, bool* found) {
    // Sharing for writing lets a file be read while another process still has it open for writing.
    FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
    if (found)
        *found = static_cast<bool>(file);
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    // A successful read of zero bytes marks the end. A failed read also ends the loop, and what
    // was read so far is returned.
    while (file && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

std::string MakeProgramFolder(const TempFolder& work, const std::string& name,
                              const std::vector<std::string>& list, const std::string& programExe) {
    std::string text;
    for (const std::string& path : list)
        text += path + "\r\n";
    // Converted before anything is written, so paths the code page cannot hold leave no half-made
    // folder.
    const std::optional<std::string> bytes = ToAnsi(text);
    if (!bytes)
        throw std::runtime_error("the ANSI code page cannot hold the paths of " + name);
    work.File(name + "\\default.dvn", *bytes);
    const std::string exe = work / (name + "\\dorvane.exe");
    // CopyFileW creates no folders; the list written above already lies in this one. FALSE
    // replaces an existing copy.
    if (!CopyFileW(Wide(WindowsPathOf(programExe)).c_str(), Wide(exe).c_str(), FALSE))
        throw std::runtime_error("cannot copy " + programExe);
    return exe;
}

HWND FindChildWindow(HWND parent, const char* className) {
    struct Search {
        const char* ClassName;
        HWND Found;
    } search{className, nullptr};
    // The callback captures nothing, as Windows needs a plain function pointer; the search travels
    // through LPARAM. Returning FALSE ends the enumeration, which keeps the first match.
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* search = reinterpret_cast<Search*>(param);
            if (ClassNameOf(hwnd) == search->ClassName) {
                search->Found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

void AnswerBoxesInThisProcess() {
    SetMessageBoxHandler([](const TMessageBoxRequest& request) {
        std::printf("(a message box, answered: %s)\n", OneLine(request.Text).c_str());
        std::fflush(stdout);
        // Type also carries icon and other flags, so only the button bits are compared. MB_YESNO
        // with an icon still gets IDNO, and sets not named here get IDOK.
        const UINT buttons = request.Type & MB_TYPEMASK;
        return buttons == MB_YESNOCANCEL || buttons == MB_OKCANCEL ? IDCANCEL
               : buttons == MB_YESNO                               ? IDNO
                                                                   : IDOK;
    });
}

std::string AnswerBox(HWND box) {
    wchar_t text[1024] = {};
    // The text is read before the press, since the box may be gone afterwards; it is cut at 1023
    // characters.
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    const int button = GetDlgItem(box, IDCANCEL) ? IDCANCEL : IDOK;
    // Posted rather than sent, so the caller does not wait for the box's thread to handle the
    // press.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    return Utf8(text);
}

int RunBenchmark(const char* name, const std::function<int()>& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        // Flushed first so that the results printed so far come before the error when both streams
        // share an output.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

std::string OneLine(const std::string& text) {
    std::string line;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        // The gap between CR and LF and blank lines are empty pieces and are dropped: "A", a blank
        // line and "B" become "A / B".
        if (end > at)
            line += (line.empty() ? "" : " / ") + text.substr(at, end - at);
        at = end + 1;
    }
    return line;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        // Unlike OneLine, this keeps blank lines as empty strings. A final CR LF adds no extra
        // line, because the position then equals the size.
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

void ForEachEntry(const std::wstring& folder,
                  const std::function<void(const WIN32_FIND_DATAW&)>& each) {
    WIN32_FIND_DATAW found;
    const FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    // FindFirstFileW has already filled in the first entry, so it is handled before FindNextFileW
    // is called. A folder that cannot be searched gives no calls. `found` is reused, so `each`
    // must copy what it keeps.
    for (bool more = static_cast<bool>(search); more;
         more = FindNextFileW(search.get(), &found) != FALSE) {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            each(found);
    }
}
