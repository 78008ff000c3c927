// The main window's three boxes, shown for real and answered by a helper
// thread as a user would.
#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include "support/DialogDriver.h"
#include "support/TestSupport.h"
#include "mainwindow/UnMein.h"
#include "platform/Unicode.h"

namespace {

// Shows real message boxes and checks their captions, texts, buttons, places and answers. The box
// blocks the test's thread, so a helper thread finds it, copies what it sees into a SeenBox and
// then answers it; the test compares the copy once the box has closed. Where only the computed
// position matters, a recorder replaces the box. The last test needs no box and checks how the
// title used as a caption is derived.
struct SeenBox {
    // Stays false when no box turned up; the other fields are then empty and say nothing.
    bool found = false;
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;
    RECT rect{};
};

// Runs `show` while a helper waits for the box of this process, reads it,
// then acts on it; a box the answer missed is cancelled (RunAnswered).
SeenBox ShowAnswered(const std::function<void()>& show, const std::function<void(HWND)>& act) {
    // Filled by the helper through a reference, so the return relies on RunAnswered having
    // finished with the helper.
    SeenBox seen;
    RunAnswered(
        [&] {
            show();
            return true;
        },
        [&](const std::atomic<bool>& stop) {
            // Gives null when the wait ends without a box, for instance because show returned
            // without opening one.
            HWND box = WaitForDialog(false, stop);
            if (!box)
                return;
            seen.found = true;
            wchar_t text[512] = {};
            GetWindowTextW(box, text, 512);
            seen.caption = Utf8(text);
            // In a Windows message box the item with this id holds the message.
            GetDlgItemTextW(box, 0xFFFF, text, 512);
            seen.text = Utf8(text);
            // The labels come in the order of this list, not by their place on screen. Ids the box
            // lacks are skipped.
            for (int id : {IDYES, IDNO, IDCANCEL, IDOK}) {
                wchar_t label[64] = {};
                if (GetDlgItem(box, id) && GetDlgItemTextW(box, id, label, 64))
                    seen.buttons.push_back(Utf8(label));
            }
            // Everything is read before act, which closes the box.
            GetWindowRect(box, &seen.rect);
            act(box);
        });
    return seen;
}

// Sends what the button itself would send when pressed: its id in the low word, the click code in
// the high word.
void Click(HWND box, int id) {
    SendMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

// The form is made but DoCreate is not called: the boxes need only its window and place, not a
// loaded catalogue.
class Boxes : public ::testing::Test {
protected:
    void SetUp() override {
        form->SetBounds(150, 60, 459, 425);
        form->Handle();
    }
    std::unique_ptr<TFmMein> form = std::make_unique<TFmMein>(nullptr);
};

TEST_F(Boxes, AskYesNoCancelHasItsTextsPlaceAndAnswers) {
    int answer = 0;
    const SeenBox box = ShowAnswered([&] { answer = form->AskYesNoCancel("質問\r\nです"); },
                                     [](HWND shown) { Click(shown, IDYES); });
    EXPECT_EQ(answer, IDYES);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.caption, "確認");
    EXPECT_EQ(box.text, "質問\r\nです");
    EXPECT_EQ(box.buttons, (std::vector<std::string>{"はい(&Y)", "いいえ(&N)", "キャンセル"}));
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    // With the form at 150, 60 the box belongs at 250, 230.
    EXPECT_EQ(box.rect.left, r.left + 100);
    EXPECT_EQ(box.rect.top, r.top + 170);
}

TEST_F(Boxes, AskYesNoEscapeMeansNo) {
    int answer = 0;
    const SeenBox box = ShowAnswered([&] { answer = form->AskYesNo("終了してかまいませんか？"); },
                                     [](HWND shown) {
                                         // Posted, so that the keys pass through the box's own
                                         // message loop. A Yes/No box in Windows has no cancel
                                         // button and ignores Escape, so the answer No has to be
                                         // brought about by the form.
                                         PostMessageW(shown, WM_KEYDOWN, VK_ESCAPE, 0);
                                         PostMessageW(shown, WM_KEYUP, VK_ESCAPE, 0);
                                     });
    EXPECT_EQ(answer, IDNO);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.caption, "確認");
    EXPECT_EQ(box.buttons, (std::vector<std::string>{"はい(&Y)", "いいえ(&N)"}));
}

TEST_F(Boxes, InformUsesTheApplicationTitleAndItsOwnPlace) {
    const std::string title = Application->Title();
    const SeenBox box = ShowAnswered([&] { form->Inform("既に登録されています。"); },
                                     [](HWND shown) { Click(shown, IDOK); });
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.caption, title);
    EXPECT_EQ(box.text, "既に登録されています。");
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    // This box sits 20 to the left of the questions: 150 + 80 = 230.
    EXPECT_EQ(box.rect.left, r.left + 80);
    EXPECT_EQ(box.rect.top, r.top + 170);
}

// Each coordinate is judged by itself: x is below 0 and becomes -1, while y is 40 + 170 = 210 and
// is kept.
TEST_F(Boxes, NegativeCoordinatesKeepTheDefaultPlace) {
    form->SetBounds(-300, 40, 459, 425);
    MessageBoxRecorder boxes(IDNO);
    form->AskYesNo("x");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].X, -1) << "-300 + 100 is below 0";
    EXPECT_EQ(boxes.Boxes()[0].Y, 210);
}

// The folder part is dropped first, so the dot in a.b does not count, and the name ends at its
// first dot. The first character is kept as it is, not raised, as test_mainwindow shows.
TEST(ApplicationTitle, ExecutableNameUpToTheFirstDot) {
    EXPECT_EQ(Application->Title(), "test_mainwindow");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\Prog\\DORVANE.EXE"), "Dorvane");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\a.b\\My.Tool.exe"), "My");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\x\\noext"), "noext");
    // A first character of several bytes stays whole; the rest is lower
    // case.
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\x\\アイコン.exe"), "アイコン");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\x\\アDORV.EXE"), "アdorv");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\x\\ア.exe"), "ア");
}

} // namespace
