// Loaded into dorvane.exe before it runs (bench_volumes, the program's
// tests): makes the volume that holds one folder as slow as a network
// volume that has to wake up.
// The program's imports of the file-system functions that take a path
// point at stand-ins that, for a path below DORVANE_SLOW_FOLDER, wait
// DORVANE_SLOW_MS milliseconds before calling the system's own function.
// Calls on a handle (FindNextFileW, ReadFile) do not wait: the slowness a
// user meets is the volume being asked about a name, and a listing that
// waited for every entry would only scale the figures.
//
// Every slowed call is counted per thread, and the counts are written to
// DORVANE_SLOW_REPORT before each wait (so that a program that freezes or
// is ended still leaves them) and once more at the end. The thread that
// loads this DLL is the program's main thread: the benchmark queues the
// load on it before its first instruction, and it becomes the
// user-interface thread.
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include <windows.h>
#include <shellapi.h>

#include "support/ImportPatch.h"

namespace {

enum Call {
    kGetFileAttributesW,
    kGetFileAttributesExW,
    kFindFirstFileW,
    kFindFirstFileExW,
    kCreateFileW,
    kFindFirstChangeNotificationW,
    kGetShortPathNameW,
    kGetLongPathNameW,
    kDeleteFileW,
    kMoveFileExW,
    kSHGetFileInfoW,
    kCallCount
};

const char* const kCallNames[kCallCount] = {
    "GetFileAttributesW", "GetFileAttributesExW", "FindFirstFileW",
    "FindFirstFileExW",   "CreateFileW",          "FindFirstChangeNotificationW",
    "GetShortPathNameW",  "GetLongPathNameW",     "DeleteFileW",
    "MoveFileExW",        "SHGetFileInfoW"};

constexpr int kMostThreads = 64;
constexpr int kMainCallsKept = 16;
// The first calls, in order, for a look at who asked what when.
constexpr int kCallsLogged = 200;

struct ThreadCounts {
    DWORD Id = 0;
    LONG Calls[kCallCount] = {};
    DWORD First = 0, Last = 0; // GetTickCount of its first and last slowed call
};

wchar_t SlowFolder[MAX_PATH * 2] = {};
size_t SlowFolderLength = 0;
DWORD SlowMs = 0;
wchar_t ReportPath[MAX_PATH * 2] = {};
DWORD MainThread = 0;
DWORD Loaded = 0; // GetTickCount when the DLL was loaded
bool Patched[kCallCount] = {};

CRITICAL_SECTION Lock;
// Under Lock:
ThreadCounts Threads[kMostThreads];
int ThreadsSeen = 0;
LONG TotalCalls = 0, MainCalls = 0;
// The shell's lookups of every other path (the icons of the other folders,
// and of document types): how many, and when the last one ended.
volatile LONG OtherLookups = 0;
volatile DWORD OtherLookupsEnd = 0;
char MainCallsKept[kMainCallsKept][MAX_PATH * 3] = {};
char CallsLogged[kCallsLogged][MAX_PATH * 3] = {};

// "\\?\C:\x" and "\\?\UNC\server\x" name what "C:\x" and "\\server\x" do.
const wchar_t* Plain(const wchar_t* path, wchar_t (&unc)[MAX_PATH * 2]) {
    if (!path || std::wcsncmp(path, L"\\\\?\\", 4) != 0)
        return path;
    if (std::wcsncmp(path + 4, L"UNC\\", 4) == 0) {
        _snwprintf(unc, MAX_PATH * 2 - 1, L"\\\\%ls", path + 8);
        unc[MAX_PATH * 2 - 1] = 0;
        return unc;
    }
    return path + 4;
}

bool Below(const wchar_t* path) {
    if (SlowFolderLength == 0 || !path)
        return false;
    wchar_t unc[MAX_PATH * 2];
    const wchar_t* plain = Plain(path, unc);
    for (size_t i = 0; i < SlowFolderLength; ++i) {
        const wchar_t c = plain[i];
        if (c == 0)
            return false;
        const wchar_t a = c == L'/' ? L'\\' : c;
        if (std::towupper(a) != std::towupper(SlowFolder[i]))
            return false;
    }
    const wchar_t next = plain[SlowFolderLength];
    return next == 0 || next == L'\\' || next == L'/';
}

void WriteReport() {
    if (!ReportPath[0])
        return;
    static char text[128 * 1024];
    int n = std::snprintf(text, sizeof text, "slow calls %ld\r\nmain thread %ld\r\nslow ms %lu\r\n",
                          TotalCalls, MainCalls, static_cast<unsigned long>(SlowMs));
    const auto add = [&](const char* format, auto... values) {
        if (n >= 0 && static_cast<size_t>(n) < sizeof text)
            n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), format, values...);
    };
    add("other shell lookups %ld, the last ended %.3f s after the load\r\n", OtherLookups,
        OtherLookups ? (OtherLookupsEnd - Loaded) / 1000.0 : 0.0);
    add("patched");
    for (int c = 0; c < kCallCount; ++c)
        if (Patched[c])
            add(" %s", kCallNames[c]);
    add("\r\n");
    for (int t = 0; t < ThreadsSeen; ++t) {
        const ThreadCounts& counts = Threads[t];
        add("thread %lu%s, from %.3f s to %.3f s after the load:",
            static_cast<unsigned long>(counts.Id), counts.Id == MainThread ? " (main)" : "",
            (counts.First - Loaded) / 1000.0, (counts.Last - Loaded) / 1000.0);
        for (int c = 0; c < kCallCount; ++c)
            if (counts.Calls[c])
                add(" %s %ld", kCallNames[c], counts.Calls[c]);
        add("\r\n");
    }
    for (int i = 0; i < kMainCallsKept && i < MainCalls; ++i)
        add("main thread call: %s\r\n", MainCallsKept[i]);
    for (int i = 0; i < kCallsLogged && i < TotalCalls; ++i)
        add("call %s\r\n", CallsLogged[i]);
    if (n < 0)
        return;
    const DWORD size = static_cast<DWORD>(static_cast<size_t>(n) < sizeof text ? n : sizeof text);
    // The DLL's own import: the real function, never the stand-in.
    const HANDLE file = CreateFileW(ReportPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text, size, &written, nullptr);
    CloseHandle(file);
}

// Counts the call and waits, when it names a path on the slow volume.
void Delay(Call call, const wchar_t* path, const wchar_t* other = nullptr) {
    if (!Below(path) && !Below(other))
        return;
    const DWORD self = GetCurrentThreadId();
    const DWORD now = GetTickCount();
    EnterCriticalSection(&Lock);
    int t = 0;
    while (t < ThreadsSeen && Threads[t].Id != self)
        ++t;
    if (t == ThreadsSeen && ThreadsSeen < kMostThreads) {
        Threads[t].Id = self;
        Threads[t].First = now;
        ++ThreadsSeen;
    }
    if (t < ThreadsSeen) {
        Threads[t].Calls[call] += 1;
        Threads[t].Last = now;
    }
    const wchar_t* named = Below(path) ? path : other;
    char utf8[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_UTF8, 0, named, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
    if (self == MainThread) {
        if (MainCalls < kMainCallsKept)
            std::snprintf(MainCallsKept[MainCalls], sizeof MainCallsKept[0], "%s %s",
                          kCallNames[call], utf8);
        ++MainCalls;
    }
    if (TotalCalls < kCallsLogged)
        std::snprintf(CallsLogged[TotalCalls], sizeof CallsLogged[0], "%.3f s, thread %lu: %s %s",
                      (now - Loaded) / 1000.0, static_cast<unsigned long>(self), kCallNames[call],
                      utf8);
    ++TotalCalls;
    WriteReport();
    LeaveCriticalSection(&Lock);
    Sleep(SlowMs);
}

decltype(&GetFileAttributesW) RealGetFileAttributesW;
decltype(&GetFileAttributesExW) RealGetFileAttributesExW;
decltype(&FindFirstFileW) RealFindFirstFileW;
decltype(&FindFirstFileExW) RealFindFirstFileExW;
decltype(&CreateFileW) RealCreateFileW;
decltype(&FindFirstChangeNotificationW) RealFindFirstChangeNotificationW;
decltype(&GetShortPathNameW) RealGetShortPathNameW;
decltype(&GetLongPathNameW) RealGetLongPathNameW;
decltype(&DeleteFileW) RealDeleteFileW;
decltype(&MoveFileExW) RealMoveFileExW;
decltype(&SHGetFileInfoW) RealSHGetFileInfoW;

DWORD WINAPI SlowGetFileAttributesW(LPCWSTR path) {
    Delay(kGetFileAttributesW, path);
    return RealGetFileAttributesW(path);
}

BOOL WINAPI SlowGetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    Delay(kGetFileAttributesExW, path);
    return RealGetFileAttributesExW(path, level, data);
}

HANDLE WINAPI SlowFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    Delay(kFindFirstFileW, pattern);
    return RealFindFirstFileW(pattern, data);
}

HANDLE WINAPI SlowFindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                                   FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    Delay(kFindFirstFileExW, pattern);
    return RealFindFirstFileExW(pattern, level, data, search, filter, flags);
}

HANDLE WINAPI SlowCreateFileW(LPCWSTR path, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE templateFile) {
    Delay(kCreateFileW, path);
    return RealCreateFileW(path, access, share, security, disposition, flags, templateFile);
}

HANDLE WINAPI SlowFindFirstChangeNotificationW(LPCWSTR path, BOOL subtree, DWORD filter) {
    Delay(kFindFirstChangeNotificationW, path);
    return RealFindFirstChangeNotificationW(path, subtree, filter);
}

DWORD WINAPI SlowGetShortPathNameW(LPCWSTR path, LPWSTR result, DWORD size) {
    Delay(kGetShortPathNameW, path);
    return RealGetShortPathNameW(path, result, size);
}

DWORD WINAPI SlowGetLongPathNameW(LPCWSTR path, LPWSTR result, DWORD size) {
    Delay(kGetLongPathNameW, path);
    return RealGetLongPathNameW(path, result, size);
}

BOOL WINAPI SlowDeleteFileW(LPCWSTR path) {
    Delay(kDeleteFileW, path);
    return RealDeleteFileW(path);
}

BOOL WINAPI SlowMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    Delay(kMoveFileExW, from, to);
    return RealMoveFileExW(from, to, flags);
}

// A lookup by item list or by attributes alone does not touch the volume.
DWORD_PTR WINAPI SlowSHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size,
                                    UINT flags) {
    const bool byName = !(flags & (SHGFI_PIDL | SHGFI_USEFILEATTRIBUTES));
    if (byName && Below(path)) {
        Delay(kSHGetFileInfoW, path);
        return RealSHGetFileInfoW(path, attributes, info, size, flags);
    }
    const DWORD_PTR result = RealSHGetFileInfoW(path, attributes, info, size, flags);
    InterlockedIncrement(&OtherLookups);
    OtherLookupsEnd = GetTickCount();
    return result;
}

template <typename F> void Patch(Call call, F& real, F slow) {
    for (void** slot : ImportSlots(kCallNames[call])) {
        real = reinterpret_cast<F>(*slot);
        if (WriteImportSlot(slot, reinterpret_cast<void*>(slow)))
            Patched[call] = true;
    }
}

void Install() {
    InitializeCriticalSection(&Lock);
    MainThread = GetCurrentThreadId();
    Loaded = GetTickCount();
    const DWORD n = GetEnvironmentVariableW(L"DORVANE_SLOW_FOLDER", SlowFolder, MAX_PATH * 2);
    SlowFolderLength = n < MAX_PATH * 2 ? n : 0;
    // "X:\slow\" and "X:\slow" name the same folder.
    while (SlowFolderLength > 0 &&
           (SlowFolder[SlowFolderLength - 1] == L'\\' || SlowFolder[SlowFolderLength - 1] == L'/'))
        SlowFolder[--SlowFolderLength] = 0;
    wchar_t ms[32] = {};
    if (GetEnvironmentVariableW(L"DORVANE_SLOW_MS", ms, 32) < 32)
        SlowMs = static_cast<DWORD>(_wtoi(ms));
    if (GetEnvironmentVariableW(L"DORVANE_SLOW_REPORT", ReportPath, MAX_PATH * 2) >= MAX_PATH * 2)
        ReportPath[0] = 0;

    Patch(kGetFileAttributesW, RealGetFileAttributesW, &SlowGetFileAttributesW);
    Patch(kGetFileAttributesExW, RealGetFileAttributesExW, &SlowGetFileAttributesExW);
    Patch(kFindFirstFileW, RealFindFirstFileW, &SlowFindFirstFileW);
    Patch(kFindFirstFileExW, RealFindFirstFileExW, &SlowFindFirstFileExW);
    Patch(kCreateFileW, RealCreateFileW, &SlowCreateFileW);
    Patch(kFindFirstChangeNotificationW, RealFindFirstChangeNotificationW,
          &SlowFindFirstChangeNotificationW);
    Patch(kGetShortPathNameW, RealGetShortPathNameW, &SlowGetShortPathNameW);
    Patch(kGetLongPathNameW, RealGetLongPathNameW, &SlowGetLongPathNameW);
    Patch(kDeleteFileW, RealDeleteFileW, &SlowDeleteFileW);
    Patch(kMoveFileExW, RealMoveFileExW, &SlowMoveFileExW);
    Patch(kSHGetFileInfoW, RealSHGetFileInfoW, &SlowSHGetFileInfoW);
    // The report exists from the start: no file afterwards means the DLL
    // was never loaded, not that nothing was slowed.
    EnterCriticalSection(&Lock);
    WriteReport();
    LeaveCriticalSection(&Lock);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        Install();
    if (reason == DLL_PROCESS_DETACH) {
        // At the process's end the other threads are gone, perhaps one of
        // them inside the lock: the counts are then written without it.
        const bool locked = TryEnterCriticalSection(&Lock) != FALSE;
        WriteReport();
        if (locked)
            LeaveCriticalSection(&Lock);
    }
    return TRUE;
}
