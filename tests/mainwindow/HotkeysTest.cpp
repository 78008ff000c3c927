// The global hotkeys of the real form: the [Hotkey] settings read and
// written back as the user wrote them, the keys registered or reported as
// held by another program, the launcher menu opened by its key, and the
// page where the user presses a new combination. Keys are pressed through
// the system's input queue (SendInput), as a keyboard presses them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "support/KeyInput.h"
#include "support/MainFormFixture.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "components/TrayIcon.h"
#include "mainwindow/UnMein.h"
#include "platform/GlobalHotkeys.h"
#include "platform/Unicode.h"

namespace {

using TState = TFmMein::THotkeyState;
using TUse = TFmMein::THotkeyUse;

// Whether a window of this process other than the form's can have the
// combination now: the same question another program's RegisterHotKey
// asks. True when someone already holds it (error 1409).
bool HeldAlready(UINT modifiers, UINT key) {
    // The probe lives only for this call, and a combination it was given must go with it;
    // otherwise asking would itself take the key away from the next form.
    THotkeyWindow probe;
    const DWORD error = probe.Register(1, modifiers, key);
    // Any other error fails the test instead of passing for a free key.
    EXPECT_TRUE(error == 0 || error == kHotkeyHeldElsewhere) << error;
    return error == kHotkeyHeldElsewhere;
}

// A shell that takes the icon and keeps the balloons asked for over it
// (the tests' display has no notification area of its own).
std::vector<std::string> Balloons;
// Holds what SetShellNotifyIcon gave back in SetUp, until TearDown puts it in place again.
TShellNotifyIcon RealShell = nullptr;

BOOL WINAPI RecordingShell(DWORD message, PNOTIFYICONDATAW data) {
    // Only a change that carries balloon text counts; adding the icon or changing its picture
    // passes without a trace.
    if (message == NIM_MODIFY && (data->uFlags & NIF_INFO))
        Balloons.push_back(Utf8(data->szInfoTitle) + "\n" + Utf8(data->szInfo));
    // Success for every request, so that the tray icon counts as added even without a notification
    // area.
    return TRUE;
}

// Fixture whose form is not made at the start: a test first writes qelmor.ini, as the form takes
// its keys from it when created, then calls CreateForm, checks the states, and reads the file
// again after CloseForm. A test may go round this several times, and Balloons keeps counting
// across the forms.
class Hotkeys : public MainFormTest {
protected:
    Hotkeys() : MainFormTest(Start::Later) {}
    void SetUp() override {
        MainFormTest::SetUp();
        // The list is global and would otherwise bring along the balloons of the test before.
        Balloons.clear();
        RealShell = SetShellNotifyIcon(RecordingShell);
        // The test program has no icon resource: the application's icon
        // makes the tray icon visible.
        Application->Icon()->SetHandle(SystemIcon());
    }
    void TearDown() override {
        // The form goes first, while the recording shell is still in place, so that what it asks
        // for its icon on the way out does not reach the real one.
        form.reset();
        SetShellNotifyIcon(RealShell);
        Application->Icon()->Clear();
    }
    void WriteIni(const std::string& bytes) { folder.File("qelmor.ini", bytes); }
    // Read as bytes and not through TIniFile, since the tests compare blanks, quotes and broken
    // text exactly as they stand.
    std::string Ini() const { return ReadFileBytes(folder / "qelmor.ini"); }
};

// ------------------------------------------------------------- settings

struct StoredCase {
    const char* What;
    std::string Bytes; // Menu= in the file
    TState State;
};

TEST_F(Hotkeys, EveryValueIsWrittenBackAsItStoodAndOnlyKeysAreRegistered) {
    // Values that differ only in blanks, case or quotes must work, and an empty one means no key.
    // The one with 5,000 blanks before an x catches a reader that cuts long values: cut and
    // trimmed, it would pass for Ctrl+Alt+F9.
    const StoredCase cases[] = {
        {"a key", "Ctrl+Alt+F9", TState::InEffect},
        {"blanks and small letters", "  ctrl + alt + f9 ", TState::InEffect},
        {"in quotes", "\"Ctrl+Alt+F9\"", TState::InEffect},
        {"no key", "", TState::None},
        {"an unknown name", "Ctrl+Alt+Bogus", TState::Unreadable},
        {"a lone +", "+", TState::Unreadable},
        {"a modifier twice", "Ctrl+Ctrl+F9", TState::Unreadable},
        {"10,000 characters", std::string(10000, 'A'), TState::Unreadable},
        {"a long key text", "Ctrl+Alt+F9" + std::string(5000, ' ') + "x", TState::Unreadable},
        {"bytes that are no text",
         "\x81\x20\xFF\x80\xA0"
         "Ctrl+Alt+F9\xFD",
         TState::Unreadable},
        {"a kana", "Ctrl+Alt+\x82\xA0", TState::Unreadable},
        {"control characters", "Ctrl+\x01\x7F\x07", TState::Unreadable},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Kept as one text, so that the search in the file after the close demands both lines
        // unchanged and next to each other.
        const std::string hotkeys = "[Hotkey]\r\nMenu=" + c.Bytes + "\r\nSearch=Ctrl+Alt+F10\r\n";
        // The other sections stand before and after the keys to show that rewriting spares them.
        // The name in Load has a backslash as the second byte of a two-byte character.
        const std::string before = "[Folder]\r\nExpand=1\r\n" + hotkeys +
                                   "[Text]\r\nprint1=2\r\n[File]\r\nLoad=l\x95\x5C.dvn\r\n";
        WriteIni(before);
        // A fatal failure inside CreateForm leaves only that function; the wrapper ends the test
        // as well, before a missing form is used.
        ASSERT_NO_FATAL_FAILURE(CreateForm());
        EXPECT_EQ(form->HotkeyState(TUse::Menu), c.State);
        // F9 may be held for the readable spellings only. The case of broken bytes contains
        // "Ctrl+Alt+F9" too and must not register it.
        EXPECT_EQ(HeldAlready(MOD_CONTROL | MOD_ALT, VK_F9), c.State == TState::InEffect);
        // An unreadable menu key must not cost the user the search key beside it.
        EXPECT_EQ(form->HotkeyState(TUse::Search), TState::InEffect);
        EXPECT_TRUE(HeldAlready(MOD_CONTROL | MOD_ALT, VK_F10));
        if (c.State == TState::Unreadable) {
            EXPECT_NE(form->MenuKeyState->Caption().find("読めない"), std::string::npos);
        }
        // Has to come before the file is read and before the next round, which asks for the same
        // two combinations.
        CloseForm();
        EXPECT_FALSE(HeldAlready(MOD_CONTROL | MOD_ALT, VK_F9)) << "released at the end";
        EXPECT_FALSE(HeldAlready(MOD_CONTROL | MOD_ALT, VK_F10));
        const std::string after = Ini();
        EXPECT_NE(after.find(hotkeys), std::string::npos) << Printable(after);
        EXPECT_NE(after.find("l\x95\x5C.dvn\r\n"), std::string::npos) << Printable(after);
        EXPECT_NE(after.find("\r\nExpand=1\r\n"), std::string::npos) << Printable(after);
        // A balloon is for a key held elsewhere; an unreadable one is told only by the text on the
        // page.
        EXPECT_TRUE(Balloons.empty());
    }
}

TEST_F(Hotkeys, AbsentKeysMeanTheDefaultsAndAreWrittenAtClose) {
    // No [Hotkey] section at all: the menu gets no key and the search gets Ctrl+Alt+Space. The
    // close then writes both out, though nobody changed them.
    WriteIni("[Folder]\r\nExpand=0\r\n");
    ASSERT_NO_FATAL_FAILURE(CreateForm());
    EXPECT_EQ(form->HotkeyState(TUse::Menu), TState::None);
    const std::optional<THotkey> search = form->Hotkey(TUse::Search);
    ASSERT_TRUE(search);
    EXPECT_EQ(*search, (THotkey{MOD_CONTROL | MOD_ALT, VK_SPACE}));
    CloseForm();
    EXPECT_NE(Ini().find("[Hotkey]\r\nMenu=\r\nSearch=Ctrl+Alt+Space\r\n"), std::string::npos)
        << Printable(Ini());
}

// ------------------------------------------------ held by another program

TEST_F(Hotkeys, ASearchKeyHeldElsewhereIsToldOnceShownAsNotInEffectAndKept) {
    // It belongs to this same process, which is enough: Windows refuses a combination that another
    // window has registered, whoever owns that window.
    THotkeyWindow other; // the other program
    ASSERT_EQ(other.Register(1, MOD_CONTROL | MOD_ALT, VK_F11), 0u);
    const std::string hotkeys = "[Hotkey]\r\nMenu=\r\nSearch=Ctrl+Alt+F11\r\n";
    WriteIni(hotkeys);

    ASSERT_NO_FATAL_FAILURE(CreateForm());
    EXPECT_EQ(form->HotkeyState(TUse::Search), TState::HeldElsewhere);
    EXPECT_TRUE(form->TrayIcon1->Added());
    // The count runs on through the whole test: one here, still one after the second start, two
    // after the last.
    ASSERT_EQ(Balloons.size(), 1u);
    EXPECT_NE(Balloons[0].find("Ctrl+Alt+F11"), std::string::npos) << Balloons[0];
    EXPECT_NE(Balloons[0].find("検索画面を開くキー"), std::string::npos) << Balloons[0];
    EXPECT_NE(Balloons[0].find("他のプログラムが使っています"), std::string::npos) << Balloons[0];
    EXPECT_NE(form->SearchKeyState->Caption().find("他のプログラムが使用中"), std::string::npos)
        << form->SearchKeyState->Caption();
    EXPECT_EQ(form->SearchKeyEdit->Key(), static_cast<UINT>(VK_F11)) << "the field keeps the key";
    CloseForm();
    EXPECT_NE(Ini().find(hotkeys), std::string::npos) << Printable(Ini());

    // Not told again for the same key.
    ASSERT_NO_FATAL_FAILURE(CreateForm());
    // The key is as unavailable as before, but that the user was told has outlived the first form.
    EXPECT_EQ(form->HotkeyState(TUse::Search), TState::HeldElsewhere);
    EXPECT_EQ(Balloons.size(), 1u);
    CloseForm();

    // Let go: the next start has it, and a later hold is told again.
    other.Release(1);
    // This start with the key in effect is what makes the next hold news again.
    ASSERT_NO_FATAL_FAILURE(CreateForm());
    EXPECT_EQ(form->HotkeyState(TUse::Search), TState::InEffect);
    EXPECT_TRUE(HeldAlready(MOD_CONTROL | MOD_ALT, VK_F11));
    // The form holds F11 until it is closed, so the other window can take it only after this.
    CloseForm();
    ASSERT_EQ(other.Register(1, MOD_CONTROL | MOD_ALT, VK_F11), 0u);
    ASSERT_NO_FATAL_FAILURE(CreateForm());
    EXPECT_EQ(Balloons.size(), 2u);
    CloseForm();
    EXPECT_NE(Ini().find(hotkeys), std::string::npos) << Printable(Ini());
}

// ------------------------------------------------------------ the menu key

TEST_F(Hotkeys, TheMenuKeyShowsTheMenuWithItsFirstEntryHighlightedAndClosesItAgain) {
    // Search is present but empty, which means no key; left out, it would get the default one.
    WriteIni("[Hotkey]\r\nMenu=Ctrl+Alt+F9\r\nSearch=\r\n");
    ASSERT_NO_FATAL_FAILURE(CreateForm());
    SetCatalogue(*form, {folder.File("A.txt", "a"), folder.File("B.txt", "b")});
    // Stands for the window the user is working in. It takes the keyboard first, so that the test
    // can see it handed back when the menu closes.
    UserWindow user;
    ASSERT_TRUE(user.TakeKeyboard());

    // Filled in by the scripts and checked only after Finish, so it lives outside their blocks.
    struct Seen {
        bool Highlighted = false;
        bool ClosedByKey = false;
        bool Escaped = false;
        bool ForegroundBack = false;
    } seen;
    {
        MenuScript script([&](HWND menuWindow) {
            const HMENU menu = MenuOfWindow(menuWindow);
            const DWORD start = GetTickCount();
            // Polls for up to three seconds, because the menu window can exist before its first
            // entry is highlighted.
            while (GetTickCount() - start < 3000 && !seen.Highlighted) {
                seen.Highlighted = (GetMenuState(menu, 0, MF_BYPOSITION) & MF_HILITE) != 0;
                Sleep(10);
            }
            // The key again closes it.
            PressKeys({VK_CONTROL, VK_MENU, VK_F9});
            // Both are asked for: the user's window is in front again and this process shows no
            // menu.
            seen.ClosedByKey = WaitForForeground(user.Handle(), 3000) &&
                               VisibleMenuWindows(GetCurrentProcessId()).empty();
        });
        ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F9}));
        // The hotkey arrives as a message, so the messages must be pumped for the menu to open.
        // Eight seconds leave room for the script's two waits of three seconds each.
        PumpFor(8000, [&] { return script.Ran() && VisibleMenuWindows().empty(); });
        script.Finish();
        ASSERT_TRUE(script.Ran()) << "no menu from the key";
    }
    EXPECT_TRUE(seen.Highlighted) << "the first entry was not highlighted";
    EXPECT_TRUE(seen.ClosedByKey) << "the key again did not close the menu";

    // Escape: the keyboard goes back to the window that had it.
    ASSERT_TRUE(user.TakeKeyboard());
    {
        // A script of its own for the second opening; Escaped shows that it got as far as the key
        // press.
        MenuScript script([&](HWND) {
            PressKeys({VK_ESCAPE});
            seen.Escaped = true;
            seen.ForegroundBack = WaitForForeground(user.Handle(), 3000);
        });
        ASSERT_TRUE(PressKeys({VK_CONTROL, VK_MENU, VK_F9}));
        PumpFor(8000, [&] { return script.Ran() && VisibleMenuWindows().empty(); });
        script.Finish();
        ASSERT_TRUE(script.Ran());
    }
    EXPECT_TRUE(seen.Escaped);
    EXPECT_TRUE(seen.ForegroundBack) << "the keyboard stayed with the launcher";
}

// ---------------------------------------------------------------- the page

class HotkeyPage : public Hotkeys {
protected:
    // Leaves the form in front with the focus in the menu key's field. The file is written before
    // the form is made, with no menu key and with a search key that a later test presses.
    void SetUp() override {
        Hotkeys::SetUp();
        WriteIni("[Hotkey]\r\nMenu=\r\nSearch=Ctrl+Alt+F10\r\n");
        ASSERT_NO_FATAL_FAILURE(CreateForm());
        form->ShowForm();
        form->PageControl1->SetActivePage(form->TabSheet4);
        PumpMessages();
        const DWORD start = GetTickCount();
        // Windows can refuse to bring a window to the front, so this asks again every 50 ms for up
        // to five seconds. SendInput's keys go to whichever window is in front, hence the
        // assertion after the loop.
        while (GetForegroundWindow() != form->Handle() && GetTickCount() - start < 5000) {
            SetForegroundWindow(form->Handle());
            PumpFor(50);
        }
        ASSERT_EQ(GetForegroundWindow(), form->Handle());
        SetFocus(form->MenuKeyEdit->Handle());
        PumpMessages();
        ASSERT_EQ(GetFocus(), form->MenuKeyEdit->Handle());
    }
    // Presses the keys into the focused field and waits until the form
    // has handled them.
    void Press(std::initializer_list<WORD> keys) {
        ASSERT_TRUE(PressKeys(keys));
        // Pumps with no condition to end it early, since a refused combination changes no state
        // one could wait for.
        PumpFor(300);
    }
};

TEST_F(HotkeyPage, ACombinationPressedInTheFieldTakesTheOldKeysPlace) {
    Press({VK_CONTROL, VK_MENU, 'K'});
    // Checked fatally, because the next line dereferences the optional key.
    ASSERT_EQ(form->HotkeyState(TUse::Menu), TState::InEffect);
    EXPECT_EQ(*form->Hotkey(TUse::Menu), (THotkey{MOD_CONTROL | MOD_ALT, 'K'}));
    EXPECT_TRUE(HeldAlready(MOD_CONTROL | MOD_ALT, 'K'));
    EXPECT_NE(form->MenuKeyState->Caption().find("有効"), std::string::npos);

    Press({VK_CONTROL, VK_SHIFT, 'J'});
    // Replaces the key instead of adding one: J is held from now on and K is free again.
    ASSERT_EQ(*form->Hotkey(TUse::Menu), (THotkey{MOD_CONTROL | MOD_SHIFT, 'J'}));
    EXPECT_TRUE(HeldAlready(MOD_CONTROL | MOD_SHIFT, 'J'));
    EXPECT_FALSE(HeldAlready(MOD_CONTROL | MOD_ALT, 'K')) << "the old key was let go";

    // "なし": no key at all.
    Click(form->MenuKeyNone);
    EXPECT_EQ(form->HotkeyState(TUse::Menu), TState::None);
    EXPECT_FALSE(HeldAlready(MOD_CONTROL | MOD_SHIFT, 'J'));
    // The field is emptied together with the registration, and the close writes "Menu=" with
    // nothing after it.
    EXPECT_EQ(form->MenuKeyEdit->Key(), 0u);
    CloseForm();
    EXPECT_NE(Ini().find("[Hotkey]\r\nMenu=\r\nSearch=Ctrl+Alt+F10\r\n"), std::string::npos)
        << Printable(Ini());
}

TEST_F(HotkeyPage, TheNewKeyIsWrittenAtCloseAsTheProgramWritesKeys) {
    // Alt is enough without Ctrl. The name is put together by the program, as the file had no menu
    // key to copy.
    Press({VK_MENU, VK_SHIFT, VK_F6});
    ASSERT_EQ(form->HotkeyState(TUse::Menu), TState::InEffect);
    CloseForm();
    EXPECT_NE(Ini().find("[Hotkey]\r\nMenu=Alt+Shift+F6\r\nSearch=Ctrl+Alt+F10\r\n"),
              std::string::npos)
        << Printable(Ini());
}

TEST_F(HotkeyPage, CombinationsThatWouldStealTypingOrThatWindowsKeepsAreRefusedWithAMessage) {
    // Gives each refusal below an old key to fall back on; with none set, "unchanged" could not be
    // told from "cleared".
    Press({VK_CONTROL, VK_MENU, 'K'});
    ASSERT_EQ(form->HotkeyState(TUse::Menu), TState::InEffect);
    // Says is a part of the expected message. It is null for the search key: Windows delivers that
    // combination as a hotkey, so no refusal is expected from the field.
    const struct {
        const char* What;
        std::initializer_list<WORD> Keys;
        const char* Says;
    } refused[] = {
        {"a letter with Shift", {VK_SHIFT, 'L'}, "Ctrl、Alt のどちらかを含む"},
        {"a bare digit", {'7'}, "Ctrl、Alt のどちらかを含む"},
        {"Alt+F4", {VK_MENU, VK_F4}, "Windows が使う組み合わせ"},
        {"the search key", {VK_CONTROL, VK_MENU, VK_F10}, nullptr}, // the form's own: it fires
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.What);
        // A new recorder for each round, so that its count starts at zero.
        MessageBoxRecorder boxes;
        Press(r.Keys);
        if (r.Says) {
            ASSERT_EQ(boxes.Texts().size(), 1u) << ::testing::PrintToString(boxes.Texts());
            EXPECT_NE(boxes.Texts()[0].find(r.Says), std::string::npos) << boxes.Texts()[0];
        }
        // The stored key, its registration and the text in the field are checked one by one, as a
        // refusal could restore one and lose another.
        EXPECT_EQ(*form->Hotkey(TUse::Menu), (THotkey{MOD_CONTROL | MOD_ALT, 'K'}));
        EXPECT_TRUE(HeldAlready(MOD_CONTROL | MOD_ALT, 'K'));
        EXPECT_EQ(form->MenuKeyEdit->Key(), static_cast<UINT>('K')) << "the field shows it again";
        EXPECT_EQ(form->MenuKeyEdit->Modifiers(), static_cast<UINT>(MOD_CONTROL | MOD_ALT));
    }
    // Alt+F4 was among the keys pressed; the form still being visible shows that it did not close
    // it.
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

} // namespace
