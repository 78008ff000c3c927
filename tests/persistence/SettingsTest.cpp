/*
 * Checks how the settings travel between qelmor.ini, the globals FolderMode and NoDuplicate, and
 * the main form's controls. A test fills one side by hand, calls ReadSettings or WriteSettings,
 * and looks at the other side. The startup file takes two steps: ReadSettings takes over the
 * stored name, and ApplyStartupFile later turns it into a path and loads the list, after which
 * SettleCatalogue must succeed before the result is checked.
 */
#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "platform/IniFiles.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

// The settings are read and written by hand here: the form is not created.
class Settings : public MainFormTest {
protected:
    Settings() : MainFormTest(Start::Uncreated) {}
    std::string Ini() const { return folder / "qelmor.ini"; }
    void WriteIni(const std::string& body) { folder.File("qelmor.ini", body); }
};

TEST_F(Settings, AMissingFileGivesTheDefaults) {
    // Every value starts away from its default, so one that ReadSettings merely left alone would
    // show: FolderMode goes from 5 to 0, ComboBox1 from 2 to 1, the startup file from x to
    // default.dvn.
    FolderMode = 5;
    NoDuplicate = false;
    form->CheckBox1->SetChecked(true);
    form->ComboBox1->SetItemIndex(2);
    form->ComboBox2->SetItemIndex(2);
    form->ComboBox3->SetItemIndex(1);
    form->CheckBox3->SetChecked(false);
    ChooseStartupFile(*form, "x");
    form->ReadSettings();
    EXPECT_EQ(FolderMode, 0);
    EXPECT_TRUE(NoDuplicate);
    EXPECT_FALSE(form->CheckBox1->Checked());
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 1);
    EXPECT_EQ(form->ComboBox2->ItemIndex(), 0);
    EXPECT_EQ(form->StartupFile(), "default.dvn");
    EXPECT_EQ(form->ComboBox3->ItemIndex(), 0);
    EXPECT_TRUE(form->CheckBox3->Checked());
    form->ApplyStartupFile();
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->StartupFile(), folder / "default.dvn");
}

TEST_F(Settings, ReadsEveryKey) {
    // Hexadecimal is accepted in both spellings: 0x2 selects item 2 and $1 selects item 1. The
    // file name holds the bytes 95 5C, one character whose second byte equals a backslash, so the
    // text must not be cut there.
    WriteIni("[Folder]\r\nExpand=1\r\n[Regist]\r\nMulti=0\r\nDDReg=1\r\n"
             "[Text]\r\nprint1=0x2\r\nprint2=$1\r\n[File]\r\nLoad=C:\\x\\y\x95\x5C.dvn\r\n");
    form->ReadSettings();
    EXPECT_EQ(FolderMode, 1);
    EXPECT_FALSE(NoDuplicate);
    EXPECT_TRUE(form->CheckBox1->Checked());
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 2);
    EXPECT_EQ(form->ComboBox2->ItemIndex(), 1);
    EXPECT_EQ(form->StartupFile(), "C:\\x\\y表.dvn"); // read from code page 932
    EXPECT_EQ(form->ComboBox3->ItemIndex(), 1);
    EXPECT_FALSE(form->CheckBox3->Checked());
}

TEST_F(Settings, BadValuesGiveDefaultsAndUnshownValuesSurvive) {
    // True, yes and 2x are not numbers and give the defaults. 7 and 5 are numbers without a list
    // item, so their boxes select none. An empty Load stays empty, unlike a missing one, which
    // gives default.dvn.
    WriteIni("[Folder]\r\nExpand=7\r\n[Regist]\r\nMulti=True\r\nDDReg=yes\r\n"
             "[Text]\r\nprint1=5\r\nprint2=2x\r\n[File]\r\nLoad=\r\n");
    form->ReadSettings();
    EXPECT_EQ(FolderMode, 7);
    EXPECT_EQ(form->ComboBox3->ItemIndex(), -1);
    EXPECT_TRUE(NoDuplicate);
    EXPECT_FALSE(form->CheckBox1->Checked());
    EXPECT_EQ(form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(form->ComboBox2->ItemIndex(), 0);
    EXPECT_EQ(form->StartupFile(), "");
    form->ApplyStartupFile();
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->StartupFile(), folder / "default.dvn");

    form->WriteSettings();
    const TIniFile ini(Ini());
    // Expand is written from FolderMode and not from the box, which stands at -1; that is how 7
    // comes through. print1 below takes the box's index, so -1 is stored.
    EXPECT_EQ(ini.ReadString("Folder", "Expand", "?"), "7");
    EXPECT_EQ(ini.ReadString("Regist", "Multi", "?"), "1");
    EXPECT_EQ(ini.ReadString("Regist", "DDReg", "?"), "0");
    EXPECT_EQ(ini.ReadString("Text", "print1", "?"), "-1");
    EXPECT_EQ(ini.ReadString("Text", "print2", "?"), "0");
    EXPECT_EQ(ini.ReadString("File", "Load", "?"), folder / "default.dvn");
}

TEST_F(Settings, MultiValuesOtherThanZeroMeanTrue) {
    for (const char* value : {"2", "-1", "$FFFFFFFF", " 1"}) {
        WriteIni(std::string("[Regist]\r\nMulti=") + value + "\r\n");
        NoDuplicate = false;
        form->CheckBox3->SetChecked(false);
        form->ReadSettings();
        EXPECT_TRUE(NoDuplicate) << value;
        EXPECT_TRUE(form->CheckBox3->Checked()) << value;
    }
}

TEST_F(Settings, TheControlsSetTheGlobals) {
    // As the user would: a selection and a click reported by the controls.
    SendMessageW(form->ComboBox3->Handle(), CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL moves the selection without telling the parent, so the notice a real choice
    // would send is made by hand: identifier and code in wParam, the box's window in lParam.
    SendMessageW(form->Handle(), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(form->ComboBox3->Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(form->ComboBox3->Handle()));
    EXPECT_EQ(FolderMode, 1);
    SendMessageW(form->CheckBox3->Handle(), BM_CLICK, 0, 0);
    EXPECT_FALSE(NoDuplicate);
    // The item's index is the number kept in FolderMode and in the file, so the order of these
    // texts matters: 0 opens a folder up, 1 registers it as it is.
    EXPECT_EQ(form->ComboBox3->Item(0), "フォルダ内容を展開する");
    EXPECT_EQ(form->ComboBox3->Item(1), "フォルダをそのまま登録");
}

TEST_F(Settings, WritesSixKeysInOrder) {
    FolderMode = -3;
    NoDuplicate = false;
    form->CheckBox1->SetChecked(true);
    form->ComboBox1->SetItemIndex(0);
    form->ComboBox2->SetItemIndex(2);
    ChooseStartupFile(*form, "C:\\ソ\\list.dvn");
    form->WriteSettings();
    const std::string bytes = ReadFileBytes(Ini());
    const std::vector<std::string> lines = {"[Folder]\r\n", "Expand=-3\r\n",
                                            "[Regist]\r\n", "Multi=0\r\n",
                                            "DDReg=1\r\n",  "[Text]\r\n",
                                            "print1=0\r\n", "print2=2\r\n",
                                            "[File]\r\n",   "Load=C:\\\x83\x5C\\list.dvn\r\n"};
    // The search for each line starts where the last match ended, so a line that stands too early
    // in the file is not found.
    size_t at = 0;
    for (const auto& line : lines) {
        const size_t found = bytes.find(line, at);
        ASSERT_NE(found, std::string::npos) << Printable(line) << " in " << Printable(bytes);
        at = found + line.size();
    }
}

TEST_F(Settings, ARefusedWriteIsShownWithThePath) {
    form->SetAppDir(folder / "gone");
    MessageBoxRecorder boxes;
    try {
        form->WriteSettings();
    } catch (...) {
        // HandleException is given only the sender, so it has to run inside the catch block, while
        // the exception is still the current one. If nothing is thrown, no box is recorded and the
        // comparison below fails.
        Application->HandleException(form.get());
    }
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{folder / "gone\\qelmor.ini" + " に書き込めません."});
}

// The settings file stays in code page 932: a path it cannot hold is
// stored as the short name that stands for it, and read back as the path.
TEST_F(Settings, AStartupFileTheCodePageCannotHoldIsStoredByItsShortName) {
    const std::string list = folder.File("リスト ☃\\一覧 ü.dvn", "");
    ChooseStartupFile(*form, list);
    form->WriteSettings();
    const std::string bytes = ReadFileBytes(Ini());
    // The line break in front ties the key to the start of a line. The value begins 7 bytes on:
    // two for the break, five for Load and its equals sign.
    const size_t load = bytes.find("\r\nLoad=");
    ASSERT_NE(load, std::string::npos) << Printable(bytes);
    const size_t start = load + 7, end = bytes.find("\r\n", start);
    const std::string stored = bytes.substr(start, end - start);
    // The tilde marks a short name made by the file system, so the test needs a volume on which
    // such names are made.
    EXPECT_NE(stored.find('~'), std::string::npos) << Printable(stored);
    EXPECT_TRUE(FileExists(FromAnsi(stored))) << Printable(stored);

    auto next = std::make_unique<TFmMein>(nullptr);
    next->SetAppDir(folder.Path());
    next->ReadSettings();
    EXPECT_EQ(next->StartupFile(), list);
}

TEST_F(Settings, TheDefaultListInAProgramFolderTheCodePageCannotHoldIsStoredByItsName) {
    const std::string program = folder.Folder("プログラム ☃");
    form->SetAppDir(program);
    Click(form->SpeedButton1); // the default list, in the program folder
    form->WriteSettings();
    const TIniFile ini(program + "\\qelmor.ini");
    // Only the bare name is stored, so the folder's characters never reach the file;
    // ApplyStartupFile joins the name to the program folder again.
    EXPECT_EQ(ini.ReadString("File", "Load", "?"), "default.dvn");

    auto next = std::make_unique<TFmMein>(nullptr);
    next->SetAppDir(program);
    next->ReadSettings();
    next->ApplyStartupFile();
    ASSERT_TRUE(SettleCatalogue(*next));
    EXPECT_EQ(next->StartupFile(), program + "\\default.dvn");
}

TEST_F(Settings, AFormsStateSurvivesTheCloseTimeFiles) {
    FolderMode = 1;
    const std::string a = folder.File("items ソ\\a 表.txt");
    const std::string sub = folder.Folder("items ソ\\sub 能");
    form->ReadSettings();
    form->ApplyStartupFile();
    ASSERT_TRUE(SettleCatalogue(*form));
    // ReadSettings found no settings file and put the defaults in place, so the values to be saved
    // can only be set after it.
    FolderMode = 1;
    NoDuplicate = false;
    form->CheckBox1->SetChecked(true);
    form->ComboBox1->SetItemIndex(2);
    form->ComboBox2->SetItemIndex(1);
    RegisterPaths(*form, {a, sub}); // at once: the box is ticked
    form->SaveRegistList(false);
    form->WriteSettings();

    std::vector<std::string> names;
    for (const char* n : {"qelmor.ini", "default.dvn"})
        if (FileExists(folder / n))
            names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"qelmor.ini", "default.dvn"}));
    const TIniFile ini(Ini());
    for (const auto& [section, key] :
         std::vector<std::pair<std::string, std::string>>{{"Folder", "Expand"},
                                                          {"Regist", "Multi"},
                                                          {"Regist", "DDReg"},
                                                          {"Text", "print1"},
                                                          {"Text", "print2"},
                                                          {"File", "Load"}})
        EXPECT_NE(ini.ReadString(section, key, "<none>"), "<none>") << section << "." << key;

    // Both forms share the globals, so these are turned to the opposite of what was saved;
    // otherwise the second form could seem to read values it only found.
    FolderMode = 0;
    NoDuplicate = true;
    auto next = std::make_unique<TFmMein>(nullptr);
    next->SetAppDir(folder.Path());
    next->ReadSettings();
    next->ApplyStartupFile();
    ASSERT_TRUE(SettleCatalogue(*next));
    EXPECT_EQ(FolderMode, 1);
    EXPECT_FALSE(NoDuplicate);
    EXPECT_EQ(next->ComboBox3->ItemIndex(), 1);
    EXPECT_FALSE(next->CheckBox3->Checked());
    EXPECT_TRUE(next->CheckBox1->Checked());
    EXPECT_EQ(next->ComboBox1->ItemIndex(), 2);
    EXPECT_EQ(next->ComboBox2->ItemIndex(), 1);
    EXPECT_EQ(next->StartupFile(), folder / "default.dvn");
    EXPECT_EQ(next->Label6->Caption(), folder / "default.dvn");
    EXPECT_EQ(next->RegistList().ToVector(), (std::vector<std::string>{a, sub}));
    EXPECT_EQ(next->Catalogue().RootCount(), 2);
}

} // namespace
