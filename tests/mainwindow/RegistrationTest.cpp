// Choosing a candidate and registering it: the questions, the duplicate
// rule, immediate registration and the busy pointer.
#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "catalogue/Strfunc.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

// Takes paths through the two steps of the form: SelectCandidate or OfferCandidate makes a path
// the candidate, and RegisterCandidate or its button puts it in the list, the tree and the menu.
// FRegistered tells whether the candidate still waits, which decides whether a new choice asks
// first. With CheckBox1 ticked an accepted choice is registered at once. Parts of the catalogue
// are filled in later, so tests call SettleCatalogue before they look at the result. NoDuplicate
// is a global, and tests that depend on it set it themselves.
const char kPendingQuestion[] =
    "現在表示中のファイルはまだ未登録です。\r\n新しいファイルを読み込んでもかまいませんか？";
const char kDuplicate[] = "既に登録済みのファイルです。";
// Shown when registering is refused; the text above belongs to a refused choice. The two tell the
// tests which step said no.
const char kAlreadyRegistered[] = "既に登録されています。";
const char kNothingToRegister[] = "登録対象ファイルがありません。";

class Registration : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        // Unticked, so that a chosen path stays pending until a test registers it.
        form->CheckBox1->SetChecked(false);
        a = folder.File("a.txt", "a");
        b = folder.File("b.txt", "b");
    }
    // Screen is shared by the whole test program, so an hourglass left by one test would be found
    // by the next.
    void TearDown() override { Screen->SetCursor(crDefault); }

    enum class State { None, Pending, RegisteredAndShown };
    State Current() {
        const bool shown = !form->Label1->Caption().empty();
        EXPECT_EQ(shown, form->Image1->Icon() != nullptr) << "label and icon go together";
        if (!form->CandidateRegistered()) {
            EXPECT_TRUE(form->btnRegist->Enabled());
            EXPECT_TRUE(shown);
            return State::Pending;
        }
        if (form->btnRegist->Enabled()) {
            EXPECT_TRUE(shown);
            return State::RegisteredAndShown;
        }
        EXPECT_FALSE(shown);
        return State::None;
    }
    std::vector<std::string> Registered() { return form->RegistList().ToVector(); }
    // The user chooses `path`, then minimises the window and lets it go
    // unregistered: it stays the candidate, and nothing is pending.
    void LeaveUnregistered(const std::string& path) {
        MessageBoxRecorder yes(IDYES);
        form->OfferCandidate(path);
        Click(form->Button1);
        ASSERT_EQ(form->Candidate(), path);
        ASSERT_TRUE(form->CandidateRegistered());
    }
    std::string LastRootText() {
        TTreeNodes* nodes = form->TreeView1->Items();
        return nodes->RootCount() ? nodes->Root(nodes->RootCount() - 1)->Text() : "";
    }

    std::string a, b;
};

TEST_F(Registration, AChosenPathBecomesThePendingCandidate) {
    EXPECT_EQ(Current(), State::None) << "at start";
    MessageBoxRecorder boxes;
    form->OfferCandidate(a);
    EXPECT_EQ(Current(), State::Pending);
    EXPECT_EQ(form->Candidate(), a);
    EXPECT_EQ(form->Label1->Caption(), WrapText(a, 40));
    EXPECT_TRUE(Registered().empty()) << "nothing is registered before 登録";
    EXPECT_TRUE(boxes.Texts().empty()) << "nothing was pending: no question";
}

TEST_F(Registration, TheLabelBreaksTheCandidateAtFortyBytes) {
    const std::string path =
        folder.File("フォルダ名がとても長いフォルダ\\とても長いファイル名.txt");
    // Long enough wherever the temporary folder lies: even at two bytes for each Japanese
    // character the part below it takes 30 + 1 + 20 + 4 = 55 bytes.
    form->OfferCandidate(path);
    const std::string label = form->Label1->Caption();
    EXPECT_EQ(label, WrapText(path, 40));
    EXPECT_NE(label.find("\r\n"), std::string::npos) << Printable(label);
}

TEST_F(Registration, TheCandidateIconIsTheShellsLargeIconOwnedByTheImage) {
    form->OfferCandidate(a);
    HICON icon = form->Image1->Icon();
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    // A monochrome icon has no colour bitmap; its mask has the same width, so either one will do.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(bitmap.bmWidth, 32);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    // GetIconInfo made these copies for the caller; deleting them leaves the icon itself alone.
    DeleteObject(info.hbmMask);

    // The next candidate's icon replaces it, and the old handle is released.
    MessageBoxRecorder boxes(IDYES);
    // The first candidate is still pending, so the form asks, and the recorder's Yes lets the
    // folder replace it.
    form->OfferCandidate(folder.Folder("folder"));
    ASSERT_NE(form->Image1->Icon(), nullptr);
    EXPECT_NE(form->Image1->Icon(), icon);
    ICONINFO gone{};
    // The call fails on a handle that no longer exists, which is how the release is seen.
    EXPECT_FALSE(GetIconInfo(icon, &gone)) << "the replaced icon was destroyed";
}

TEST_F(Registration, ANewChoiceWhilePendingAsksAndOnlyYesReplaces) {
    struct Case {
        std::vector<int> answers;
        bool duplicate; // the new choice is already in the catalogue
        std::string expectedCandidate;
        std::vector<std::string> expectedTexts;
    };
    const std::string registered = folder.File("registered.txt");
    const std::vector<Case> cases = {
        {{IDNO}, false, a, {kPendingQuestion}},
        {{IDCANCEL}, false, a, {kPendingQuestion}},
        {{IDYES}, false, b, {kPendingQuestion}},
        {{IDYES}, true, a, {kPendingQuestion, kDuplicate}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.answers[0] << (c.duplicate ? " duplicate" : ""));
        TempFolder own; // outlives the form
        auto local = std::make_unique<TFmMein>(nullptr);
        local->SetAppDir(own.Path());
        local->DoCreate();
        NoDuplicate = true;
        SetCatalogue(*local, {registered});
        local->OfferCandidate(a);
        MessageBoxRecorder boxes;
        boxes.Answer(c.answers);
        EXPECT_EQ(local->SelectCandidate(c.duplicate ? registered : b), c.expectedCandidate == b);
        ASSERT_EQ(boxes.Texts(), c.expectedTexts);
        EXPECT_EQ(boxes.Boxes()[0].Caption, "確認");
        EXPECT_EQ(boxes.Boxes()[0].Type & MB_TYPEMASK, UINT(MB_YESNOCANCEL));
        EXPECT_EQ(local->Candidate(), c.expectedCandidate);
        EXPECT_EQ(local->Label1->Caption(), WrapText(c.expectedCandidate, 40));
        EXPECT_FALSE(local->CandidateRegistered()) << "a candidate is pending either way";
        EXPECT_TRUE(local->btnRegist->Enabled());
        local.reset();
    }
}

TEST_F(Registration, RegisterButtonRegistersEmptiesTheViewAndDisablesItself) {
    SetCatalogue(*form, {b});
    form->ComboBox2->SetItemIndex(0);
    form->OfferCandidate(a);
    MessageBoxRecorder boxes;
    Click(form->btnRegist);
    EXPECT_TRUE(SettleCatalogue(*form));
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(Current(), State::None);
    EXPECT_EQ(Registered(), (std::vector<std::string>{b, a}));
    EXPECT_EQ(form->LaunchList().ToVector(), (std::vector<std::string>{b, a}));
    EXPECT_EQ(LastRootText(), a) << "the new root is the last one of the tree";
    TMenuItem* top = form->PopupMenu1->Items();
    ASSERT_EQ(top->Count(), 2);
    EXPECT_EQ(top->Items(1)->Hint(), a) << "and the last entry of the menu";
    EXPECT_EQ(form->Candidate(), a) << "the candidate's text is never cleared";

    // Nothing pending now: a new choice asks nothing.
    form->OfferCandidate(b + "x");
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Registration, ImmediateRegistrationKeepsTheCandidateOnView) {
    form->CheckBox1->SetChecked(true);
    MessageBoxRecorder boxes;
    form->OfferCandidate(a);
    ASSERT_TRUE(SettleCatalogue(*form));
    // The button stays enabled after this kind of registration, so the same path can be registered
    // again from the view.
    EXPECT_EQ(Current(), State::RegisteredAndShown);
    EXPECT_EQ(form->Label1->Caption(), WrapText(a, 40));
    EXPECT_EQ(Registered(), std::vector<std::string>{a});
    EXPECT_EQ(LastRootText(), a);

    form->OfferCandidate(b);
    EXPECT_TRUE(boxes.Texts().empty()) << "nothing was pending";
    EXPECT_EQ(Registered(), (std::vector<std::string>{a, b}));

    // A refused choice registers nothing, ticked box or not.
    form->OfferCandidate(a);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kDuplicate});
    EXPECT_EQ(Registered(), (std::vector<std::string>{a, b}));
}

// With the rule on, the second registration is refused and the list stays at {a}; with it off the
// list becomes {a, a}. The view is emptied in both cases.
TEST_F(Registration, RegisterAgainAfterAnImmediateRegistration) {
    struct Case {
        bool noDuplicate;
        std::vector<std::string> expectedList;
        std::vector<std::string> expectedTexts;
    };
    for (const Case& c : {Case{true, {a}, {kAlreadyRegistered}}, Case{false, {a, a}, {}}}) {
        SCOPED_TRACE(c.noDuplicate);
        // Both cases use the same form, so what the one before registered is removed first.
        form->ClearAll();
        NoDuplicate = c.noDuplicate;
        form->CheckBox1->SetChecked(true);
        form->OfferCandidate(a);
        ASSERT_EQ(Current(), State::RegisteredAndShown);
        MessageBoxRecorder boxes;
        Click(form->btnRegist);
        EXPECT_TRUE(SettleCatalogue(*form));
        EXPECT_EQ(boxes.Texts(), c.expectedTexts);
        EXPECT_EQ(Registered(), c.expectedList);
        EXPECT_EQ(form->TreeView1->Items()->RootCount(), static_cast<int>(c.expectedList.size()));
        EXPECT_EQ(Current(), State::None) << "emptied after a refusal too";
    }
}

TEST_F(Registration, NothingToRegister) {
    for (const std::string& candidate : {std::string(), std::string(" \t\r\n ")}) {
        {
            // An empty candidate, chosen; the one of the round before,
            // still pending, is let go.
            MessageBoxRecorder replace(IDYES);
            form->OfferCandidate(candidate);
        }
        ASSERT_FALSE(form->CandidateRegistered());
        ASSERT_TRUE(form->btnRegist->Enabled());
        MessageBoxRecorder boxes;
        Click(form->btnRegist);
        EXPECT_TRUE(SettleCatalogue(*form));
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNothingToRegister});
        EXPECT_TRUE(Registered().empty());
        EXPECT_FALSE(form->btnRegist->Enabled());
        EXPECT_FALSE(form->CandidateRegistered()) << "a refusal registers nothing";
    }
}

TEST_F(Registration, TheUntrimmedPathIsRegistered) {
    form->OfferCandidate(" " + a);
    form->RegisterCandidate();
    EXPECT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(Registered(), std::vector<std::string>{" " + a});
}

TEST_F(Registration, DuplicatesInsideAnExpandedFolderAreRefusedByExactBytes) {
    const std::string inner = folder.File("docs\\sub\\Note.txt", "n");
    SetCatalogue(*form, {folder / "docs"});
    ASSERT_GE(form->LaunchList().Count(), 3) << "the folder is expanded";

    struct Case {
        std::string path;
        bool noDuplicate;
        bool accepted;
    };
    std::string upper = inner;
    upper.replace(upper.find("Note"), 4, "NOTE");
    const std::vector<Case> cases = {
        {inner, true, false}, {folder / "docs\\sub", true, false}, {folder / "docs", true, false},
        {upper, true, true},  {inner + " ", true, true},           {inner, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.path) + (c.noDuplicate ? " rule on" : " rule off"));
        NoDuplicate = c.noDuplicate;
        LeaveUnregistered("before");
        MessageBoxRecorder boxes;
        EXPECT_EQ(form->SelectCandidate(c.path), c.accepted);
        EXPECT_EQ(boxes.Texts(),
                  c.accepted ? std::vector<std::string>{} : std::vector<std::string>{kDuplicate});
        EXPECT_EQ(form->Candidate(), c.accepted ? c.path : "before");
        EXPECT_EQ(form->CandidateRegistered(), !c.accepted);
    }
}

TEST_F(Registration, WithoutTheRuleOnePathIsRegisteredAnyNumberOfTimes) {
    NoDuplicate = false;
    for (int i = 1; i <= 3; ++i) {
        form->OfferCandidate(a);
        form->btnRegistClick(nullptr);
        EXPECT_EQ(form->RegistList().Count(), i);
        EXPECT_EQ(form->TreeView1->Items()->RootCount(), i);
    }
}

TEST_F(Registration, FileButtonOffersTheChosenFile) {
    FileDialogAnswer dialogs; // cancelled first
    Click(form->btnSelectFile);
    EXPECT_EQ(Current(), State::None) << "cancelled: nothing happens";
    dialogs.Answer(a);
    Click(form->btnSelectFile);
    EXPECT_EQ(Current(), State::Pending);
    EXPECT_EQ(form->Candidate(), a);
    const std::vector<TFileDialogRequest>& requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].Save);
    EXPECT_EQ(requests[1].Filter, "");
    EXPECT_EQ(requests[1].DefaultExt, "");
    EXPECT_EQ(requests[1].Options, unsigned(ofHideReadOnly | ofEnableSizing));
}

TEST_F(Registration, TheBusyPointerEndsAfterSuccess) {
    form->OfferCandidate(a);
    Screen->SetCursor(crHourGlass); // so that only a restore passes
    form->RegisterCandidate();
    EXPECT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(form->CandidateRegistered());
}

TEST_F(Registration, AFailingAppendKeepsThePathAndEndsTheBusyPointer) {
    // A tree that takes no more items makes AppendRoot fail when it adds
    // the root's node, at each try.
    // The path read once before, so that the append makes its item at once
    // (rather than an entry marked as being read, made anew later).
    SetCatalogue(*form, {a});
    Click(form->Button4); // "全消去"
    TreeInsertRefusal refusal(0);
    ASSERT_TRUE(refusal.Ok());
    form->OfferCandidate(a);
    Screen->SetCursor(crHourGlass);
    EXPECT_THROW(form->RegisterCandidate(), Exception);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(Registered(), std::vector<std::string>{a}) << "the path stays in the list";
    EXPECT_FALSE(form->CandidateRegistered());

    // Through the button the error goes to the error box, and the button
    // and the view are left as they were.
    MessageBoxRecorder boxes;
    Screen->SetCursor(crHourGlass);
    Click(form->btnRegist);
    EXPECT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(Screen->Cursor(), crDefault);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Type & MB_ICONMASK, UINT(MB_ICONSTOP));
    EXPECT_TRUE(form->btnRegist->Enabled());
    EXPECT_EQ(form->Label1->Caption(), WrapText(a, 40));
}

} // namespace
