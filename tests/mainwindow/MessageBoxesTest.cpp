// The main window's three boxes, shown for real and answered by a helper
// thread as a user would.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UnMein.h"

namespace {

struct SeenBox {
    bool found = false;
    std::string text;
    std::vector<std::string> buttons;
    RECT rect{};
};

// Waits for a visible box with the caption, reads it, then acts on it.
std::future<SeenBox> AnswerBox(const std::string& caption, std::function<void(HWND)> act) {
    return std::async(std::launch::async, [caption, act] {
        SeenBox seen;
        for (int i = 0; i < 500; ++i) {
            HWND box = FindWindowA("#32770", caption.c_str());
            if (box && IsWindowVisible(box)) {
                seen.found = true;
                char text[512] = {};
                GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                seen.text = text;
                for (int id : {IDYES, IDNO, IDCANCEL, IDOK}) {
                    char label[64] = {};
                    if (GetDlgItem(box, id) && GetDlgItemTextA(box, id, label, sizeof label))
                        seen.buttons.push_back(label);
                }
                GetWindowRect(box, &seen.rect);
                act(box);
                break;
            }
            Sleep(10);
        }
        return seen;
    });
}

void Click(HWND box, int id) {
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

class Boxes : public ::testing::Test {
protected:
    void SetUp() override {
        form->SetBounds(150, 60, 459, 425);
        form->Handle();
    }
    std::unique_ptr<TFmMein> form = std::make_unique<TFmMein>(nullptr);
};

TEST_F(Boxes, AskYesNoCancelHasItsTextsPlaceAndAnswers) {
    auto seen = AnswerBox("確認", [](HWND box) { Click(box, IDYES); });
    EXPECT_EQ(form->AskYesNoCancel("質問\r\nです"), IDYES);
    const SeenBox box = seen.get();
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.text, "質問\r\nです");
    EXPECT_EQ(box.buttons, (std::vector<std::string>{"はい(&Y)", "いいえ(&N)", "キャンセル"}));
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    EXPECT_EQ(box.rect.left, r.left + 100);
    EXPECT_EQ(box.rect.top, r.top + 170);
}

TEST_F(Boxes, AskYesNoEscapeMeansNo) {
    auto seen = AnswerBox("確認", [](HWND box) {
        PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(box, WM_KEYUP, VK_ESCAPE, 0);
    });
    EXPECT_EQ(form->AskYesNo("終了してかまいませんか？"), IDNO);
    const SeenBox box = seen.get();
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.buttons, (std::vector<std::string>{"はい(&Y)", "いいえ(&N)"}));
}

TEST_F(Boxes, InformUsesTheApplicationTitleAndItsOwnPlace) {
    const std::string title = Application->Title();
    auto seen = AnswerBox(title, [](HWND box) { Click(box, IDOK); });
    form->Inform("既に登録されています。");
    const SeenBox box = seen.get();
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.text, "既に登録されています。");
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    EXPECT_EQ(box.rect.left, r.left + 80);
    EXPECT_EQ(box.rect.top, r.top + 170);
}

TEST_F(Boxes, NegativeCoordinatesKeepTheDefaultPlace) {
    form->SetBounds(-300, 40, 459, 425);
    MessageBoxRecorder boxes(IDNO);
    form->AskYesNo("x");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].X, -1) << "-300 + 100 is below 0";
    EXPECT_EQ(boxes.Boxes()[0].Y, 210);
}

TEST(ApplicationTitle, ExecutableNameUpToTheFirstDot) {
    EXPECT_EQ(Application->Title(), "test_mainwindow");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\Prog\\DORVANE.EXE"), "Dorvane");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\a.b\\My.Tool.exe"), "My");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\x\\noext"), "noext");
}

} // namespace
