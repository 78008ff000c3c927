// The shell's menu on launcher-menu entries, as a user gets it: the
// launcher menu popped up from the tray icon, the pointer moved over an
// entry and the right button pressed and released through the system's
// input, the shell's menu read from its window and chosen from the same
// way. The marker program stands for what the shell starts.
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "support/Launching.h"
#include "support/MainFormFixture.h"
#include "support/MenuDriver.h"
#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "support/TopWindows.h"
#include "catalogue/MyFileOperation.h"
#include "components/TrayIcon.h"
#include "launch/ShellMenu.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"
#include "platform/Unicode.h"

namespace {

const char kOpen[] = "開く(&O)";
const char kProperties[] = "プロパティ(&P)";

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

bool WaitFor(DWORD timeoutMs, const std::function<bool()>& done) {
    for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(10))
        if (done())
            return true;
    return done();
}

int IndexOfTextIn(const std::vector<std::string>& texts, const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text)
            return static_cast<int>(i);
    return -1;
}

int IndexOfText(HMENU menu, const std::string& text) {
    return IndexOfTextIn(MenuTexts(menu), text);
}

std::string Join(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts)
        joined += "[" + text + "]";
    return joined;
}

// Moves the pointer over the item at `index` of the menu a popup-menu
// window shows and waits until the menu shows it highlighted; false when
// it never does.
bool PointAt(HWND menuWindow, int index, POINT* at = nullptr) {
    const HMENU menu = MenuOfWindow(menuWindow);
    RECT r{};
    if (!GetMenuItemRect(menuWindow, menu, static_cast<UINT>(index), &r))
        return false;
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (at)
        *at = centre;
    MovePointer(centre);
    return WaitFor(3000, [&] {
        return (GetMenuState(menu, static_cast<UINT>(index), MF_BYPOSITION) & MF_HILITE) != 0;
    });
}

// A message box of this process, watched from a helper thread: its text
// is read and its OK button pressed. Gives up after the timeout, so that a
// test never waits on a box.
class BoxWatcher {
public:
    explicit BoxWatcher(DWORD timeoutMs = 10000)
        : FThread([this, timeoutMs] {
              HWND box = nullptr;
              WaitFor(timeoutMs, [&] {
                  for (HWND w : TopLevelWindows(GetCurrentProcessId(), "#32770"))
                      if (IsWindowVisible(w))
                          box = w;
                  return box != nullptr;
              });
              if (box) {
                  wchar_t text[2048] = {};
                  GetDlgItemTextW(box, 0xFFFF, text, 2048);
                  FText = Utf8(text);
                  SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
              }
              FDone = true;
          }) {}
    ~BoxWatcher() { FThread.join(); }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    bool Done() const { return FDone; }
    // Final once Done().
    const std::string& Text() const { return FText; }

private:
    std::atomic<bool> FDone{false};
    std::string FText;
    std::thread FThread;
};

// ------------------------------------------------------------ the fixture

class ShellMenuOnEntries : public MainFormTest {
protected:
    explicit ShellMenuOnEntries(Boxes boxes = Boxes::Answered)
        : MainFormTest(Start::Created, boxes) {}
    void SetUp() override {
        ASSERT_EQ(GetACP(), 932u);
        MainFormTest::SetUp();
        ASSERT_TRUE(txtClass.Ok());
        ASSERT_TRUE(openCommand.Ok());
        ASSERT_TRUE(folderCommand.Ok());
    }
    std::string ProgramFolder() override { return folder.Folder("app"); }

    std::string Program(const std::string& relative) {
        const std::string path = folder / relative;
        folder.Folder(ParentOf(relative));
        EXPECT_TRUE(
            CopyFileW(Wide(WindowsPathOf(DORVANE_MARKER_EXE)).c_str(), Wide(path).c_str(), FALSE))
            << Printable(path);
        return path;
    }

    // The position of the launcher menu's top-level entry for `path`.
    int EntryIndex(const std::string& path) {
        TMenuItem* top = form->PopupMenu1->Items();
        for (int i = 0; i < top->Count(); ++i)
            if (top->Items(i)->Hint() == path)
                return i;
        ADD_FAILURE() << "no entry for " << Printable(path);
        return -1;
    }

    // Pops the launcher menu up from the tray icon as the right button on
    // the icon does, and runs `script` on a helper thread once it shows;
    // returns when every menu has closed (the script's timeout closes what
    // is left).
    void WithLauncherMenu(const std::function<void(HWND launcher)>& script) {
        SetCursorPos(300, 200);
        MenuScript driver(script, 15000);
        ASSERT_TRUE(PostMessageW(CallbackWindow()->Handle(), WM_USER + 200,
                                 static_cast<WPARAM>(form->TrayIcon1->IconID()), WM_RBUTTONDOWN));
        PumpFor(25000, [&] { return driver.Ran() && VisibleMenuWindows().empty(); });
        driver.Finish();
        PumpMessages();
    }

    const PointerKept pointer;
    const std::string out = folder / "records.txt";
    ScopedEnvironment marker{"DORVANE_MARKER_OUT", out};
    // Text files and folders open with the marker too.
    const std::string opener = Program("opener\\shell opener.exe");
    ScopedRegistryValue txtClass{HKEY_CLASSES_ROOT, ".txt", "", "txtfile"};
    ScopedRegistryKeyRemoval noDde{HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\ddeexec"};
    ScopedRegistryValue openCommand{HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command", "",
                                    Quoted(opener) + " \"%1\""};
    // Without the shell's own DDE conversation for folders, which the
    // marker would never answer.
    ScopedRegistryKeyRemoval noFolderDdeApplication{HKEY_CLASSES_ROOT,
                                                    "Folder\\shell\\open\\ddeexec\\application"};
    ScopedRegistryKeyRemoval noFolderDde{HKEY_CLASSES_ROOT, "Folder\\shell\\open\\ddeexec"};
    ScopedRegistryValue folderCommand{HKEY_CLASSES_ROOT, "Folder\\shell\\open\\command", "",
                                      Quoted(opener) + " \"%1\""};
};

std::string LastNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the helper thread saw of the shell's menu.
struct ShellMenuSeen {
    bool EntryHighlighted = false;
    bool Shown = false;
    std::vector<std::string> Texts;
    bool LauncherStayedWhileShown = false;
    bool Closed = false;              // the shell's menu went
    bool LauncherStayedAfter = false; // and the launcher menu still showed
};

// Right-clicks the entry at `index` of the launcher menu and reads the
// menu that comes up over it; `then` works on that menu.
ShellMenuSeen RightClickEntry(HWND launcher, int index,
                              const std::function<void(HWND shellMenu, ShellMenuSeen&)>& then) {
    ShellMenuSeen seen;
    const HMENU top = MenuOfWindow(launcher);
    seen.EntryHighlighted = PointAt(launcher, index);
    if (!seen.EntryHighlighted)
        return seen;
    RightClickHere();
    // A folder's entry opens its submenu as the pointer rests on it: that
    // one is the launcher's own.
    std::vector<HMENU> launcherMenus = {top};
    if (const HMENU submenu = GetSubMenu(top, index))
        launcherMenus.push_back(submenu);
    const HWND shellMenu = WaitForMenuWindow(launcherMenus, 5000);
    if (!shellMenu)
        return seen;
    seen.Shown = true;
    seen.Texts = MenuTexts(MenuOfWindow(shellMenu));
    seen.LauncherStayedWhileShown = IsWindowVisible(launcher) && MenuOfWindow(launcher) == top;
    then(shellMenu, seen);
    return seen;
}

// The files the clipboard holds (CF_HDROP), as a paste would take them.
std::vector<std::string> ClipboardFiles() {
    std::vector<std::string> files;
    if (!OpenClipboard(nullptr))
        return files;
    if (const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            wchar_t name[MAX_PATH] = {};
            DragQueryFileW(drop, i, name, MAX_PATH);
            files.push_back(Utf8(name));
        }
    }
    CloseClipboard();
    return files;
}

// A command of the shell's menu chosen with the mouse closes both menus
// and runs: "開く" opens a folder (the shell's association, here the
// marker), "コピー" puts any entry on the clipboard.
TEST_F(ShellMenuOnEntries, ItsCommandsRunAsExplorersAndBothMenusClose) {
    const std::string program = Program("progs\\run me.exe");
    const std::string text = folder.File("docs\\read me.txt", "text");
    const std::string shortcut = folder / "links\\to the program.lnk";
    folder.Folder("links");
    ASSERT_TRUE(MakeShortcut(shortcut, program));
    // Expanded: its entry is the head of its submenu.
    const std::string expanded = folder.Folder("expanded folder");
    folder.File("expanded folder\\inside.txt", "x");
    SetCatalogue(*form, {program, text, shortcut, expanded});

    const char kCopy[] = "コピー(&C)";
    struct Case {
        std::string entry;
        const char* command;
    };
    const std::vector<Case> cases = {
        {expanded, kOpen}, {program, kCopy}, {text, kCopy}, {shortcut, kCopy}, {expanded, kCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.entry) + " " + c.command);
        DeleteFileW(Wide(out).c_str());
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        const int index = EntryIndex(c.entry);
        ASSERT_GE(index, 0);
        ShellMenuSeen seen;
        bool chosen = false;
        std::atomic<bool> allClosed{false};
        WithLauncherMenu([&](HWND launcher) {
            seen = RightClickEntry(launcher, index, [&](HWND shellMenu, ShellMenuSeen&) {
                const int command = IndexOfText(MenuOfWindow(shellMenu), c.command);
                chosen = command >= 0 && PointAt(shellMenu, command);
                if (chosen)
                    LeftClickHere();
                allClosed = WaitFor(5000, [] { return VisibleMenuWindows().empty(); });
            });
        });
        ASSERT_TRUE(seen.EntryHighlighted) << "the pointer never rested on the entry";
        ASSERT_TRUE(seen.Shown) << "no shell menu came up over the launcher menu";
        // The shell's own commands (which ones depends on the shell: Wine
        // 10 offers no "開く" for programs and shortcuts).
        EXPECT_NE(IndexOfTextIn(seen.Texts, kProperties), -1) << Printable(Join(seen.Texts));
        EXPECT_NE(IndexOfTextIn(seen.Texts, c.command), -1) << Printable(Join(seen.Texts));
        EXPECT_TRUE(seen.LauncherStayedWhileShown);
        ASSERT_TRUE(chosen) << "the command never showed highlighted";
        EXPECT_TRUE(allClosed) << "choosing a command closes both menus";
        if (c.command == kOpen) {
            const auto records = WaitForMarkerRecords(out, 1);
            ASSERT_EQ(records.size(), 1u) << "the shell's open started nothing";
            EXPECT_EQ(Printable(records[0].Exe), Printable(opener));
            EXPECT_NE(records[0].CommandLine.find(c.entry), std::string::npos)
                << Printable(records[0].CommandLine);
        } else {
            std::vector<std::string> files;
            PumpFor(5000, [&] { return !(files = ClipboardFiles()).empty(); });
            EXPECT_EQ(files, std::vector<std::string>{c.entry});
            PumpFor(300);
            EXPECT_TRUE(ReadMarkerRecords(out).empty()) << "a copy started something";
        }
    }
}

TEST_F(ShellMenuOnEntries, EscapeClosesOnlyTheShellsMenuAndTheRightButtonStartsNothing) {
    const std::string program = Program("progs\\not started.exe");
    SetCatalogue(*form, {program});
    const int index = EntryIndex(program);
    ASSERT_GE(index, 0);
    ShellMenuSeen seen;
    WithLauncherMenu([&](HWND launcher) {
        const HMENU top = MenuOfWindow(launcher);
        seen = RightClickEntry(launcher, index, [&](HWND shellMenu, ShellMenuSeen& s) {
            PressKey(VK_ESCAPE);
            s.Closed = WaitFor(5000, [&] { return !IsWindowVisible(shellMenu); });
            // Long enough for a close of the launcher menu to show.
            Sleep(300);
            const std::vector<HWND> open = VisibleMenuWindows(GetCurrentProcessId());
            s.LauncherStayedAfter = open.size() == 1 && MenuOfWindow(open[0]) == top;
        });
    });
    ASSERT_TRUE(seen.EntryHighlighted) << "the pointer never rested on the entry";
    ASSERT_TRUE(seen.Shown) << "no shell menu came up over the launcher menu";
    EXPECT_TRUE(seen.Closed) << "Escape left the shell's menu open";
    EXPECT_TRUE(seen.LauncherStayedAfter) << "Escape closed the launcher menu too";
    PumpFor(1000);
    EXPECT_TRUE(ReadMarkerRecords(out).empty()) << "the right button started the entry";
}

// The right button pressed on the tray icon pops the menu up; its release
// over an entry is no right click on the entry.
TEST_F(ShellMenuOnEntries, TheReleaseOfThePressThatOpenedTheMenuShowsNoShellMenu) {
    const std::string expanded = folder.Folder("a folder");
    folder.File("a folder\\inside.txt", "x");
    SetCatalogue(*form, {expanded});
    const int index = EntryIndex(expanded);
    ASSERT_GE(index, 0);
    bool highlighted = false;
    bool shellMenu = false;
    WithLauncherMenu([&](HWND launcher) {
        highlighted = PointAt(launcher, index);
        if (!highlighted)
            return;
        INPUT release{};
        release.type = INPUT_MOUSE;
        release.mi.dwFlags = MOUSEEVENTF_RIGHTUP;
        SendInput(1, &release, sizeof release);
        // A shell menu would show within this time (see the tests above).
        WaitFor(1000, [&] {
            for (HWND w : VisibleMenuWindows(GetCurrentProcessId()))
                if (IndexOfText(MenuOfWindow(w), kProperties) >= 0)
                    shellMenu = true;
            return shellMenu;
        });
    });
    ASSERT_TRUE(highlighted) << "the pointer never rested on the entry";
    EXPECT_FALSE(shellMenu);
}

// Message boxes are real here: watched and answered from outside.
class ShellMenuOnGoneEntries : public ShellMenuOnEntries {
protected:
    ShellMenuOnGoneEntries() : ShellMenuOnEntries(Boxes::Real) {}
};

TEST_F(ShellMenuOnGoneEntries, AnEntryNoLongerThereGetsTheMissingPathMessageAndNoMenu) {
    const std::string program = Program("gone\\deleted ソ.exe");
    const std::string gone = folder.Folder("gone folder");
    FolderMode = 1;
    SetCatalogue(*form, {program, gone});
    FolderMode = 0;
    ASSERT_TRUE(DeleteFileW(Wide(program).c_str()));
    ASSERT_TRUE(RemoveDirectoryW(Wide(gone).c_str()));
    for (const std::string& entry : {program, gone}) {
        SCOPED_TRACE(Printable(entry));
        const int index = EntryIndex(entry);
        ASSERT_GE(index, 0);
        bool highlighted = false;
        bool launcherClosed = false;
        bool otherMenu = false;
        BoxWatcher box;
        WithLauncherMenu([&](HWND launcher) {
            const HMENU top = MenuOfWindow(launcher);
            highlighted = PointAt(launcher, index);
            if (!highlighted)
                return;
            RightClickHere();
            launcherClosed = WaitFor(5000, [&] {
                for (HWND w : VisibleMenuWindows())
                    if (MenuOfWindow(w) != top)
                        otherMenu = true;
                return !IsWindowVisible(launcher);
            });
        });
        PumpFor(10000, [&] { return box.Done(); });
        ASSERT_TRUE(highlighted) << "the pointer never rested on the entry";
        EXPECT_FALSE(otherMenu) << "a menu came up for a path that is gone";
        EXPECT_TRUE(launcherClosed);
        EXPECT_EQ(Printable(box.Text()),
                  Printable("Error !!\r\n\r\n" + entry + "\r\n\r\nファイルが見つかりません"));
    }
    EXPECT_TRUE(ReadMarkerRecords(out).empty());
}

// The shell's verbs the search window offers besides its menu.
TEST_F(ShellMenuOnEntries, TheHoldingFolderOpensAndTheRunasVerbStartsTheEntry) {
    // Wine starts a program for any verb; a document's "runas" goes where
    // its class says, here the marker with a word that tells it from
    // "open".
    const ScopedRegistryValue runas{HKEY_CLASSES_ROOT, "txtfile\\shell\\runas\\command", "",
                                    Quoted(opener) + " runas \"%1\""};
    ASSERT_TRUE(runas.Ok());
    const std::string program = folder.File("held ソ\\set up.txt", "x");
    ASSERT_TRUE(RunAsAdministrator(program, form->Handle()));
    auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u) << "runas started nothing";
    EXPECT_EQ(Printable(records[0].Exe), Printable(opener));
    EXPECT_EQ(Printable(records[0].CommandLine),
              Printable(Quoted(opener) + " runas " + Quoted(program)));

    // Where the shell cannot select (Wine), the folder opens through its
    // class (the marker) or in a shell window of its own, closed here.
    DeleteFileW(Wide(out).c_str());
    ASSERT_TRUE(OpenContainingFolder(program));
    const std::string holding = ParentOf(program);
    HWND shellWindow = nullptr;
    WaitFor(10000, [&] {
        shellWindow = ShellWindowShowing(LastNameOf(holding));
        return shellWindow || !ReadMarkerRecords(out).empty();
    });
    if (shellWindow) {
        EXPECT_TRUE(CloseShellWindow(shellWindow));
    } else {
        records = ReadMarkerRecords(out);
        ASSERT_EQ(records.size(), 1u) << "no folder opened";
        EXPECT_EQ(Printable(records[0].Exe), Printable(opener));
        EXPECT_NE(records[0].CommandLine.find(holding), std::string::npos)
            << Printable(records[0].CommandLine);
    }

    DeleteFileW(Wide(out).c_str());
    const std::string gone = folder / "held ソ\\not there.txt";
    EXPECT_FALSE(RunAsAdministrator(gone, form->Handle()));
    EXPECT_FALSE(OpenContainingFolder(folder / "no such folder\\not there.exe"));
    PumpFor(500);
    EXPECT_TRUE(ReadMarkerRecords(out).empty());
}

} // namespace
