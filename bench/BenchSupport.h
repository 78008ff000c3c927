// Shared by the benchmarks: generated trees of files, the clock, and the
// verdict lines. Their temporary folders (TempFolder) and files come from
// FileTree.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "support/FileTree.h"

// 10 x 10 x `top` folders in three levels, 10 files in each leaf folder:
// with top = 10, 1,110 folders and 10,000 files.
void MakeTree(const std::string& root, int top);

// A tree like a Start menu and a documents folder together: `top` folders
// of 10 x 10 folders (three levels), 10 files in each leaf: one small real
// program with an icon of its own, one shortcut to it, and eight documents
// of ten types in turn. With top = 10, 11,110 items. Returns the `top`
// folders, to be registered one by one. The calling thread must be in a
// COM apartment (shortcuts).
std::vector<std::string> MakeRealisticTree(const std::string& root, int top);

// `count` files directly in a new folder, every third one a program;
// returns their paths.
std::vector<std::string> MakeFlatFolder(const std::string& folder, int count);

// Seconds on the performance counter.
double Now();
// The first menu window of this process to show, looked for every `pollMs`
// (0: as often as the thread may run) for at most `seconds`; null when
// none showed.
HWND WaitForOwnMenuWindow(double seconds, DWORD pollMs);
// A FILETIME as one number of 100-nanosecond ticks.
long long Ticks(const FILETIME& time);
// Seconds since the process was created, as the system counts them.
double SecondsSinceCreation(HANDLE process);
double Seconds(const std::function<void()>& work);
double Median(std::vector<double> values);
double Best(const std::vector<double>& values);
double Worst(const std::vector<double>& values);
// `figure` of every element of `all`, in order.
template <typename T, typename F> std::vector<double> Each(const std::vector<T>& all, F figure) {
    std::vector<double> values;
    for (const T& element : all)
        values.push_back(static_cast<double>(figure(element)));
    return values;
}
// " 0.512 0.498 never": each value times `scale` with `decimals` decimals,
// a negative one as "never" (a time that never came) unless
// `negativesCount`.
std::string FormatRuns(const std::vector<double>& values, double scale = 1, int decimals = 3,
                       bool negativesCount = false);
// "0.512 s", or "never" for a negative time.
std::string SecondsOrNever(double seconds);

// The command line's arguments in UTF-8: main's own are in the ANSI code
// page, which may lack characters of the paths passed to a child.
std::vector<std::string> Arguments();
// The whole number argument `index` of `args`, at least `least`; `fallback`
// when it is not given.
int IntArgument(const std::vector<std::string>& args, size_t index, int fallback, int least);

// The whole of a file, or empty; `found` tells whether it could be opened.
std::string ReadFileBytes(const std::string& path, bool* found = nullptr);

// A program folder `name` in `work`: a copy of `programExe` (a path of the
// build, as the build gives it) and its startup list (code page 932, CR LF
// after every line); no settings file, so the defaults hold. Returns the
// copy's path.
std::string MakeProgramFolder(const TempFolder& work, const std::string& name,
                              const std::vector<std::string>& list, const std::string& programExe);

// The program's message boxes in this process (a notice that a folder was
// cut, an error) are printed and answered at once: a benchmark never waits
// on a box nobody sees.
void AnswerBoxesInThisProcess();

// Presses a message box's Cancel (or its OK), in another process too, and
// returns what it said.
std::string AnswerBox(HWND box);

// The lines of a text whose lines end in CR LF (the last one may not).
std::vector<std::string> SplitLines(const std::string& text);

// Calls `each` for every entry of `folder` but "." and "..".
void ForEachEntry(const std::wstring& folder,
                  const std::function<void(const WIN32_FIND_DATAW&)>& each);

// A message box's text on one line, its lines apart by " / ".
std::string OneLine(const std::string& text);

// A benchmark's `run`, with an error it raises printed under `name` and
// turned into exit code 1: caught, so that the stack unwinds and a child
// still running is ended and the generated files go.
int RunBenchmark(const char* name, const std::function<int()>& run);

// The first window of `className` anywhere below `parent`, or null.
HWND FindChildWindow(HWND parent, const char* className);

// Handles this thread's messages as the program's loop does until `done`
// (asked before each message) or for `seconds`; returns the longest any
// one message took, in seconds.
double PumpUntil(const std::function<bool()>& done, double seconds = 1e9);

// Prints "target met" when value <= limit, else by how much it is missed.
void PrintVerdict(const std::string& what, double value, double limit, const char* unit);
