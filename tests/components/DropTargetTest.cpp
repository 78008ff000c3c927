#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "components/CTLHOOK.h"
#include "components/DROPDST.h"
#include "platform/StdCtrls.h"

#include <shlobj.h>
#include "support/TestSupport.h"
#include "platform/Unicode.h"

namespace {

// Stands in for the program's main form.
class TTestForm : public TForm {
public:
    using TForm::TForm;
};

// A hook that counts one probe message and passes everything on.
constexpr UINT kProbe = WM_APP + 42;
class TProbeHook : public TControlHook {
public:
    using TControlHook::SetTarget;
    using TControlHook::TControlHook;
    int Probes = 0;

protected:
    // FDepth is above 0 while the base class handles a message of whatever kind. Normally a probe
    // enters at 0, is counted once and goes down the chain. If the chain led back here, it would
    // come in again at depth 1, make Probes 2 and stop, so a test fails on a number and not on a
    // stack overflow.
    void HookedWndProc(HWND wnd, TMessage& message) override {
        if (message.Msg == kProbe) {
            ++Probes;
            // A hook that found itself as its own previous procedure would
            // recurse without end: count the second pass and stop there.
            if (FDepth > 0)
                return;
        }
        ++FDepth;
        TControlHook::HookedWndProc(wnd, message);
        --FDepth;
    }

private:
    int FDepth = 0;
};

// Holds the last event's data, with Calls counting them all. X and Y start at -1 so that no event
// can't be taken for a drop at 0, 0.
struct DropRecord {
    int Calls = 0;
    std::vector<std::string> Files;
    int X = -1;
    int Y = -1;
};

// The handler keeps a reference to the record, not a copy, so the record has to live as long as
// drops can arrive.
TFileDropEvent RecordInto(DropRecord& record, TObject* expectedSender) {
    return [&record, expectedSender](TObject* sender, TStringList* files, int x, int y) {
        EXPECT_EQ(sender, expectedSender);
        ++record.Calls;
        record.Files = files->ToVector();
        record.X = x;
        record.Y = y;
    };
}

// DragFinish frees the drop's memory.
bool Finished(HGLOBAL drop) {
    return GlobalFlags(drop) == GMEM_INVALID_HANDLE;
}

// SendMessage returns only after the window procedure has, so a handler has already run when the
// caller gets the handle. The receiver frees the memory; the handle is then good only for
// Finished().
HGLOBAL SendDrop(HWND wnd, const std::vector<std::string>& names, POINT point = {5, 6}) {
    HGLOBAL drop = MakeDrop(names, point);
    SendMessageW(wnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    return drop;
}

// DragAcceptFiles sets or clears this style for the shell's sake. A WM_DROPFILES sent by hand
// arrives either way, so acceptance and delivery are tested apart.
bool AcceptsFiles(HWND wnd) {
    return (GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

// Subclassing replaces this window's procedure but not the class's, so comparing the two shows
// whether something is still installed.
WNDPROC WndProcOf(HWND wnd) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd, GWLP_WNDPROC));
}

// A form with a drop target read from its stored properties, as the main
// window has it.
struct LoadedForm {
    TTestForm Form{nullptr};
    TDropDst* Drop = new TDropDst(&Form);
    DropRecord Record;
    LoadedForm() {
        // The properties are set inside the load, so both the hook and the acceptance are in place
        // when it ends. A target or control set later is hooked, but its acceptance is left alone.
        Form.LoadFromStoredProperties([this] {
            Drop->SetTarget(htForm);
            Drop->OnFileDrop = RecordInto(Record, Drop);
        });
    }
};

TEST(DropTarget, ReadFromAFormHooksItAndAcceptsFiles) {
    LoadedForm f;
    EXPECT_EQ(f.Drop->HookedWnd(), f.Form.Handle());
    EXPECT_TRUE(AcceptsFiles(f.Form.Handle()));
    const HWND wnd = f.Form.Handle();
    EXPECT_EQ(WndProcOf(wnd), reinterpret_cast<WNDPROC>(GetClassLongPtrW(wnd, GCLP_WNDPROC)))
        << "a form hands its messages over through its class procedure, not subclassed";
}

TEST(DropTarget, ThreeFilesGiveOneEventWithTheNamesInOrderAndThePoint) {
    LoadedForm f;
    // "한" has no place in code page 932: the names arrive as the shell
    // made them only when they are read in UTF-16.
    const std::vector<std::string> names{"C:\\one.txt", "C:\\表\\two.exe", "C:\\한\\three"};
    HGLOBAL drop = SendDrop(f.Form.Handle(), names, POINT{17, 29});
    EXPECT_EQ(f.Record.Calls, 1);
    EXPECT_EQ(f.Record.Files, names);
    EXPECT_EQ(f.Record.X, 17);
    EXPECT_EQ(f.Record.Y, 29);
    EXPECT_TRUE(Finished(drop));
}

// The limit is MAX_PATH less the terminating null, 260 - 1. longName has 3 + 300 = 303 characters
// and loses 44; exact has 3 + 256 = 259 and loses none. japanese also has 303, in 903 bytes, and
// keeps 3 + 256 * 3 = 771 of them, so a limit counted in bytes would fail here.
TEST(DropTarget, NamesLongerThan259CharactersArriveCut) {
    LoadedForm f;
    const std::string longName = "C:\\" + std::string(300, 'a');
    const std::string exact = "C:\\" + std::string(256, 'b');
    // Counted in characters: each "表" is three bytes of UTF-8.
    std::string japanese = "C:\\", japaneseCut = "C:\\";
    for (int i = 0; i < 300; ++i)
        japanese += "表";
    for (int i = 0; i < 256; ++i)
        japaneseCut += "表";
    SendDrop(f.Form.Handle(), {longName, exact, japanese});
    ASSERT_EQ(f.Record.Files.size(), 3u);
    // Lengths first, in characters: a failure then reads at a glance.
    EXPECT_EQ(Wide(f.Record.Files[0]).size(), 259u);
    EXPECT_EQ(Wide(f.Record.Files[1]).size(), 259u) << "259 characters arrive whole";
    EXPECT_EQ(Wide(f.Record.Files[2]).size(), 259u);
    EXPECT_TRUE(f.Record.Files[0] == longName.substr(0, 259));
    EXPECT_TRUE(f.Record.Files[1] == exact);
    EXPECT_TRUE(f.Record.Files[2] == japaneseCut);
}

TEST(DropTarget, WithoutAHandlerTheDropIsOnlyFinished) {
    MessageBoxRecorder boxes;
    LoadedForm f;
    // The window stays hooked without a handler, so the message still reaches the drop target,
    // which has to free the drop although nobody reads it.
    f.Drop->OnFileDrop = nullptr;
    HGLOBAL drop = SendDrop(f.Form.Handle(), {"C:\\x"});
    EXPECT_TRUE(Finished(drop));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The exception must not leave the window procedure, so it ends as a message box. The memory is
// freed even then, and the second drop shows that the hook is still in place.
TEST(DropTarget, AHandlerErrorIsShownTheDropFinishedAndTheWindowGoesOn) {
    MessageBoxRecorder boxes;
    LoadedForm f;
    int calls = 0;
    f.Drop->OnFileDrop = [&](TObject*, TStringList*, int, int) {
        if (++calls == 1)
            throw Exception("ドロップできません");
    };
    HGLOBAL first = SendDrop(f.Form.Handle(), {"C:\\x"});
    EXPECT_TRUE(Finished(first));
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{TApplication::ErrorBoxText("ドロップできません")});
    HGLOBAL second = SendDrop(f.Form.Handle(), {"C:\\y"});
    EXPECT_TRUE(Finished(second));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST(DropTarget, AcceptDropSwitchesTheWindowsAcceptance) {
    LoadedForm f;
    const HWND wnd = f.Form.Handle();
    for (bool value : {false, true, false}) {
        f.Drop->SetAcceptDrop(value);
        EXPECT_EQ(AcceptsFiles(wnd), value);
    }
}

TEST(DropTarget, AcceptDropWhileNothingIsHookedIsOnlyStoredUntilTheNextLoaded) {
    TTestForm form(nullptr);
    auto* drop = new TDropDst(&form); // htControl without a control: nothing hooked
    EXPECT_EQ(drop->HookedWnd(), nullptr);
    drop->SetAcceptDrop(false);
    EXPECT_FALSE(drop->AcceptDrop());
    drop->SetTarget(htForm);
    EXPECT_EQ(drop->HookedWnd(), form.Handle());
    EXPECT_FALSE(AcceptsFiles(form.Handle())) << "the setter alone does not apply it";
    // With a window hooked, the setter changes the style at once and needs no Loaded.
    drop->SetAcceptDrop(true);
    EXPECT_TRUE(AcceptsFiles(form.Handle()));
}

TEST(DropTarget, ARecreatedWindowIsHookedAgainAfterTheQueuedRequest) {
    LoadedForm f;
    const HWND old = f.Form.Handle();
    // The old window takes the hook with it. The new one is hooked by a request waiting in the
    // queue, so the drop can be sent only after PumpMessages().
    f.Form.RecreateWnd();
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(f.Drop->HookedWnd(), nullptr) << "not hooked until the request is handled";
    PumpMessages();
    const HWND now = f.Form.Handle();
    EXPECT_EQ(f.Drop->HookedWnd(), now);
    EXPECT_TRUE(AcceptsFiles(now));
    HGLOBAL drop = SendDrop(now, {"C:\\after"});
    EXPECT_EQ(f.Record.Calls, 1);
    EXPECT_EQ(f.Record.Files, std::vector<std::string>{"C:\\after"});
    EXPECT_TRUE(Finished(drop));
}

TEST(DropTarget, FormTargetIsFoundThroughTheOwnerChainNotTheParent) {
    TTestForm form(nullptr);
    TTestForm otherParent(nullptr);
    auto* holder = new TComponent(&form);
    auto* control = new TWinControl(&form);
    control->SetParent(&otherParent);
    auto* drop = new TDropDst(holder);
    drop->SetTarget(htForm);
    EXPECT_EQ(drop->HookedWnd(), form.Handle());
    // The search can also go through the control. Its owner is form and its parent otherParent, so
    // following the parent would give the other window.
    drop->SetControl(control);
    EXPECT_EQ(drop->HookedWnd(), form.Handle()) << "the control's owner, not its parent";
}

TEST(DropTarget, FormTargetWithoutAFormRaises) {
    TComponent plainOwner(nullptr);
    TDropDst alone(nullptr);
    auto* owned = new TDropDst(&plainOwner);
    // There are two ways to have no form: no owner at all, and an owner chain that ends in a
    // component which isn't a form.
    for (TDropDst* drop : {&alone, owned}) {
        try {
            drop->SetTarget(htForm);
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, "フック先を特定できません。");
        }
        EXPECT_EQ(drop->HookedWnd(), nullptr);
    }
}

TEST(DropTarget, ControlTargetWithoutAControlHooksNothingAndRaisesNothing) {
    TDropDst drop(nullptr);
    drop.SetTarget(htControl);
    drop.SetControl(nullptr);
    EXPECT_EQ(drop.HookedWnd(), nullptr);
}

TEST(DropTarget, ChangingTheControlMovesTheHookWithoutApplyingAcceptance) {
    LoadedForm f;
    auto* control = new TWinControl(&f.Form);
    control->SetParent(&f.Form);
    control->SetBounds(0, 0, 50, 50);
    f.Drop->SetTarget(htControl);
    f.Drop->SetControl(control);
    EXPECT_EQ(f.Drop->HookedWnd(), control->Handle());
    EXPECT_FALSE(AcceptsFiles(control->Handle()));
    SendDrop(control->Handle(), {"C:\\on the control"});
    EXPECT_EQ(f.Record.Files, std::vector<std::string>{"C:\\on the control"});
}

TEST(DropTarget, AFreedControlIsForgottenAndItsWindowNotHookedAgain) {
    MessageBoxRecorder boxes;
    TTestForm form(nullptr);
    auto* control = new TWinControl(&form);
    control->SetParent(&form);
    auto* drop = new TDropDst(&form);
    drop->SetControl(control);
    ASSERT_EQ(drop->HookedWnd(), control->Handle());
    delete control;
    EXPECT_EQ(drop->Control(), nullptr);
    EXPECT_EQ(drop->HookedWnd(), nullptr);
    PumpMessages();
    EXPECT_EQ(drop->HookedWnd(), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(ControlHook, AReHookThatFindsNoFormIsShownAsAnError) {
    MessageBoxRecorder boxes;
    TTestForm form(nullptr);
    auto* control = new TWinControl(&form);
    control->SetParent(&form);
    TProbeHook hook(nullptr); // owned by no form: only the control leads to one
    hook.SetControl(control);
    hook.SetTarget(htForm);
    ASSERT_EQ(hook.HookedWnd(), form.Handle());
    delete control;
    EXPECT_EQ(hook.HookedWnd(), form.Handle()) << "the form is not affected";
    // Deleting the control took away the hook's only way to the form, but not the hook already on
    // the form's window. A new window forces a new search, which fails while a queued message is
    // handled; no caller is there to catch the error, so it appears as a box.
    form.RecreateWnd();
    PumpMessages();
    EXPECT_EQ(hook.HookedWnd(), nullptr);
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{TApplication::ErrorBoxText("フック先を特定できません。")});
}

TEST(ControlHook, AWindowIsNeverHookedTwiceByTheSameComponent) {
    TTestForm form(nullptr);
    auto* control = new TWinControl(&form);
    control->SetParent(&form);
    const HWND first = control->Handle();
    const auto classProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(first, GCLP_WNDPROC));
    auto* hook = new TProbeHook(&form);
    hook->SetControl(control);
    control->DestroyHandle();  // queues the re-hook request
    hook->SetControl(control); // hooks the new window before the request is handled
    const HWND second = control->Handle();
    EXPECT_EQ(hook->HookedWnd(), second);
    PumpMessages(); // the request finds the window hooked already
    EXPECT_EQ(hook->HookedWnd(), second);
    SendMessageW(second, kProbe, 0, 0);
    // A second hooking would have saved the hook's own stub as the previous procedure; the probe
    // would have come round again and made this 2.
    EXPECT_EQ(hook->Probes, 1);
    delete hook;
    EXPECT_EQ(WndProcOf(second), classProc);
}

// Two components on one window: a drop target and, hooked after it, a
// probe hook. Either may go first; the other keeps working.
class TwoHooks : public ::testing::TestWithParam<bool> {};

// The probe is hooked last and so lies on top at first: a drop has to pass through it to reach the
// drop target. Whichever goes first, no stub may be left on the window once both are gone.
TEST_P(TwoHooks, EachKeepsWorkingAndTheyUnhookInEitherOrder) {
    const bool dropGoesFirst = GetParam();
    TTestForm form(nullptr);
    const auto classProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(form.Handle(), GCLP_WNDPROC));
    DropRecord record;
    auto* drop = new TDropDst(&form);
    drop->SetTarget(htForm);
    drop->OnFileDrop = RecordInto(record, drop);
    auto* probe = new TProbeHook(&form);
    probe->SetTarget(htForm);

    auto bothWork = [&](const char* when) {
        const int probes = probe->Probes;
        const int drops = record.Calls;
        SendMessageW(form.Handle(), kProbe, 0, 0);
        SendDrop(form.Handle(), {"C:\\z"});
        EXPECT_EQ(probe->Probes, probes + 1) << when;
        EXPECT_EQ(record.Calls, drops + 1) << when;
    };
    bothWork("both hooked");
    form.RecreateWnd();
    PumpMessages();
    EXPECT_EQ(drop->HookedWnd(), form.Handle());
    EXPECT_EQ(probe->HookedWnd(), form.Handle());
    bothWork("both hooked again after the window was re-created");

    if (dropGoesFirst) {
        delete drop;
        const int probes = probe->Probes;
        SendMessageW(form.Handle(), kProbe, 0, 0);
        EXPECT_EQ(probe->Probes, probes + 1) << "the probe survives the drop target";
        delete probe;
    } else {
        delete probe;
        SendDrop(form.Handle(), {"C:\\w"});
        EXPECT_EQ(record.Files, std::vector<std::string>{"C:\\w"})
            << "the drop target survives the probe";
        delete drop;
    }
    EXPECT_EQ(WndProcOf(form.Handle()), classProc) << "the window's own procedure is back";
}

INSTANTIATE_TEST_SUITE_P(Order, TwoHooks, ::testing::Bool());

// A subclassing of someone else's, installed over a hook.
WNDPROC ForeignPrevious = nullptr;
int ForeignProbes = 0;
LRESULT CALLBACK ForeignProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kProbe)
        ++ForeignProbes;
    return CallWindowProcW(ForeignPrevious, wnd, msg, wParam, lParam);
}

TEST(ControlHook, AHookUnderSomeoneElsesProcedureGoesAndLeavesThatOneOnTop) {
    // A window of a system class: the control's own subclass hands the hook
    // its messages.
    TTestForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetCaption("before");
    const HWND wnd = button->Handle();
    const auto classProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(wnd, GCLP_WNDPROC));
    auto* hook = new TProbeHook(&form);
    hook->SetControl(button);
    ASSERT_NE(WndProcOf(wnd), classProc) << "subclassed";
    ForeignProbes = 0;
    ForeignPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignProc)));
    SendMessageW(wnd, kProbe, 0, 0);
    EXPECT_EQ(ForeignProbes, 1);
    EXPECT_EQ(hook->Probes, 1) << "the hook under the other procedure still sees the message";
    delete hook;
    EXPECT_EQ(WndProcOf(wnd), ForeignProc) << "the other procedure stays on top";
    SendMessageW(wnd, kProbe, 0, 0);
    EXPECT_EQ(ForeignProbes, 2);
    button->SetCaption("after");
    EXPECT_EQ(button->Caption(), "after") << "messages still reach the window's own procedure";
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignPrevious));
    auto* again = new TProbeHook(&form);
    again->SetControl(button);
    SendMessageW(wnd, kProbe, 0, 0);
    EXPECT_EQ(again->Probes, 1) << "a new hook works after the other procedure went";
    delete again;
    EXPECT_NE(WndProcOf(wnd), classProc) << "the control's subclass stays until the window is gone";
    form.DestroyHandle();
}

TEST(ControlHook, DesignModeNeverHooks) {
    TTestForm form(nullptr);
    auto* hook = new TProbeHook(&form);
    // Set before the target, since SetTarget would hook at once. The form can be found through the
    // owner, so a null window here is due to the design state alone.
    hook->SetDesigning(true);
    hook->SetTarget(htForm);
    EXPECT_EQ(hook->HookedWnd(), nullptr);
}

} // namespace
