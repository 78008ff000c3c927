/*
 * Checks how tray icons talk to the shell and turn mouse notifications into events, menus and
 * clicks. SetUp swaps the shell function for a recorder that logs calls and answers from globals,
 * so a test sets those globals before the step that reaches the shell. Tests then change
 * properties or send notifications to the callback window, and PumpFor lets timers and posted
 * messages run. TearDown frees the form, and the icons it owns, while the recorder is still in
 * place. Timing, cursor and taskbar tests use the real clock and desktop, so they need an
 * interactive session.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "platform/Forms.h"
#include "platform/ImgList.h"
#include "platform/Menus.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "components/TrayIcon.h"
#include "platform/Unicode.h"

namespace {

// ------------------------------------------------------------ shell calls

struct ShellCall {
    DWORD message;
    // Held by value: the recorder copies the record at the moment of the call, so later changes by
    // the icon don't alter what a test reads. The icon and window handles inside are copied as
    // handles only.
    NOTIFYICONDATAW data;
};
// In call order, shared by the whole file. Tests clear it midway to look at one step alone.
std::vector<ShellCall> Calls;
// Answers modifies and deletes as well as adds, so FALSE refuses all three.
BOOL ShellAnswer = TRUE;
bool ForwardToShell = false;
int RefusedAdds = 0; // adds refused before ShellAnswer counts

// Must keep the signature and calling convention of Shell_NotifyIconW, whose place it takes. The
// call is logged before it is answered, so refused calls count in CountOf and Messages too.
BOOL WINAPI RecordingShell(DWORD message, PNOTIFYICONDATAW data) {
    Calls.push_back({message, *data});
    // Comes before the forwarding test, so an add refused here doesn't reach the real shell. With
    // RefusedAdds at 3, adds one to three return FALSE and the fourth gets ShellAnswer.
    if (message == NIM_ADD && RefusedAdds > 0) {
        --RefusedAdds;
        return FALSE;
    }
    return ForwardToShell ? Shell_NotifyIconW(message, data) : ShellAnswer;
}

size_t CountOf(DWORD message) {
    size_t n = 0;
    for (const ShellCall& call : Calls)
        n += call.message == message;
    return n;
}

// Comparing this list with an expected one checks kind, number and order of the shell calls at
// once.
std::vector<DWORD> Messages() {
    std::vector<DWORD> messages;
    for (const ShellCall& call : Calls)
        messages.push_back(call.message);
    return messages;
}

// A main form with an icon owns the tray icons; every shell call is seen.
class TrayIconTest : public testing::Test {
protected:
    void SetUp() override {
        // The ID list and the application's icon outlive a single test. A leftover icon would
        // shift the expected IDs, and a leftover application icon would give tests of a missing
        // icon one to find.
        ASSERT_EQ(TrayIconList().Count(), 0) << "an earlier test left a tray icon";
        ASSERT_TRUE(Application->Icon()->Empty());
        FPrevious = SetShellNotifyIcon(RecordingShell);
        Calls.clear();
        ShellAnswer = TRUE;
        ForwardToShell = false;
        RefusedAdds = 0;
        // The retry settings are globals that some tests shorten to milliseconds; TearDown puts
        // these saved values back.
        FInterval = TrayRetryInterval;
        FPeriod = TrayRetryPeriod;
    }
    void TearDown() override {
        // Freed first, because a visible icon sends NIM_DELETE as it is destroyed, and that must
        // still go to the recorder rather than the real shell.
        form.reset();
        SetShellNotifyIcon(FPrevious);
        TrayRetryInterval = FInterval;
        TrayRetryPeriod = FPeriod;
        // Some tests give the application an icon, and SetUp insists on finding it empty.
        Application->Icon()->Clear();
        PumpFor(0);
    }

    // The form frees the result, so most tests don't delete it. Pass false to leave the icon's own
    // image empty, as the tests of the fallback to the form's or application's icon need.
    TTrayIcon* NewTray(bool withIcon = true) {
        auto* tray = new TTrayIcon(form.get()); // owned by the form
        if (withIcon) {
            // A local is enough here because the tray icon keeps a copy of its own.
            TIcon icon;
            icon.SetHandle(SystemIcon());
            tray->SetIcon(&icon);
        }
        return tray;
    }
    // Sent, not posted, so the handlers have run by the time this returns. The ID travels in
    // wParam and the mouse message in lParam, as the shell's callback delivers them.
    void Notify(TTrayIcon* tray, LPARAM mouseMessage) {
        ASSERT_TRUE(CallbackWindow());
        SendMessageW(CallbackWindow()->Handle(), WM_TRAYNOTIFY, static_cast<WPARAM>(tray->IconID()),
                     mouseMessage);
    }
    // Milliseconds from a left release to its OnClick: the user's double-click time plus 50, so
    // 550 where the system is set to 500. Tests add a margin on top when they wait for nothing to
    // happen.
    static DWORD ClickDelay() { return GetDoubleClickTime() + 50; }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    // Collects message boxes so that tests can count and read them. It outlives the form, which
    // TearDown has already freed when the fixture's members go.
    MessageBoxRecorder boxes;

    // A tray icon read with the form, visible, as the main window has it.
    TTrayIcon* LoadedTray() {
        TTrayIcon* tray = NewTray();
        // Setting Visible while the form loads puts off the add until loading ends, and a refusal
        // then starts retries instead of raising an error.
        form->LoadFromStoredProperties([&] { tray->SetVisible(true); });
        return tray;
    }

private:
    TShellNotifyIcon FPrevious = nullptr;
    UINT FInterval = 0;
    DWORD FPeriod = 0;
};

// Expected both from a refused add and from an icon over the limit. The message box shown after
// failed retries carries it too, wrapped by ErrorBoxText.
const std::string kIconError = "タスクトレイにアイコンを登録できません。";

// ------------------------------------------------------------------- IDs

TEST_F(TrayIconTest, IdsFollowTheLastLiveEntry) {
    TTrayIcon* first = NewTray();
    TTrayIcon* second = NewTray();
    TTrayIcon* third = NewTray();
    EXPECT_EQ(first->IconID(), 1);
    EXPECT_EQ(second->IconID(), 2);
    EXPECT_EQ(third->IconID(), 3);
    // Frees the highest ID, so the next icon takes 3 again. Deleting the second one further down
    // leaves a gap that is not filled: with 1 and 3 alive the next ID is 4, not 2.
    delete third;
    TTrayIcon* again = NewTray();
    EXPECT_EQ(again->IconID(), 3) << "1, 2 alive";
    delete second;
    EXPECT_EQ(NewTray()->IconID(), 4) << "1 and 3 alive";
    EXPECT_EQ(TrayIconList().ToVector(), (std::vector<std::string>{"1", "3", "4"}));
    // The index is a position in the list, not an ID: position 1 holds the entry "3", which
    // belongs to `again`.
    EXPECT_EQ(TrayIconList().Objects(1), again);
}

TEST_F(TrayIconTest, TheHundredAndFirstIconIsRefused) {
    for (int i = 0; i < 100; ++i)
        NewTray(false);
    // Counted once the hundred exist. If the failed constructor left itself registered, the form
    // would hold a pointer to memory that C++ has already released and would free it a second
    // time.
    const int components = form->ComponentCount();
    try {
        NewTray(false);
        ADD_FAILURE() << "no error";
    } catch (const ENotifyIconError& e) {
        EXPECT_EQ(e.what(), kIconError);
    }
    EXPECT_EQ(TrayIconList().Count(), 100);
    // Entries are the IDs as decimal text, so position 99 holds "100", the highest ID given out.
    EXPECT_EQ(TrayIconList()[99], "100");
    EXPECT_EQ(form->ComponentCount(), components) << "the failed icon is gone";
    EXPECT_TRUE(Calls.empty());
}

// ------------------------------------------------------------ properties

TEST_F(TrayIconTest, DefaultsAndTheRecordMadeAtConstruction) {
    TTrayIcon* tray = NewTray(false);
    EXPECT_EQ(tray->AnimateIcons(), nullptr);
    EXPECT_EQ(tray->AnimateRate(), 500);
    EXPECT_TRUE(tray->AutoPopup());
    EXPECT_TRUE(tray->Enabled());
    EXPECT_TRUE(tray->Icon()->Empty());
    EXPECT_EQ(tray->TipHelp(), "TipHelp");
    EXPECT_FALSE(tray->Visible());
    EXPECT_FALSE(tray->Added());
    ASSERT_TRUE(tray->NotifyData());
    // The V1 size ends the record after a tip of 64 UTF-16 units, terminator included, so the
    // shell doesn't look at the later fields.
    EXPECT_EQ(tray->NotifyData()->cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
    // Written as a number, so the test fails if the value in the record moves, even when
    // WM_TRAYNOTIFY moves with it.
    EXPECT_EQ(tray->NotifyData()->uCallbackMessage, 1224u);
    EXPECT_EQ(tray->NotifyData()->uID, 1u);
    ASSERT_TRUE(CallbackWindow());
    // The first icon makes the callback window, and that icon's form becomes its owner. This is
    // why freeing the form takes the window away from icons on other forms.
    EXPECT_EQ(CallbackWindow()->Owner(), form.get());
    EXPECT_EQ(CallbackWindow()->Parent(), form.get());
}

TEST_F(TrayIconTest, AnimateRateHasAFloorOfOneHundred) {
    TTrayIcon* tray = NewTray(false);
    // Pairs of the value set and the value read back. Anything below 100 becomes 100, zero and
    // negative numbers included; from 100 up the value is kept.
    const std::vector<std::pair<int, int>> cases{{99, 100}, {100, 100}, {1000, 1000},
                                                 {0, 100},  {-5, 100},  {101, 101}};
    for (auto [set, read] : cases) {
        tray->SetAnimateRate(set);
        EXPECT_EQ(tray->AnimateRate(), read) << set;
    }
}

TEST_F(TrayIconTest, TipHelpKeepsSixtyTwoBytesAndTheSameTextSendsNoModify) {
    TTrayIcon* tray = NewTray();
    tray->SetVisible(true);
    Calls.clear();
    const std::string seventy(70, 'x');
    tray->SetTipHelp(seventy);
    EXPECT_EQ(tray->TipHelp(), std::string(62, 'x'));
    ASSERT_EQ(Messages(), (std::vector<DWORD>{NIM_MODIFY}));
    EXPECT_EQ(Utf8(Calls[0].data.szTip), std::string(62, 'x'));
    // 7 is NIF_MESSAGE, NIF_ICON and NIF_TIP together (1 + 2 + 4). An empty tip drops the last,
    // which gives the 3 expected further down.
    EXPECT_EQ(Calls[0].data.uFlags, 7u);
    // Both calls come down to the 62 characters already stored: the first after cutting 70, the
    // second as given. The comparison must therefore use the cut text, or the first would send a
    // needless NIM_MODIFY.
    tray->SetTipHelp(seventy);
    tray->SetTipHelp(seventy.substr(0, 62));
    EXPECT_EQ(Calls.size(), 1u) << "the cut text is unchanged";
    tray->SetTipHelp("");
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].data.uFlags, 3u);
    EXPECT_EQ(Utf8(Calls[1].data.szTip), "");
}

TEST_F(TrayIconTest, TheTipIsCutAtTheWidthOfSixtyTwoBytesInWholeCharacters) {
    TTrayIcon* tray = NewTray();
    tray->SetVisible(true);
    struct Case {
        std::string set, kept;
    };
    auto repeat = [](const std::string& text, int n) {
        std::string result;
        for (int i = 0; i < n; ++i)
            result += text;
        return result;
    };
    // A full-width character is as wide as two bytes of code page 932; one
    // that has no place there ("한") counts as wide as a full-width one. A
    // character that would pass the width stays out whole.
    const std::vector<Case> cases{
        {repeat("表", 40), repeat("表", 31)},
        {"a" + repeat("表", 31), "a" + repeat("表", 30)},
        {repeat("한", 40), repeat("한", 31)},
        {repeat("ｱ", 70), repeat("ｱ", 62)}, // half-width katakana: one byte each
    };
    // Traced by width: 40 full-width characters are 80 bytes, cut to 31, which is 62. With "a" in
    // front, 31 of them make 63, so one more goes and 61 bytes remain. Each kept text differs from
    // the one before it, so one NIM_MODIFY is due per case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Calls.clear();
        tray->SetTipHelp(c.set);
        EXPECT_EQ(tray->TipHelp(), c.kept);
        ASSERT_EQ(Messages(), (std::vector<DWORD>{NIM_MODIFY}));
        EXPECT_EQ(Utf8(Calls[0].data.szTip), c.kept) << "the shell gets the same text";
    }
}

TEST_F(TrayIconTest, IconIsCopiedInAndChangesAreSentOnlyWhileAdded) {
    TTrayIcon* tray = NewTray(false);
    TIcon icon;
    icon.SetHandle(SystemIcon());
    tray->SetIcon(&icon);
    EXPECT_FALSE(tray->Icon()->Empty());
    EXPECT_NE(tray->Icon()->Handle(), icon.Handle()) << "a copy";
    EXPECT_TRUE(Calls.empty()) << "not added yet";
    tray->SetVisible(true);
    // Source and target are the same object here. Treating it as a change would show up as a
    // NIM_MODIFY after the NIM_ADD.
    tray->SetIcon(tray->Icon());
    EXPECT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD})) << "assigning itself does nothing";
    tray->SetIcon(&icon);
    EXPECT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD, NIM_MODIFY}));
    EXPECT_EQ(Calls.back().data.hIcon, tray->Icon()->Handle());
    form->Icon()->SetHandle(SystemIcon());
    EXPECT_EQ(Calls.size(), 2u) << "the form's icon is not watched";
}

TEST_F(TrayIconTest, VisibleAddsWithTheFirstIconFoundAndDeletes) {
    // Without an image of its own, the icon looks to its owner form, and after that to the
    // application, as the next test shows.
    TTrayIcon* tray = NewTray(false);
    form->Icon()->SetHandle(SystemIcon());
    tray->SetVisible(true);
    EXPECT_TRUE(tray->Visible());
    EXPECT_TRUE(tray->Added());
    ASSERT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD}));
    // Refers into Calls, whose storage can move when another call is logged, so read it only
    // before the next shell call.
    const NOTIFYICONDATAW& added = Calls[0].data;
    EXPECT_EQ(added.hIcon, form->Icon()->Handle()) << "the owner form's icon";
    EXPECT_EQ(added.hWnd, CallbackWindow()->Handle());
    EXPECT_EQ(added.uID, static_cast<UINT>(tray->IconID()));
    EXPECT_EQ(added.uFlags, 7u);
    EXPECT_EQ(Utf8(added.szTip), "TipHelp");
    EXPECT_EQ(added.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
    tray->SetVisible(true);
    EXPECT_EQ(Calls.size(), 1u) << "the same value does nothing";
    tray->SetVisible(false);
    EXPECT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
    EXPECT_FALSE(tray->Added());
}

TEST_F(TrayIconTest, TheApplicationIconIsTheLastResortAndNoIconMeansNotVisible) {
    TTrayIcon* tray = NewTray(false);
    // With no image to show, the request is dropped without an error and Visible stays false. That
    // is what makes the second SetVisible(true) below a real change and not a repeat of the same
    // value.
    tray->SetVisible(true);
    EXPECT_FALSE(tray->Visible()) << "no icon anywhere";
    EXPECT_TRUE(Calls.empty());
    Application->Icon()->SetHandle(SystemIcon());
    tray->SetVisible(true);
    EXPECT_TRUE(tray->Visible());
    ASSERT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD}));
    EXPECT_EQ(Calls[0].data.hIcon, Application->Icon()->Handle());
}

TEST_F(TrayIconTest, ShellRefusalsRaiseForAddAndModifyOnly) {
    TTrayIcon* tray = NewTray();
    ShellAnswer = FALSE;
    // Caught by hand, because the text of the error is checked as well as its type.
    try {
        tray->SetVisible(true);
        ADD_FAILURE() << "no error";
    } catch (const ENotifyIconError& e) {
        EXPECT_EQ(e.what(), kIconError);
    }
    EXPECT_FALSE(tray->Added());
    ShellAnswer = TRUE;
    // Setting Visible to the value it already has does nothing, so going through false makes sure
    // the next true leads to a fresh add.
    tray->SetVisible(false);
    tray->SetVisible(true);
    ASSERT_TRUE(tray->Added());
    ShellAnswer = FALSE;
    EXPECT_THROW(tray->SetTipHelp("other"), ENotifyIconError);
    EXPECT_TRUE(tray->Added()) << "a failed modify leaves it added";
    // ShellAnswer is still FALSE, so the delete is refused as well. It raises nothing, and the
    // icon counts as removed all the same.
    EXPECT_NO_THROW(tray->SetVisible(false));
    EXPECT_FALSE(tray->Added());
}

// ------------------------------------------- a shell not ready at start-up

TEST_F(TrayIconTest, AnAddRefusedWhenLoadedIsRetriedUntilTheShellTakesIt) {
    TrayRetryInterval = 50;
    // Ten seconds leaves far more room than three retries at 50 ms need, so the period can't run
    // out first and turn this into the reported case.
    TrayRetryPeriod = 10000;
    RefusedAdds = 3;
    int refusedEvents = 0;
    TTrayIcon* tray = NewTray();
    tray->OnAddRefused = [&](TObject*) { ++refusedEvents; };
    // The first add is refused in here. Unlike a direct SetVisible(true), an add made at the end
    // of loading keeps the refusal to itself and leaves Retrying set.
    EXPECT_NO_THROW(form->LoadFromStoredProperties([&] { tray->SetVisible(true); }));
    EXPECT_FALSE(tray->Added()) << "counts as not added yet";
    EXPECT_TRUE(tray->Retrying());
    PumpFor(5000, [&] { return tray->Added(); });
    ASSERT_TRUE(tray->Added());
    EXPECT_FALSE(tray->Retrying());
    EXPECT_EQ(CountOf(NIM_ADD), 4u) << "the first add and three retries";
    EXPECT_EQ(Calls.back().message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(Calls.back().data.uID, static_cast<UINT>(tray->IconID()));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(refusedEvents, 0);
    // Nothing is retried once the icon is in.
    const size_t calls = Calls.size();
    // Room for about six more retries at 50 ms, enough for a timer left running to show itself.
    PumpFor(300);
    EXPECT_EQ(Calls.size(), calls);
}

TEST_F(TrayIconTest, ARefusalForTheWholePeriodIsReportedOnceAndTheRetriesStop) {
    // About twelve retries fit into 600 ms at 50 ms each. The test asks for five adds at least,
    // which leaves slack for late timers on a busy machine.
    TrayRetryInterval = 50;
    TrayRetryPeriod = 600;
    ShellAnswer = FALSE;
    int refusedEvents = 0;
    // A start value the box count won't reach, so the 0 checked later can come only from the
    // handler having run before the box.
    size_t boxesAtEvent = 99;
    TTrayIcon* tray = NewTray();
    tray->OnAddRefused = [&](TObject*) {
        ++refusedEvents;
        boxesAtEvent = boxes.Boxes().size();
    };
    // Taken before loading, thus before the first add, so the measured time can't come out shorter
    // than the period itself.
    const DWORD start = GetTickCount();
    form->LoadFromStoredProperties([&] { tray->SetVisible(true); });
    PumpFor(5000, [&] { return !boxes.Boxes().empty(); });
    const DWORD elapsed = GetTickCount() - start;
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], TApplication::ErrorBoxText(kIconError));
    EXPECT_GE(elapsed, 600u) << "not before the period has passed";
    EXPECT_GE(CountOf(NIM_ADD), 5u) << "asked again all the while";
    EXPECT_EQ(refusedEvents, 1);
    EXPECT_EQ(boxesAtEvent, 0u) << "the event comes before the message";
    EXPECT_FALSE(tray->Retrying());
    EXPECT_FALSE(tray->Added());
    // Giving up stops the retries but leaves Visible set, so the icon is still wanted when a new
    // taskbar appears.
    EXPECT_TRUE(tray->Visible());
    const size_t adds = CountOf(NIM_ADD);
    PumpFor(400);
    EXPECT_EQ(CountOf(NIM_ADD), adds) << "no more retries";
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "told once";
    // A new taskbar still brings the icon in.
    ShellAnswer = TRUE;
    // Stands in for the broadcast the shell makes when it creates its taskbar. It goes to
    // top-level windows of other programs too, and being posted it takes effect only once PumpFor
    // runs the queue.
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    PumpFor(2000, [&] { return tray->Added(); });
    EXPECT_TRUE(tray->Added());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(TrayIconTest, ANewTaskbarWhileRetryingTakesTheIconWithoutAWord) {
    TrayRetryInterval = 60000; // only the broadcast can bring it in here
    // The add at loading uses up the first refusal and the first broadcast the second, so the
    // second broadcast finds the shell willing.
    RefusedAdds = 2;
    TTrayIcon* tray = LoadedTray();
    ASSERT_TRUE(tray->Retrying());
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0); // refused again: no box
    // Two adds are the one from loading and the one from the broadcast. Waiting for the second
    // makes sure the checks below see the state after the refusal.
    PumpFor(2000, [&] { return CountOf(NIM_ADD) >= 2; });
    EXPECT_FALSE(tray->Added());
    EXPECT_TRUE(tray->Retrying());
    PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0);
    PumpFor(2000, [&] { return tray->Added(); });
    EXPECT_TRUE(tray->Added());
    EXPECT_FALSE(tray->Retrying());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TrayIconTest, HidingOrFreeingARetryingIconEndsItsRetries) {
    TrayRetryInterval = 50;
    ShellAnswer = FALSE;
    TTrayIcon* hidden = LoadedTray();
    ASSERT_TRUE(hidden->Retrying());
    hidden->SetVisible(false);
    EXPECT_FALSE(hidden->Retrying());
    TTrayIcon* freed = LoadedTray();
    ASSERT_TRUE(freed->Retrying());
    // A retry left running would work on a freed icon, so destruction has to end it just as hiding
    // does.
    delete freed;
    // Drops the refused adds made during loading. The wait that follows covers about six
    // intervals, so a surviving retry of either icon would appear as a NIM_ADD.
    Calls.clear();
    PumpFor(300);
    EXPECT_EQ(CountOf(NIM_ADD), 0u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TrayIconTest, DestroyingDeletesTheIconAndFreesTheId) {
    TTrayIcon* tray = NewTray();
    tray->SetVisible(true);
    // Read before the delete so that it can be compared afterwards. The shell finds an icon by
    // window and ID together, so the NIM_DELETE must carry the same pair as the add.
    const HWND window = CallbackWindow()->Handle();
    delete tray;
    ASSERT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
    EXPECT_EQ(Calls[1].data.hWnd, window);
    EXPECT_EQ(Calls[1].data.uID, 1u);
    EXPECT_EQ(TrayIconList().Count(), 0);
}

TEST_F(TrayIconTest, FreedMenusAndImageListsAreForgotten) {
    TTrayIcon* tray = NewTray();
    auto* left = new TPopupMenu(form.get());
    auto* right = new TPopupMenu(form.get());
    auto* images = new TImageList(form.get());
    tray->SetLBPopupMenu(left);
    tray->SetRBPopupMenu(right);
    tray->SetAnimateIcons(images);
    // The tray icon holds plain pointers to components it doesn't own, so each must be cleared
    // when its component goes, or the next press would pop up a freed menu.
    delete left;
    EXPECT_EQ(tray->LBPopupMenu(), nullptr);
    EXPECT_EQ(tray->RBPopupMenu(), right);
    delete right;
    EXPECT_EQ(tray->RBPopupMenu(), nullptr);
    delete images;
    EXPECT_EQ(tray->AnimateIcons(), nullptr);
    // One menu for both buttons: its single removal notice clears both.
    auto* both = new TPopupMenu(form.get());
    tray->SetLBPopupMenu(both);
    tray->SetRBPopupMenu(both);
    delete both;
    EXPECT_EQ(tray->LBPopupMenu(), nullptr);
    EXPECT_EQ(tray->RBPopupMenu(), nullptr);
    std::vector<std::string> events;
    tray->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        events.push_back("down");
    };
    // A press that pops up a menu fires no OnMouseDown, so the event arriving here shows that the
    // press found no menu.
    Notify(tray, WM_LBUTTONDOWN);
    EXPECT_EQ(events, (std::vector<std::string>{"down"})) << "no menu left to pop up";
}

// ------------------------------------------------------- loading and design

TEST_F(TrayIconTest, ReadFromStoredPropertiesTheTipIsClearedAndTheIconAddedWhenLoaded) {
    TTrayIcon* stored = NewTray();
    TTrayIcon* tipped = NewTray();
    // The setters only store their values while this runs; the adds follow when loading ends. An
    // icon whose stored properties name no tip loses the default "TipHelp" at that point, hence
    // flags 3 for the first and 7 for the second.
    form->LoadFromStoredProperties([&] {
        stored->SetVisible(true);
        tipped->SetTipHelp("Dorvane");
        tipped->SetVisible(true);
        EXPECT_TRUE(Calls.empty()) << "only stored while loading";
    });
    EXPECT_EQ(stored->TipHelp(), "");
    ASSERT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD, NIM_ADD}));
    EXPECT_EQ(Calls[0].data.uFlags, 3u);
    EXPECT_EQ(Utf8(Calls[1].data.szTip), "Dorvane");
    EXPECT_EQ(Calls[1].data.uFlags, 7u);
    EXPECT_TRUE(form->HandleAllocated()) << "the add made the windows";
}

TEST_F(TrayIconTest, InDesignModeTheShellIsNeverTold) {
    // Set before the icon is made, because the constructor already decides here: in design mode it
    // makes neither the shell record nor the callback window.
    form->SetDesigning(true);
    TTrayIcon* tray = NewTray();
    EXPECT_TRUE(tray->Designing());
    EXPECT_EQ(tray->NotifyData(), nullptr);
    EXPECT_EQ(CallbackWindow(), nullptr);
    tray->SetVisible(true);
    tray->SetTipHelp("x");
    EXPECT_TRUE(tray->Visible());
    EXPECT_TRUE(Calls.empty());
}

// --------------------------------------------------------------- decoding

struct DecodeCase {
    LPARAM message;
    std::string expected; // events fired, "" for none
};

TEST_F(TrayIconTest, EachMouseNotificationFiresItsEvent) {
    TTrayIcon* tray = NewTray();
    std::string fired;
    POINT cursor{};
    auto button = [](TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; };
    // The handlers build short tags: an upper-case letter for the button, then lower-case ones for
    // the buttons in the shift state. So "downLl" is a left press with the left button held, and
    // "upRr" is a right release that still carries its own button.
    auto shift = [](TShiftState s) {
        return std::string(s & ssLeft ? "l" : "") + (s & ssRight ? "r" : "") +
               (s & ssMiddle ? "m" : "");
    };
    // Adds nothing when the handler's position matches the cursor. It reads `cursor` by reference,
    // so it compares with the position fetched just before each notification.
    auto at = [&](int x, int y) { return x == cursor.x && y == cursor.y ? "" : "@wrong"; };
    tray->OnMouseMove = [&](TObject* s, TShiftState st, int x, int y) {
        fired += std::string("move[") + shift(st) + "]" + at(x, y) + (s == tray ? "" : "!");
    };
    tray->OnMouseDown = [&](TObject* s, TMouseButton b, TShiftState st, int x, int y) {
        fired += std::string("down") + button(b) + shift(st) + at(x, y) + (s == tray ? "" : "!");
    };
    tray->OnMouseUp = [&](TObject* s, TMouseButton b, TShiftState st, int x, int y) {
        fired += std::string("up") + button(b) + shift(st) + at(x, y) + (s == tray ? "" : "!");
    };
    tray->OnDblClick = [&](TObject* s) { fired += s == tray ? "dbl" : "dbl!"; };
    tray->OnClick = [&](TObject*) { fired += "click"; };
    const std::vector<DecodeCase> cases{
        {WM_MOUSEMOVE, "move[]"},  {WM_LBUTTONDOWN, "downLl"}, {WM_LBUTTONUP, "upLl"},
        {WM_LBUTTONDBLCLK, "dbl"}, {WM_RBUTTONDOWN, "downRr"}, {WM_RBUTTONUP, "upRr"},
        {WM_RBUTTONDBLCLK, ""},    {WM_MBUTTONDOWN, "downMm"}, {WM_MBUTTONUP, "upMm"},
        {WM_MBUTTONDBLCLK, ""},    {WM_MOUSEWHEEL, ""},        {WM_USER, ""},
    };
    for (const DecodeCase& c : cases) {
        fired.clear();
        // The notification carries no coordinates, so the expected point has to be read right
        // before it; a pointer moved in between would give "@wrong".
        GetCursorPos(&cursor);
        Notify(tray, c.message);
        EXPECT_EQ(fired, c.expected) << "message " << c.message;
    }
    // The last case fires nothing and leaves `fired` empty, so a click arriving late from one of
    // the left releases would be the only text in it.
    PumpFor(ClickDelay() + 200);
    EXPECT_EQ(fired, "") << "releases went to OnMouseUp, never OnClick";
}

TEST_F(TrayIconTest, UnknownIdsAreIgnoredAndADisabledIconIgnoresEverything) {
    TTrayIcon* tray = NewTray();
    TTrayIcon* other = NewTray();
    int events = 0;
    tray->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++events; };
    tray->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++events; };
    tray->OnDblClick = [&](TObject*) { ++events; };
    // Only IDs 1 and 2 are alive, so 77 finds no icon and CurrentTray stays null.
    SendMessageW(CallbackWindow()->Handle(), WM_TRAYNOTIFY, 77, WM_LBUTTONDOWN);
    EXPECT_EQ(CallbackWindow()->CurrentTray(), nullptr);
    tray->SetEnabled(false);
    for (LPARAM m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_MBUTTONDOWN})
        Notify(tray, m);
    EXPECT_EQ(events, 0);
    // An enabled icon has a click pending after a left double click, so false here shows that the
    // message was dropped before it reached that step.
    EXPECT_FALSE(tray->ClickPending()) << "the double click was ignored too";
    EXPECT_EQ(CallbackWindow()->CurrentTray(), tray) << "named before the enabled test";
    Notify(other, WM_MOUSEMOVE);
    EXPECT_EQ(CallbackWindow()->CurrentTray(), other);
    delete other;
    EXPECT_EQ(CallbackWindow()->CurrentTray(), nullptr) << "never left pointing at a freed icon";
}

// ------------------------------------------------------------ popup menus

struct PopupCase {
    LPARAM press;
    // Tells which menu's texts and picked item to expect.
    bool leftMenu;
};

TEST_F(TrayIconTest, ButtonPressesPopUpTheirMenuAtTheCursorAndPickedItemsRun) {
    TTrayIcon* tray = NewTray();
    std::vector<std::string> picked;
    auto makeMenu = [&](const std::vector<std::string>& captions) {
        auto* menu = new TPopupMenu(form.get());
        for (const std::string& caption : captions) {
            auto* item = new TMenuItem(form.get());
            item->SetCaption(caption);
            // The caption is captured by value because the loop variable is gone when the item
            // runs; `picked` lives until the test ends and can be captured by reference.
            item->OnClick = [&picked, caption](TObject*) { picked.push_back(caption); };
            menu->Items()->Add(item);
        }
        return menu;
    };
    tray->SetLBPopupMenu(makeMenu({"フォーム表示", "プログラム終了"}));
    tray->SetRBPopupMenu(makeMenu({"a&b.exe"}));
    int downs = 0;
    tray->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    const std::vector<PopupCase> cases{{WM_LBUTTONDOWN, true}, {WM_RBUTTONDOWN, false}};
    for (const PopupCase& c : cases) {
        picked.clear();
        std::vector<std::string> texts;
        RECT where{};
        {
            // Must be set up before the press: a popup menu runs its own message loop, so Notify
            // doesn't return until the menu closes, and the keys have to be posted from inside
            // that loop.
            MenuScript script([&](HWND window) {
                texts = MenuTexts(MenuOfWindow(window));
                GetWindowRect(window, &where);
                // Nothing is highlighted when the menu opens, so one step down lands on the first
                // item and Return picks it.
                PostMenuKey(window, VK_DOWN);
                PostMenuKey(window, VK_RETURN);
            });
            // Moves the real pointer to a spot with room to the right and below, so the menu's top
            // left corner can sit exactly at the cursor.
            SetCursorPos(200, 150);
            Notify(tray, c.press);
            EXPECT_TRUE(script.Ran());
        }
        if (c.leftMenu) {
            EXPECT_EQ(texts, (std::vector<std::string>{"フォーム表示", "プログラム終了"}));
            EXPECT_EQ(picked, (std::vector<std::string>{"フォーム表示"}));
        } else {
            // In menu text a single "&" marks the next letter as a shortcut, so a caption such as
            // a file name needs it doubled to be shown. The item's own caption keeps the single
            // one.
            EXPECT_EQ(texts, (std::vector<std::string>{"a&&b.exe"}));
            EXPECT_EQ(picked, (std::vector<std::string>{"a&b.exe"}));
        }
        POINT cursor{};
        GetCursorPos(&cursor);
        EXPECT_EQ(where.left, cursor.x) << "popped up at the cursor";
        EXPECT_EQ(where.top, cursor.y);
    }
    EXPECT_EQ(downs, 0) << "a press that pops up a menu fires no OnMouseDown";
}

TEST_F(TrayIconTest, WithoutAutoPopupALeftPressFiresOnMouseDown) {
    TTrayIcon* tray = NewTray();
    auto* menu = new TPopupMenu(form.get());
    auto* item = new TMenuItem(form.get());
    item->SetCaption("never");
    menu->Items()->Add(item);
    tray->SetLBPopupMenu(menu);
    // With this off, a press acts as if no menu were assigned: nothing pops up and OnMouseDown
    // gets it.
    tray->SetAutoPopup(false);
    std::vector<TMouseButton> downs;
    tray->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) {
        downs.push_back(b);
    };
    MenuScript script([](HWND) {}, 300); // closes a menu that should not be there
    Notify(tray, WM_LBUTTONDOWN);
    EXPECT_EQ(downs, (std::vector<TMouseButton>{mbLeft}));
    EXPECT_FALSE(script.Ran());
}

// -------------------------------------------------------------- click rule

class ClickLog {
public:
    // Replaces both handlers with ones that hold this log's address, so the log must not be moved
    // or copied and has to live as long as the icon can still fire.
    explicit ClickLog(TTrayIcon* tray) {
        tray->OnClick = [this](TObject*) { Add("click"); };
        tray->OnDblClick = [this](TObject*) { Add("dbl"); };
    }
    void Add(const std::string& what) {
        Events.push_back(what);
        // Entry by entry in step with Events, so Times[0] is the moment of Events[0].
        Times.push_back(GetTickCount());
    }
    std::vector<std::string> Events;
    std::vector<DWORD> Times;
};

TEST_F(TrayIconTest, ASingleClickFiresOnClickAfterTheDoubleClickTime) {
    TTrayIcon* tray = NewTray();
    ClickLog log(tray);
    Notify(tray, WM_LBUTTONDOWN);
    // Read before the release is handled, so the time the handler takes can only lengthen the
    // measured delay and not shorten it.
    const DWORD released = GetTickCount();
    Notify(tray, WM_LBUTTONUP);
    EXPECT_TRUE(tray->ClickPending());
    PumpFor(GetDoubleClickTime() - 100);
    EXPECT_TRUE(log.Events.empty()) << "too early";
    PumpFor(2000, [&] { return !log.Events.empty(); });
    ASSERT_EQ(log.Events, (std::vector<std::string>{"click"}));
    const DWORD delay = log.Times[0] - released;
    // GetTickCount moves in steps of roughly 10 to 16 ms, so the difference of two readings can
    // fall short of the true wait by one step. With a delay of 550, a measured 530 still passes.
    EXPECT_GE(delay + 20, ClickDelay()); // tick granularity
    EXPECT_LT(delay, ClickDelay() + 500);
    EXPECT_FALSE(tray->ClickPending());
}

TEST_F(TrayIconTest, ADoubleClickFiresOnlyOnDblClick) {
    TTrayIcon* tray = NewTray();
    ClickLog log(tray);
    // The order Windows gives for a double click. The first release sets a click pending and
    // starts the wait, the double click fires OnDblClick and leaves it pending, and the second
    // release finds it pending, clears it and ends the wait.
    for (LPARAM m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        Notify(tray, m);
    PumpFor(ClickDelay() + 300);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"dbl"}));
    EXPECT_FALSE(tray->ClickPending());
}

TEST_F(TrayIconTest, ASecondReleaseAfterTheTimerStartsAnotherClick) {
    TTrayIcon* tray = NewTray();
    ClickLog log(tray);
    // The second release is held back, so nothing ends the wait begun by the first and it fires
    // "click" after "dbl". The late release then finds nothing pending and starts a wait of its
    // own, which gives the second "click".
    for (LPARAM m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK})
        Notify(tray, m);
    PumpFor(2000, [&] { return log.Events.size() == 2; });
    Notify(tray, WM_LBUTTONUP);
    PumpFor(2000, [&] { return log.Events.size() == 3; });
    EXPECT_EQ(log.Events, (std::vector<std::string>{"dbl", "click", "click"}));
}

TEST_F(TrayIconTest, OnMouseUpTakesEveryLeftReleaseSoOnClickNeverFires) {
    TTrayIcon* tray = NewTray();
    ClickLog log(tray);
    int ups = 0;
    // With a handler here, releases go to it and start no wait, so the two releases count as two
    // ups and leave OnDblClick as the only logged event.
    tray->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
    for (LPARAM m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        Notify(tray, m);
    PumpFor(ClickDelay() + 300);
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"dbl"}));
}

TEST_F(TrayIconTest, DisablingClearsAPendingClick) {
    TTrayIcon* tray = NewTray();
    ClickLog log(tray);
    Notify(tray, WM_LBUTTONUP);
    ASSERT_TRUE(tray->ClickPending());
    tray->SetEnabled(false);
    EXPECT_FALSE(tray->ClickPending());
    // Shows that the pending click was dropped, not merely held back while the icon was disabled.
    tray->SetEnabled(true); // enabled again before the timer ends
    PumpFor(ClickDelay() + 300);
    EXPECT_TRUE(log.Events.empty());
}

TEST_F(TrayIconTest, WithoutOnClickAReleaseStartsNoTimer) {
    TTrayIcon* tray = NewTray();
    // A double click sets the click pending even with no handlers and no earlier release. The
    // release that follows clears it, and without OnClick it begins nothing new.
    Notify(tray, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(tray->ClickPending());
    Notify(tray, WM_LBUTTONUP);
    EXPECT_FALSE(tray->ClickPending());
}

TEST_F(TrayIconTest, ATimerEndingAfterItsIconWasFreedFiresNothing) {
    TTrayIcon* tray = NewTray();
    ClickLog log(tray);
    Notify(tray, WM_LBUTTONUP);
    delete tray;
    // A new icon takes the same ID and has a click of its own pending.
    TTrayIcon* successor = NewTray();
    ASSERT_EQ(successor->IconID(), 1);
    ClickLog successorLog(successor);
    // Leaves a click pending on the new icon without starting a wait. If the freed icon's wait
    // ended by looking up ID 1, it would find this one pending and fire a wrong "click".
    Notify(successor, WM_LBUTTONDBLCLK);
    PumpFor(ClickDelay() + 300);
    EXPECT_TRUE(log.Events.empty());
    EXPECT_EQ(successorLog.Events, (std::vector<std::string>{"dbl"}))
        << "the old timer does not fire the new icon's click";
    EXPECT_TRUE(successor->ClickPending());
}

// The threads of this process, as the system lists them.
int ThreadsOfThisProcess() {
    // A thread snapshot lists the whole system, whatever process ID is passed, which is why the
    // loop compares the owner of each entry.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

struct ClickCase {
    std::string name;
    std::vector<LPARAM> notifications;
    std::vector<std::string> events;
};

TEST_F(TrayIconTest, AClickMakesNoThread) {
    const std::vector<ClickCase> cases{
        {"single click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {"click"}},
        {"double click", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, {"dbl"}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTrayIcon* tray = NewTray();
        ClickLog log(tray);
        // Counted after the icon and its log exist, so any increase comes from the notifications.
        // A failed snapshot gives -1, which the assertion below stops.
        const int before = ThreadsOfThisProcess();
        ASSERT_GT(before, 0);
        int most = before;
        for (LPARAM m : c.notifications) {
            Notify(tray, m);
            // Taken after every notification and kept as the highest, since a helper thread could
            // be gone again by the end of the sequence.
            most = std::max(most, ThreadsOfThisProcess());
        }
        EXPECT_EQ(most, before) << "the wait for a second click runs without a thread";
        PumpFor(ClickDelay() + 300);
        EXPECT_EQ(log.Events, c.events);
        delete tray;
    }
}

// Counts the timer messages this thread takes for the waits it has queued
// (thread timers, of no window).
class TimerMessages {
public:
    TimerMessages() {
        // Static because a hook procedure is a plain function with no object to reach. Each new
        // watcher starts it at zero, so use one at a time.
        Count = 0;
        // A hook on this thread's message retrieval sees what GetMessage and PeekMessage hand out,
        // without touching the code under test.
        FHook = SetWindowsHookExW(WH_GETMESSAGE, Seen, nullptr, GetCurrentThreadId());
    }
    ~TimerMessages() {
        if (FHook)
            UnhookWindowsHookEx(FHook);
    }
    // A copy would release the same hook a second time.
    TimerMessages(const TimerMessages&) = delete;
    TimerMessages& operator=(const TimerMessages&) = delete;
    bool Watching() const { return FHook != nullptr; }
    static int Taken() { return Count; }

private:
    static LRESULT CALLBACK Seen(int code, WPARAM removed, LPARAM message) {
        const auto* msg = reinterpret_cast<const MSG*>(message);
        // Counts a message only when it is taken off the queue, as one that was merely peeked at
        // would otherwise count again on removal. A null window sets thread timers apart from
        // those that belong to a window.
        if (code == HC_ACTION && removed == PM_REMOVE && msg->message == WM_TIMER &&
            msg->hwnd == nullptr)
            ++Count;
        return CallNextHookEx(nullptr, code, removed, message);
    }
    static inline int Count = 0;
    HHOOK FHook = nullptr;
};

struct WaitEndCase {
    std::string name;
    // Takes the pointer by reference so that the case which frees the icon can also set it to
    // null, which makes the delete at the end of the loop harmless.
    std::function<void(TTrayIcon*& tray)> end; // runs while the wait runs
    std::vector<std::string> events;
    int timerMessages;
};

TEST_F(TrayIconTest, AWaitThatEndsEarlyLeavesNoTimerBehind) {
    auto notify = [this](TTrayIcon* tray, LPARAM m) { Notify(tray, m); };
    const std::vector<WaitEndCase> cases{
        {"left to run", [](TTrayIcon*&) {}, {"click"}, 1},
        {"a double click",
         [&](TTrayIcon*& tray) {
             notify(tray, WM_LBUTTONDBLCLK);
             notify(tray, WM_LBUTTONUP);
         },
         {"dbl"},
         0},
        {"disabled and enabled again",
         [](TTrayIcon*& tray) {
             tray->SetEnabled(false);
             tray->SetEnabled(true);
         },
         {},
         0},
        {"a release with OnClick taken away",
         [&](TTrayIcon*& tray) {
             tray->OnClick = nullptr;
             notify(tray, WM_LBUTTONUP);
         },
         {},
         0},
        {"the icon freed",
         [](TTrayIcon*& tray) {
             delete tray;
             tray = nullptr;
         },
         {},
         0},
    };
    for (const WaitEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTrayIcon* tray = NewTray();
        ClickLog log(tray);
        Notify(tray, WM_LBUTTONDOWN);
        Notify(tray, WM_LBUTTONUP);
        ASSERT_TRUE(tray->ClickPending());
        // Starts after the release, with the wait already running but its message not yet taken,
        // since nothing has been pumped. Left alone, the wait gives exactly one message; ended
        // early, it must give none.
        TimerMessages timers;
        ASSERT_TRUE(timers.Watching());
        c.end(tray);
        PumpFor(ClickDelay() + 400);
        EXPECT_EQ(log.Events, c.events);
        EXPECT_EQ(TimerMessages::Taken(), c.timerMessages);
        delete tray;
    }
}

TEST_F(TrayIconTest, AWaitEndsWithTheCallbackWindowAndTheNextClickIsASingleClick) {
    TForm other(nullptr);
    // The survivor has no image of its own and borrows this one. Without it the later
    // SetVisible(true) would find no icon and leave Visible false.
    other.Icon()->SetHandle(SystemIcon());
    NewTray(); // makes the callback window, owned by `form`
    auto* survivor = new TTrayIcon(&other);
    ClickLog log(survivor);
    Notify(survivor, WM_LBUTTONDOWN);
    Notify(survivor, WM_LBUTTONUP);
    ASSERT_TRUE(survivor->ClickPending());
    // Takes the callback window with it while the survivor, on the other form, lives on with its
    // wait under way.
    form.reset();
    ASSERT_EQ(CallbackWindow(), nullptr);
    EXPECT_FALSE(survivor->ClickPending()) << "its wait went with the window";
    PumpFor(ClickDelay() + 300);
    EXPECT_TRUE(log.Events.empty());
    // Needed before the next Notify, which has no window to send to until an add makes one.
    survivor->SetVisible(true); // a callback window anew
    ASSERT_TRUE(CallbackWindow());
    Notify(survivor, WM_LBUTTONDOWN);
    Notify(survivor, WM_LBUTTONUP);
    PumpFor(2000, [&] { return !log.Events.empty(); });
    EXPECT_EQ(log.Events, (std::vector<std::string>{"click"}))
        << "not taken for the end of a double click";
}

TEST_F(TrayIconTest, APendingClickBelongsToTheIconThatStartedIt) {
    TTrayIcon* first = NewTray();
    TTrayIcon* second = NewTray();
    ClickLog firstLog(first);
    ClickLog secondLog(second);
    Notify(first, WM_LBUTTONUP);
    // Makes the second icon the current one while the first one's wait runs. The click must go to
    // the icon that was released, not to whichever was used last.
    Notify(second, WM_MOUSEMOVE); // another icon used meanwhile
    PumpFor(2000, [&] { return !firstLog.Events.empty(); });
    EXPECT_EQ(firstLog.Events, (std::vector<std::string>{"click"}));
    EXPECT_TRUE(secondLog.Events.empty());
}

// ------------------------------------------------ windows and the taskbar

TEST_F(TrayIconTest, TheCallbackWindowGoesWithItsOwnerAndIsMadeAnewWhenNeeded) {
    TForm other(nullptr);
    other.Icon()->SetHandle(SystemIcon());
    NewTray();
    auto* survivor = new TTrayIcon(&other);
    ASSERT_TRUE(CallbackWindow());
    EXPECT_EQ(CallbackWindow()->Owner(), form.get());
    form.reset();
    EXPECT_EQ(CallbackWindow(), nullptr) << "destroyed with its owner";
    // The add needs a window for the shell to call back, so it makes one owned by this icon's
    // form. The record must carry the new handle, not that of the destroyed window.
    survivor->SetVisible(true);
    ASSERT_TRUE(CallbackWindow());
    EXPECT_EQ(CallbackWindow()->Owner(), &other);
    ASSERT_FALSE(Calls.empty());
    EXPECT_TRUE(IsWindow(Calls.back().data.hWnd));
    EXPECT_EQ(Calls.back().data.hWnd, CallbackWindow()->Handle());
}

TEST_F(TrayIconTest, EveryVisibleIconAddsItselfAgainWhenTheTaskbarIsMadeAnew) {
    TTrayIcon* shown = NewTray();
    TTrayIcon* hidden = NewTray();
    shown->SetVisible(true);
    (void)hidden;
    Calls.clear();
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // Two calls are expected from the shown icon: its old registration removed, then a new add.
    // The exact list checked next also shows that the hidden icon sent nothing.
    PumpFor(2000, [] { return Calls.size() >= 2; });
    ASSERT_EQ(Messages(), (std::vector<DWORD>{NIM_DELETE, NIM_ADD}));
    EXPECT_EQ(Calls[1].data.uID, static_cast<UINT>(shown->IconID()));
    EXPECT_TRUE(shown->Added());
}

TEST_F(TrayIconTest, RegistersWithTheRealNotificationArea) {
    // Calls are still recorded, but the real shell answers them, so this test needs a running
    // notification area.
    ForwardToShell = true;
    TTrayIcon* tray = NewTray();
    tray->SetTipHelp("Dorvane");
    tray->SetVisible(true);
    ASSERT_TRUE(tray->Added());
    // A copy with the same window and ID, which is how the shell tells icons apart. Calling the
    // shell directly with it asks what is really registered and adds nothing to Calls.
    NOTIFYICONDATAW probe = *tray->NotifyData();
    // The shell refuses a second add for the same window and ID. This is also why a new taskbar
    // leads to NIM_DELETE before NIM_ADD: a registration still in place would make the add fail.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &probe)) << "already registered";
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));
    // A re-created taskbar: the icon is registered again, without an error.
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    PumpFor(2000, [] { return Calls.size() >= 3; });
    ASSERT_EQ(Messages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE, NIM_ADD}))
        << "the first add, then the old registration removed and the icon added again";
    EXPECT_EQ(Calls[2].data.uID, static_cast<UINT>(tray->IconID()));
    EXPECT_EQ(Calls[2].data.hWnd, probe.hWnd);
    EXPECT_TRUE(tray->Added());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));
    tray->SetVisible(false);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &probe)) << "deleted";
}

} // namespace
