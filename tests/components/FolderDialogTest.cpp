#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/CSelFDlg.h"
#include "support/TestSupport.h"
#include "support/TopWindows.h"
#include "platform/Unicode.h"

#include <commctrl.h>
#include <ole2.h>

namespace {

class TTestForm : public TForm {
public:
    using TForm::TForm;
};

// Posted and not sent, so the step that presses the button returns before the dialog acts on it. A
// timer message comes only when no posted message is waiting, so the press is handled before the
// next step runs.
void Press(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

BOOL CALLBACK CollectChild(HWND wnd, LPARAM data) {
    auto* found = reinterpret_cast<std::vector<HWND>*>(data);
    found->push_back(wnd);
    return TRUE;
}

// EnumChildWindows also goes into children of children, so controls nested deeper in the browser
// are found.
std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> children;
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

std::string WindowText(HWND wnd) {
    wchar_t text[512] = {};
    GetWindowTextW(wnd, text, 512);
    return Utf8(text);
}

bool ShowsText(HWND dialog, const std::string& text) {
    for (HWND child : Children(dialog))
        if (WindowText(child) == text)
            return true;
    return false;
}

// Null when the dialog has no tree. A message to a null window returns 0, so SelectedItemText then
// gives an empty string and ClickItem gives false.
HWND TreeOf(HWND dialog) {
    for (HWND child : Children(dialog))
        if (ClassNameOf(child) == "SysTreeView32")
            return child;
    return nullptr;
}

// The buffer starts as zeros, so a failed request gives an empty string, and its one element
// beyond cchTextMax keeps the text terminated.
std::string ItemText(HWND tree, HTREEITEM item) {
    wchar_t text[261] = {};
    TVITEMW tvi{};
    tvi.mask = TVIF_TEXT;
    tvi.hItem = item;
    tvi.pszText = text;
    tvi.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tvi));
    return Utf8(text);
}

// The text of the item selected in the browser's tree.
std::string SelectedItemText(HWND dialog) {
    const HWND tree = TreeOf(dialog);
    const auto item =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    return item ? ItemText(tree, item) : std::string();
}

// Selects a child of the tree's root as the user would, by clicking it.
bool ClickItem(HWND dialog, const std::string& text) {
    const HWND tree = TreeOf(dialog);
    const auto root =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    // Only direct children of the root are looked at, which is where the subfolders of a temporary
    // root stand.
    auto item = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
    // Making an item the caret sends the same selection notice as a click, so the browser reports
    // it to the component. The first item with exactly this text is taken.
    for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                 reinterpret_cast<LPARAM>(item))))
        if (ItemText(tree, item) == text)
            return SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) !=
                   0;
    return false;
}

// Runs steps against the open browser from a thread timer, which fires
// inside the browser's own message loop: one step per tick once the dialog
// is open. A dialog still open after the time limit is cancelled and the
// test fails, so no test ever waits on a dialog.
//
// With an `initialItem`, the steps start once the browser's tree shows that
// item selected. The driver records, through a thread hook, the paths of the
// selections the component sends, so tests assert the request itself: the
// first browser of a Wine process now and then ignores the initial request
// (seen about once in 200 runs); when the item has not shown within a
// second, the driver clicks it, so that the steps start where the test asked.
class BrowserDriver {
public:
    using Step = std::function<void(HWND dialog)>;

    BrowserDriver(TSelectFolderDialog& dialog, std::vector<Step> steps,
                  std::string initialItem = std::string(), DWORD limitMs = 15000)
        : FDialog(dialog), FSteps(std::move(steps)), FInitialItem(std::move(initialItem)),
          FLimit(limitMs), FStart(GetTickCount()) {
        // The hook and timer callbacks are plain functions that find their driver through
        // Current(), so it is set before either is installed. A second driver alive at the same
        // time would take its place, which is why a test with two runs closes the first driver in
        // a block.
        Current() = this;
        FHook = SetWindowsHookExW(WH_CALLWNDPROC, RecordSelection, nullptr, GetCurrentThreadId());
        // A timer without a window calls Tick from whatever message loop runs on this thread, here
        // the browser's.
        FTimer = SetTimer(nullptr, 0, 60, Tick);
    }
    // Runs once Execute() has returned. The callbacks are removed before Current() is cleared, and
    // only then is the outcome judged.
    ~BrowserDriver() {
        KillTimer(nullptr, FTimer);
        UnhookWindowsHookEx(FHook);
        Current() = nullptr;
        EXPECT_FALSE(FTimedOut) << "the browser was still open after the time limit";
        EXPECT_EQ(FNext, FSteps.size()) << "steps left undone: the dialog closed early";
    }
    BrowserDriver(const BrowserDriver&) = delete;
    BrowserDriver& operator=(const BrowserDriver&) = delete;

    // Paths of the selections sent to the browser so far, in order.
    const std::vector<std::string>& SentSelections() const { return FSent; }

private:
    static BrowserDriver*& Current() {
        static BrowserDriver* current = nullptr;
        return current;
    }
    // The hook sees sent messages before their window does. With wParam 0 the lParam is an item ID
    // list, otherwise a path string, so only ID lists are recorded, as paths. The structure is
    // read only for HC_ACTION, and the call is passed on in either case.
    static LRESULT CALLBACK RecordSelection(int code, WPARAM wParam, LPARAM lParam) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        BrowserDriver* self = Current();
        if (code == HC_ACTION && self && sent->message == BFFM_SETSELECTIONW && sent->wParam == 0)
            self->FSent.push_back(PidlPath(reinterpret_cast<LPCITEMIDLIST>(sent->lParam)));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (BrowserDriver* self = Current())
            self->OnTick();
    }
    void OnTick() {
        HWND dialog = FDialog.DialogHandle();
        // Unsigned subtraction stays right when the tick count wraps. The time runs from the
        // driver's construction, not from the dialog's opening.
        const DWORD elapsed = GetTickCount() - FStart;
        if (elapsed > FLimit) {
            FTimedOut = true;
            // The component may have no handle to report, so a window of the system's dialog class
            // is looked for in this process. The cancel is posted again on later ticks for as long
            // as the loop runs.
            if (!dialog) {
                const std::vector<HWND> found = TopLevelWindows(GetCurrentProcessId(), "#32770");
                if (!found.empty())
                    dialog = found.front();
            }
            if (dialog)
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        if (!dialog || !IsWindowVisible(dialog) || FNext >= FSteps.size() || FRunning)
            return;
        // Asked only before the first step. If the item shows by the tick at 180 ms, the steps
        // start there; if it hasn't by 1000 ms, it is clicked and the first step follows in the
        // same tick.
        if (FNext == 0 && !FInitialItem.empty() && SelectedItemText(dialog) != FInitialItem) {
            if (elapsed < 1000)
                return;
            EXPECT_TRUE(ClickItem(dialog, FInitialItem)) << FInitialItem;
        }
        FRunning = true; // a step's own message loop may let the timer in again
        // FNext moves on before the step runs, so the destructor counts a step as done once it has
        // started, even if an ASSERT leaves it early.
        FSteps[FNext++](dialog);
        FRunning = false;
    }
    TSelectFolderDialog& FDialog;
    std::vector<Step> FSteps;
    std::string FInitialItem;
    DWORD FLimit;
    DWORD FStart;
    HHOOK FHook = nullptr;
    UINT_PTR FTimer = 0;
    size_t FNext = 0;
    bool FRunning = false;
    bool FTimedOut = false;
    std::vector<std::string> FSent;
};

class FolderDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tests need a process whose code page is 932. OleInitialize gives the thread the COM
        // apartment that the shell's browser works in.
        ASSERT_EQ(GetACP(), 932u);
        OleInitialize(nullptr);
    }

    // A dialog rooted at a temporary folder with the subfolders a and b.
    void Prepare(TSelectFolderDialog& dialog) {
        dialog.SetRootDir(Temp.Path());
        dialog.OnShow = [this](TObject*) { ++Shows; };
        dialog.OnClose = [this](TObject*) { ++Closes; };
        dialog.OnFolderChange = [this](TObject*) { ++Changes; };
    }

    // Declared first because A and B make their folders in it while they are initialised.
    TempFolder Temp;
    const std::string A = Temp.Folder("a");
    const std::string B = Temp.Folder("b");
    int Shows = 0;
    int Closes = 0;
    int Changes = 0;
};

TEST_F(FolderDialog, OkReturnsTheSelectedFolderAndItBecomesTheNextSelection) {
    TSelectFolderDialog dialog(nullptr);
    Prepare(dialog);
    dialog.SetSelectDir(A);
    {
        // The step refers to the driver still being built. That works because it runs only later,
        // from the timer inside Execute().
        BrowserDriver driver(dialog, {[&](HWND dlg) {
                                 EXPECT_EQ(driver.SentSelections(), std::vector<std::string>{A});
                                 EXPECT_EQ(Shows, 1);
                                 Press(dlg, IDOK);
                             }},
                             "a");
        EXPECT_TRUE(dialog.Execute());
    }
    EXPECT_EQ(dialog.SelectDir(), A);
    EXPECT_EQ(dialog.DialogHandle(), nullptr);
    EXPECT_EQ(Closes, 1);

    // The second driver starts a record of its own, so its single entry is what the second run
    // sent. Shows and Closes go on counting across both runs.
    dialog.SetSelectDir(B);
    EXPECT_EQ(dialog.SelectDir(), B) << "closed: only stored";
    BrowserDriver driver(dialog, {[&](HWND dlg) {
                             EXPECT_EQ(driver.SentSelections(), std::vector<std::string>{B});
                             Press(dlg, IDOK);
                         }},
                         "b");
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.SelectDir(), B);
    EXPECT_EQ(Shows, 2);
    EXPECT_EQ(Closes, 2) << "once per run";
}

TEST_F(FolderDialog, CancelRestoresRootDirAndSelectDir) {
    TSelectFolderDialog dialog(nullptr);
    Prepare(dialog);
    dialog.SetSelectDir(A);
    BrowserDriver driver(dialog, {[&](HWND dlg) {
                             // Opening on a may already have raised OnFolderChange, so the count
                             // is taken just before the click.
                             const int changes = Changes;
                             // A failure here leaves only this step: Cancel is never pressed, and
                             // the driver closes the dialog at its time limit.
                             ASSERT_TRUE(ClickItem(dlg, "b"));
                             EXPECT_EQ(dialog.SelectDir(), B) << "follows the selection";
                             EXPECT_EQ(Changes, changes + 1);
                             dialog.SetSelectDir(A);
                             EXPECT_EQ(driver.SentSelections().back(), A);
                             // Changed while the browser is open, so that Cancel has something to
                             // put back: afterwards RootDir() is the temporary folder again.
                             dialog.SetRootDir(B);
                             Press(dlg, IDCANCEL);
                         }},
                         "a");
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.SelectDir(), A);
    EXPECT_EQ(dialog.RootDir(), Temp.Path());
    EXPECT_EQ(Closes, 1);
}

TEST_F(FolderDialog, OkVetoedByOnCanCloseKeepsTheDialogOpen) {
    TSelectFolderDialog dialog(nullptr);
    Prepare(dialog);
    dialog.SetSelectDir(B);
    // The first OK is refused and the second allowed; asked is both the number of questions and
    // the index of the next answer.
    std::vector<bool> answers{false, true};
    size_t asked = 0;
    bool returned = false;
    dialog.OnCanClose = [&](TObject* sender, bool& canClose) {
        EXPECT_EQ(sender, &dialog);
        EXPECT_TRUE(canClose);
        canClose = answers.at(asked++);
    };
    {
        BrowserDriver driver(dialog,
                             {[&](HWND dlg) { Press(dlg, IDOK); },
                              [&](HWND dlg) {
                                  EXPECT_EQ(asked, 1u);
                                  EXPECT_FALSE(returned);
                                  EXPECT_TRUE(IsWindowVisible(dlg));
                                  EXPECT_EQ(dialog.DialogHandle(), dlg);
                                  EXPECT_EQ(Closes, 0);
                                  Press(dlg, IDOK);
                              }},
                             "b");
        returned = dialog.Execute();
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(dialog.SelectDir(), B);
    EXPECT_EQ(Closes, 1);
}

TEST_F(FolderDialog, ADeletedInitialFolderOpensWithoutASelectionAndNoError) {
    MessageBoxRecorder boxes;
    const std::string gone = Temp.Folder("gone");
    RemoveDirectoryW(Wide(gone).c_str());
    ASSERT_FALSE(DirectoryExists(gone));
    TSelectFolderDialog dialog(nullptr);
    Prepare(dialog);
    dialog.SetSelectDir(gone);
    // No initial item is given, since a folder that is gone can't show in the tree. No ID list can
    // be made for its path either, so nothing is sent, and after Cancel SelectDir() still holds
    // the old path.
    BrowserDriver driver(dialog, {[&](HWND dlg) {
                             EXPECT_EQ(Shows, 1);
                             EXPECT_NE(SelectedItemText(dlg), "gone");
                             EXPECT_TRUE(driver.SentSelections().empty());
                             Press(dlg, IDCANCEL);
                         }});
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.SelectDir(), gone);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Closes, 1);
}

TEST_F(FolderDialog, HandlerErrorsAreShownAndTheDialogGoesOn) {
    MessageBoxRecorder boxes;
    TSelectFolderDialog dialog(nullptr);
    dialog.SetRootDir(Temp.Path());
    int canCloseCalls = 0;
    dialog.OnShow = [](TObject*) { throw Exception("表示の失敗"); };
    dialog.OnFolderChange = [](TObject*) { throw Exception("選択の失敗"); };
    // The second time it returns without touching canClose, which arrives as true, so the second
    // OK closes the dialog.
    dialog.OnCanClose = [&](TObject*, bool&) {
        if (++canCloseCalls == 1)
            throw Exception("確認の失敗");
    };
    dialog.OnClose = [](TObject*) { throw Exception("終了の失敗"); };
    // No SelectDir is set, so the click on a is the one selection change, and its error text
    // appears once in the expected list.
    BrowserDriver driver(dialog, {[&](HWND dlg) { ClickItem(dlg, "a"); },
                                  [&](HWND dlg) { Press(dlg, IDOK); },
                                  [&](HWND dlg) {
                                      EXPECT_EQ(canCloseCalls, 1);
                                      EXPECT_TRUE(IsWindowVisible(dlg)) << "an error vetoes";
                                      Press(dlg, IDOK);
                                  }});
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.SelectDir(), A);
    const std::vector<std::string> expected{
        TApplication::ErrorBoxText("表示の失敗"), TApplication::ErrorBoxText("選択の失敗"),
        TApplication::ErrorBoxText("確認の失敗"), TApplication::ErrorBoxText("終了の失敗")};
    EXPECT_EQ(boxes.Texts(), expected);
}

TEST_F(FolderDialog, NamesOutsideTheCodePageGoInAndComeBackWhole) {
    // Hangul has no place in code page 932.
    const std::string name = "폴더 表";
    const std::string folder = Temp.Folder(name);
    const std::string prompt = "登録するフォルダ 선택";
    TSelectFolderDialog dialog(nullptr);
    Prepare(dialog);
    dialog.SetOptions({bifReturnOnlyFSDirs, bifStatusText});
    dialog.SetPrompt(prompt);
    dialog.SetStatusText("상태");
    dialog.SetSelectDir(A);
    {
        BrowserDriver driver(dialog, {[&](HWND dlg) {
                                 EXPECT_TRUE(ShowsText(dlg, prompt));
                                 EXPECT_TRUE(ShowsText(dlg, "상태"));
                                 ASSERT_TRUE(ClickItem(dlg, name));
                                 EXPECT_EQ(dialog.SelectDir(), folder) << "follows the selection";
                                 Press(dlg, IDOK);
                             }},
                             "a");
        EXPECT_TRUE(dialog.Execute());
    }
    EXPECT_EQ(dialog.SelectDir(), folder);
    // The next run opens on it.
    BrowserDriver driver(dialog, {[&](HWND dlg) {
                             // SelectDir isn't set again: the folder returned by the first run is
                             // what the second one sends.
                             EXPECT_EQ(driver.SentSelections(), std::vector<std::string>{folder});
                             Press(dlg, IDOK);
                         }},
                         name);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.SelectDir(), folder);
}

TEST_F(FolderDialog, StatusTextOnlyWithItsOptionAndUpdatedAtOnce) {
    for (bool withOption : {true, false}) {
        SCOPED_TRACE(withOption);
        TSelectFolderDialog dialog(nullptr);
        Prepare(dialog);
        if (withOption)
            dialog.SetOptions({bifReturnOnlyFSDirs, bifStatusText});
        dialog.SetStatusText("最初の状態");
        BrowserDriver driver(dialog, {[&](HWND dlg) {
                                 // Without the option the setter may still be called while the
                                 // browser is open; its text just appears nowhere.
                                 EXPECT_EQ(ShowsText(dlg, "最初の状態"), withOption);
                                 dialog.SetStatusText("次の状態");
                                 EXPECT_EQ(ShowsText(dlg, "次の状態"), withOption);
                                 Press(dlg, IDCANCEL);
                             }});
        EXPECT_FALSE(dialog.Execute());
    }
}

TEST_F(FolderDialog, EnableOkSwitchesTheOkButton) {
    TSelectFolderDialog dialog(nullptr);
    Prepare(dialog);
    BrowserDriver driver(dialog, {[&](HWND dlg) {
                             const HWND ok = GetDlgItem(dlg, IDOK);
                             // The button is looked at right after each call, so it has to change
                             // at once and not when a message is next handled.
                             dialog.EnableOK(false);
                             EXPECT_FALSE(IsWindowEnabled(ok));
                             dialog.EnableOK(true);
                             EXPECT_TRUE(IsWindowEnabled(ok));
                             Press(dlg, IDCANCEL);
                         }});
    EXPECT_FALSE(dialog.Execute());
}

TEST_F(FolderDialog, SelectSpecialFolderAsksTheBrowserForItsList) {
    TSelectFolderDialog dialog(nullptr);
    // Rooted at the desktop and not at the temporary folder, so that the personal folder has a
    // place under the root.
    dialog.SetRootFolder(sfDesktop);
    TSHFolderInfo info;
    const PidlHandle expected = info.Own(SpecialFolderPidl(sfPersonal));
    const std::string personal = PidlPath(expected.get());
    ASSERT_FALSE(personal.empty());
    BrowserDriver driver(dialog, {[&](HWND dlg) {
                             dialog.SelectSpecialFolder(sfPersonal);
                             EXPECT_EQ(driver.SentSelections(), std::vector<std::string>{personal});
                             Press(dlg, IDCANCEL);
                         }});
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.SelectDir(), "");
}

TEST_F(FolderDialog, TheOwnerFormIsTheDialogsOwnerAndDisabledMeanwhile) {
    TTestForm form(nullptr);
    // Creates the window, which the dialog finds through its owner component and disables while it
    // is open.
    form.Handle();
    form.Show();
    ASSERT_TRUE(IsWindowVisible(form.Handle()));
    auto* dialog = new TSelectFolderDialog(&form);
    Prepare(*dialog);
    BrowserDriver driver(*dialog, {[&](HWND dlg) {
        EXPECT_EQ(GetWindow(dlg, GW_OWNER), form.Handle());
        EXPECT_FALSE(IsWindowEnabled(form.Handle()));
        Press(dlg, IDCANCEL);
    }});
    EXPECT_FALSE(dialog->Execute());
    EXPECT_TRUE(IsWindowEnabled(form.Handle()));
}

TEST_F(FolderDialog, AnUnparsableRootDirRaisesBeforeAnythingIsShown) {
    TSelectFolderDialog dialog(nullptr);
    Prepare(dialog);
    // Only the path is built; no such folder is made. Execute() has to fail while resolving the
    // root, before a browser opens, so no driver is needed and both properties keep their values.
    const std::string missing = Temp / "missing";
    dialog.SetRootDir(missing);
    dialog.SetSelectDir(A);
    try {
        dialog.Execute();
        ADD_FAILURE() << "no error raised";
    } catch (const ESelFDlgException& e) {
        EXPECT_EQ(e.Message, "項目識別子の取得に失敗しました");
    }
    EXPECT_EQ(Shows, 0);
    EXPECT_EQ(dialog.RootDir(), missing);
    EXPECT_EQ(dialog.SelectDir(), A);
}

// Wine has no location for the alternate start-up folder.
bool AltStartUpMissing() {
    LPITEMIDLIST pidl = nullptr;
    // Success with a null list counts as missing too. The caller owns the list and has to free it.
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_ALTSTARTUP, &pidl)) && pidl) {
        CoTaskMemFree(pidl);
        return false;
    }
    return true;
}

TEST_F(FolderDialog, ASpecialFolderWithoutALocationRaises) {
    if (!AltStartUpMissing())
        GTEST_SKIP() << "this system has an alternate start-up folder";
    const std::string text = "特殊フォルダの項目識別子の取得に失敗しました";
    TSelectFolderDialog dialog(nullptr);
    Prepare(dialog);
    dialog.SetRootDir("");
    dialog.SetRootFolder(sfAltStartUp);
    try {
        dialog.Execute();
        ADD_FAILURE() << "no error raised by Execute";
    } catch (const ESelFDlgException& e) {
        EXPECT_EQ(e.Message, text);
    }
    EXPECT_EQ(Shows, 0) << "raised before anything is shown";

    dialog.SetRootDir(Temp.Path());
    dialog.SetSelectDir(A);
    // The steps start once the browser's tree shows A selected, which on a
    // busy machine comes well after the dialog is visible.
    BrowserDriver driver(dialog, {[&](HWND dlg) {
                             try {
                                 dialog.SelectSpecialFolder(sfAltStartUp);
                                 ADD_FAILURE() << "no error raised by SelectSpecialFolder";
                             } catch (const ESelFDlgException& e) {
                                 EXPECT_EQ(e.Message, text);
                             }
                             EXPECT_EQ(dialog.SelectDir(), A);
                             Press(dlg, IDOK);
                         }},
                         "a");
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.SelectDir(), A);
}

TEST(FolderDialogRoot, SpecialFolderWhenRootDirIsEmptyOtherwiseRootDir) {
    OleInitialize(nullptr);
    TempFolder temp;
    TSelectFolderDialog dialog(nullptr);
    EXPECT_EQ(dialog.RootFolder(), sfDesktop);
    dialog.SetRootFolder(sfDrives);
    ComPtr<IShellFolder> desktop;
    ASSERT_EQ(SHGetDesktopFolder(reinterpret_cast<IShellFolder**>(desktop.out())), S_OK);
    LPITEMIDLIST drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, 17, &drives), S_OK);
    TSHFolderInfo info;
    const PidlHandle drivesOwned = info.Own(drives);
    {
        const PidlHandle root = dialog.RootPidl();
        // ID lists for the same folder may differ in their bytes, so the desktop folder compares
        // them; the code part of its answer is 0 when they name the same item.
        EXPECT_EQ(HRESULT_CODE(desktop->CompareIDs(0, root.get(), drives)), 0);
    }
    dialog.SetRootDir(temp.Path());
    const PidlHandle root = dialog.RootPidl();
    // RootFolder is still sfDrives, yet the directory wins.
    EXPECT_NE(HRESULT_CODE(desktop->CompareIDs(0, root.get(), drives)), 0);
    EXPECT_EQ(PidlPath(root.get()), temp.Path());
}

TEST(FolderDialogRoot, SpecialFolderTable) {
    const std::vector<std::pair<TSpecialFolder, int>> samples{
        {sfDesktop, 0},           {sfInternet, 1},         {sfBitBucket, 10}, {sfStartMenu, 11},
        {sfDesktopDirectory, 16}, {sfDrives, 17},          {sfNetHood, 19},   {sfPrintHood, 27},
        {sfAltStartUp, 29},       {sfCommonFavorites, 31}, {sfHistory, 34}};
    for (const auto& [folder, csidl] : samples)
        EXPECT_EQ(SpecialFolderCsidl(folder), csidl) << folder;
    std::vector<int> all;
    for (int i = 0; i < SpecialFolderCount; ++i)
        all.push_back(SpecialFolderCsidl(static_cast<TSpecialFolder>(i)));
    EXPECT_EQ(SpecialFolderCount, 30);
    // These numbers belong to no value of the enumeration. From 0 to 34 there are 35 numbers, and
    // without these five the 30 of SpecialFolderCount remain.
    for (int never : {12, 13, 14, 15, 28})
        EXPECT_EQ(std::count(all.begin(), all.end(), never), 0) << never;
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1], all[i]) << "ascending in the enumeration's order";
}

// Each option is one bit: status text 0x0004, edit box 0x0010 and validate 0x0020 give 0x0034. All
// nine give 0x003F from the first six and 0x7000 from the last three. A new dialog has only
// bifReturnOnlyFSDirs, 0x0001.
TEST(FolderDialogOptions, FlagsAreTheOrOfTheOptions) {
    const TSFolderOptions all{bifReturnOnlyFSDirs,  bifDontGoBelowDomain, bifStatusText,
                              bifReturnFSAncestors, bifEditBox,           bifValidate,
                              bifBrowseForComputer, bifBrowseForPrinter,  bifBrowseIncludeFiles};
    const std::vector<std::pair<TSFolderOptions, UINT>> cases{
        {TSelectFolderDialog(nullptr).Options(), 0x0001},
        {{bifStatusText, bifEditBox, bifValidate}, 0x0034},
        {all, 0x703F},
        {{}, 0x0000},
        {{bifBrowseForPrinter}, 0x2000}};
    for (const auto& [options, flags] : cases)
        EXPECT_EQ(SFolderOptionsFlags(options), flags) << std::hex << flags;
}

TEST(FolderDialogValidate, AHandlerMayKeepTheDialogOpenAndErrorsAreShown) {
    MessageBoxRecorder boxes;
    TSelectFolderDialog dialog(nullptr);
    // The browser hands over the typed name in UTF-16.
    auto callback = [&](const std::string& typed) {
        // The callback is called as the browser would call it, with the dialog passed as its data,
        // so no window is needed. 0 lets the browser close and 1 keeps it open: the result is the
        // reverse of canClose.
        const std::wstring wide = Wide(typed);
        return TSelectFolderDialog::BrowseCallback(nullptr, BFFM_VALIDATEFAILEDW,
                                                   reinterpret_cast<LPARAM>(wide.c_str()),
                                                   reinterpret_cast<LPARAM>(&dialog));
    };
    EXPECT_EQ(callback("no handler"), 0) << "the browser closes the dialog";
    std::string seen;
    dialog.OnValidateFailed = [&](TObject* sender, const std::string& folder, bool& canClose) {
        EXPECT_EQ(sender, &dialog);
        EXPECT_TRUE(canClose);
        seen = folder;
        canClose = seen != "keep 表한";
    };
    EXPECT_EQ(callback("close"), 0);
    EXPECT_EQ(seen, "close");
    EXPECT_EQ(callback("keep 表한"), 1);
    EXPECT_EQ(seen, "keep 表한") << "a name outside code page 932 arrives whole";
    dialog.OnValidateFailed = [](TObject*, const std::string&, bool&) {
        throw Exception("検証の失敗");
    };
    // An error lets the browser close here, the opposite of OnCanClose, where an error keeps it
    // open.
    EXPECT_EQ(callback("x"), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{TApplication::ErrorBoxText("検証の失敗")});
}

TEST(FolderInfo, AnUnparsablePathRaises) {
    OleInitialize(nullptr);
    TempFolder temp;
    TSHFolderInfo info;
    EXPECT_EQ(PidlPath(info.PathToPidl(temp.Path()).get()), temp.Path());
    try {
        info.PathToPidl(temp / "not there");
        ADD_FAILURE() << "no error raised";
    } catch (const ESelFDlgException& e) {
        EXPECT_EQ(e.Message, "項目識別子の取得に失敗しました");
    }
}

} // namespace
