// The search window on a real form, opened as the hotkey opens it, then
// driven as a user drives it: keys and characters to its field, the
// clipboard pasted, the list-view's rows read as a screen reader reads
// them, the marker program started by Enter and a double click.
#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "mainwindow/SearchWindow.h"
#include "mainwindow/UnMein.h"
#include "platform/Dpi.h"
#include "platform/Unicode.h"
#include "support/FormDriving.h"
#include "support/ImportPatch.h"
#include "support/Launching.h"
#include "support/MainFormFixture.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "support/TopWindows.h"

namespace {

using Rows = std::vector<std::string>;

// Calls of the file system made on the thread the count is for.
std::atomic<DWORD> gCountedThread{0};
std::atomic<int> gFileCalls{0};
void CountFileCall() {
    if (GetCurrentThreadId() == gCountedThread)
        ++gFileCalls;
}
template <typename F> F Kernel(const char* name) {
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}
const auto gCreateFile = Kernel<decltype(&CreateFileW)>("CreateFileW");
const auto gAttributes = Kernel<decltype(&GetFileAttributesW)>("GetFileAttributesW");
const auto gAttributesEx = Kernel<decltype(&GetFileAttributesExW)>("GetFileAttributesExW");
const auto gFindFirst = Kernel<decltype(&FindFirstFileExW)>("FindFirstFileExW");
HANDLE WINAPI CountedCreateFile(LPCWSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE copyFrom) {
    CountFileCall();
    return gCreateFile(name, access, share, security, disposition, flags, copyFrom);
}
DWORD WINAPI CountedAttributes(LPCWSTR name) {
    CountFileCall();
    return gAttributes(name);
}
BOOL WINAPI CountedAttributesEx(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    CountFileCall();
    return gAttributesEx(name, level, data);
}
HANDLE WINAPI CountedFindFirst(LPCWSTR name, FINDEX_INFO_LEVELS level, LPVOID data,
                               FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    CountFileCall();
    return gFindFirst(name, level, data, search, filter, flags);
}

// A top-level window of the test: the one the user was in.
class UserWindow {
public:
    UserWindow() {
        FWindow.reset(CreateWindowExW(0, L"STATIC", L"the user's window",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500, 200, 100, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr));
    }
    HWND Handle() const { return FWindow.get(); }

private:
    WindowHandle FWindow;
};

class SearchWindowTest : public MainFormTest {
protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 932u);
        MainFormTest::SetUp();
        ASSERT_TRUE(
            CopyFileW(Wide(WindowsPathOf(DORVANE_MARKER_EXE)).c_str(), Wide(tool).c_str(), FALSE));
        SetCatalogue(*form, {papers, tool});
    }

    // Opens the window as the hotkey does and waits until it has the keyboard.
    void Open() {
        form->ShowSearchWindow();
        ASSERT_NE(form->SearchWindow(), nullptr);
        window = form->SearchWindow()->Handle();
        field = FindWindowExW(window, nullptr, L"Edit", nullptr);
        list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
        ASSERT_TRUE(field && list);
        PumpFor(2000, [this] { return IsWindowVisible(window) && GetFocus() == field; });
        ASSERT_TRUE(IsWindowVisible(window));
        ASSERT_EQ(GetFocus(), field);
    }

    std::string Cell(int row, int column) const {
        wchar_t buffer[1024] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 1024;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        return Utf8(buffer);
    }
    Rows Names() const {
        Rows names;
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row)
            names.push_back(Cell(row, 0));
        return names;
    }
    int Highlighted() const {
        return static_cast<int>(
            SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    std::string HighlightedName() const {
        const int row = Highlighted();
        return row < 0 ? std::string("(none)") : Cell(row, 0);
    }
    std::string FieldText() const {
        wchar_t buffer[20000] = {};
        GetWindowTextW(field, buffer, 20000);
        return Utf8(buffer);
    }

    // Characters as the keyboard's WM_CHAR brings them, one by one.
    void Type(const std::string& text) {
        const std::string before = FieldText();
        for (wchar_t c : Wide(text))
            PostMessageW(field, WM_CHAR, c, 1);
        PumpFor(3000, [&] { return FieldText() == before + text; });
        ASSERT_EQ(Printable(FieldText()), Printable(before + text));
    }
    // A key pressed and released on the field.
    void Press(WPARAM key) {
        PostMessageW(field, WM_KEYDOWN, key, 1);
        PostMessageW(field, WM_KEYUP, key, 0xC0000001);
        PumpMessages();
    }
    void Paste(const std::wstring& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        ASSERT_NE(memory, nullptr);
        auto* target = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(text.begin(), text.end(), target);
        target[text.size()] = L'\0';
        GlobalUnlock(memory);
        ASSERT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
        CloseClipboard();
        SendMessageW(field, WM_PASTE, 0, 0);
        PumpMessages();
    }
    void Clear() {
        SendMessageW(field, EM_SETSEL, 0, -1);
        SendMessageW(field, WM_CLEAR, 0, 0);
        PumpMessages();
    }

    const std::string papers = folder.Folder("資料");
    const std::string list1 = folder.File("資料\\ファイル一覧.txt", "1");
    const std::string soft = folder.File("資料\\ｿﾌﾄｳｪｱ.txt", "2");
    const std::string photos = folder.Folder("資料\\写真");
    const std::string trip = folder.File("資料\\写真\\旅行 2024.jpg", "3");
    const std::string notes = folder.File("資料\\写真\\説明ふぁいる.txt", "4");
    const std::string party = folder.File("資料\\写真\\\xf0\x9f\x8e\x89 パーティー.jpg", "5");
    const std::string tool = folder.Folder("ツール") + "\\起動テスト.exe";
    HWND window = nullptr;
    HWND field = nullptr;
    HWND list = nullptr;
};

TEST_F(SearchWindowTest, NothingTypedShowsTheRootsAndTypingNarrowsOverEveryDepth) {
    UserWindow user;
    Open();
    EXPECT_EQ(Names(), (Rows{"資料", "起動テスト"}));
    EXPECT_EQ(Highlighted(), 0);
    EXPECT_EQ(Printable(Cell(0, 1)), Printable(folder.Path()));
    struct Case {
        const char* typed;
        Rows found;
    };
    const std::vector<Case> cases = {
        // Beginnings first, then the rest.
        {"fairu", {"ファイル一覧.txt", "説明ふぁいる.txt"}},
        {"ファイル", {"ファイル一覧.txt", "説明ふぁいる.txt"}},
        {"ｿﾌﾄ", {"ｿﾌﾄｳｪｱ.txt"}},
        {"そふと", {"ｿﾌﾄｳｪｱ.txt"}},
        {"SOFUTO", {"ｿﾌﾄｳｪｱ.txt"}},
        {"2024\xe3\x80\x80旅行", {"旅行 2024.jpg"}},
        {"pa-thi-", {"\xf0\x9f\x8e\x89 パーティー.jpg"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.typed));
        Clear();
        Type(c.typed);
        EXPECT_EQ(Names(), c.found);
        EXPECT_EQ(Highlighted(), c.found.empty() ? -1 : 0);
    }
    // The folder holding an entry inside an expanded folder.
    Clear();
    Type("fairu");
    EXPECT_EQ(Printable(Cell(1, 1)), Printable(photos));
    // The highlighted row is the launcher menu's item of the same index,
    // with that item's image.
    Press(VK_DOWN);
    const int item = form->SearchWindow()->HighlightedItem();
    ASSERT_GE(item, 0);
    LVITEMW image{};
    image.mask = LVIF_IMAGE;
    image.iItem = Highlighted();
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&image)));
    EXPECT_EQ(image.iImage, item);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0)),
              form->ImageList1->Handle());
    const TMenuItem* same = nullptr;
    for (TMenuItem* menuItem : AllItems(form->PopupMenu1->Items()))
        if (menuItem->Tag == item)
            same = menuItem;
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(Printable(same->Caption()), Printable(HighlightedName()));
    EXPECT_EQ(Printable(same->Hint()), Printable(notes));
    // Kanji read as nothing: a romaji reading of 写真 is not found.
    Clear();
    Type("ryokou");
    EXPECT_EQ(Names(), Rows{});
    Clear();
    EXPECT_EQ(Names(), (Rows{"資料", "起動テスト"}));
}

TEST_F(SearchWindowTest, KeysMoveTheHighlightAndWalkIntoAndOutOfFolders) {
    Open();
    Press(VK_DOWN);
    EXPECT_EQ(HighlightedName(), "起動テスト");
    Press(VK_UP);
    EXPECT_EQ(HighlightedName(), "資料");
    EXPECT_EQ(GetFocus(), field) << "the field keeps the keyboard";
    // Enter on an expanded folder shows what it holds.
    Press(VK_RETURN);
    EXPECT_EQ(Names(), (Rows{"写真", "ｿﾌﾄｳｪｱ.txt", "ファイル一覧.txt"}));
    Press(VK_NEXT);
    EXPECT_EQ(HighlightedName(), "ファイル一覧.txt");
    Press(VK_PRIOR);
    EXPECT_EQ(HighlightedName(), "写真");
    Press(VK_END); // the field's own key: the highlight stays
    EXPECT_EQ(HighlightedName(), "写真");
    // Typing inside a folder narrows within it.
    Type("fairu");
    EXPECT_EQ(Names(), (Rows{"ファイル一覧.txt", "説明ふぁいる.txt"}));
    Press(VK_BACK);
    Press(VK_BACK);
    Press(VK_BACK);
    Press(VK_BACK);
    Press(VK_BACK);
    EXPECT_EQ(FieldText(), "");
    EXPECT_EQ(Names(), (Rows{"写真", "ｿﾌﾄｳｪｱ.txt", "ファイル一覧.txt"}))
        << "a Backspace that empties the field stays in the folder";
    // Right on a folder opens it (elsewhere it is the field's); Left and
    // Backspace with the field empty go back up, to the folder left.
    Press(VK_DOWN);
    Press(VK_RIGHT);
    EXPECT_EQ(HighlightedName(), "ｿﾌﾄｳｪｱ.txt");
    Press(VK_UP);
    Press(VK_RIGHT);
    Rows inPhotos = Names();
    std::sort(inPhotos.begin(), inPhotos.end());
    EXPECT_EQ(inPhotos,
              (Rows{"旅行 2024.jpg", "説明ふぁいる.txt", "\xf0\x9f\x8e\x89 パーティー.jpg"}));
    Press(VK_LEFT);
    EXPECT_EQ(Names(), (Rows{"写真", "ｿﾌﾄｳｪｱ.txt", "ファイル一覧.txt"}));
    EXPECT_EQ(HighlightedName(), "写真");
    Press(VK_BACK);
    EXPECT_EQ(Names(), (Rows{"資料", "起動テスト"}));
    EXPECT_EQ(HighlightedName(), "資料");
    Press(VK_BACK); // at the top nothing is left to go up to
    EXPECT_EQ(Names(), (Rows{"資料", "起動テスト"}));
    // Left and Right within a text move the caret only.
    Type("ab");
    Press(VK_LEFT);
    Press(VK_RIGHT);
    EXPECT_EQ(FieldText(), "ab");
    EXPECT_EQ(Names(), Rows{});
}

class SearchLaunch : public SearchWindowTest {
protected:
    const std::string out = folder / "records.txt";
    ScopedEnvironment marker{"DORVANE_MARKER_OUT", out};
};

TEST_F(SearchLaunch, EnterAndADoubleClickStartTheEntryAndHideTheWindow) {
    MessageBoxRecorder boxes;
    Open();
    Type("kidou"); // kanji: no reading
    EXPECT_EQ(Names(), Rows{});
    Clear();
    Type("テスト");
    ASSERT_EQ(Names(), (Rows{"起動テスト"}));
    Press(VK_RETURN);
    auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Printable(records[0].Exe), Printable(tool));
    EXPECT_FALSE(IsWindowVisible(window));

    Open();
    EXPECT_EQ(FieldText(), "") << "each opening starts with nothing typed";
    Press(VK_DOWN);
    RECT row{};
    row.left = LVIR_LABEL;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
    const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    records = WaitForMarkerRecords(out, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Printable(records[1].Exe), Printable(tool));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(SearchWindowTest, EscapeTheHotkeyAgainAndAClickOutsideHideIt) {
    UserWindow user;
    SetForegroundWindow(user.Handle());
    PumpFor(2000, [&] { return GetForegroundWindow() == user.Handle(); });
    ASSERT_EQ(GetForegroundWindow(), user.Handle());
    // Another window above it that the user is not in: the keyboard must
    // go back to the user's, not to whatever stands next.
    UserWindow above;
    SetWindowPos(above.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetForegroundWindow(user.Handle());
    PumpFor(2000, [&] { return GetForegroundWindow() == user.Handle(); });
    SetWindowPos(above.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PumpMessages();
    ASSERT_EQ(GetForegroundWindow(), user.Handle());

    Open();
    EXPECT_EQ(GetForegroundWindow(), window);
    Type("memo");
    Press(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(window));
    PumpFor(2000, [&] { return GetForegroundWindow() == user.Handle(); });
    EXPECT_EQ(GetForegroundWindow(), user.Handle());

    Open();
    form->ShowSearchWindow(); // the hotkey again
    PumpMessages();
    EXPECT_FALSE(IsWindowVisible(window));
    PumpFor(2000, [&] { return GetForegroundWindow() == user.Handle(); });
    EXPECT_EQ(GetForegroundWindow(), user.Handle());

    Open();
    SetForegroundWindow(user.Handle()); // the user clicks elsewhere
    PumpFor(2000, [&] { return !IsWindowVisible(window); });
    EXPECT_FALSE(IsWindowVisible(window));
}

// Keys from the keyboard itself (the system's input queue) reach the field:
// the window is in the foreground with the keyboard.
TEST_F(SearchWindowTest, TheKeyboardsKeysReachTheField) {
    UserWindow user;
    SetForegroundWindow(user.Handle());
    PumpFor(2000, [&] { return GetForegroundWindow() == user.Handle(); });
    Open();
    std::vector<INPUT> keys;
    auto key = [&keys](WORD vk, WCHAR unicode, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = unicode;
        input.ki.dwFlags = flags;
        keys.push_back(input);
    };
    for (wchar_t c : std::wstring(L"sofuto")) {
        key(0, c, KEYEVENTF_UNICODE);
        key(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
    }
    ASSERT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
    PumpFor(3000, [&] { return FieldText() == "sofuto"; });
    EXPECT_EQ(FieldText(), "sofuto");
    EXPECT_EQ(Names(), (Rows{"ｿﾌﾄｳｪｱ.txt"}));
    keys.clear();
    key(VK_ESCAPE, 0, 0);
    key(VK_ESCAPE, 0, KEYEVENTF_KEYUP);
    ASSERT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
    PumpFor(3000, [&] { return !IsWindowVisible(window); });
    EXPECT_FALSE(IsWindowVisible(window));
    PumpFor(2000, [&] { return GetForegroundWindow() == user.Handle(); });
    EXPECT_EQ(GetForegroundWindow(), user.Handle());
}

// Opening the window and typing read only what the catalogue holds: no
// call of the file system on the user-interface thread (a registered
// share asleep would hold the window back).
TEST_F(SearchWindowTest, OpeningAndTypingCallNoFileSystem) {
    const ScopedImportPatch create("CreateFileW", reinterpret_cast<void*>(CountedCreateFile));
    const ScopedImportPatch attributes("GetFileAttributesW",
                                       reinterpret_cast<void*>(CountedAttributes));
    const ScopedImportPatch attributesEx("GetFileAttributesExW",
                                         reinterpret_cast<void*>(CountedAttributesEx));
    const ScopedImportPatch find("FindFirstFileExW", reinterpret_cast<void*>(CountedFindFirst));
    ASSERT_TRUE(create.Ok() && attributes.Ok() && find.Ok());
    // The counting itself counts: a look at a path on this thread is seen.
    gFileCalls = 0;
    gCountedThread = GetCurrentThreadId();
    GetFileAttributesW(Wide(papers).c_str());
    EXPECT_EQ(gFileCalls, 1);
    gFileCalls = 0;

    Open();
    Type("fairu");
    Press(VK_DOWN);
    Clear();
    Press(VK_RETURN); // into 資料
    EXPECT_EQ(Names().size(), 3u);
    Press(VK_BACK);
    EXPECT_EQ(Names(), (Rows{"資料", "起動テスト"}));
    const int calls = gFileCalls;
    gCountedThread = 0;
    EXPECT_EQ(calls, 0);
}

// The window stands by the pointer, inside the work area of its monitor,
// at the size its resolution gives.
TEST_F(SearchWindowTest, OpensByThePointerInsideItsMonitor) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const std::vector<POINT> pointers = {{100, 120}, {area.right - 5, area.bottom - 5}};
    for (const POINT& pointer : pointers) {
        SCOPED_TRACE(std::to_string(pointer.x) + "," + std::to_string(pointer.y));
        SetCursorPos(pointer.x, pointer.y);
        Open();
        RECT placed{};
        GetWindowRect(window, &placed);
        const int dpi = WindowDpi(window);
        EXPECT_EQ(placed.right - placed.left, ScaleForDpi(520, dpi));
        EXPECT_EQ(placed.bottom - placed.top, ScaleForDpi(340, dpi));
        EXPECT_GE(placed.left, area.left);
        EXPECT_GE(placed.top, area.top);
        EXPECT_LE(placed.right, area.right);
        EXPECT_LE(placed.bottom, area.bottom);
        if (pointer.x == 100) {
            // Room below and right of the pointer: it stands there.
            EXPECT_EQ(placed.left, pointer.x + ScaleForDpi(8, dpi));
            EXPECT_EQ(placed.top, pointer.y + ScaleForDpi(8, dpi));
        }
        // The list fills the window below the field.
        RECT fieldRect{}, listRect{};
        GetWindowRect(field, &fieldRect);
        GetWindowRect(list, &listRect);
        EXPECT_GE(listRect.top, fieldRect.bottom);
        EXPECT_GT(listRect.bottom - listRect.top, 4 * (fieldRect.bottom - fieldRect.top));
        form->ShowSearchWindow();
        PumpMessages();
        EXPECT_FALSE(IsWindowVisible(window));
    }
}

TEST_F(SearchWindowTest, PastedTextNarrowsAndBadPastesGiveSensibleLists) {
    Open();
    Paste(L"ｿﾌﾄ");
    EXPECT_EQ(Names(), (Rows{"ｿﾌﾄｳｪｱ.txt"}));
    Clear();
    Paste(L"\U0001F389");
    EXPECT_EQ(Names(), (Rows{"\xf0\x9f\x8e\x89 パーティー.jpg"}));
    struct Case {
        std::wstring pasted;
        Rows found;
    };
    const std::vector<Case> cases = {
        {std::wstring(10000, L'x'), {}},
        {L"\x01\x02\x1b", {"資料", "起動テスト"}}, // nothing to look for: the roots
        {L"\xD800", {}},                           // a lone surrogate
        {L"\U0001F600", {}},
        {L"fairu\r\n", {"ファイル一覧.txt", "説明ふぁいる.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.size());
        Clear();
        Paste(c.pasted);
        EXPECT_EQ(Names(), c.found);
        EXPECT_TRUE(IsWindowVisible(window));
    }
}

// While it shows, the list follows the catalogue: a folder that changes, a
// rebuild; what is typed and the highlighted entry stay.
TEST_F(SearchWindowTest, FollowsTheCatalogueKeepingTheTextAndTheHighlight) {
    Open();
    Type("fairu");
    Press(VK_DOWN);
    ASSERT_EQ(HighlightedName(), "説明ふぁいる.txt");

    folder.File("資料\\ファイル新規.txt", "new");
    PumpFor(15000, [&] { return Names().size() == 3; });
    const Rows grown = Names();
    ASSERT_EQ(grown.size(), 3u);
    EXPECT_NE(std::find(grown.begin(), grown.end(), "ファイル新規.txt"), grown.end());
    EXPECT_EQ(FieldText(), "fairu");
    EXPECT_EQ(HighlightedName(), "説明ふぁいる.txt");
    EXPECT_EQ(Printable(Cell(Highlighted(), 1)), Printable(photos));

    // The rebuild the user asks for.
    Click(form->Button5);
    ASSERT_TRUE(SettleCatalogue(*form));
    PumpMessages();
    EXPECT_EQ(Names(), grown);
    EXPECT_EQ(FieldText(), "fairu");
    EXPECT_EQ(HighlightedName(), "説明ふぁいる.txt");

    // The highlighted entry gone, the first row is highlighted.
    ASSERT_TRUE(DeleteFileW(Wide(notes).c_str()));
    PumpFor(15000, [&] { return Names().size() == 2; });
    EXPECT_EQ(Names().size(), 2u);
    EXPECT_EQ(Highlighted(), 0);
    EXPECT_EQ(FieldText(), "fairu");
}

} // namespace

namespace {

// The shell's verbs on the highlighted row, by the keys that ask for them.
class SearchShellVerbs : public SearchLaunch {
protected:
    // Keys through the system's input queue, downs in order then ups in
    // reverse, as fingers press a combination: the window reads Ctrl and
    // Shift from the keyboard's state.
    static bool PressKeys(std::initializer_list<WORD> keys) {
        std::vector<INPUT> inputs;
        for (int up = 0; up < 2; ++up)
            for (size_t i = 0; i < keys.size(); ++i) {
                INPUT input{};
                input.type = INPUT_KEYBOARD;
                input.ki.wVk = up ? *(keys.end() - 1 - i) : *(keys.begin() + i);
                input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
                inputs.push_back(input);
            }
        return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
               inputs.size();
    }
    // The shell's menu as it shows over the window, read and closed with
    // Escape by a thread of its own: the menu's loop holds this thread.
    std::vector<std::string> ShellMenuAfter(const std::function<void()>& ask) {
        std::vector<std::string> texts;
        std::atomic<bool> closed{false};
        std::thread watcher([&] {
            if (HWND menu = WaitForMenuWindow({}, 8000)) {
                texts = MenuTexts(MenuOfWindow(menu));
                PressKeys({VK_ESCAPE});
                const DWORD start = GetTickCount();
                while (IsWindowVisible(menu) && GetTickCount() - start < 5000)
                    Sleep(20);
                closed = !IsWindowVisible(menu);
            }
        });
        ask();
        PumpFor(10000, [&] { return closed.load(); });
        watcher.join();
        EXPECT_TRUE(closed) << "no shell menu, or Escape left it open";
        return texts;
    }
};

TEST_F(SearchShellVerbs, CtrlShiftEnterRunsAsAdministratorAndShiftF10ShowsTheShellsMenu) {
    // Wine starts a program for any verb; a document's "runas" goes where
    // its class says, here the marker with a word that tells it from "open".
    const ScopedRegistryValue txtClass{HKEY_CLASSES_ROOT, ".txt", "", "txtfile"};
    const ScopedRegistryValue runas{HKEY_CLASSES_ROOT, "txtfile\\shell\\runas\\command", "",
                                    "\"" + tool + "\" runas \"%1\""};
    ASSERT_TRUE(txtClass.Ok() && runas.Ok());
    UserWindow user;
    SetForegroundWindow(user.Handle());
    PumpFor(2000, [&] { return GetForegroundWindow() == user.Handle(); });
    Open();
    Type("ファイル一覧");
    ASSERT_EQ(HighlightedName(), "ファイル一覧.txt");

    // Shift+F10, as the keyboard gives it: the shell's menu for the row;
    // Escape closes it and leaves the window as it was.
    const auto texts = ShellMenuAfter([] { ASSERT_TRUE(PressKeys({VK_SHIFT, VK_F10})); });
    EXPECT_NE(std::find(texts.begin(), texts.end(), "プロパティ(&P)"), texts.end())
        << "not the shell's menu";
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(FieldText(), "ファイル一覧");

    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_SHIFT, VK_RETURN}));
    // The entry's volume answers first, through this thread's queue.
    PumpFor(10000, [&] { return !ReadMarkerRecords(out).empty(); });
    const auto records = WaitForMarkerRecords(out, 1);
    ASSERT_EQ(records.size(), 1u) << "Ctrl+Shift+Enter started nothing";
    EXPECT_EQ(Printable(records[0].CommandLine),
              Printable("\"" + tool + "\" runas \"" + list1 + "\""));
    PumpFor(2000, [&] { return !IsWindowVisible(window); });
    EXPECT_FALSE(IsWindowVisible(window)) << "the window stayed after the start";
}

TEST_F(SearchShellVerbs, CtrlEnterOpensTheHoldingFolderAndTheRightButtonShowsTheShellsMenu) {
    UserWindow user;
    SetForegroundWindow(user.Handle());
    PumpFor(2000, [&] { return GetForegroundWindow() == user.Handle(); });
    Open();
    Type("ｿﾌﾄ");
    ASSERT_EQ(HighlightedName(), "ｿﾌﾄｳｪｱ.txt");
    ASSERT_TRUE(PressKeys({VK_CONTROL, VK_RETURN}));
    // The holding folder in a shell window of its own (closed here again).
    HWND shellWindow = nullptr;
    PumpFor(10000, [&] { return (shellWindow = ShellWindowShowing("資料")) != nullptr; });
    ASSERT_NE(shellWindow, nullptr) << "Ctrl+Enter opened no folder";
    EXPECT_TRUE(CloseShellWindow(shellWindow));
    PumpFor(2000, [&] { return !IsWindowVisible(window); });
    EXPECT_FALSE(IsWindowVisible(window)) << "the window stayed after the folder opened";
    EXPECT_TRUE(ReadMarkerRecords(out).empty());

    // The right button on another row highlights it and shows its menu.
    Open();
    Type("一覧");
    ASSERT_EQ(Names(), (Rows{"ファイル一覧.txt"}));
    Clear();
    RECT row{};
    row.left = LVIR_LABEL;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
    const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    const std::string second = Cell(1, 0);
    const auto texts = ShellMenuAfter([&] {
        PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
        PostMessageW(list, WM_RBUTTONUP, 0, at);
    });
    EXPECT_NE(std::find(texts.begin(), texts.end(), "プロパティ(&P)"), texts.end())
        << "not the shell's menu";
    EXPECT_EQ(Highlighted(), 1);
    EXPECT_EQ(HighlightedName(), second);
}

} // namespace
