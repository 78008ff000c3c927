// The main window's life: hiding and closing with a pending candidate,
// the size limits, the first-show tab rule and the end-of-logon query.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "platform/Handles.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "components/TrayIcon.h"
#include "mainwindow/UnMein.h"
#include "mainwindow/Unopen.h"
#include "platform/Unicode.h"

namespace {

class Lifecycle : public MainFormTest {
protected:
    // The path chosen and not registered; nothing was pending before.
    void MakePending(const std::string& path) { form->OfferCandidate(path); }
    bool Visible() { return IsWindowVisible(form->Handle()) != FALSE; }
};

// A window's text as Windows holds it.
std::string WindowText(HWND window) {
    // Zeroed, so a failed read gives an empty string. Text beyond 255 characters is cut, as the
    // last place is for the terminator.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return Utf8(text);
}

// A solid icon of one colour at the standard size.
HICON SolidIcon(COLORREF color) {
    const int size = GetSystemMetrics(SM_CXICON);
    // A COLORREF keeps red in its lowest byte, a 32-bit bitmap pixel keeps blue there and alpha in
    // the top one. RGB(255, 0, 0), which is 0x000000FF, therefore becomes 0xFFFF0000.
    const DWORD pixel =
        0xFF000000 | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
    std::vector<DWORD> pixels(static_cast<size_t>(size * size), pixel);
    HBITMAP bits = CreateBitmap(size, size, 1, 32, pixels.data());
    // Rows of a one-bit bitmap are padded to 16 bits: a size of 32 gives (47 / 16) * 2 = 4 bytes a
    // row and 128 in all. Zero bits in the mask make the icon opaque everywhere.
    std::vector<BYTE> maskBits(static_cast<size_t>(((size + 15) / 16) * 2 * size), 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits.data());
    ICONINFO info{TRUE, 0, 0, mask, bits};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so these are released here. The returned icon
    // belongs to the caller.
    DeleteObject(bits);
    DeleteObject(mask);
    return icon;
}

// The colour in the middle of an icon, and its width.
std::pair<COLORREF, int> Look(HICON icon) {
    ICONINFO info{};
    // A missing icon yields a colour and a width that no real icon has, so the caller's comparison
    // fails instead of reading a null handle.
    if (!icon || !GetIconInfo(icon, &info))
        return {CLR_INVALID, 0};
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    const COLORREF color = GetPixel(dc, bm.bmWidth / 2, bm.bmHeight / 2);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back in
    // first. The two bitmaps are copies made by GetIconInfo and are the caller's to delete.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return {color, bm.bmWidth};
}

// Runs each way of showing on a form of its own and asks the window itself, through WM_GETICON,
// which icons it carries. Colour tells whose icon it is; width tells whether the big and small
// slots got their own size.
TEST(MainWindowIcon, TheCaptionShowsTheApplicationsIconOnEveryWayToTheScreen) {
    struct Case {
        const char* name;
        std::function<void(TFmMein&)> show;
    };
    const std::vector<Case> cases = {
        {"shown at once", [](TFmMein& form) { form.ShowForm(); }},
        {"made hidden, shown later",
         [](TFmMein& form) {
             // Called for its effect: asking for the handle makes the window while it is still
             // hidden.
             form.Handle();
             form.ShowForm();
         }},
        {"made anew",
         [](TFmMein& form) {
             form.ShowForm();
             // The new window starts without the icons given to the old one, so they have to be
             // set again.
             form.RecreateWnd();
             form.ShowForm();
         }},
        {"icon given after the window was made",
         [](TFmMein& form) {
             form.Handle();
             // The window already exists and has seen the red icon; turning blue shows that a
             // later change of the application's icon reaches it.
             Application->Icon()->SetHandle(SolidIcon(RGB(0, 0, 255)));
             form.ShowForm();
         }},
    };
    const int smallSize = GetSystemMetrics(SM_CXSMICON);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Application->Icon()->SetHandle(SolidIcon(RGB(255, 0, 0)));
        // Declared outside the inner block so that the folder outlives the form that uses it.
        TempFolder folder;
        {
            TFmMein form(nullptr);
            form.SetAppDir(folder.Path());
            form.DoCreate();
            c.show(form);
            // Read after the show, so it follows the icon then in force: red in the first three
            // cases, blue in the last.
            const COLORREF expected = Look(Application->Icon()->Handle()).first;
            ASSERT_NE(expected, CLR_INVALID);
            const auto big =
                Look(reinterpret_cast<HICON>(SendMessageW(form.Handle(), WM_GETICON, ICON_BIG, 0)));
            const auto little = Look(
                reinterpret_cast<HICON>(SendMessageW(form.Handle(), WM_GETICON, ICON_SMALL, 0)));
            EXPECT_EQ(big.first, expected);
            EXPECT_EQ(big.second, GetSystemMetrics(SM_CXICON));
            EXPECT_EQ(little.first, expected);
            EXPECT_EQ(little.second, smallSize);
            form.Hide();
        }
        // The application outlives the test; without this its icon would still be there for the
        // tests that follow.
        Application->Icon()->Clear();
    }
}

TEST_F(Lifecycle, HideWithAPendingCandidateAsksFirst) {
    form->ShowForm();
    MakePending("C:\\x.txt");
    MessageBoxRecorder boxes;
    boxes.Answer({IDNO});
    form->Button1Click(nullptr);
    EXPECT_TRUE(Visible()) << "No keeps the window on screen";
    EXPECT_FALSE(form->CandidateRegistered());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              "現在表示中のファイルはまだ未登録です。\r\nフォームを最小化してかまいませんか。");
    EXPECT_EQ(boxes.Boxes()[0].Caption, "確認");

    boxes.Answer({IDYES});
    form->Button1Click(nullptr);
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(form->CandidateRegistered());
    EXPECT_FALSE(form->btnRegist->Enabled());
    EXPECT_EQ(form->Label1->Caption(), "");
    EXPECT_EQ(form->Candidate(), "C:\\x.txt") << "the candidate's text is kept";

    form->ShowForm();
    form->Button1Click(nullptr);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(boxes.Boxes().size(), 2u) << "nothing pending, no question";
}

TEST_F(Lifecycle, ExitWithAPendingCandidateAsksAndNoKeepsRunning) {
    form->ShowForm();
    MakePending("C:\\x.txt");
    MessageBoxRecorder boxes;
    // Answers are used up in order, one for each box: the first click gets No, the second Yes.
    boxes.Answer({IDNO, IDYES});
    form->BitBtn1Click(nullptr);
    EXPECT_TRUE(Visible());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              "現在表示中のファイルはまだ未登録です。\r\nプログラムを終了してかまいませんか？");
    // No has left the candidate pending, so the same click asks again.
    form->BitBtn1Click(nullptr);
    EXPECT_FALSE(Visible()) << "Yes closes the window";
}

TEST_F(Lifecycle, TrayMenuItemsShowAndExit) {
    form->N1->Click();
    EXPECT_TRUE(Visible());
    // No candidate was chosen, so leaving through the menu item goes straight to hiding the
    // window.
    form->N2->Click();
    EXPECT_FALSE(Visible());
}

// Width and height are limited separately: 300x200 is raised to 459x425, while 600x300 keeps its
// width and has only its height raised.
TEST_F(Lifecycle, NeverSmallerThanTheDesignSizeAndTheTreeFollows) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    for (const Case c :
         {Case{300, 200, 459, 425}, Case{600, 300, 600, 425}, Case{700, 520, 700, 520}}) {
        // The sizes are those of the whole window, frame included, as GetWindowRect reports them.
        SetWindowPos(form->Handle(), nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
        RECT r{};
        GetWindowRect(form->Handle(), &r);
        EXPECT_EQ(r.right - r.left, c.expectedWidth);
        EXPECT_EQ(r.bottom - r.top, c.expectedHeight);
        // The tree keeps its top left corner and takes up the change in size. At 700x520 it
        // measures 674x304, at the smallest size 433x209.
        EXPECT_EQ(form->TreeView1->Width(), c.expectedWidth - 26);
        EXPECT_EQ(form->TreeView1->Height(), c.expectedHeight - 216);
        EXPECT_EQ(form->TreeView1->Left(), 8);
        EXPECT_EQ(form->TreeView1->Top(), 176);
    }
}

TEST_F(Lifecycle, FirstShowOpensOnTheFirstTabLaterShowsKeepTheLastOne) {
    // Starts from a tab other than the first, since otherwise the test would pass without the
    // first show changing anything.
    form->PageControl1->SetActivePage(form->TabSheet3);
    form->ShowForm();
    // Lets messages posted by the show be handled before the tab is read, here and after the later
    // calls.
    PumpMessages();
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet1);
    form->PageControl1->SetActivePage(form->TabSheet2);
    form->HideForm();
    PumpMessages();
    form->ShowForm();
    PumpMessages();
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet2);
}

// Compares the start-up state with a table of places and captions, taken from the real windows
// rather than from the controls' own properties, so that a value which never reached Windows is
// noticed.
TEST_F(Lifecycle, MainWindowLayout) {
    EXPECT_EQ(form->Caption(), "Dorvane v1.00");
    const LONG_PTR style = GetWindowLongPtrW(form->Handle(), GWL_STYLE);
    // The window can be resized and has a system menu, but neither a minimise nor a maximise box.
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    struct Place {
        TWinControl* control;
        TWinControl* parent;
        int left, top, width, height;
        const char* caption;
    };
    // Places are relative to the parent's client area. A height of -1 and a null caption mean that
    // the value is not compared.
    const Place places[] = {
        {form->PageControl1, form.get(), 8, 0, 433, 169, nullptr},
        {form->btnSelectFolder, form->TabSheet1, 8, 8, 89, 25, "フォルダ指定"},
        {form->btnSelectFile, form->TabSheet1, 104, 8, 89, 25, "ファイル指定"},
        {form->btnRegist, form->TabSheet1, 328, 109, 89, 25, "登録"},
        {form->Button1, form->TabSheet1, 246, 8, 75, 25, "最小化"},
        {form->BitBtn1, form->TabSheet1, 326, 8, 91, 25, "プログラム終了"},
        {form->ComboBox3, form->TabSheet2, 16, 8, 169, -1, nullptr},
        {form->CheckBox3, form->TabSheet2, 200, 8, 209, 17, "同一ファイルの複数登録を行わない"},
        {form->Button5, form->TabSheet2, 248, 104, 75, 25, "再構築"},
        {form->Button4, form->TabSheet2, 336, 104, 75, 24, "全消去"},
        {form->SpeedButton2, form->TabSheet3, 96, 64, 145, 25, "起動ファイル変更"},
        {form->SpeedButton1, form->TabSheet3, 264, 64, 145, 25, "デフォルトに戻す"},
        {form->Button3, form->TabSheet3, 96, 109, 145, 25, "任意ファイルの読み込み"},
        {form->Button2, form->TabSheet3, 264, 109, 145, 25, "任意ファイル名で保存"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.control->Name());
        EXPECT_EQ(GetParent(p.control->Handle()), p.parent->Handle());
        RECT r{};
        GetWindowRect(p.control->Handle(), &r);
        // GetWindowRect gives screen coordinates. Passing the rectangle as two points converts
        // both corners at once: with the parent's client area starting at x = 200, a screen left
        // of 208 becomes 8.
        MapWindowPoints(nullptr, p.parent->Handle(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, p.left);
        EXPECT_EQ(r.top, p.top);
        EXPECT_EQ(r.right - r.left, p.width);
        if (p.height >= 0) {
            EXPECT_EQ(r.bottom - r.top, p.height);
        }
        if (p.caption) {
            EXPECT_EQ(p.control->Caption(), p.caption);
            // Read back from the window as well, which would show characters lost on the way to
            // Windows.
            EXPECT_EQ(WindowText(p.control->Handle()), p.caption) << "as the window shows it";
        }
    }
    EXPECT_FALSE(form->btnRegist->Enabled());
    EXPECT_TRUE(form->CheckBox3->Checked());
    EXPECT_EQ(form->N1->Caption(), "フォーム表示");
    EXPECT_EQ(form->N2->Caption(), "プログラム終了");
    EXPECT_EQ(form->N3->Caption(), "このアイテムを削除");
    LOGFONTW font{};
    // The handle returned by WM_GETFONT remains the button's, so it is only looked at and not
    // deleted.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form->Button1->Handle(), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_EQ(Utf8(font.lfFaceName), "ＭＳ Ｐゴシック");
    // A negative height measures the characters without the leading above them; 12 pixels are 9
    // points at 96 dots per inch.
    EXPECT_EQ(font.lfHeight, -12);
    EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
}

// ------------------------------------------------------------ saving

// Each test writes its files first and creates the form itself.
class Saving : public MainFormTest {
protected:
    Saving() : MainFormTest(Start::Later) {}
    // Raw bytes, so that the line ends count in the comparisons too.
    std::string List() { return ReadFileBytes(folder / "default.dvn"); }
};

TEST_F(Saving, DestroyingTheWindowWritesTheListThenTheSettings) {
    const std::string a = folder.File("a.txt");
    CreateForm();
    RegisterPaths(*form, {a});
    form->CheckBox1->SetChecked(true);
    CloseForm();
    EXPECT_EQ(List(), a + "\r\n");
    const std::string ini = ReadFileBytes(folder / "qelmor.ini");
    EXPECT_NE(ini.find("DDReg=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Load=" + (folder / "default.dvn")), std::string::npos) << ini;

    // A new run comes back to the same state.
    CreateForm();
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{a});
    EXPECT_TRUE(form->CheckBox1->Checked());
    EXPECT_EQ(form->Caption(), "Dorvane v1.00");
}

TEST_F(Saving, EndOfLogonSavesAtTheQueryAndAgainAtTheEnd) {
    const std::string a = folder.File("a.txt");
    CreateForm();
    RegisterPaths(*form, {a});
    const LRESULT answer = SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    EXPECT_EQ(answer, TRUE);
    EXPECT_EQ(List(), a + "\r\n") << "saved during the query";
    // The log-off was cancelled elsewhere; the user changes the list and
    // closes: the close query saves, now that the logon was said to end
    // (the file it wrote is gone, so only a save makes it again), and so
    // does the destruction.
    ASSERT_TRUE(DeleteFileW(Wide(folder / "default.dvn").c_str()));
    Click(form->Button4); // "全消去"
    form->Close();
    EXPECT_TRUE(FileExists(folder / "default.dvn")) << "the close query saved";
    EXPECT_EQ(List(), "");
    const std::string b = folder.File("b.txt");
    RegisterPaths(*form, {b});
    CloseForm();
    EXPECT_EQ(List(), b + "\r\n");
}

TEST_F(Saving, AnEndOfLogonBeforeTheListIsLoadedLeavesTheFilesAsTheyAre) {
    // The query can arrive while the start-up is still building the
    // catalogue (inside a shell call). The files on disk then still hold
    // the user's state and must not be replaced by a list not yet loaded.
    const std::string a = folder.File("a.txt");
    const std::string b = folder.File("b.txt");
    const std::string list = folder.File("default.dvn", a + "\r\n" + b + "\r\n");
    const std::string ini = folder.File("qelmor.ini", "[Regist]\r\nDDReg=1\r\n");
    MessageBoxRecorder boxes;
    NewForm();
    LRESULT answer = FALSE;
    const TNotifyEvent create = form->OnCreate;
    form->OnCreate = [&](TObject* sender) {
        answer = SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        create(sender);
    };
    form->DoCreate();
    EXPECT_EQ(answer, TRUE) << "nothing to save yet, so the logon may end";
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(list), a + "\r\n" + b + "\r\n");
    EXPECT_EQ(ReadFileBytes(ini), "[Regist]\r\nDDReg=1\r\n");
    // The logon did not end after all: the start-up completes and the
    // close-time save writes the whole list.
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{a, b}));
    const std::string c = folder.File("c.txt");
    RegisterPaths(*form, {c});
    CloseForm();
    EXPECT_EQ(ReadFileBytes(list), a + "\r\n" + b + "\r\n" + c + "\r\n");
}

TEST_F(Saving, AStartUpErrorAfterTheListWasReadDoesNotWriteItTwice) {
    // The catalogue build fails after the list was read (the tree takes no
    // item): the list in memory is the file's, so the close-time save
    // writes it once, not merged with the file again.
    const std::string a = folder.File("a.txt");
    const std::string list = folder.File("default.dvn", a + "\r\n");
    MessageBoxRecorder boxes;
    NewForm();
    auto refusal = std::make_unique<TreeInsertRefusal>(0);
    ASSERT_TRUE(refusal->Ok());
    form->DoCreate();
    ASSERT_EQ(boxes.Texts().size(), 1u) << "the build error is reported";
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{a});
    refusal.reset();
    CloseForm();
    EXPECT_EQ(ReadFileBytes(list), a + "\r\n");
}

TEST_F(Saving, AFailedListWriteAtTheQueryRefusesTheEndAndKeepsTheSettings) {
    CreateForm();
    RegisterPaths(*form, {folder.File("a.txt")});
    folder.File("qelmor.ini", "[Folder]\r\nExpand=1\r\n");
    ChooseStartupFile(*form, folder / "missing-folder\\list.dvn");
    MessageBoxRecorder boxes;
    const LRESULT answer = SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    EXPECT_EQ(answer, FALSE) << "the logon may not end";
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "ファイル " + form->StartupFile() + " を作成できません.");
    EXPECT_EQ(ReadFileBytes(folder / "qelmor.ini"), "[Folder]\r\nExpand=1\r\n");
    EXPECT_EQ(form->RegistList().Count(), 1) << "nothing is lost";
    Click(form->SpeedButton1); // back to the default list, for the close
}

TEST_F(Saving, AnUnreadableStartupFileIsReportedAndTheProgramGoesOn) {
    const std::string a = folder.File("a.txt");
    const std::string list = folder.File("default.dvn", a + "\r\n");
    FileHandle lock(
        CreateFileW(Wide(list).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(static_cast<bool>(lock));
    FmOpen = new TFmOpen(Application);
    FmOpen->ShowAndPaint();
    MessageBoxRecorder boxes;
    CreateForm();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "ファイル " + list + " は開けません.");
    EXPECT_EQ(FmOpen, nullptr) << "the splash is released all the same";
    PumpMessages();
    EXPECT_EQ(form->RegistList().Count(), 0);
    EXPECT_EQ(form->StartupFile(), list);
    // A save while the file is still unreadable leaves it as it was, and
    // its error tells why the list was not written.
    try {
        form->ShutdownSave();
        ADD_FAILURE() << "the save reported nothing";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "ファイル " + list + " は開けません");
    }
    lock.reset();
    EXPECT_EQ(ReadFileBytes(list), a + "\r\n");
    // Once it can be read, this run's entries are added after its own.
    const std::string b = folder.File("b.txt");
    RegisterPaths(*form, {b});
    CloseForm();
    EXPECT_EQ(ReadFileBytes(list), a + "\r\n" + b + "\r\n");
}

// ------------------------------------------ a taskbar not there at start

// The shell as at a logon: refuses the first adds (every add when the
// count is negative) and takes the rest.
int RefusedAdds = 0;
int AddsSeen = 0;
// Put in the place of the shell's notify function. Only adds are counted or refused. With
// RefusedAdds at 4 the first four fail and the fifth succeeds, which leaves AddsSeen at 5.
BOOL WINAPI LateShell(DWORD message, PNOTIFYICONDATAW) {
    if (message != NIM_ADD)
        return TRUE;
    ++AddsSeen;
    if (RefusedAdds == 0)
        return TRUE;
    // A negative count is left alone, so the refusals never run out.
    if (RefusedAdds > 0)
        --RefusedAdds;
    return FALSE;
}

// Each test creates the form itself, once the shell is set to refuse.
class LateTaskbar : public MainFormTest {
protected:
    LateTaskbar() : MainFormTest(Start::Later) {}
    void SetUp() override {
        AddsSeen = 0;
        // Short times keep the tests quick: a period of 800 holds 16 intervals of 50, enough for
        // the four refusals of the first test.
        TrayRetryInterval = 50;
        TrayRetryPeriod = 800;
        // The test program has no icon resource: the application's icon
        // makes the tray icon visible.
        Application->Icon()->SetHandle(SystemIcon());
        MainFormTest::SetUp();
    }
    void TearDown() override {
        CloseForm(); // while this shell and these boxes are still in place
        // Only after the form is gone, so that its icon is taken away through the same function
        // that accepted it.
        SetShellNotifyIcon(FShell);
        TrayRetryInterval = FInterval;
        TrayRetryPeriod = FPeriod;
        Application->Icon()->Clear();
    }
    // A member rather than a local, so that it also catches boxes shown while TearDown closes the
    // form.
    MessageBoxRecorder boxes;

private:
    // The setter returns the function it replaces, which TearDown hands back. The two times below
    // are likewise read before SetUp shortens them.
    TShellNotifyIcon FShell = SetShellNotifyIcon(LateShell);
    UINT FInterval = TrayRetryInterval;
    DWORD FPeriod = TrayRetryPeriod;
};

TEST_F(LateTaskbar, TheIconComesInLaterWithoutAWordAndTheWindowStaysHidden) {
    RefusedAdds = 4;
    CreateForm();
    EXPECT_FALSE(form->TrayIcon1->Added());
    // Stops as soon as the icon is in; 5000 is only the limit for a run in which it never comes.
    PumpFor(5000, [&] { return form->TrayIcon1->Added(); });
    EXPECT_TRUE(form->TrayIcon1->Added());
    EXPECT_EQ(AddsSeen, 5);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
}

TEST_F(LateTaskbar, NoIconForTheWholeWhileShowsTheMessageOnceAndTheWindow) {
    RefusedAdds = -1;
    const std::string a = folder.File("a.txt");
    CreateForm();
    EXPECT_FALSE(IsWindowVisible(form->Handle())) << "not before the while is over";
    PumpFor(5000, [&] { return !boxes.Texts().empty(); });
    PumpFor(300);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              TApplication::ErrorBoxText("タスクトレイにアイコンを登録できません。"));
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    // The user can still end the program, which writes its files.
    RegisterPaths(*form, {a});
    form->BitBtn1Click(nullptr);
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    CloseForm();
    EXPECT_EQ(ReadFileBytes(folder / "default.dvn"), a + "\r\n");
    EXPECT_NE(ReadFileBytes(folder / "qelmor.ini").find("[File]"), std::string::npos);
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

} // namespace

// ------------------------------------------------------------ the end

namespace {

// CreateForm passes only the owner to the constructor, so the folder has to reach the form by this
// way. It must be set before the form is created.
std::string gShutdownFolder;

// The main window as the program makes it, in a folder of the test's own.
class ShutdownForm : public TFmMein {
public:
    explicit ShutdownForm(TComponent* owner) : TFmMein(owner) { SetAppDir(gShutdownFolder); }
};

} // namespace

TEST(ApplicationShutdown, AFormLeftToTheApplicationGoesWithItsIconAndSavesOnce) {
    TempFolder folder; // outlives the form, which saves into it
    gShutdownFolder = folder.Path();
    MessageBoxRecorder boxes;
    const int icons = TrayIconList().Count();
    auto* form = Application->CreateForm<ShutdownForm>(); // never deleted by hand
    ASSERT_EQ(Application->MainForm(), form);
    ASSERT_EQ(TrayIconList().Count(), icons + 1);
    RegisterPaths(*form, {folder.File("a.txt")});
    // Every save shows its failure: the boxes count the saves.
    ChooseStartupFile(*form, folder / "missing folder\\default.dvn");

    Application->Shutdown();
    ASSERT_EQ(boxes.Texts().size(), 1u) << "saved once, at the shutdown";
    EXPECT_EQ(boxes.Texts()[0],
              "ファイル " + (folder / "missing folder\\default.dvn") + " を作成できません.");
    EXPECT_EQ(Application->ComponentCount(), 0);
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(TrayIconList().Count(), icons) << "the icon went with its form";
}
