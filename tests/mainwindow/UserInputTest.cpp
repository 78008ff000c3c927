// The main window driven as a user drives it: right clicks on its parts,
// typing into a combo box, opening a combo box's list, loading lists under
// the busy pointer, and a shell that gives no icon.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "support/DialogDriver.h"
#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "support/ImportPatch.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"
#include "platform/Unicode.h"

#include <shellapi.h>

namespace {

// The tests compare the whole list of menu texts with this one caption, so a second item in the
// tree's menu fails them too.
const char kDeleteItem[] = "このアイテムを削除";

// Packs x into the low word and y into the high word, as mouse messages carry a client point: (20,
// 300) becomes 0x012C0014.
LPARAM At(POINT p) {
    return MAKELPARAM(p.x, p.y);
}

// The division is on integers, so an odd sum rounds towards zero: edges 10 and 31 give 20. The
// result is in the coordinates of the rectangle passed in.
POINT Center(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Fixture with four registered roots in the order A, B, C, D. C is the only folder, so it is root
// 2, and its single file inner.txt is the child the tests reach as Item(0).
class UserInput : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        form->ComboBox2->SetItemIndex(0); // full paths: a root's text is its entry
        A = folder.File("A.txt", "a");
        B = folder.File("B.txt", "b");
        C = folder.Folder("C");
        folder.File("C\\inner.txt");
        D = folder.File("D.txt", "d");
        SetCatalogue(*form, {A, B, C, D});
        // The tests take item rectangles, focus and screen pixels from the form, so it has to be
        // on screen before they start.
        form->ShowForm();
        PumpMessages();
    }
    // The screen cursor is shared by all tests in the process. Resetting it here keeps a test that
    // stopped under the hourglass from passing it on to the next one.
    void TearDown() override { Screen->SetCursor(crDefault); }
    TTreeView* Tree() { return form->TreeView1; }
    TTreeNode* Root(int i) { return Tree()->Items()->Root(i); }
    // Collects the captions of the launcher menu's top level only; entries inside submenus are not
    // followed.
    std::vector<std::string> LauncherTexts() {
        std::vector<std::string> texts;
        TMenuItem* top = form->PopupMenu1->Items();
        for (int i = 0; i < top->Count(); ++i)
            texts.push_back(top->Items(i)->Caption());
        return texts;
    }

    std::string A, B, C, D;
};

// ------------------------------------------------------------ right clicks

// Presses and releases the right button at a client point of the window,
// as the mouse does; `pick` works on the menu that comes up. Returns that
// menu's texts (none when no menu came up).
std::vector<std::string> RightClick(HWND window, POINT at,
                                    const std::function<void(HWND menu)>& pick) {
    std::vector<std::string> texts;
    // The script has to exist before the clicks are posted, because it acts from within the
    // pumping below, while the menu is up.
    MenuScript script(
        [&](HWND menu) {
            // The texts are read before `pick` runs, since `pick` may close the menu and its
            // handle would then be useless.
            texts = MenuTexts(MenuOfWindow(menu));
            pick(menu);
        },
        3000);
    // Both messages are posted, not sent. A popup menu runs its own message loop, so a sent
    // button-up could hold this function until the menu closed, and the wait below would never
    // start.
    PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, At(at));
    PostMessageW(window, WM_RBUTTONUP, 0, At(at));
    // Waits at most four seconds for both conditions: the script has run, and no menu is left on
    // screen. The second matters because the keys `pick` posts are handled only after it returns.
    PumpFor(4000, [&] { return script.Ran() && VisibleMenuWindows().empty(); });
    script.Finish();
    // Lets whatever the chosen item left in the queue take effect before the caller checks the
    // form.
    PumpMessages();
    return texts;
}

void Close(HWND menu) {
    PostMenuKey(menu, VK_ESCAPE);
}

void ChooseFirst(HWND menu) {
    PostMenuKey(menu, VK_DOWN);
    // Enter chooses only once the first item shows highlighted, which on a
    // busy machine comes later than the key's usual moment.
    const HMENU native = MenuOfWindow(menu);
    for (const DWORD start = GetTickCount();
         (GetMenuState(native, 0, MF_BYPOSITION) & MF_HILITE) == 0 &&
         GetTickCount() - start < 3000;)
        Sleep(10);
    PostMenuKey(menu, VK_RETURN);
}

TEST_F(UserInput, RightClickOnTheTreeOffersItsDeleteItemForTheSelectedRoot) {
    // The selected root goes, not the one under the pointer.
    Tree()->SetSelected(Root(0));
    const POINT p = Center(Root(2)->DisplayRect(true));
    EXPECT_EQ(RightClick(Tree()->Handle(), p, ChooseFirst), std::vector<std::string>{kDeleteItem});
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{B, C, D}));
    ASSERT_EQ(Tree()->Items()->RootCount(), 3);
    EXPECT_EQ(Root(0)->Text(), B);

    // A node inside a folder is not deleted; the tree says why.
    Root(1)->SetExpanded(true);
    Tree()->SetSelected(Root(1)->Item(0));
    MessageBoxRecorder boxes;
    RightClick(Tree()->Handle(), Center(Root(1)->Item(0)->DisplayRect(true)), ChooseFirst);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("ルート項目以外の削除はできません。", 0), 0u);
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{B, C, D}));
}

TEST_F(UserInput, OpeningAFolderInTheTreeShowsWhatItHolds) {
    const HWND tree = Tree()->Handle();
    // The native control counts just the four roots, although the form's own tree already has a
    // child under C. The child is handed to the control only when the folder opens.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 4) << "the folder's entry waits";
    EXPECT_EQ(Root(2)->Item(0)->DisplayRect(true).bottom, 0) << "not visible yet";
    ASSERT_TRUE(ClickExpandButton(Tree(), Root(2)));
    PumpMessages();
    TTreeNode* inner = Root(2)->Item(0);
    EXPECT_TRUE(Root(2)->Expanded());
    // The child's row now ends lower than its folder's row, so it has a real place on screen
    // instead of the zero rectangle from before.
    EXPECT_GT(inner->DisplayRect(true).bottom, Root(2)->DisplayRect(true).bottom);
    wchar_t text[MAX_PATH] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_HANDLE;
    // Asks the control itself for C's first child, so that the checks below compare the native
    // item with the form's node and not the node with itself.
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(
        tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(Root(2)->ItemId())));
    // The control copies the text into this buffer, so pointer and size must both be set before
    // the request.
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.hItem, inner->ItemId());
    EXPECT_EQ(Utf8(text), C + "\\inner.txt");
    EXPECT_EQ(item.iImage, inner->ImageIndex());
}

TEST_F(UserInput, EachPartOfTheWindowOffersItsOwnMenu) {
    struct Case {
        const char* name;
        std::function<HWND()> window;
        std::function<POINT()> point;
        bool treeMenu;
    };
    const std::vector<Case> cases = {
        {"a root of the tree", [&] { return Tree()->Handle(); },
         [&] { return Center(Root(1)->DisplayRect(true)); }, true},
        {"the tree below its items", [&] { return Tree()->Handle(); },
         [&] {
             RECT r{};
             GetClientRect(Tree()->Handle(), &r);
             return POINT{20, r.bottom - 4};
         },
         true},
        {"the window's margin right of the tree", [&] { return form->Handle(); },
         [&] {
             RECT r{};
             GetClientRect(form->Handle(), &r);
             return POINT{r.right - 4, 250};
         },
         false},
        {"a button on the first tab", [&] { return form->Button1->Handle(); },
         [] {
             return POINT{10, 10};
         },
         false},
        {"the tab control", [&] { return form->PageControl1->Handle(); },
         [] {
             return POINT{400, 8};
         },
         false},
    };
    const std::vector<std::string> launcher = LauncherTexts();
    ASSERT_EQ(launcher.size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> expected =
            c.treeMenu ? std::vector<std::string>{kDeleteItem} : launcher;
        EXPECT_EQ(RightClick(c.window(), c.point(), Close), expected);
        EXPECT_EQ(form->RegistList().Count(), 4) << "closing the menu does nothing";
    }
}

// --------------------------------------------------------- the combo boxes

HWND EditOf(TComboBox* box) {
    // The structure is zeroed and its size filled in, because the call fails without the size. On
    // failure the handle stays null, which a caller can test for.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(box->Handle(), &info);
    return info.hwndItem;
}

// The drop-down list is a popup window of its own that exists while closed too, so a handle alone
// doesn't show that it is open; callers must ask for its visibility.
HWND ListOf(TComboBox* box) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(box->Handle(), &info);
    return info.hwndList;
}

// `typed`: the UTF-16 code unit the key types, as WM_CHAR carries it to a
// Unicode window.
void PressKey(HWND window, WPARAM key, wchar_t typed = 0) {
    // The 1 is the repeat count. The key-up's 0xC0000001 adds the two top bits, which say that the
    // key was down and is now released.
    PostMessageW(window, WM_KEYDOWN, key, 1);
    // Keys such as F4 and Down type nothing; for them `typed` stays 0 and no character is posted.
    if (typed)
        PostMessageW(window, WM_CHAR, typed, 1);
    PostMessageW(window, WM_KEYUP, key, 0xC0000001);
    PumpMessages();
}

// A character with no key of its own, as an input method hands it over.
void TypeCharacter(HWND window, wchar_t typed) {
    PostMessageW(window, WM_CHAR, typed, 1);
    PumpMessages();
}

TEST_F(UserInput, TypingIntoTheFolderRuleLeavesNoEntrySelected) {
    form->PageControl1->SetActivePage(form->TabSheet2);
    for (int start : {0, 1}) {
        SCOPED_TRACE(start);
        form->ComboBox3->SetItemIndex(start);
        FolderMode = start;
        HWND edit = EditOf(form->ComboBox3);
        ASSERT_NE(edit, nullptr);
        SetFocus(edit);
        PressKey(edit, 'X', L'x');
        TypeCharacter(edit, L'表');
        TypeCharacter(edit, L'표'); // outside code page 932
        EXPECT_NE(form->ComboBox3->Text().find("x表표"), std::string::npos)
            << "the text was typed: " << form->ComboBox3->Text();
        EXPECT_EQ(form->ComboBox3->ItemIndex(), -1);
        EXPECT_EQ(FolderMode, -1);
        // Any rule but 0 keeps folders whole at the next rebuild.
        Click(form->Button5);
        EXPECT_TRUE(SettleCatalogue(*form));
        EXPECT_EQ(form->LaunchList().ToVector(), (std::vector<std::string>{A, B, C, D}));
    }
    // Picking an entry again sets the rule from it.
    HWND edit = EditOf(form->ComboBox3);
    SetFocus(edit);
    PressKey(edit, VK_DOWN);
    EXPECT_GE(form->ComboBox3->ItemIndex(), 0);
    EXPECT_EQ(FolderMode, form->ComboBox3->ItemIndex());
}

TEST_F(UserInput, TheComboBoxListsShowEntriesTwelvePixelsHigh) {
    form->PageControl1->SetActivePage(form->TabSheet2);
    for (TComboBox* box : {form->ComboBox3, form->ComboBox1, form->ComboBox2}) {
        SCOPED_TRACE(box->Name());
        HWND edit = EditOf(box);
        SetFocus(edit);
        PressKey(edit, VK_F4); // opens the list
        HWND list = ListOf(box);
        ASSERT_TRUE(IsWindowVisible(list)) << "the list opened";
        // Every entry is measured separately, so a single one of a different height is found and
        // named by its index.
        for (int i = 0; i < box->ItemCount(); ++i) {
            RECT r{};
            SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&r));
            EXPECT_EQ(r.bottom - r.top, 12) << i;
        }
        // Closed again before the next box is tried, so that each box starts with no list open.
        PressKey(edit, VK_F4); // and closes it
        EXPECT_FALSE(IsWindowVisible(list));
    }
}

// ---------------------------------------------------------- busy pointer

// Notes, for every node the tree gets, whether the busy pointer was on.
class NodeProbe {
public:
    explicit NodeProbe(HWND tree) : FTree(tree) {
        // Set before the window procedure is swapped, because Proc reads it on every message.
        // There is one such pointer, so only one probe may exist at a time.
        Current = this;
        FOld = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
    }
    // The old procedure goes back before Current is cleared; the other way round, a message in
    // between would reach Proc with a null pointer. The probe must end before its tree does.
    ~NodeProbe() {
        SetWindowLongPtrW(FTree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FOld));
        Current = nullptr;
    }
    // A copy would put the old procedure back a second time, so copying is ruled out.
    NodeProbe(const NodeProbe&) = delete;
    NodeProbe& operator=(const NodeProbe&) = delete;
    // One entry per inserted node, in the order of insertion; its length therefore also tells how
    // many nodes the tree was given.
    std::vector<bool> Busy;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // Noted before the message is passed on. Both the Screen object's setting and the pointer
        // Windows really shows must be the busy one.
        if (msg == TVM_INSERTITEMW)
            Current->Busy.push_back(Screen->Cursor() == crHourGlass &&
                                    GetCursor() == LoadCursorW(nullptr, IDC_WAIT));
        return CallWindowProcW(Current->FOld, hwnd, msg, wParam, lParam);
    }
    // A window procedure is called without an object, so the probe is reached through this static
    // pointer.
    static NodeProbe* Current;
    HWND FTree;
    WNDPROC FOld;
};
NodeProbe* NodeProbe::Current = nullptr;

bool PointerIsNormal() {
    return Screen->Cursor() == crDefault && GetCursor() == LoadCursorW(nullptr, IDC_ARROW);
}

TEST_F(UserInput, TheStartUpLoadRunsUnderTheBusyPointer) {
    TempFolder program;
    program.File("default.dvn", A + "\r\n" + B + "\r\n");
    TFmMein starting(nullptr);
    starting.SetAppDir(program.Path());
    NodeProbe probe(starting.TreeView1->Handle());
    starting.DoCreate();
    ASSERT_EQ(starting.RegistList().ToVector(), (std::vector<std::string>{A, B}));
    EXPECT_EQ(probe.Busy, (std::vector<bool>{true, true}));
    EXPECT_TRUE(PointerIsNormal());
}

TEST_F(UserInput, LoadingAChosenListRunsUnderTheBusyPointerAndRestoresItOnErrors) {
    const std::string list = folder.File("chosen.dvn", D + "\r\n" + A + "\r\n");
    FileDialogAnswer dialogs(list);
    {
        NodeProbe probe(Tree()->Handle());
        Click(form->Button3);
        EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{D, A}));
        EXPECT_EQ(probe.Busy, (std::vector<bool>{true, true}));
        EXPECT_TRUE(PointerIsNormal());
    }
    {
        // A list that cannot be read.
        dialogs.Answer(folder / "missing.dvn");
        MessageBoxRecorder boxes;
        Click(form->Button3);
        EXPECT_EQ(boxes.Texts().size(), 1u);
        EXPECT_TRUE(PointerIsNormal());
    }
    {
        // A build that fails half-way: the tree takes the first two roots
        // and refuses the third.
        dialogs.Answer(folder.File("three.dvn", D + "\r\n" + A + "\r\n" + B + "\r\n"));
        TreeInsertRefusal refusal(2);
        ASSERT_TRUE(refusal.Ok());
        NodeProbe probe(Tree()->Handle());
        MessageBoxRecorder boxes;
        Click(form->Button3);
        EXPECT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(probe.Busy, (std::vector<bool>{true, true}));
        EXPECT_TRUE(PointerIsNormal());
    }
}

// -------------------------------------------------- a shell without icons

// A shell whose icon request fails and leaves a handle in the structure
// that is not the caller's.
HICON gStaleIcon = nullptr;
// Shows that the failing function was really called. Without it the test could pass although the
// patch had reached nothing.
int gIconRequests = 0;
// A result of 0 means failure, so the caller must ignore the icon field, even though it holds a
// handle that looks usable.
DWORD_PTR WINAPI FailingFileInfo(LPCWSTR, DWORD, SHFILEINFOW* info, UINT, UINT) {
    ++gIconRequests;
    if (info)
        info->hIcon = gStaleIcon;
    return 0;
}

// A solid red icon of the given size.
HICON RedIcon(int size) {
    // Each pixel holds alpha, red, green and blue from the top byte down, so this value is opaque
    // red.
    std::vector<DWORD> pixels(static_cast<size_t>(size * size), 0xFFFF0000);
    HBITMAP color = CreateBitmap(size, size, 1, 32, pixels.data());
    // Mask rows hold one bit per pixel and are padded to 16 bits. For size 32 that is 2 words, or
    // 4 bytes, a row and 128 bytes in all. Zero bits let the colour show.
    std::vector<BYTE> maskBits(static_cast<size_t>(((size + 15) / 16) * 2 * size), 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits.data());
    ICONINFO info{TRUE, 0, 0, mask, color};
    // The icon gets its own copies of both bitmaps, so they are deleted here. The caller owns the
    // icon and must destroy it.
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

// True when every pixel of the image, drawn on green, stays green.
bool ImageIsBlank(HIMAGELIST list, int index) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made to match the screen, not the new memory context, which starts out monochrome and would
    // give a bitmap without green.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, 16, 16};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &r, green);
    DeleteObject(green);
    // An index with no image would leave the green untouched as well and count as blank, so a
    // caller should check the list's count first.
    ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL);
    bool blank = true;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            blank = blank && GetPixel(dc, x, y) == RGB(0, 255, 0);
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return blank;
}

TEST_F(UserInput, AFailedIconRequestShowsNoIconAndTakesNothingOver) {
    SetCatalogue(*form, {});
    ASSERT_EQ(form->ImageList1->Count(), 0);
    form->CheckBox1->SetChecked(true); // a drop registers at once
    // A document of a type the catalogue has not met, so that the shell is
    // asked for it: documents of a type already seen share its picture.
    const std::string fresh = folder.File("fresh.zqx", "f");
    gStaleIcon = RedIcon(32);
    gIconRequests = 0;
    {
        ScopedImportPatch patch("SHGetFileInfoW", reinterpret_cast<void*>(&FailingFileInfo));
        ASSERT_TRUE(patch.Ok());
        SendMessageW(form->Handle(), WM_DROPFILES,
                     reinterpret_cast<WPARAM>(MakeDrop({fresh}, {40, 50})), 0);
        PumpMessages();
        // The item's icon is asked for in the background.
        ASSERT_TRUE(SettleIcons(*form));
    }
    EXPECT_GE(gIconRequests, 2) << "the candidate's icon and the item's";
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{fresh});
    EXPECT_EQ(form->Image1->Icon(), nullptr) << "the candidate shows no icon";
    ASSERT_EQ(form->ImageList1->Count(), 1);
    EXPECT_TRUE(ImageIsBlank(form->ImageList1->Handle(), 0)) << "the item's image is blank";
    // The next candidate replaces the picture.
    SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({A}, {40, 50})),
                 0);
    PumpMessages();
    EXPECT_NE(form->Image1->Icon(), nullptr) << "the shell gives icons again";
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(gStaleIcon, &info)) << "a handle that was not given is not freed";
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(gStaleIcon);
    gStaleIcon = nullptr;
}

// ------------------------------------- the candidate after the question

// The pixels of a window's rectangle as the screen shows them.
std::vector<DWORD> ScreenPixels(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height stores the top row first, so the pixels run in reading order.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, dib);
    // Copies from the screen, not from the window, so leftovers and missed painting show up as a
    // user would see them.
    BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may hold drawing calls back in a batch; the flush completes the copy before the memory
    // is read directly.
    GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits);
    // At 32 bits a pixel the rows need no padding, so the image is exactly w × h values. They are
    // copied out because deleting the bitmap frees its memory.
    std::vector<DWORD> pixels(first, first + static_cast<size_t>(w) * static_cast<size_t>(h));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    ReleaseDC(nullptr, screen);
    return pixels;
}

TEST_F(UserInput, TheCandidateIsWhollyPaintedAfterTheQuestionIsAnswered) {
    PumpFor(300);
    const std::string longName =
        folder.File(std::string(60, 'n') + "\\" + std::string(70, 'm') + ".txt", "x");
    const std::string pending = folder.File("pending.txt");
    SendMessageW(form->Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({pending}, {40, 50})), 0);
    PumpFor(300);
    ASSERT_FALSE(form->CandidateRegistered());
    // The real question box, answered Yes from outside.
    const TMessageBoxHandler recorder = SetMessageBoxHandler(nullptr);
    bool asked = false;
    RunAnswered(
        [&] {
            SendMessageW(form->Handle(), WM_DROPFILES,
                         reinterpret_cast<WPARAM>(MakeDrop({longName}, {40, 50})), 0);
            return true;
        },
        [&](const std::atomic<bool>& stop) {
            if (HWND box = WaitForDialog(false, stop)) {
                asked = true;
                Sleep(200);
                AnswerYes(box);
            }
        });
    SetMessageBoxHandler(recorder);
    ASSERT_TRUE(asked);
    ASSERT_EQ(form->Candidate(), longName);
    PumpFor(500);
    const std::vector<DWORD> shown = ScreenPixels(form->Label1->Handle());
    RedrawWindow(form->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(300);
    const std::vector<DWORD> painted = ScreenPixels(form->Label1->Handle());
    ASSERT_EQ(shown.size(), painted.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differing += shown[i] != painted[i];
    EXPECT_EQ(differing, 0u) << "of " << shown.size() << " pixels";
}

// ------------------------------------------- a volume without file IDs

ScopedImportPatch* gFileInfoPatch = nullptr;
// Calls the real function and clears only the file index, so attributes, times and volume number
// stay true. R, sub and deep then look alike by index, and code that knew folders by it alone
// would take sub for R met again.
BOOL WINAPI FileInfoWithoutIds(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
    using Real = BOOL(WINAPI*)(HANDLE, BY_HANDLE_FILE_INFORMATION*);
    const BOOL ok = gFileInfoPatch->Original<Real>()(file, info);
    if (ok) {
        info->nFileIndexHigh = 0;
        info->nFileIndexLow = 0;
    }
    return ok;
}

TEST_F(UserInput, AVolumeWithoutFileIdsStillExpandsEveryFolder) {
    const std::string R = folder.Folder("R");
    const std::string deepFile = folder.File("R\\sub\\deep\\file.txt");
    const std::string x = folder.File("R\\x.txt");
    SetCatalogue(*form, {});
    form->CheckBox1->SetChecked(true); // a drop registers at once
    ScopedImportPatch patch("GetFileInformationByHandle",
                            reinterpret_cast<void*>(&FileInfoWithoutIds));
    gFileInfoPatch = &patch;
    ASSERT_TRUE(patch.Ok());
    SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({R}, {40, 50})),
                 0);
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{R});
    EXPECT_EQ(form->LaunchList().ToVector(),
              (std::vector<std::string>{R, R + "\\sub", R + "\\sub\\deep", deepFile, x}));
    ASSERT_EQ(form->PopupMenu1->Items()->Count(), 1);
    TMenuItem* head = form->PopupMenu1->Items()->Items(0);
    ASSERT_EQ(head->Count(), 2);
    EXPECT_EQ(head->Items(0)->Count(), 1) << "sub is a submenu";

    // A link back to R cannot be recognised there: it is expanded until the
    // paths grow too long for the system, and the build ends.
    if (MakeFolderLink(R + "\\loop", R)) {
        Click(form->Button5);
        EXPECT_TRUE(SettleCatalogue(*form));
        EXPECT_GT(form->LaunchList().Count(), 10);
        for (int i = 0; i < form->LaunchList().Count(); ++i)
            EXPECT_LT(form->LaunchList().Strings(i).size(), size_t(MAX_PATH));
    }
    gFileInfoPatch = nullptr;
}

} // namespace
