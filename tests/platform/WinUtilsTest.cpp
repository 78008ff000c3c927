/*
 * Checks, with four forms in different states, that DisableTaskWindows disables and lists a
 * visible, enabled window but not the one passed to it, and that EnableTaskWindows enables the
 * listed window again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Forms.h"
#include "support/TestSupport.h"
#include "platform/WinUtils.h"

namespace {

TEST(TaskWindows, DisablesTheOtherVisibleEnabledWindowsAndGivesThemBack) {
    TForm shown(nullptr), excepted(nullptr), hidden(nullptr), disabled(nullptr);
    // A form's window shows only once it exists.
    for (TForm* form : {&shown, &excepted, &hidden, &disabled})
        form->Handle();
    shown.Show();
    excepted.Show();
    disabled.Show();
    // Disabled before the list is made, so the list must leave it out and giving the windows back
    // must not enable it.
    EnableWindow(disabled.Handle(), FALSE);
    ASSERT_TRUE(IsWindowVisible(shown.Handle()));

    const TTaskWindowList list = DisableTaskWindows(excepted.Handle());
    EXPECT_NE(std::find(list.begin(), list.end(), shown.Handle()), list.end());
    for (HWND untouched : {excepted.Handle(), hidden.Handle(), disabled.Handle()})
        EXPECT_EQ(std::find(list.begin(), list.end(), untouched), list.end());
    EXPECT_FALSE(IsWindowEnabled(shown.Handle()));
    EXPECT_TRUE(IsWindowEnabled(excepted.Handle()));

    EnableTaskWindows(list);
    EXPECT_TRUE(IsWindowEnabled(shown.Handle()));
    EXPECT_FALSE(IsWindowEnabled(disabled.Handle())) << "was disabled before: stays so";
}

} // namespace
