/*
 * Checks the helpers that turn callables into window procedures, the hidden utility window built
 * for such a callable, and the disabling of other windows around a modal one. The stubs are called
 * directly through CallWindowProcW, so their answers can be read without a window. Handle types
 * release stubs and windows at the end of their scope, which matters because the stubs come from a
 * pool of limited size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Forms.h"
#include "support/TestSupport.h"
#include "platform/WinUtils.h"

namespace {

TEST(ObjectInstance, EachStubCallsItsOwnCallableWithTheMessage) {
    std::vector<TMessage> seenA, seenB;
    HWND seenWnd = nullptr;
    ObjectInstanceHandle a(MakeObjectInstance([&](HWND wnd, TMessage& m) {
        seenWnd = wnd;
        seenA.push_back(m);
        // What the callable leaves in Result is what CallWindowProcW returns; 11 and 22 tell the
        // two stubs apart.
        m.Result = 11;
    }));
    ObjectInstanceHandle b(MakeObjectInstance([&](HWND, TMessage& m) {
        seenB.push_back(m);
        m.Result = 22;
    }));
    ASSERT_NE(a.get(), b.get());
    // An arbitrary value that names no window; the test just checks that it arrives unchanged.
    const HWND someWnd = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
    EXPECT_EQ(CallWindowProcW(a.get(), someWnd, WM_APP + 3, 5, 6), 11);
    EXPECT_EQ(CallWindowProcW(b.get(), nullptr, WM_APP + 4, 7, 8), 22);
    ASSERT_EQ(seenA.size(), 1u);
    ASSERT_EQ(seenB.size(), 1u);
    EXPECT_EQ(seenWnd, someWnd);
    EXPECT_EQ(seenA[0].Msg, static_cast<UINT>(WM_APP + 3));
    EXPECT_EQ(seenA[0].WParam, 5u);
    EXPECT_EQ(seenA[0].LParam, 6);
    EXPECT_EQ(seenB[0].Msg, static_cast<UINT>(WM_APP + 4));
}

TEST(ObjectInstance, AnEscapingExceptionIsShownAndAnswersZero) {
    MessageBoxRecorder boxes;
    ObjectInstanceHandle stub(MakeObjectInstance([](HWND, TMessage& m) {
        // Set before the throw, so the 0 expected below shows that an escaped exception overrides
        // a result already stored.
        m.Result = 5;
        throw Exception("stub failure");
    }));
    EXPECT_EQ(CallWindowProcW(stub.get(), nullptr, WM_APP, 0, 0), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"stub failure"});
}

TEST(ObjectInstance, ThePoolIsFiniteAndFreedSlotsAreReused) {
    std::vector<ObjectInstanceHandle> all;
    // Fills the pool to the last slot, so that the next request must throw.
    for (int i = 0; i < ObjectInstanceCapacity(); ++i) {
        try {
            all.emplace_back(MakeObjectInstance([](HWND, TMessage&) {}));
        } catch (const Exception&) {
            break; // other tests' components may hold some slots
        }
    }
    ASSERT_FALSE(all.empty());
    EXPECT_THROW(MakeObjectInstance([](HWND, TMessage&) {}), Exception);
    const WNDPROC freed = all.back().get();
    all.pop_back();
    ObjectInstanceHandle again(MakeObjectInstance([](HWND, TMessage& m) { m.Result = 9; }));
    // With the pool full, the slot just released is the one that can be handed out, so the address
    // must repeat.
    EXPECT_EQ(again.get(), freed);
    // Calling it shows that the reused slot runs the new callable and not the one it held before.
    EXPECT_EQ(CallWindowProcW(again.get(), nullptr, WM_APP, 0, 0), 9);
}

TEST(UtilityWindow, IsHiddenAndHandsItsMessagesToTheCallable) {
    std::vector<UINT> seen;
    // Messages arrive while the window is still being created, before wnd has its value, so the
    // callable must use the handle it is given. Those it does not answer itself go to
    // DefWindowProcW, as creation fails if WM_NCCREATE is answered with 0.
    UtilWindowHandle wnd(AllocateHWnd([&](HWND w, TMessage& m) {
        seen.push_back(m.Msg);
        m.Result = m.Msg == WM_APP + 1 ? 77 : DefWindowProcW(w, m.Msg, m.WParam, m.LParam);
    }));
    ASSERT_TRUE(IsWindow(wnd.get()));
    EXPECT_FALSE(IsWindowVisible(wnd.get()));
    EXPECT_EQ(SendMessageW(wnd.get(), WM_APP + 1, 0, 0), 77);
    PostMessageW(wnd.get(), WM_APP + 2, 0, 0);
    // SendMessageW calls the procedure directly, but a posted message waits in the queue until it
    // is pumped.
    PumpMessages();
    EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_APP + 2)), seen.end());
    // Copied first, because the handle object no longer holds the window after the reset.
    const HWND raw = wnd.get();
    wnd.reset();
    EXPECT_FALSE(IsWindow(raw));
}

TEST(TaskWindows, DisablesTheOtherVisibleEnabledWindowsAndGivesThemBack) {
    TForm shown(nullptr), excepted(nullptr), hidden(nullptr), disabled(nullptr);
    // A form's window shows only once it exists.
    for (TForm* form : {&shown, &excepted, &hidden, &disabled})
        form->Handle();
    shown.Show();
    excepted.Show();
    disabled.Show();
    // This form is visible, so being disabled is the one thing that keeps it off the list; the
    // hidden form is left out for not being visible.
    EnableWindow(disabled.Handle(), FALSE);
    ASSERT_TRUE(IsWindowVisible(shown.Handle()));

    const TTaskWindowList list = DisableTaskWindows(excepted.Handle());
    EXPECT_NE(std::find(list.begin(), list.end(), shown.Handle()), list.end());
    for (HWND untouched : {excepted.Handle(), hidden.Handle(), disabled.Handle()})
        EXPECT_EQ(std::find(list.begin(), list.end(), untouched), list.end());
    EXPECT_FALSE(IsWindowEnabled(shown.Handle()));
    EXPECT_TRUE(IsWindowEnabled(excepted.Handle()));

    // Enables just the windows on the list. Enabling every window instead would also wake the form
    // that was disabled beforehand.
    EnableTaskWindows(list);
    EXPECT_TRUE(IsWindowEnabled(shown.Handle()));
    EXPECT_FALSE(IsWindowEnabled(disabled.Handle())) << "was disabled before: stays so";
}

} // namespace
