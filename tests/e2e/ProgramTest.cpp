// dorvane.exe itself, started in a program folder of its own and driven
// through its real windows and tray messages like the shell would.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/GlobalHotkeys.h"
#include "platform/Handles.h"
#include "platform/Unicode.h"
#include "support/KeyInput.h"
#include "support/Launching.h"
#include "support/MenuDriver.h"
#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "support/TopWindows.h"

#include <commctrl.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace {

const UINT kTrayMessage = 1224;
const WPARAM kTrayIconId = 1;

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

struct ChildSearch {
    const std::string& ClassName;
    std::vector<HWND> Found;
};

// A callback of Windows: declared as one, so that the 32-bit build calls it
// with the convention Windows uses.
BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<ChildSearch*>(param);
    if (ClassNameOf(hwnd) == search->ClassName)
        search->Found.push_back(hwnd);
    return TRUE;
}

// The windows of a class anywhere below `parent`.
std::vector<HWND> ChildWindowsOf(HWND parent, const std::string& className) {
    ChildSearch search{className, {}};
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::string WindowText(HWND hwnd) {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return Utf8(text);
}

// A message box's text.
std::string BoxText(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return Utf8(text);
}

bool OnDisk(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Memory in another process, freed when it goes.
class RemoteMemory {
public:
    RemoteMemory(HANDLE process, size_t size)
        : FProcess(process),
          FAddress(static_cast<char*>(
              VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {}
    ~RemoteMemory() {
        if (FAddress)
            VirtualFreeEx(FProcess, FAddress, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    char* Address() const { return FAddress; }

private:
    HANDLE FProcess;
    char* FAddress;
};

// One icon in the notification area as the shell shows it: Wine's tray
// holds a window for each icon, and its tooltip control a tool with the
// icon's tip for each of those windows. Wine 8 shows the tray as a
// stand-alone window of its X11 driver when the desktop has no tray of its
// own, Wine 10 as the taskbar of its explorer.
struct ShownIcon {
    HWND Window;
    std::optional<std::string> Tip; // none where it cannot be read
};

struct TrayKind {
    const char* Tray;
    const char* Icon;
};
const TrayKind kTrayKinds[] = {{"__winex11_standalone_tray", "__winex11_tray_icon"},
                               {"Shell_TrayWnd", "__wine_tray_icon"}};

bool Is32BitProcess(HANDLE process) {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(process, &wow64))
        return sizeof(void*) == 4;
    if (wow64)
        return true;
    // Not under WoW64: as wide as the system.
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL;
}

// The tips of the tooltip's tools, read through memory of the shell's: the
// tool structure is laid out as this process lays it out, so only a shell
// of this process's own bitness can be read (the 32-bit tests under a
// WoW64 Wine, whose shell is 64-bit, identify the icon by its window and
// its picture alone).
std::map<HWND, std::string> ToolTips(DWORD shell) {
    std::map<HWND, std::string> tips;
    KernelHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                                         PROCESS_QUERY_INFORMATION,
                                     FALSE, shell));
    if (!process || Is32BitProcess(process.get()) != Is32BitProcess(GetCurrentProcess()))
        return tips;
    for (HWND tooltip : TopLevelWindows(shell, TOOLTIPS_CLASSA)) {
        RemoteMemory remote(process.get(), 4096);
        if (!remote.Address())
            break;
        const int tools = static_cast<int>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < tools; ++i) {
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            tool.lpszText = reinterpret_cast<wchar_t*>(remote.Address() + 1024);
            wchar_t text[256] = {};
            if (!WriteProcessMemory(process.get(), remote.Address(), &tool, sizeof tool, nullptr) ||
                !WriteProcessMemory(process.get(), tool.lpszText, text, sizeof text, nullptr) ||
                !SendMessageW(tooltip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i),
                              reinterpret_cast<LPARAM>(remote.Address())) ||
                !ReadProcessMemory(process.get(), remote.Address(), &tool, sizeof tool, nullptr) ||
                !ReadProcessMemory(process.get(), remote.Address() + 1024, text,
                                   sizeof text - sizeof text[0], nullptr))
                continue;
            tips[tool.hwnd] = Utf8(text);
        }
    }
    return tips;
}

std::vector<ShownIcon> NotificationArea() {
    std::vector<ShownIcon> shown;
    for (const TrayKind& kind : kTrayKinds)
        for (HWND tray : TopLevelWindows(0, kind.Tray)) {
            DWORD shell = 0;
            GetWindowThreadProcessId(tray, &shell);
            KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shell));
            const bool readable =
                process && Is32BitProcess(process.get()) == Is32BitProcess(GetCurrentProcess());
            const std::map<HWND, std::string> tips = ToolTips(shell);
            for (HWND icon : ChildWindowsOf(tray, kind.Icon)) {
                if (!IsWindowVisible(icon))
                    continue;
                const auto tip = tips.find(icon);
                if (!readable)
                    shown.push_back({icon, std::nullopt});
                else
                    shown.push_back({icon, tip == tips.end() ? std::string() : tip->second});
            }
        }
    return shown;
}

// The icons with the tip; where tips cannot be read, every icon (the test
// then tells the program's by its window coming and going, and its picture).
std::vector<HWND> ShownWithTip(const std::string& tip) {
    std::vector<HWND> windows;
    for (const ShownIcon& icon : NotificationArea())
        if (!icon.Tip || *icon.Tip == tip)
            windows.push_back(icon.Window);
    return windows;
}

// The share of the pixels of `icon`, drawn 16 x 16 on the background of
// `window`, that the window shows on screen exactly so, at the best place.
double Likeness(HWND window, HICON icon) {
    RECT r{};
    GetWindowRect(window, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width < 16 || height < 16)
        return 0;
    std::vector<COLORREF> screen(static_cast<size_t>(width * height));
    HDC screenDc = GetDC(nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            screen[static_cast<size_t>(y * width + x)] = GetPixel(screenDc, r.left + x, r.top + y);
    HDC memory = CreateCompatibleDC(screenDc);
    HBITMAP bitmap = CreateCompatibleBitmap(screenDc, 16, 16);
    ReleaseDC(nullptr, screenDc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT all{0, 0, 16, 16};
    HBRUSH background = CreateSolidBrush(screen[0]);
    FillRect(memory, &all, background);
    DeleteObject(background);
    DrawIconEx(memory, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
    std::vector<COLORREF> drawn(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            drawn[static_cast<size_t>(y * 16 + x)] = GetPixel(memory, x, y);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    int best = 0;
    for (int dy = 0; dy + 16 <= height; ++dy)
        for (int dx = 0; dx + 16 <= width; ++dx) {
            int same = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    same += screen[static_cast<size_t>((dy + y) * width + dx + x)] ==
                            drawn[static_cast<size_t>(y * 16 + x)];
            best = std::max(best, same);
        }
    return best / 256.0;
}

bool WaitUntil(DWORD timeoutMs, const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        if (done())
            return true;
        Sleep(20);
    }
    return done();
}

// Answers every message box of a process from a helper thread and keeps
// what they said: the program must never wait on a box nobody sees.
class BoxAnswerer {
public:
    explicit BoxAnswerer(DWORD process) : FProcess(process), FThread([this] { Run(); }) {}
    ~BoxAnswerer() {
        FStop = true;
        FThread.join();
    }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FTexts;
    }

private:
    void Run() {
        while (!FStop) {
            for (HWND box : TopLevelWindows(FProcess, "#32770")) {
                if (!IsWindowVisible(box))
                    continue;
                const std::string text = BoxText(box);
                {
                    std::lock_guard<std::mutex> lock(FMutex);
                    FTexts.push_back(text);
                }
                const int button = GetDlgItem(box, IDCANCEL) ? IDCANCEL : IDOK;
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
                Sleep(200);
            }
            Sleep(20);
        }
    }
    DWORD FProcess;
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::vector<std::string> FTexts;
    std::thread FThread;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 932u);
        ASSERT_TRUE(
            CopyFileW(Wide(WindowsPathOf(DORVANE_PROGRAM_EXE)).c_str(), Wide(exe).c_str(), FALSE));
        const std::wstring marker = Wide(WindowsPathOf(DORVANE_MARKER_EXE));
        for (const std::string& program : {first, second})
            ASSERT_TRUE(CopyFileW(marker.c_str(), Wide(program).c_str(), FALSE));
    }

    // Starts the program and waits for its hidden main window and its
    // tray callback window. `dll`, when given, is loaded into the program
    // before it runs. Without `answerBoxes` the test answers the program's
    // boxes itself.
    void Start(const std::string& dll = "", bool answerBoxes = true) {
        if (dll.empty())
            process = std::make_unique<ChildProcess>(Quoted(startedExe), launcherFolder);
        else
            process = std::make_unique<ChildProcess>(
                Quoted(startedExe), launcherFolder,
                [&](HANDLE child, HANDLE thread) { return LoadBeforeStart(child, thread, dll); });
        ASSERT_TRUE(process->Started());
        if (answerBoxes)
            boxes = std::make_unique<BoxAnswerer>(process->Id());
        ASSERT_TRUE(WaitUntil(20000,
                              [&] {
                                  for (HWND w : TopLevelWindows(process->Id(), "TDorvaneForm"))
                                      if (WindowText(w) == "Dorvane v1.00")
                                          mainWindow = w;
                                  if (!mainWindow)
                                      return false;
                                  const auto trays =
                                      ChildWindowsOf(mainWindow, "TDorvaneTrayCallback");
                                  trayWindow = trays.empty() ? nullptr : trays[0];
                                  return mainWindow && trayWindow;
                              }))
            << "the program's windows did not appear; it has " << DescribeWindows();
        // The splash goes once the main window's creation is complete and
        // the message loop runs: only then is the program ready to drive.
        ASSERT_TRUE(WaitUntil(
            20000, [&] { return TopLevelWindows(process->Id(), "TDorvaneForm").size() == 1; }))
            << "the splash stayed; the program has " << DescribeWindows();
        EXPECT_FALSE(IsWindowVisible(mainWindow)) << "the main window starts hidden";
    }

    // Clicks the tray icon, waits for the popup menu, presses Down `downs`
    // times (Up for a negative count) and Enter. Wine cannot read another
    // process's menu, so the menus are checked by what their items do.
    void PickFromTrayMenu(LPARAM button, int downs) {
        ASSERT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }));
        ASSERT_TRUE(PostMessageW(trayWindow, kTrayMessage, kTrayIconId, button));
        HWND menuWindow = WaitForMenuWindow({}, 10000);
        ASSERT_NE(menuWindow, nullptr) << "no popup menu";
        DWORD owner = 0;
        GetWindowThreadProcessId(menuWindow, &owner);
        EXPECT_EQ(owner, process->Id());
        for (int i = 0; i < std::abs(downs); ++i)
            PostMenuKey(menuWindow, downs > 0 ? VK_DOWN : VK_UP);
        PostMenuKey(menuWindow, VK_RETURN);
        ASSERT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }))
            << "the menu stayed open";
    }

    // Picks the launcher menu's entry `downs` down, which must start `exe`
    // as the only program started so far.
    void ExpectLaunchFromTrayMenu(int downs, const std::string& exe) {
        PickFromTrayMenu(WM_RBUTTONDOWN, downs);
        const auto records = WaitForMarkerRecords(out, 1);
        ASSERT_EQ(records.size(), 1u) << "nothing started";
        EXPECT_EQ(Printable(records[0].Exe), Printable(exe));
    }

    std::string DescribeWindows() {
        std::string text;
        for (HWND w : TopLevelWindows(process->Id()))
            text += "[" + ClassNameOf(w) + " \"" + Printable(WindowText(w)) + "\"]";
        return text;
    }

    // `expectedList` is the list as text: the file holds it in code page
    // 932, as does the settings file the list file's path.
    void ExpectFilesWritten(const std::string& expectedList) {
        EXPECT_EQ(Printable(ReadFileBytes(listFile)), Printable(Cp932(expectedList)));
        const std::wstring ini = Wide(programFolder + "\\qelmor.ini");
        const std::pair<const wchar_t*, const wchar_t*> keys[] = {
            {L"Folder", L"Expand"}, {L"Regist", L"Multi"}, {L"Regist", L"DDReg"},
            {L"Text", L"print1"},   {L"Text", L"print2"},  {L"File", L"Load"},
        };
        for (const auto& [section, key] : keys) {
            wchar_t value[512] = {};
            GetPrivateProfileStringW(section, key, L"<none>", value, 512, ini.c_str());
            EXPECT_NE(Utf8(value), "<none>") << Utf8(section) << "/" << Utf8(key);
        }
        wchar_t load[512] = {};
        GetPrivateProfileStringW(L"File", L"Load", L"", load, 512, ini.c_str());
        EXPECT_EQ(Printable(Utf8(load)), Printable(listFile));
        const std::string bytes = ReadFileBytes(programFolder + "\\qelmor.ini");
        EXPECT_NE(bytes.find("\r\nLoad=" + Cp932(listFile) + "\r\n"), std::string::npos)
            << Printable(bytes);
    }

    void ExpectEndsWithin(DWORD ms) {
        ASSERT_TRUE(process->Wait(ms)) << "the program did not end";
        EXPECT_EQ(process->ExitCode(), 0u);
    }

    TempFolder folder;
    const std::string programFolder = folder.Folder("prog ソ dir");
    const std::string exe = programFolder + "\\dorvane.exe";
    std::string startedExe = exe; // what Start starts
    const std::string listFile = programFolder + "\\default.dvn";
    const std::string launcherFolder = folder.Folder("started in");
    const std::string first = folder.Folder("progs") + "\\first marker.exe";
    const std::string second = folder / "progs\\second 表.exe";
    const std::string out = folder / "records.txt";
    ScopedEnvironment marker{"DORVANE_MARKER_OUT", out}; // inherited by the program
    std::unique_ptr<ChildProcess> process;
    std::unique_ptr<BoxAnswerer> boxes;
    HWND mainWindow = nullptr;
    HWND trayWindow = nullptr;
};

TEST_F(Program, LaunchesFromTheTrayAndSavesWhenClosedByItsMenu) {
    // The list as the program reads it: an entry gone since is dropped.
    folder.File("prog ソ dir\\default.dvn",
                Cp932(first + "\r\n" + folder / "gone.exe" + "\r\n" + second + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());

    // Right button: the launcher menu, its second entry is the second program.
    PickFromTrayMenu(WM_RBUTTONDOWN, 2);
    auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Printable(records[0].Exe), Printable(second));
    EXPECT_EQ(Printable(records[0].CommandLine), Printable(Quoted(second)));
    EXPECT_EQ(Printable(records[0].Folder), Printable(launcherFolder));

    // And its first entry the first program.
    PickFromTrayMenu(WM_RBUTTONDOWN, 1);
    records = WaitForMarkerRecords(out, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Printable(records[1].Exe), Printable(first));

    // Up from no selection reaches the last entry: nothing follows the list.
    PickFromTrayMenu(WM_RBUTTONDOWN, -1);
    records = WaitForMarkerRecords(out, 3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(Printable(records[2].Exe), Printable(second));

    // Left button: "フォーム表示" shows the window.
    PickFromTrayMenu(WM_LBUTTONDOWN, 1);
    EXPECT_TRUE(WaitUntil(5000, [&] { return IsWindowVisible(mainWindow) != FALSE; }));

    // "プログラム終了" ends the program, which writes its files.
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    ExpectFilesWritten(first + "\r\n" + second + "\r\n");
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);
}

TEST_F(Program, RunsFromAFolderTheCodePageCannotHoldAndFindsItsListThere) {
    // The settings file cannot hold the folder's name: the default list is
    // named by its plain name, which always means the program's folder.
    const std::string otherFolder = folder.Folder("prog ☃ ü");
    startedExe = otherFolder + "\\dorvane.exe";
    ASSERT_TRUE(CopyFileW(Wide(exe).c_str(), Wide(startedExe).c_str(), FALSE));
    const std::string otherList = otherFolder + "\\default.dvn";
    folder.File("prog ☃ ü\\default.dvn", Cp932(second + "\r\n" + first + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());

    PickFromTrayMenu(WM_RBUTTONDOWN, 1);
    const auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Printable(records[0].Exe), Printable(second));

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_EQ(Printable(ReadFileBytes(otherList)),
              Printable(Cp932(second + "\r\n" + first + "\r\n")));
    const std::string ini = ReadFileBytes(otherFolder + "\\qelmor.ini");
    EXPECT_NE(ini.find("\r\nLoad=default.dvn\r\n"), std::string::npos) << Printable(ini);
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);
}

TEST_F(Program, KeepsEntriesWhoseVolumeIsAwayAndSaysWhyTheyCannotStart) {
    // A stick not plugged in and a server out of reach cannot tell whether
    // a path is gone: their entries stay. A path its volume says is gone
    // is dropped, as before.
    const std::string stick = "Q:\\tools\\app.exe";
    const std::string share = "\\\\nohost\\share\\tools";
    folder.File("prog ソ dir\\default.dvn", Cp932(stick + "\r\n" + share + "\r\n" +
                                                  folder / "gone.exe" + "\r\n" + second + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());

    // The stick's entry is there, first; choosing it tells why.
    PickFromTrayMenu(WM_RBUTTONDOWN, 1);
    ASSERT_TRUE(WaitUntil(10000, [&] { return !boxes->Texts().empty(); })) << "no message";
    EXPECT_NE(boxes->Texts()[0].find(stick), std::string::npos) << Printable(boxes->Texts()[0]);
    EXPECT_NE(boxes->Texts()[0].find("接続できません"), std::string::npos)
        << Printable(boxes->Texts()[0]);
    // The third entry is the program after them: the share's entry is there.
    PickFromTrayMenu(WM_RBUTTONDOWN, 3);
    const auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Printable(records[0].Exe), Printable(second));

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_EQ(Printable(ReadFileBytes(listFile)),
              Printable(Cp932(stick + "\r\n" + share + "\r\n" + second + "\r\n")));
}

TEST_F(Program, ARegisteredFolderShowsAFileWrittenIntoItWhileItRuns) {
    // The folder is a submenu: its first entry is the first program in it.
    const std::string watched = folder.Folder("watched ソ");
    const std::wstring marker = Wide(WindowsPathOf(DORVANE_MARKER_EXE));
    const std::string later = watched + "\\a marker.exe";
    const std::string there = watched + "\\b marker.exe";
    ASSERT_TRUE(CopyFileW(marker.c_str(), Wide(there).c_str(), FALSE));
    folder.File("prog ソ dir\\default.dvn", Cp932(watched + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto pickFirstInFolder = [&] {
        ASSERT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }));
        ASSERT_TRUE(PostMessageW(trayWindow, kTrayMessage, kTrayIconId, WM_RBUTTONDOWN));
        HWND menuWindow = WaitForMenuWindow({}, 10000);
        ASSERT_NE(menuWindow, nullptr) << "no popup menu";
        PostMenuKey(menuWindow, VK_DOWN);  // the folder
        PostMenuKey(menuWindow, VK_RIGHT); // its submenu, the first entry chosen
        const HMENU top = MenuOfWindow(menuWindow);
        ASSERT_NE(WaitForMenuWindow({top}, 5000), nullptr) << "the submenu did not open";
        PostMenuKey(menuWindow, VK_RETURN);
        ASSERT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }));
    };
    // The folder's listing is read in the background (a moment on a local
    // disk): its first entry is the program that was there at the start.
    Sleep(1000);
    pickFirstInFolder();
    auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Printable(records[0].Exe), Printable(there));

    // A program copied in while the launcher runs comes first, without 再構築.
    ASSERT_TRUE(CopyFileW(marker.c_str(), Wide(later).c_str(), FALSE));
    Sleep(1500);
    pickFirstInFolder();
    records = WaitForMarkerRecords(out, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Printable(records[1].Exe), Printable(later));

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_EQ(Printable(ReadFileBytes(listFile)), Printable(Cp932(watched + "\r\n")));
}

TEST_F(Program, TellsOnceThatAFolderTooBigForAMenuIsCutAndKeepsItRegistered) {
    // More files than one folder's menu shows: it is cut, and the first
    // entry is still the program that sorts first.
    const std::string big = folder.Folder("big ソ");
    ASSERT_TRUE(CopyFileW(Wide(WindowsPathOf(DORVANE_MARKER_EXE)).c_str(),
                          Wide(big + "\\a marker.exe").c_str(), FALSE));
    for (int i = 0; i < 5000; ++i)
        folder.File("big ソ\\f" + std::to_string(10000 + i) + ".txt");
    const std::string list = Cp932(big + "\r\n");
    folder.File("prog ソ dir\\default.dvn", list);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil(20000, [&] { return !boxes->Texts().empty(); })) << "no notice";
    const std::string notice = boxes->Texts()[0];
    EXPECT_NE(notice.find(big), std::string::npos) << Printable(notice);
    EXPECT_NE(notice.find("項目が多すぎる"), std::string::npos) << Printable(notice);

    ASSERT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }));
    ASSERT_TRUE(PostMessageW(trayWindow, kTrayMessage, kTrayIconId, WM_RBUTTONDOWN));
    HWND menuWindow = WaitForMenuWindow({}, 10000);
    ASSERT_NE(menuWindow, nullptr) << "no popup menu";
    PostMenuKey(menuWindow, VK_DOWN);
    PostMenuKey(menuWindow, VK_RIGHT);
    const HMENU top = MenuOfWindow(menuWindow);
    ASSERT_NE(WaitForMenuWindow({top}, 5000), nullptr) << "the submenu did not open";
    PostMenuKey(menuWindow, VK_RETURN);
    const auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Printable(records[0].Exe), Printable(big + "\\a marker.exe"));

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_EQ(Printable(ReadFileBytes(listFile)), Printable(list));

    // The next start cuts it again and says nothing.
    ASSERT_NO_FATAL_FAILURE(Start());
    Sleep(4000);
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_EQ(Printable(ReadFileBytes(listFile)), Printable(list));
}

TEST_F(Program, SavesWhileTheLogonEndsAndAgainAtExit) {
    folder.File("prog ソ dir\\default.dvn", Cp932(second + "\r\n" + first + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());
    // Gone before the query: what is found afterwards, the query wrote.
    ASSERT_TRUE(DeleteFileW(Wide(listFile).c_str()));
    ASSERT_FALSE(OnDisk(programFolder + "\\qelmor.ini"));

    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                  SMTO_ABORTIFHUNG, 15000, &answer),
              0)
        << "no answer";
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the logon may end";
    ExpectFilesWritten(second + "\r\n" + first + "\r\n");

    // The program still runs behind its icon; closing it saves again.
    ASSERT_TRUE(DeleteFileW(Wide(listFile).c_str()));
    ASSERT_TRUE(DeleteFileW(Wide(programFolder + "\\qelmor.ini").c_str()));
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    ExpectFilesWritten(second + "\r\n" + first + "\r\n");
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);
}

TEST_F(Program, StopsWhenTheLogonReallyEndsAndSavesAgainAtItsEnd) {
    folder.File("prog ソ dir\\default.dvn", Cp932(first + "\r\n" + second + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto send = [&](UINT message, WPARAM wParam) {
        DWORD_PTR answer = 0;
        EXPECT_NE(SendMessageTimeoutW(mainWindow, message, wParam, ENDSESSION_LOGOFF,
                                      SMTO_ABORTIFHUNG, 15000, &answer),
                  0)
            << "no answer to " << message;
        return answer;
    };
    // A log-off that another program cancelled: the program runs on.
    EXPECT_EQ(send(WM_QUERYENDSESSION, 0), static_cast<DWORD_PTR>(TRUE));
    send(WM_ENDSESSION, FALSE);
    EXPECT_FALSE(process->Wait(1000)) << "a cancelled log-off ended the program";

    // The query saved; what is found after the end, the end wrote again.
    EXPECT_EQ(send(WM_QUERYENDSESSION, 0), static_cast<DWORD_PTR>(TRUE));
    ExpectFilesWritten(first + "\r\n" + second + "\r\n");
    ASSERT_TRUE(DeleteFileW(Wide(listFile).c_str()));
    ASSERT_TRUE(DeleteFileW(Wide(programFolder + "\\qelmor.ini").c_str()));
    send(WM_ENDSESSION, TRUE);
    ExpectEndsWithin(15000);
    ExpectFilesWritten(first + "\r\n" + second + "\r\n");
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);
}

// A close, and the end of the logon after its query, sent to the main
// window.
struct ProgramEnding {
    const char* How;
    std::function<void(HWND)> End;
};

std::vector<ProgramEnding> ProgramEndings() {
    return {
        {"WM_CLOSE", [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); }},
        {"WM_ENDSESSION",
         [](HWND w) {
             DWORD_PTR answer = 0;
             SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                 15000, &answer);
             EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
             SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 15000,
                                 &answer);
         }},
    };
}

// An open launcher menu never holds the end back: a close, or the end of the
// logon after its query, closes the menu and ends the program at once.
TEST_F(Program, EndsAtOnceWhileItsMenuIsOpen) {
    folder.File("prog ソ dir\\default.dvn", Cp932(first + "\r\n" + second + "\r\n"));
    for (const auto& ending : ProgramEndings()) {
        SCOPED_TRACE(ending.How);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(PostMessageW(trayWindow, kTrayMessage, kTrayIconId, WM_RBUTTONDOWN));
        ASSERT_NE(WaitForMenuWindow({}, 10000), nullptr) << "no popup menu";
        const DWORD asked = GetTickCount();
        ending.End(mainWindow);
        ASSERT_TRUE(process->Wait(3000)) << "the open menu held the end back";
        EXPECT_LT(GetTickCount() - asked, 1000u);
        EXPECT_EQ(process->ExitCode(), 0u);
        EXPECT_TRUE(VisibleMenuWindows().empty());
        ExpectFilesWritten(first + "\r\n" + second + "\r\n");
    }
}

// The right button released on the first entry of the program's open
// launcher menu (the other process's menu cannot be read here, so the
// entry is found by its place: the top of the menu).
void RightClickFirstEntry(HWND launcherMenu) {
    RECT r{};
    GetWindowRect(launcherMenu, &r);
    MovePointer(POINT{r.left + (r.right - r.left) / 2, r.top + 10});
    RightClickHere();
}

// The shell's menu of an entry open over the launcher menu holds the end
// back no more than the launcher menu alone.
TEST_F(Program, EndsAtOnceWhileTheShellsMenuOfAnEntryIsOpen) {
    const PointerKept pointer;
    folder.File("prog ソ dir\\default.dvn", Cp932(first + "\r\n" + second + "\r\n"));
    for (const auto& ending : ProgramEndings()) {
        SCOPED_TRACE(ending.How);
        ASSERT_NO_FATAL_FAILURE(Start());
        SetCursorPos(300, 200);
        ASSERT_TRUE(PostMessageW(trayWindow, kTrayMessage, kTrayIconId, WM_RBUTTONDOWN));
        const HWND launcher = WaitForMenuWindow({}, 10000);
        ASSERT_NE(launcher, nullptr) << "no popup menu";
        RightClickFirstEntry(launcher);
        ASSERT_TRUE(WaitUntil(10000, [&] { return VisibleMenuWindows(process->Id()).size() == 2; }))
            << "no shell menu over the launcher menu";
        EXPECT_TRUE(IsWindowVisible(launcher));
        const DWORD asked = GetTickCount();
        ending.End(mainWindow);
        ASSERT_TRUE(process->Wait(3000)) << "the open menus held the end back";
        EXPECT_LT(GetTickCount() - asked, 1000u);
        EXPECT_EQ(process->ExitCode(), 0u);
        EXPECT_TRUE(VisibleMenuWindows().empty());
        EXPECT_TRUE(ReadMarkerRecords(out).empty()) << "the right button started the entry";
        ExpectFilesWritten(first + "\r\n" + second + "\r\n");
    }
}

// An entry on a share whose server is slow to answer (4 s a call) gets the
// message for a volume out of reach at once, not the shell's menu after a
// wait; the user-interface thread never asks the share itself.
TEST_F(Program, AnEntryOnAShareThatSleepsGetsTheMessageInsteadOfTheShellsMenu) {
    const PointerKept pointer;
    const std::string share = folder.Folder("share");
    const std::string onShare = share + "\\on the share.exe";
    ASSERT_TRUE(CopyFileW(Wide(first).c_str(), Wide(onShare).c_str(), FALSE));
    folder.File("prog ソ dir\\default.dvn", Cp932(onShare + "\r\n"));
    const std::string report = folder / "slow.txt";
    ScopedEnvironment slowFolder{"DORVANE_SLOW_FOLDER", share};
    ScopedEnvironment slowMs{"DORVANE_SLOW_MS", "4000"};
    ScopedEnvironment slowReport{"DORVANE_SLOW_REPORT", report};
    ASSERT_NO_FATAL_FAILURE(Start(WindowsPathOf(DORVANE_SLOW_VOLUME_DLL)));

    SetCursorPos(300, 200);
    ASSERT_TRUE(PostMessageW(trayWindow, kTrayMessage, kTrayIconId, WM_RBUTTONDOWN));
    const HWND launcher = WaitForMenuWindow({}, 10000);
    ASSERT_NE(launcher, nullptr) << "no popup menu";
    const DWORD clicked = GetTickCount();
    RightClickFirstEntry(launcher);
    bool shellMenu = false;
    ASSERT_TRUE(WaitUntil(10000, [&] {
        shellMenu = shellMenu || VisibleMenuWindows(process->Id()).size() > 1;
        return !boxes->Texts().empty();
    })) << "no message";
    EXPECT_LT(GetTickCount() - clicked, 3000u) << "the message waited for the share";
    EXPECT_FALSE(shellMenu) << "a shell menu came up for an entry out of reach";
    const auto texts = boxes->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Error !!\r\n\r\n" + onShare + "\r\n\r\n", 0), 0u)
        << Printable(texts[0]);
    EXPECT_NE(texts[0].find("接続できません"), std::string::npos) << Printable(texts[0]);
    EXPECT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }));

    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    ExpectEndsWithin(15000);
    EXPECT_TRUE(ReadMarkerRecords(out).empty());
    const std::string slow = ReadFileBytes(report);
    EXPECT_NE(slow.find("main thread 0\r\n"), std::string::npos) << slow;
}

// ------------------------------------------------ the error box at the exit

// How the user ends the program.
enum class Ending { TrayMenu, ExitButton, CloseBox, CloseMessage };

std::string EndingName(const ::testing::TestParamInfo<Ending>& info) {
    switch (info.param) {
    case Ending::TrayMenu:
        return "TrayMenu";
    case Ending::ExitButton:
        return "ExitButton";
    case Ending::CloseBox:
        return "CloseBox";
    case Ending::CloseMessage:
        return "CloseMessage";
    }
    return "Unknown";
}

class ExitBox : public Program, public ::testing::WithParamInterface<Ending> {
protected:
    // The program's visible boxes.
    std::vector<HWND> Boxes() {
        std::vector<HWND> visible;
        for (HWND box : TopLevelWindows(process->Id(), "#32770"))
            if (IsWindowVisible(box))
                visible.push_back(box);
        return visible;
    }
    void End(Ending ending) {
        switch (ending) {
        case Ending::TrayMenu:
            PickFromTrayMenu(WM_LBUTTONDOWN, 2);
            return;
        case Ending::ExitButton: {
            PickFromTrayMenu(WM_LBUTTONDOWN, 1); // "フォーム表示"
            ASSERT_TRUE(WaitUntil(5000, [&] { return IsWindowVisible(mainWindow) != FALSE; }));
            HWND button = nullptr;
            for (HWND w : ChildWindowsOf(mainWindow, "Button"))
                if (WindowText(w) == "プログラム終了")
                    button = w;
            ASSERT_NE(button, nullptr);
            RECT r{};
            GetClientRect(button, &r);
            const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
            PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
            PostMessageW(button, WM_LBUTTONUP, 0, centre);
            return;
        }
        case Ending::CloseBox:
            PickFromTrayMenu(WM_LBUTTONDOWN, 1);
            ASSERT_TRUE(WaitUntil(5000, [&] { return IsWindowVisible(mainWindow) != FALSE; }));
            // What the title bar's close box (and the system menu) sends.
            PostMessageW(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        case Ending::CloseMessage:
            PostMessageW(mainWindow, WM_CLOSE, 0, 0);
            return;
        }
    }
};

TEST_P(ExitBox, StaysUntilAnsweredAndTheFilesStayAsTheyWere) {
    const std::string list = first + "\r\n" + second + "\r\n";
    const std::string settings = "[Regist]\r\nDDReg=0\r\n[File]\r\nLoad=default.dvn\r\n";
    const std::string ini = folder.File("prog ソ dir\\qelmor.ini", settings);
    folder.File("prog ソ dir\\default.dvn", Cp932(list));
    // No box may wait on the test's own answers: every wait has a limit,
    // and the program is ended by its handle if the test stops early.
    ASSERT_NO_FATAL_FAILURE(Start("", false));
    {
        // As root a read-only file is still writable: a lock refuses for real.
        FileHandle lock(CreateFileW(Wide(listFile).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    0, nullptr));
        ASSERT_TRUE(static_cast<bool>(lock));
        ASSERT_NO_FATAL_FAILURE(End(GetParam()));

        HWND box = nullptr;
        ASSERT_TRUE(WaitUntil(15000,
                              [&] {
                                  const auto boxes = Boxes();
                                  box = boxes.empty() ? nullptr : boxes[0];
                                  return box != nullptr;
                              }))
            << "no error box; the program has " << DescribeWindows();
        EXPECT_EQ(Printable(BoxText(box)),
                  Printable("ファイル " + listFile + " を作成できません."));

        // Nothing pressed: the box stays and the program waits for it.
        Sleep(1000);
        EXPECT_TRUE(IsWindow(box) && IsWindowVisible(box)) << "the box closed by itself";
        EXPECT_FALSE(process->Wait(0)) << "the program ended under its box";
        EXPECT_EQ(Boxes().size(), 1u);

        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        // One save, one box: the program ends without another.
        const bool ended = process->Wait(15000);
        EXPECT_TRUE(ended) << "the program did not end; it has " << DescribeWindows();
        if (!ended)
            process->Terminate();
        EXPECT_EQ(process->ExitCode(), 0u);
    }
    EXPECT_EQ(Printable(ReadFileBytes(listFile)), Printable(Cp932(list)));
    EXPECT_EQ(Printable(ReadFileBytes(ini)), Printable(settings));
}

INSTANTIATE_TEST_SUITE_P(Endings, ExitBox,
                         ::testing::Values(Ending::TrayMenu, Ending::ExitButton, Ending::CloseBox,
                                           Ending::CloseMessage),
                         EndingName);

// What Windows reads from the executable before it runs: the manifest that
// asks for drawing at the display's own resolution, and the icon in the
// sizes asked for at 100 to 200 % scale.
TEST(ProgramFile, DeclaresItselfAwareOfTheDisplayResolution) {
    const HMODULE exe =
        LoadLibraryExW(Wide(DORVANE_PROGRAM_EXE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    const HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(exe, found))),
                               SizeofResource(exe, found));
    // Per-monitor from Windows 8.1, system-aware on Vista to 8; the newer
    // element, per-monitor v2 first, from Windows 10 on.
    EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                            "WindowsSettings\">true/pm</dpiAware>"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                            "WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>"),
              std::string::npos)
        << manifest;
    FreeLibrary(exe);
}

TEST(ProgramFile, CarriesItsIconInEverySizeAndKeepsThe16ColourPicture) {
    const HMODULE exe =
        LoadLibraryExW(Wide(DORVANE_PROGRAM_EXE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    const HRSRC group = FindResourceW(exe, L"MAINICON", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(exe, group)));
    const int count = dir[4] | (dir[5] << 8);
    std::vector<std::pair<int, int>> pictures; // width, bits per pixel
    for (int i = 0; i < count; ++i) {
        const BYTE* entry = dir + 6 + 14 * i; // GRPICONDIRENTRY
        pictures.emplace_back(entry[0] ? entry[0] : 256, entry[6] | (entry[7] << 8));
    }
    const std::vector<std::pair<int, int>> expected{{32, 4},  {16, 32}, {20, 32}, {24, 32},
                                                    {40, 32}, {48, 32}, {64, 32}};
    EXPECT_EQ(pictures, expected);
    for (int size : {16, 20, 24, 32, 40, 48, 64}) {
        SCOPED_TRACE(size);
        const IconHandle icon(
            static_cast<HICON>(LoadImageW(exe, L"MAINICON", IMAGE_ICON, size, size, 0)));
        ASSERT_TRUE(icon);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon.get(), &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    FreeLibrary(exe);
}

// The visible message boxes of a process: caption and text.
std::vector<std::pair<std::string, std::string>> BoxesOf(DWORD process) {
    std::vector<std::pair<std::string, std::string>> boxes;
    for (HWND box : TopLevelWindows(process, "#32770")) {
        if (!IsWindowVisible(box))
            continue;
        boxes.emplace_back(WindowText(box), BoxText(box));
    }
    return boxes;
}

TEST_F(Program, AnUnreadableStartupFileIsReportedUnderTheProgramsNameAndKeptWhole) {
    // A name whose first character is double-byte in code page 932, with a
    // trail byte that is an "A" when read alone there.
    const std::string named = programFolder + "\\アイコンDV.exe";
    ASSERT_TRUE(CopyFileW(Wide(exe).c_str(), Wide(named).c_str(), FALSE));
    const std::string bytes = Cp932(first + "\r\n");
    folder.File("prog ソ dir\\default.dvn", bytes);
    {
        // Held open without read sharing for the whole run.
        FileHandle lock(CreateFileW(Wide(listFile).c_str(), GENERIC_READ, FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(static_cast<bool>(lock));
        ChildProcess program(Quoted(named), launcherFolder);
        ASSERT_TRUE(program.Started());
        std::vector<std::pair<std::string, std::string>> seen;
        ASSERT_TRUE(WaitUntil(20000, [&] {
            seen = BoxesOf(program.Id());
            return !seen.empty();
        })) << "no box at start";
        EXPECT_EQ(Printable(seen[0].first), Printable("アイコンdv"));
        EXPECT_EQ(Printable(seen[0].second), Printable("ファイル " + listFile + " は開けません."));
        for (HWND box : TopLevelWindows(program.Id(), "#32770"))
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        HWND window = nullptr;
        HWND tray = nullptr;
        ASSERT_TRUE(WaitUntil(20000, [&] {
            const auto forms = TopLevelWindows(program.Id(), "TDorvaneForm");
            if (forms.size() != 1 || WindowText(forms[0]) != "Dorvane v1.00")
                return false;
            window = forms[0];
            const auto trays = ChildWindowsOf(window, "TDorvaneTrayCallback");
            tray = trays.empty() ? nullptr : trays[0];
            return tray != nullptr;
        })) << "the program did not get ready";

        // Closed while the file is still unreadable: every box is answered.
        std::atomic<bool> closing{true};
        std::thread answer([&] {
            while (closing) {
                for (HWND box : TopLevelWindows(program.Id(), "#32770"))
                    if (IsWindowVisible(box))
                        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
                Sleep(10);
            }
        });
        PostMessageW(window, WM_CLOSE, 0, 0);
        const bool ended = program.Wait(15000);
        closing = false;
        answer.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(program.ExitCode(), 0u);
    }
    EXPECT_EQ(Printable(ReadFileBytes(listFile)), Printable(bytes)) << "never overwritten";
}

} // namespace

namespace {

// The program's own icon as it is stored in the program: the picture made
// for the notification area's small size.
class ProgramIcon {
public:
    explicit ProgramIcon(const std::string& exe)
        : FModule(LoadLibraryExW(Wide(exe).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)),
          FIcon(FModule ? static_cast<HICON>(LoadImageW(FModule, L"MAINICON", IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0))
                        : nullptr) {}
    ~ProgramIcon() {
        if (FIcon)
            DestroyIcon(FIcon);
        if (FModule)
            FreeLibrary(FModule);
    }
    ProgramIcon(const ProgramIcon&) = delete;
    ProgramIcon& operator=(const ProgramIcon&) = delete;
    HICON Handle() const { return FIcon; }

private:
    HMODULE FModule;
    HICON FIcon;
};

TEST_F(Program, ItsIconIsInTheNotificationAreaWithItsTipAndPictureUntilItEnds) {
    const std::vector<HWND> before = ShownWithTip("Dorvane");
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<HWND> added;
    ASSERT_TRUE(WaitUntil(10000, [&] {
        added.clear();
        for (HWND icon : ShownWithTip("Dorvane"))
            if (std::find(before.begin(), before.end(), icon) == before.end())
                added.push_back(icon);
        return !added.empty();
    })) << "no icon with the tip \"Dorvane\" in the notification area";
    ASSERT_EQ(added.size(), 1u);
    ProgramIcon own(exe);
    ASSERT_NE(own.Handle(), nullptr);
    const double likeness = Likeness(added[0], own.Handle());
    EXPECT_GE(likeness, 0.9) << "the program's own icon is shown";
    EXPECT_LT(Likeness(added[0], LoadIcon(nullptr, IDI_APPLICATION)), likeness)
        << "the system's default icon is told apart";

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_TRUE(WaitUntil(5000, [&] { return !IsWindow(added[0]) || !IsWindowVisible(added[0]); }))
        << "the icon left the notification area with the program";
}

TEST_F(Program, AShellRefusingTheFirstAddsGetsTheIconLaterWithoutAMessage) {
    // A logon: the taskbar is not ready for the first three adds.
    ScopedEnvironment refused{"DORVANE_REFUSED_ADDS", "3"};
    const std::vector<HWND> before = ShownWithTip("Dorvane");
    const DWORD start = GetTickCount();
    ASSERT_NO_FATAL_FAILURE(Start(WindowsPathOf(DORVANE_NOTIFY_FAULT_DLL)));
    EXPECT_EQ(ShownWithTip("Dorvane"), before) << "the first add was refused";
    std::vector<HWND> added;
    ASSERT_TRUE(WaitUntil(30000,
                          [&] {
                              added.clear();
                              for (HWND icon : ShownWithTip("Dorvane"))
                                  if (std::find(before.begin(), before.end(), icon) == before.end())
                                      added.push_back(icon);
                              return !added.empty();
                          }))
        << "the icon never came; the program has " << DescribeWindows();
    EXPECT_GE(GetTickCount() - start, 4000u) << "it came only by asking again, later";
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(process->ExitCode(), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_FALSE(IsWindowVisible(mainWindow)) << "the program lives behind its icon";
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    ExpectFilesWritten("");
}

} // namespace

namespace {

// The file of the module of `process` named `name` (empty if none is).
std::string ModulePath(HANDLE process, const std::string& name) {
    HMODULE modules[512] = {};
    DWORD bytes = 0;
    if (!EnumProcessModules(process, modules, sizeof modules, &bytes))
        return std::string();
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
        wchar_t path[MAX_PATH] = {};
        if (!GetModuleFileNameExW(process, modules[i], path, MAX_PATH))
            continue;
        const std::wstring file = path;
        const size_t slash = file.find_last_of(L'\\');
        if (lstrcmpiW(file.substr(slash == std::wstring::npos ? 0 : slash + 1).c_str(),
                      Wide(name).c_str()) == 0)
            return Utf8(file);
    }
    return std::string();
}

TEST_F(Program, NeverLoadsADllLeftInItsFolder) {
    // Named as a DLL that is loaded on demand when pictures are drawn with
    // transparency; Wine prefers such a file to its own only when told so,
    // as Windows always would.
    ASSERT_TRUE(CopyFileW(Wide(WindowsPathOf(DORVANE_PLANTED_DLL)).c_str(),
                          Wide(programFolder + "\\msimg32.dll").c_str(), FALSE));
    wchar_t overrides[512] = {};
    GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
    ScopedEnvironment native{"WINEDLLOVERRIDES", Utf8(overrides) + ";msimg32=n,b"};
    ScopedEnvironment later{"DORVANE_LOAD_LATER", "msimg32.dll"};
    ASSERT_NO_FATAL_FAILURE(Start(WindowsPathOf(DORVANE_LOAD_LATER_DLL)));
    std::string loaded;
    ASSERT_TRUE(WaitUntil(10000, [&] {
        loaded = ModulePath(process->Handle(), "msimg32.dll");
        return !loaded.empty();
    })) << "the DLL was never asked for";
    EXPECT_EQ(Printable(loaded).find(Printable(programFolder)), std::string::npos)
        << Printable(loaded);
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_FALSE(OnDisk(programFolder + "\\planted.mark"))
        << "the DLL left in the program's folder was loaded";
}

// ------------------------------------------- lists saved by other programs

// The text's bytes as an editor saves them.
std::string Encoded(const std::string& encoding, const std::string& text) {
    if (encoding == "Cp932")
        return Cp932(text);
    if (encoding == "Utf8")
        return text;
    if (encoding == "Utf8Bom")
        return "\xEF\xBB\xBF" + text;
    const std::wstring wide = Wide(text);
    const bool big = encoding == "Utf16BigEndian";
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const wchar_t unit : wide) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += big ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::vector<DWORD> ThreadIdsOf(DWORD processId) {
    KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    std::vector<DWORD> ids;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == processId)
            ids.push_back(entry.th32ThreadID);
    return ids;
}

size_t ThreadsOf(DWORD processId) {
    return ThreadIdsOf(processId).size();
}

// The processor time of the process's threads now, in 100 ns. (Wine's
// GetProcessTimes of another process gives the caller's own times; its
// threads' times are their own.)
ULONGLONG ThreadsBusyTime(DWORD processId) {
    ULONGLONG busy = 0;
    for (const DWORD id : ThreadIdsOf(processId)) {
        KernelHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, id));
        FILETIME created{}, ended{}, kernel{}, user{};
        if (!thread || !GetThreadTimes(thread.get(), &created, &ended, &kernel, &user))
            continue;
        for (const FILETIME& t : {kernel, user})
            busy += (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    }
    return busy;
}

// Waits until the process's threads have used no processor time for
// `quietMs`: its workers have judged what they were given.
bool WaitUntilQuiet(DWORD processId, DWORD quietMs, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    ULONGLONG last = ThreadsBusyTime(processId);
    DWORD since = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        Sleep(100);
        const ULONGLONG now = ThreadsBusyTime(processId);
        if (now != last) {
            last = now;
            since = GetTickCount();
        } else if (GetTickCount() - since >= quietMs) {
            return true;
        }
    }
    return false;
}

class ForeignList : public Program, public ::testing::WithParamInterface<const char*> {};

TEST_P(ForeignList, KeepsEveryEntryAndSavesItInCodePage932) {
    const std::string encoding = GetParam();
    const std::string japaneseFile = folder.File("data\\表示.txt");
    const std::string japaneseFolder = folder.Folder("data\\ソフト");
    folder.File("data\\ソフト\\readme.txt"); // a submenu, between the files
    std::vector<std::string> entries = {first, japaneseFile, japaneseFolder, second};
    std::string expected =
        Cp932(first + "\r\n" + japaneseFile + "\r\n" + japaneseFolder + "\r\n" + second + "\r\n");
    // A name the code page lacks: kept, and written as its short form.
    if (encoding != "Cp932") {
        const std::string foreign = folder.File("data\\Müller ☃.txt");
        wchar_t shortName[MAX_PATH] = {};
        ASSERT_NE(GetShortPathNameW(Wide(foreign).c_str(), shortName, MAX_PATH), 0u);
        entries.push_back(foreign);
        expected += Cp932(Utf8(shortName)) + "\r\n";
    }
    // A stray NUL after the second entry, as a crash may leave one: the
    // entries after it are read on.
    std::string text = entries[0] + "\r\n" + entries[1] + std::string(1, '\0');
    for (size_t i = 2; i < entries.size(); ++i)
        text += entries[i] + "\n";
    folder.File("prog ソ dir\\default.dvn", Encoded(encoding, text));
    ASSERT_NO_FATAL_FAILURE(Start());

    // The fourth entry launches: the list was read as what it is.
    ASSERT_NO_FATAL_FAILURE(ExpectLaunchFromTrayMenu(4, second));

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_EQ(Printable(ReadFileBytes(listFile)), Printable(expected));
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ForeignList,
                         ::testing::Values("Cp932", "Utf8", "Utf8Bom", "Utf16LittleEndian",
                                           "Utf16BigEndian"));

class DeviceAsList : public Program, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeviceAsList, IsNeverOpenedAndNoOtherListIsWritten) {
    const std::string list = Cp932(first + "\r\n" + second + "\r\n");
    folder.File("prog ソ dir\\default.dvn", list);
    const std::string settings = std::string("[File]\r\nLoad=") + GetParam() + "\r\n";
    folder.File("prog ソ dir\\qelmor.ini", settings);
    // Ready, without a box: a device is a list not there yet.
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);

    // At the end the list cannot be written there, as to any file that
    // cannot be made; the settings keep what they held.
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    const auto texts = boxes->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(" を作成できません"), std::string::npos) << Printable(texts[0]);
    EXPECT_EQ(Printable(ReadFileBytes(listFile)), Printable(list));
    EXPECT_EQ(Printable(ReadFileBytes(programFolder + "\\qelmor.ini")), Printable(settings));
}

// COM1 reaches a pseudo-terminal in the tests' prefix: opened, it would
// be read for ever.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceAsList,
                         ::testing::Values("AUX", "COM1", "CON", "PRN", "NUL", "LPT1", "com1.dvn",
                                           "C:\\lists\\aux.dvn", "\\\\.\\COM1",
                                           "\\\\.\\pipe\\dorvane"));

TEST_F(Program, AListOf100000LinesLoadsEndsAtOnceAndKeepsWhatNamesSomething) {
    // Existing entries (more than menu and tree show), entries on a drive
    // that is not there, and junk that names nothing relative to the
    // program's current folder.
    std::string text, kept;
    for (int i = 0; i < 100000; ++i) {
        std::string line;
        switch (i % 4) {
        case 0:
            line = i % 8 == 0 ? first : second;
            break;
        case 1:
            line = "Q:\\away\\" + std::to_string(i) + ".txt";
            break;
        default:
            line = "junk" + std::to_string(i) + ".x";
            break;
        }
        text += line + "\r\n";
        if (i % 4 < 2)
            kept += line + "\r\n";
    }
    folder.File("prog ソ dir\\default.dvn", Cp932(text));
    ASSERT_NO_FATAL_FAILURE(Start());
    // The launcher menu answers, and its first entry starts.
    ASSERT_NO_FATAL_FAILURE(ExpectLaunchFromTrayMenu(1, first));
    EXPECT_TRUE(WaitUntilQuiet(process->Id(), 1500, 60000)) << "still busy";
    EXPECT_LT(ThreadsOf(process->Id()), 100u) << "a thread per entry";

    const DWORD asked = GetTickCount();
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    ExpectEndsWithin(15000);
    EXPECT_LT(GetTickCount() - asked, 3000u);
    const std::string saved = ReadFileBytes(listFile);
    EXPECT_EQ(saved.size(), Cp932(kept).size());
    EXPECT_TRUE(saved == Cp932(kept)) << "the kept entries, in their order";
    // Told once that the list holds more than menu and tree show.
    const auto texts = boxes->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("登録が多すぎる"), std::string::npos) << Printable(texts[0]);
}

// What names nothing is dropped whatever came before it: a folder written
// relative to the program's current folder or from the drive's root
// changes nothing for the lines after it.
TEST_F(Program, DropsWhatNamesNothingAfterRelativeAndRootedFolders) {
    const std::string progs = ParentOf(first);
    const std::string rooted = progs.substr(2); // "\\...\\progs" on the current drive
    ASSERT_EQ(progs.substr(0, 2), launcherFolder.substr(0, 2));
    const std::string relative = "..\\progs";
    folder.File("prog ソ dir\\default.dvn",
                Cp932(relative + "\r\n" + rooted + "\r\n" + "gone.txt\r\n" + rooted +
                      "\\gone.exe\r\n" + folder / "gone.exe" + "\r\n..\\progs\\gone.exe\r\n" +
                      first + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntilQuiet(process->Id(), 1500, 30000));
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_EQ(Printable(ReadFileBytes(listFile)),
              Printable(Cp932(relative + "\r\n" + rooted + "\r\n" + first + "\r\n")));
}

// A window of the program's below `parent` by its class and text.
HWND ChildByText(HWND parent, const std::string& className, const std::string& text) {
    for (HWND w : ChildWindowsOf(parent, className))
        if (WindowText(w) == text)
            return w;
    return nullptr;
}

void ClickButton(HWND button) {
    RECT r{};
    GetClientRect(button, &r);
    const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageW(button, WM_LBUTTONUP, 0, centre);
}

// A file that never was a list (a log, a picture, a program) chosen with
// "任意ファイルの読み込み": it loads without a wait, and at the end no line of
// it lands in the startup file.
TEST_F(Program, AFileThatIsNoListLoadsAtOnceAndLeavesNoJunkInTheStartupFile) {
    std::mt19937 random(20270103);
    std::string junk(50u << 20, '\0');
    for (char& byte : junk) {
        byte = static_cast<char>(random() & 0xFF);
        if ((random() & 0x7F) == 0)
            byte = '\n';
    }
    const std::string notAList = folder.File("big.log", junk);
    folder.File("prog ソ dir\\default.dvn", Cp932(first + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start("", false));

    PickFromTrayMenu(WM_LBUTTONDOWN, 1); // "フォーム表示"
    ASSERT_TRUE(WaitUntil(5000, [&] { return IsWindowVisible(mainWindow) != FALSE; }));
    const auto tabs = ChildWindowsOf(mainWindow, WC_TABCONTROLA);
    ASSERT_EQ(tabs.size(), 1u);
    SendMessageW(tabs[0], TCM_SETCURFOCUS, 2, 0); // "ファイル設定"
    HWND load = ChildByText(mainWindow, "Button", "任意ファイルの読み込み");
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(WaitUntil(5000, [&] { return IsWindowVisible(load) != FALSE; }));
    ClickButton(load);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil(10000,
                          [&] {
                              for (HWND box : TopLevelWindows(process->Id(), "#32770"))
                                  if (IsWindowVisible(box) && GetDlgItem(box, 0x47C))
                                      dialog = box;
                              return dialog != nullptr;
                          }))
        << "no open dialog; the program has " << DescribeWindows();
    SetDlgItemTextW(dialog, 0x47C, Wide(notAList).c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(WaitUntil(10000, [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }));
    boxes = std::make_unique<BoxAnswerer>(process->Id());

    // The window answers while the lines are judged.
    DWORD_PTR answer = 0;
    const DWORD asked = GetTickCount();
    EXPECT_NE(SendMessageTimeoutW(mainWindow, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer), 0);
    EXPECT_LT(GetTickCount() - asked, 10000u);
    ASSERT_TRUE(WaitUntilQuiet(process->Id(), 1500, 120000));
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    ExpectEndsWithin(15000);
    // What stays names something from the program's current folder ("."
    // and "\\" do), or is a full path on a volume that is not there (a
    // drive or a server a list may name while it is away).
    const auto awayVolume = [](const std::string& line) {
        const std::string path = FromAnsi(line);
        if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
            path[1] == ':' && path[2] == '\\')
            return !OnDisk(path.substr(0, 3));
        return path.rfind("\\\\", 0) == 0;
    };
    const std::string saved = ReadFileBytes(listFile);
    EXPECT_LT(saved.size(), 4096u);
    wchar_t here[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, here);
    ASSERT_TRUE(SetCurrentDirectoryW(Wide(launcherFolder).c_str()));
    size_t start = 0;
    for (size_t end; (end = saved.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = saved.substr(start, end - start);
        EXPECT_TRUE(OnDisk(FromAnsi(line)) || awayVolume(line)) << Printable(line);
    }
    SetCurrentDirectoryW(here);
    EXPECT_EQ(start, saved.size()) << "every line ends in CR LF";
}

// The startup list on a share whose server is slow to answer (4 s a call):
// the start goes on without it and the list fills in when the share
// answers; the end gives up writing there after a moment and says so; the
// user-interface thread never asks the share itself.
TEST_F(Program, AStartupListOnAShareThatSleepsHoldsUpNeitherTheStartNorTheEnd) {
    const std::string share = folder.Folder("share");
    const std::string list = folder.File("share\\list.dvn", Cp932(first + "\r\n"));
    const std::string settings = "[File]\r\nLoad=" + Cp932(list) + "\r\n";
    folder.File("prog ソ dir\\qelmor.ini", settings);
    const std::string report = folder / "slow.txt";
    ScopedEnvironment slowFolder{"DORVANE_SLOW_FOLDER", share};
    ScopedEnvironment slowMs{"DORVANE_SLOW_MS", "4000"};
    ScopedEnvironment slowReport{"DORVANE_SLOW_REPORT", report};
    const DWORD started = GetTickCount();
    ASSERT_NO_FATAL_FAILURE(Start(WindowsPathOf(DORVANE_SLOW_VOLUME_DLL)));
    // Reading the list takes three calls on the share: 12 s.
    EXPECT_LT(GetTickCount() - started, 8000u) << "the start waited for the share";

    Sleep(18000 - std::min<DWORD>(GetTickCount() - started, 18000));
    ASSERT_NO_FATAL_FAILURE(ExpectLaunchFromTrayMenu(1, first)) << "the list never filled in";

    const DWORD asked = GetTickCount();
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    ExpectEndsWithin(15000);
    EXPECT_LT(GetTickCount() - asked, 7000u) << "the end waited for the share";
    const auto texts = boxes->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(" を作成できません"), std::string::npos) << Printable(texts[0]);
    EXPECT_EQ(Printable(ReadFileBytes(programFolder + "\\qelmor.ini")), Printable(settings));
    const std::string slow = ReadFileBytes(report);
    EXPECT_NE(slow.find("main thread 0\r\n"), std::string::npos) << slow;
}

} // namespace

// ------------------------------------------------------- the global hotkeys

namespace {

// The balloons the program asked the shell for, as BalloonRecord writes
// them: title, text, "--".
std::vector<std::string> Balloons(const std::string& file) {
    std::vector<std::string> balloons;
    if (!OnDisk(file))
        return balloons;
    const std::string bytes = ReadFileBytes(file);
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("--\n", at);
        if (end == std::string::npos)
            break;
        balloons.push_back(bytes.substr(at, end - at));
        at = end + 3;
    }
    return balloons;
}

// The text of a static control of the program's that contains `part`.
bool ShowsText(HWND window, const std::string& part) {
    for (HWND label : ChildWindowsOf(window, "Static"))
        if (WindowText(label).find(part) != std::string::npos)
            return true;
    return false;
}

class Hotkeys : public Program {
protected:
    // The program started with the balloon recorder in it.
    void StartRecording() {
        ASSERT_NO_FATAL_FAILURE(Start(WindowsPathOf(DORVANE_BALLOON_RECORD_DLL)));
    }
    // Presses the combination until the program's menu shows (a key the
    // system took before the program registered it is pressed again).
    HWND PressForMenu(std::initializer_list<WORD> keys) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_TRUE(PressKeys(keys));
            if (HWND menu = WaitForMenuWindow({}, 3000)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(menu, &owner);
                EXPECT_EQ(owner, process->Id());
                return menu;
            }
        }
        return nullptr;
    }
    const std::string balloonFile = folder / "balloons.txt";
    ScopedEnvironment balloonOut{"DORVANE_BALLOON_OUT", balloonFile};
};

TEST_F(Hotkeys, TheMenuKeyOpensTheLauncherMenuOverAnotherProgramReadyForTheKeyboard) {
    const std::string settings = "[Hotkey]\r\nMenu=ctrl + alt + F8\r\nSearch=\r\n";
    folder.File("prog ソ dir\\qelmor.ini", settings);
    folder.File("prog ソ dir\\default.dvn", Cp932(first + "\r\n" + second + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());
    UserWindow user;
    ASSERT_TRUE(user.TakeKeyboard()) << "the user's program has the keyboard";

    // The first entry comes highlighted: Enter alone starts it, as a click.
    ASSERT_NE(PressForMenu({VK_CONTROL, VK_MENU, VK_F8}), nullptr) << "no menu from the key";
    EXPECT_NE(GetForegroundWindow(), user.Handle()) << "the menu has the keyboard";
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u) << "Enter started nothing";
    EXPECT_EQ(Printable(records[0].Exe), Printable(first));
    EXPECT_EQ(Printable(records[0].Folder), Printable(launcherFolder));
    ASSERT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }));

    // The arrow keys move from there: Down once is the second entry.
    ASSERT_TRUE(user.TakeKeyboard());
    ASSERT_NE(PressForMenu({VK_CONTROL, VK_MENU, VK_F8}), nullptr);
    ASSERT_TRUE(PressKeys({VK_DOWN}));
    Sleep(100);
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    records = WaitForMarkerRecords(out, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Printable(records[1].Exe), Printable(second));
    ASSERT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }));

    // Escape closes it and gives the keyboard back to the user's program.
    ASSERT_TRUE(user.TakeKeyboard());
    ASSERT_NE(PressForMenu({VK_CONTROL, VK_MENU, VK_F8}), nullptr);
    ASSERT_TRUE(PressKeys({VK_ESCAPE}));
    EXPECT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }));
    EXPECT_TRUE(WaitForForeground(user.Handle())) << "the keyboard stayed with the launcher";

    // The key again while the menu shows closes it, and starts nothing.
    ASSERT_NE(PressForMenu({VK_CONTROL, VK_MENU, VK_F8}), nullptr);
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F8}));
    EXPECT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }))
        << "the second press left the menu open";
    EXPECT_TRUE(WaitForForeground(user.Handle()));
    Sleep(300);
    EXPECT_EQ(WaitForMarkerRecords(out, 3, 500).size(), 2u);

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    const std::string ini = ReadFileBytes(programFolder + "\\qelmor.ini");
    EXPECT_NE(ini.find("[Hotkey]\r\nMenu=ctrl + alt + F8\r\nSearch=\r\n"), std::string::npos)
        << "the keys stay as the user wrote them: " << Printable(ini);
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);
}

// The search key on the real program: the window comes over the program the
// user is in with the keyboard in its field, typing finds an entry, Enter
// starts it as the launcher menu does, and the key pressed twice opens and
// hides it again, the keyboard going back to the user's program.
TEST_F(Hotkeys, TheSearchKeyOpensTheSearchWindowOverAnotherProgramAndEnterStartsWhatWasTyped) {
    folder.File("prog ソ dir\\qelmor.ini", "[Hotkey]\r\nSearch=Ctrl+Alt+F6\r\n");
    folder.File("prog ソ dir\\default.dvn", Cp932(first + "\r\n" + second + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Start());
    UserWindow user;
    ASSERT_TRUE(user.TakeKeyboard()) << "the user's program has the keyboard";

    // Pressed as fingers press it: the keys go up once the window shows, so
    // that the releases reach the window that has the keyboard by then (sent
    // at once, they reach the user's program and Ctrl and Alt stay held for
    // the launcher). A key the system took before the program registered it
    // is pressed again.
    auto pressForWindow = [&]() -> HWND {
        for (int attempt = 0; attempt < 3; ++attempt) {
            for (WORD key : {WORD{VK_CONTROL}, WORD{VK_MENU}, WORD{VK_F6}})
                EXPECT_TRUE(SendKey(key, false));
            HWND shown = nullptr;
            const bool opened = WaitUntil(3000, [&] {
                for (HWND w : TopLevelWindows(process->Id(), "DorvaneSearchWindow"))
                    if (IsWindowVisible(w))
                        shown = w;
                return shown && GetForegroundWindow() == shown;
            });
            for (WORD key : {WORD{VK_F6}, WORD{VK_MENU}, WORD{VK_CONTROL}})
                EXPECT_TRUE(SendKey(key, true));
            if (opened)
                return shown;
        }
        return nullptr;
    };
    HWND search = pressForWindow();
    ASSERT_NE(search, nullptr) << "no search window in the foreground from the key";

    // Typed as the keyboard types, key by key, into the field, which has
    // the keyboard: only the second entry's caption holds "nd".
    for (WORD key : {WORD{'N'}, WORD{'D'}})
        ASSERT_TRUE(PressKeys({key}));
    HWND field = FindWindowExW(search, nullptr, L"Edit", nullptr);
    ASSERT_NE(field, nullptr);
    // The field's text as the control tells it (GetWindowText gives only
    // the stored caption of another process's window).
    auto fieldText = [field] {
        wchar_t text[64] = {};
        DWORD_PTR copied = 0;
        SendMessageTimeoutW(field, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                            2000, &copied);
        return Utf8(text);
    };
    EXPECT_TRUE(WaitUntil(5000, [&] { return fieldText() == "nd"; })) << Printable(fieldText());
    Sleep(100);
    ASSERT_TRUE(PressKeys({VK_RETURN}));
    const auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u) << "Enter started nothing";
    EXPECT_EQ(Printable(records[0].Exe), Printable(second));
    EXPECT_TRUE(WaitUntil(5000, [&] { return !IsWindowVisible(search); }));

    // Pressed twice: shown, then hidden, the keyboard back with the user.
    ASSERT_TRUE(user.TakeKeyboard());
    ASSERT_EQ(pressForWindow(), search);
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F6}));
    EXPECT_TRUE(WaitUntil(5000, [&] { return !IsWindowVisible(search); }))
        << "the second press left the window open";
    EXPECT_TRUE(WaitForForeground(user.Handle())) << "the keyboard stayed with the launcher";

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_TRUE(boxes->Texts().empty())
        << Printable(boxes->Texts().empty() ? std::string() : boxes->Texts()[0]);
}

TEST_F(Hotkeys, AKeyAnotherProgramHoldsIsToldOnceAndTheProgramWorksWithoutIt) {
    // This test is the other program: it holds the key first.
    THotkeyWindow other;
    ASSERT_EQ(other.Register(7, MOD_CONTROL | MOD_ALT, VK_F7), 0u);
    const std::string settings = "[Hotkey]\r\nMenu=Ctrl+Alt+F7\r\n";
    folder.File("prog ソ dir\\qelmor.ini", settings);
    folder.File("prog ソ dir\\default.dvn", Cp932(first + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(StartRecording());

    ASSERT_TRUE(WaitUntil(10000, [&] { return !Balloons(balloonFile).empty(); }))
        << "the user was not told";
    auto balloons = Balloons(balloonFile);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_NE(balloons[0].find("Ctrl+Alt+F7"), std::string::npos) << balloons[0];
    EXPECT_NE(balloons[0].find("他のプログラムが使っています"), std::string::npos) << balloons[0];
    EXPECT_NE(balloons[0].find("キー設定"), std::string::npos) << "what to do: " << balloons[0];
    EXPECT_TRUE(boxes->Texts().empty()) << "a balloon, not a box";

    // The program works: its icon's menu starts the entry.
    ExpectLaunchFromTrayMenu(1, first);
    // Its page of keys says the key is not in effect.
    PickFromTrayMenu(WM_LBUTTONDOWN, 1);
    ASSERT_TRUE(WaitUntil(5000, [&] { return IsWindowVisible(mainWindow) != FALSE; }));
    EXPECT_TRUE(ShowsText(mainWindow, "他のプログラムが使用中"));

    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    std::string ini = ReadFileBytes(programFolder + "\\qelmor.ini");
    EXPECT_NE(ini.find("[Hotkey]\r\nMenu=Ctrl+Alt+F7\r\n"), std::string::npos)
        << "the setting stays as written: " << Printable(ini);

    // The next start does not tell it again.
    ASSERT_NO_FATAL_FAILURE(StartRecording());
    ExpectLaunchFromTrayMenu(1, first); // the start is over
    Sleep(500);
    EXPECT_EQ(Balloons(balloonFile).size(), 1u) << "told again";
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);

    // Once the other program lets it go, the next start has it.
    other.Release(7);
    ASSERT_NO_FATAL_FAILURE(StartRecording());
    UserWindow user;
    ASSERT_TRUE(user.TakeKeyboard());
    ASSERT_NE(PressForMenu({VK_CONTROL, VK_MENU, VK_F7}), nullptr) << "the key is in effect";
    ASSERT_TRUE(PressKeys({VK_ESCAPE}));
    EXPECT_TRUE(WaitUntil(5000, [] { return VisibleMenuWindows().empty(); }));
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_EQ(Balloons(balloonFile).size(), 1u);
    ini = ReadFileBytes(programFolder + "\\qelmor.ini");
    EXPECT_NE(ini.find("[Hotkey]\r\nMenu=Ctrl+Alt+F7\r\n"), std::string::npos) << Printable(ini);
}

TEST_F(Hotkeys, TheFirstStartTellsOnceWhereTheProgramIsAndWhichKeyOpensIt) {
    ASSERT_NO_FATAL_FAILURE(StartRecording());
    ASSERT_TRUE(WaitUntil(10000, [&] { return !Balloons(balloonFile).empty(); }))
        << "nothing told at the first start";
    const auto balloons = Balloons(balloonFile);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_NE(balloons[0].find("Dorvane はここにあります"), std::string::npos) << balloons[0];
    EXPECT_NE(balloons[0].find("Ctrl+Alt+Space"), std::string::npos) << balloons[0];
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    const std::string ini = ReadFileBytes(programFolder + "\\qelmor.ini");
    EXPECT_NE(ini.find("[Hotkey]\r\nMenu=\r\nSearch=Ctrl+Alt+Space\r\n"), std::string::npos)
        << Printable(ini);

    ASSERT_NO_FATAL_FAILURE(StartRecording());
    PickFromTrayMenu(WM_LBUTTONDOWN, 2);
    ExpectEndsWithin(15000);
    EXPECT_EQ(Balloons(balloonFile).size(), 1u) << "told again at a later start";
}

} // namespace
