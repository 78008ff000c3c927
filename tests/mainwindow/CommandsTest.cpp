// The commands of the tabs "動作設定" and "ファイル設定": what each changes at
// once and what the program writes at close.
#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "platform/IniFiles.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"
#include "platform/Unicode.h"

namespace {

// Puts the form through the commands of the two tabs. A test fills the list with SetCatalogue,
// clicks a button and reads the form's lists, tree and popup menu at once; CloseForm then brings
// out what is written only at the end, read back from the list files and qelmor.ini. MakePending
// before a command and ExpectStillPending after it show that the command left an unregistered
// candidate alone. File dialogs and message boxes are answered or recorded by objects that must
// exist before the click.
class Commands : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        a = folder.File("a.txt", "a");
        b = folder.File("b.txt", "b");
        dir = folder.Folder("dir");
        // The counts rest on this one file: with FolderMode 0 the list {a, dir} gives three launch
        // entries, namely a, the head of dir and one.txt.
        folder.File("dir\\one.txt");
    }
    std::string Ini(const char* section, const char* key) {
        TIniFile ini(folder / "qelmor.ini");
        return ini.ReadString(section, key, "<none>");
    }
    // A pending candidate that no command may touch.
    void MakePending() {
        // The assertion below ends only this helper, not the test that called it;
        // ExpectStillPending is what shows later that b was still waiting.
        form->OfferCandidate(b);
        ASSERT_FALSE(form->CandidateRegistered());
    }
    // Needs a living form, so it has to be called before CloseForm.
    void ExpectStillPending() {
        EXPECT_FALSE(form->CandidateRegistered());
        EXPECT_EQ(form->Candidate(), b);
        EXPECT_TRUE(form->btnRegist->Enabled());
        EXPECT_FALSE(form->Label1->Caption().empty());
    }

    std::string a, b, dir;
};

TEST_F(Commands, RebuildListsFoldersAnewWithTheCurrentModes) {
    SetCatalogue(*form, {a, dir});
    ASSERT_EQ(form->LaunchList().Count(), 3) << "a, the folder's head and one.txt";
    folder.File("dir\\two.txt");
    // The mode is set directly and the combo box only by its index; neither may touch the lists
    // until Button5 is clicked, which the check of the root's text shows.
    FolderMode = 1;
    form->ComboBox2->SetItemIndex(1);
    EXPECT_EQ(form->TreeView1->Items()->Root(0)->Text(), a) << "nothing changes before";
    MakePending();
    // Set to the hourglass first, so that finding crDefault afterwards proves the rebuild put the
    // cursor back.
    Screen->SetCursor(crHourGlass);
    Click(form->Button5);
    EXPECT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(form->LaunchList().ToVector(), (std::vector<std::string>{a, dir}))
        << "the folder is kept whole now";
    EXPECT_EQ(form->TreeView1->Items()->Root(0)->Text(), "a.txt");

    FolderMode = 0;
    Click(form->Button5);
    EXPECT_TRUE(SettleCatalogue(*form));
    // a, the head of dir, one.txt and two.txt make four; the list had three before two.txt was
    // created.
    EXPECT_EQ(form->LaunchList().Count(), 4) << "expanded again, with the new file";
    ExpectStillPending();
}

TEST_F(Commands, RebuildOfAnEmptyListLeavesEverythingEmpty) {
    SetCatalogue(*form, {a, dir});
    // The three counts are asserted first, so that the zeros at the end mean something was
    // emptied.
    ASSERT_EQ(form->TreeView1->Items()->RootCount(), 2);
    ASSERT_EQ(form->PopupMenu1->Items()->Count(), 2);
    ASSERT_EQ(form->LaunchList().Count(), 3);
    SetCatalogue(*form, {}); // an empty list file loaded
    Click(form->Button5);
    EXPECT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->RegistList().Count(), 0);
    EXPECT_EQ(form->TreeView1->Items()->Count(), 0);
    EXPECT_EQ(form->PopupMenu1->Items()->Count(), 0);
    EXPECT_EQ(form->LaunchList().Count(), 0);
}

TEST_F(Commands, ClearAllEmptiesEverythingAndTheStartupFileAtClose) {
    SetCatalogue(*form, {a, dir});
    MakePending();
    MessageBoxRecorder boxes;
    Click(form->Button4);
    EXPECT_TRUE(boxes.Texts().empty()) << "no question";
    EXPECT_EQ(form->RegistList().Count(), 0);
    EXPECT_EQ(form->TreeView1->Items()->Count(), 0);
    EXPECT_EQ(form->PopupMenu1->Items()->Count(), 0);
    EXPECT_EQ(form->LaunchList().Count(), 0);
    ExpectStillPending();
    // Copied now, because the form is not used once CloseForm has run.
    const std::string startup = form->StartupFile();
    CloseForm();
    EXPECT_EQ(startup, folder / "default.dvn");
    // Checked apart from the contents: the close has to leave an empty file, not a missing one.
    EXPECT_TRUE(FileExists(startup));
    EXPECT_EQ(ReadFileBytes(startup), "");
}

TEST_F(Commands, ChangingTheStartupFileTakesEffectAtClose) {
    SetCatalogue(*form, {a, b});
    // The "later\.." part and the blank are there on purpose: a path that was tidied up on its way
    // would no longer equal this text.
    const std::string chosen = folder / "later\\..\\new list.dvn";
    folder.Folder("later");
    {
        // Made without a name, the answer cancels the dialog. The block ends its life before the
        // answer with a name is made.
        FileDialogAnswer cancel;
        Click(form->SpeedButton2);
        ASSERT_EQ(cancel.Requests().size(), 1u) << "the dialog was shown";
        EXPECT_EQ(form->StartupFile(), folder / "default.dvn") << "cancel changes nothing";
    }
    FileDialogAnswer answer(chosen);
    Click(form->SpeedButton2);
    EXPECT_EQ(form->StartupFile(), chosen) << "taken unchanged";
    EXPECT_EQ(form->Label6->Caption(), chosen);
    EXPECT_FALSE(FileExists(chosen)) << "nothing is saved before the close";
    ASSERT_EQ(answer.Requests().size(), 1u);
    // The dialog is the one for opening, although the chosen file does not exist yet.
    EXPECT_FALSE(answer.Requests()[0].Save);
    EXPECT_EQ(answer.Requests()[0].DefaultExt, "dvn");
    CloseForm();
    // The list goes to the file in effect at close, one path per line with CR LF; default.dvn is
    // therefore never created.
    EXPECT_EQ(ReadFileBytes(chosen), a + "\r\n" + b + "\r\n");
    EXPECT_EQ(Ini("File", "Load"), chosen);
    EXPECT_FALSE(FileExists(folder / "default.dvn"));

    // The next start loads it.
    CreateForm();
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(form->Label6->Caption(), chosen);
    Click(form->Button4); // what the next close writes does not matter here
}

TEST_F(Commands, BackToTheDefaultStartupFile) {
    // Starts from another file, so that the button has something to change back.
    ChooseStartupFile(*form, folder / "other.dvn");
    SetCatalogue(*form, {a});
    MessageBoxRecorder boxes;
    Click(form->SpeedButton1);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(form->StartupFile(), folder.Path() + "\\default.dvn");
    EXPECT_EQ(form->Label6->Caption(), form->StartupFile());
    CloseForm();
    EXPECT_EQ(ReadFileBytes(folder / "default.dvn"), a + "\r\n");
    // other.dvn was in effect only before the button was clicked, and choosing a file writes
    // nothing, so it never comes into being.
    EXPECT_FALSE(FileExists(folder / "other.dvn"));
    EXPECT_EQ(Ini("File", "Load"), folder / "default.dvn");
}

// "起動ファイル変更" keeps no focus, as a speed button: a press with the mouse
// while another control has the focus still clicks it, and the focus goes
// back there afterwards.
TEST_F(Commands, APressOfTheStartupFileButtonClicksItWhereverTheFocusWasAndGivesItBack) {
    form->ShowForm();
    form->PageControl1->SetActivePage(form->TabSheet3);
    const HWND other = form->Button3->Handle();
    SetFocus(other);
    // Without this the last check would prove nothing, as the focus might never have been on
    // Button3.
    ASSERT_EQ(GetFocus(), other);
    const std::string chosen = folder / "other.dvn";
    FileDialogAnswer answer(chosen);
    const HWND button = form->SpeedButton2->Handle();
    RECT r{};
    GetClientRect(button, &r);
    // The client area starts at 0,0, so half of right and bottom is its middle: 80 by 24 gives
    // 40,12.
    const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
    // Sent straight to the button's window, each message is handled before the call returns; the
    // click and its dialog are over when the second one comes back.
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    SendMessageW(button, WM_LBUTTONUP, 0, centre);
    EXPECT_EQ(answer.Requests().size(), 1u) << "the press clicked the button";
    EXPECT_EQ(form->StartupFile(), chosen);
    EXPECT_EQ(GetFocus(), other) << "the focus went back";
}

TEST_F(Commands, LoadingAChosenFileReplacesTheListAndIsSavedToTheStartupFile) {
    SetCatalogue(*form, {a});
    const std::string other = folder.File("other.dvn", b + "\r\n" + dir + "\r\n");
    MakePending();
    {
        FileDialogAnswer cancel;
        Click(form->Button3);
        ASSERT_EQ(cancel.Requests().size(), 1u) << "the dialog was shown";
        EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{a});
    }
    FileDialogAnswer answer(other);
    Click(form->Button3);
    ASSERT_EQ(answer.Requests().size(), 1u);
    EXPECT_FALSE(answer.Requests()[0].Save);
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{b, dir}));
    EXPECT_EQ(form->TreeView1->Items()->RootCount(), 2);
    EXPECT_EQ(form->LaunchList().Strings(0), b);
    // Loading replaces the list but not the startup file, so the close below writes the loaded
    // entries to default.dvn.
    EXPECT_EQ(form->StartupFile(), folder / "default.dvn");
    ExpectStillPending();
    CloseForm();
    EXPECT_EQ(ReadFileBytes(folder / "default.dvn"), b + "\r\n" + dir + "\r\n");
    EXPECT_EQ(ReadFileBytes(other), b + "\r\n" + dir + "\r\n") << "the loaded file is unchanged";
}

TEST_F(Commands, SavingUnderAChosenNameWritesACopyNow) {
    SetCatalogue(*form, {a, dir});
    const std::string copy = folder / "copy.dvn";
    {
        FileDialogAnswer cancel;
        Click(form->Button2);
        ASSERT_EQ(cancel.Requests().size(), 1u) << "the dialog was shown";
        EXPECT_FALSE(FileExists(copy));
    }
    FileDialogAnswer answer(copy);
    Click(form->Button2);
    EXPECT_EQ(ReadFileBytes(copy), a + "\r\n" + dir + "\r\n");
    ASSERT_EQ(answer.Requests().size(), 1u);
    EXPECT_TRUE(answer.Requests()[0].Save);
    EXPECT_EQ(form->StartupFile(), folder / "default.dvn");
    // Emptied before the close, so that a second write to the copy would show as an empty file.
    form->ClearAll();
    CloseForm();
    EXPECT_EQ(ReadFileBytes(copy), a + "\r\n" + dir + "\r\n") << "not written again at close";
    EXPECT_EQ(ReadFileBytes(folder / "default.dvn"), "");
}

TEST_F(Commands, ListFilesKeepCodePage932) {
    // 表示 is 95 5C 8E A6 in code page 932: a trail byte that is a backslash.
    const std::string japanese = folder.File("表示.txt");
    SetCatalogue(*form, {japanese, a});
    const std::string copy = folder / "copy.dvn";
    FileDialogAnswer answer(copy);
    Click(form->Button2);
    const std::optional<std::string> folderBytes = ToAnsi(folder.Path());
    ASSERT_TRUE(folderBytes);
    // The bytes of the name are spelled out instead of converted, so the expectation for it does
    // not lean on the conversion under test.
    EXPECT_EQ(Printable(ReadFileBytes(copy)),
              Printable(*folderBytes + "\\\x95\x5c\x8e\xa6.txt\r\n" + *ToAnsi(a) + "\r\n"));
    // Read back, the name is the same text again.
    form->ClearAll();
    // The same answer serves this dialog too: it still names the copy, which is now loaded instead
    // of saved.
    Click(form->Button3);
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{japanese, a}));

    // A name the code page lacks is written as its short name, which every
    // version reads, and read back as the long name.
    const std::string korean = folder.File("메모.txt");
    wchar_t shortName[MAX_PATH] = {};
    // Zero means failure. On a volume without short names the call gives the long name back, hence
    // the separate check that the result can be written in the code page.
    ASSERT_NE(GetShortPathNameW(Wide(korean).c_str(), shortName, MAX_PATH), 0u);
    const std::optional<std::string> shortBytes = ToAnsi(Utf8(shortName));
    ASSERT_TRUE(shortBytes) << Utf8(shortName);
    SetCatalogue(*form, {a, korean});
    Click(form->Button2);
    EXPECT_EQ(Printable(ReadFileBytes(copy)),
              Printable(*ToAnsi(a) + "\r\n" + *shortBytes + "\r\n"));
    form->ClearAll();
    Click(form->Button3);
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{a, korean}));
}

TEST_F(Commands, AListFileThatCannotBeWrittenIsReportedAndChangesNothing) {
    SetCatalogue(*form, {a});
    FileDialogAnswer answer(folder / "no such folder\\x.dvn");
    MessageBoxRecorder boxes;
    Click(form->Button2);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The type also carries the buttons and other flags; the mask leaves only the icon, so 0x2010
    // becomes 0x10.
    EXPECT_EQ(boxes.Boxes()[0].Type & MB_ICONMASK, UINT(MB_ICONSTOP));
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{a});
}

TEST_F(Commands, FolderAndDuplicateRulesTakeEffectAtOnceAndAreWrittenAtClose) {
    form->ComboBox3->SetItemIndex(1);
    // Called by hand after the index is set; the handler is what carries the choice into
    // FolderMode.
    form->ComboBox3Change(form->ComboBox3);
    EXPECT_EQ(FolderMode, 1);
    // With this box checked an offered candidate is registered at once, unlike the one in
    // MakePending.
    form->CheckBox1->SetChecked(true);
    form->OfferCandidate(dir);
    EXPECT_EQ(form->LaunchList().ToVector(), std::vector<std::string>{dir})
        << "the next registration keeps the folder whole";

    form->CheckBox3->SetChecked(false); // as a click on the box
    EXPECT_FALSE(NoDuplicate);
    form->OfferCandidate(dir);
    EXPECT_EQ(form->RegistList().Count(), 2) << "the next registration allows a duplicate";
    CloseForm();
    EXPECT_EQ(Ini("Folder", "Expand"), "1");
    // Despite its name the key holds the value of NoDuplicate: 0 stands for duplicates allowed.
    EXPECT_EQ(Ini("Regist", "Multi"), "0");
}

} // namespace
