/*
 * Checks how the stored startup file name becomes a path, and what the form does with it.
 * ResolveStartupFile is tried alone on a table of names, with the program folder and the current
 * folder kept apart so that the result shows which one was used. The form tests pass the name
 * through qelmor.ini, ReadSettings and ApplyStartupFile, then look at the shown path, the list and
 * the catalogue.
 */
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/FileErrors.h"
#include "platform/Handles.h"
#include "platform/Unicode.h"
#include "persistence/StartupFile.h"
#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

// Makes `folder` the process's current folder while it lives.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) {
        wchar_t old[MAX_PATH + 1] = {};
        GetCurrentDirectoryW(MAX_PATH, old);
        FOld = old;
        SetCurrentDirectoryW(Wide(folder).c_str());
    }
    // Windows does not remove a folder that is a process's current one, so an object of this class
    // is declared after its TempFolder and is destroyed before it.
    ~CurrentFolder() { SetCurrentDirectoryW(FOld.c_str()); }

private:
    std::wstring FOld;
};

struct RuleCase {
    std::string value;
    std::string expected; // "@" stands for the program folder
};

TEST(ResolveStartupFile, FollowsTheStartUpRules) {
    TempFolder program, current;
    current.File("default.dvn");
    current.File("Default.dvn"); // the same file: names ignore case
    current.File("lists\\mine.dvn");
    const std::string existing = program.File("full.dvn");
    const std::string appDir = program.Path() + "\\";
    CurrentFolder here(current.Path());
    // An empty value and the exact default.dvn go to the program folder without a look at the
    // current one. Another relative name stays if the file exists in the current folder and is
    // joined otherwise. A drive letter or a leading backslash keeps the name even if nothing is
    // there.
    const std::vector<RuleCase> cases = {
        {"", "@default.dvn"},
        {"default.dvn", "@default.dvn"}, // even though one exists here
        {"Default.dvn", "Default.dvn"},  // not the default name; exists here
        {"DEFAULT.DVN", "DEFAULT.DVN"},
        {"lists\\mine.dvn", "lists\\mine.dvn"},
        {"other.dvn", "@other.dvn"},
        {"lists\\other.dvn", "@lists\\other.dvn"},
        {existing, existing},
        {program / "missing.dvn", program / "missing.dvn"},
        {"Z:\\nowhere\\x.dvn", "Z:\\nowhere\\x.dvn"},
        {"z:x.dvn", "z:x.dvn"},
        {"\\nowhere\\x.dvn", "\\nowhere\\x.dvn"},
        {"1:\\x.dvn", "@1:\\x.dvn"}, // no drive letter: a relative name
        {"ソ.dvn", "@ソ.dvn"},
        {"☃ü.dvn", "@☃ü.dvn"}, // characters that code page 932 lacks
    };
    for (const RuleCase& c : cases) {
        const std::string expected =
            c.expected[0] == '@' ? appDir + c.expected.substr(1) : c.expected;
        EXPECT_EQ(ResolveStartupFile(c.value, appDir), expected) << Printable(c.value);
    }
}

TEST(ResolveStartupFile, OtherCaseOfTheDefaultNameIsJoinedWhenAbsent) {
    TempFolder program, current;
    CurrentFolder here(current.Path());
    EXPECT_EQ(ResolveStartupFile("Default.dvn", program.Path() + "\\"), program / "Default.dvn");
}

// The startup file is applied by hand here: the form is not created.
class StartupFile : public MainFormTest {
protected:
    StartupFile() : MainFormTest(Start::Uncreated) {}
    void SetUp() override {
        MainFormTest::SetUp();
        FolderMode = 1;
        a = folder.File("ソ a 表.txt");
    }
    // The settings file names the startup file as `value`, and the form has
    // read it (the folder rule as above).
    void SetLoadSetting(const std::string& value) {
        // Expand=1 has to be in the file, since ReadSettings would otherwise put FolderMode back
        // to 0.
        folder.File("qelmor.ini",
                    "[Folder]\r\nExpand=1\r\n[File]\r\nLoad=" + Cp932(value) + "\r\n");
        form->ReadSettings();
        ASSERT_EQ(FolderMode, 1);
    }
    std::string a;
};

TEST_F(StartupFile, AnExistingStartupFileIsShownAndLoaded) {
    // The second line names a file that does not exist; it is dropped, so only one entry and one
    // root remain.
    folder.File("default.dvn", Cp932(a + "\r\n" + folder / "gone.txt" + "\r\n"));
    SetLoadSetting("");
    form->ApplyStartupFile();
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->StartupFile(), folder / "default.dvn");
    EXPECT_EQ(form->Label6->Caption(), folder / "default.dvn");
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{a});
    EXPECT_EQ(form->Catalogue().RootCount(), 1);
}

TEST_F(StartupFile, AMissingFullPathStaysAndIsCreatedAtClose) {
    const std::string elsewhere = folder / "moved\\start.dvn";
    SetLoadSetting(elsewhere);
    form->ApplyStartupFile();
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->StartupFile(), elsewhere);
    EXPECT_EQ(form->Label6->Caption(), elsewhere);
    EXPECT_EQ(form->RegistList().Count(), 0);
    // The folder is made only now: applying the missing path raised no error, and saving creates
    // the file once its folder is there.
    folder.Folder("moved");
    RegisterPaths(*form, {a});
    form->SaveRegistList(false);
    EXPECT_EQ(ReadFileBytes(elsewhere), Cp932(a + "\r\n"));
}

TEST_F(StartupFile, ARelativeNameInTheCurrentFolderStaysRelative) {
    TempFolder current;
    current.File("here.dvn", Cp932(a + "\r\n"));
    CurrentFolder here(current.Path());
    SetLoadSetting("here.dvn");
    form->ApplyStartupFile();
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->StartupFile(), "here.dvn");
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{a});
}

TEST_F(StartupFile, AStartupFileThatFailsToOpenLeavesTheCatalogueEmpty) {
    const std::string path = folder.File("default.dvn", Cp932(a + "\r\n"));
    // Sharing mode 0 makes every other open fail while the handle lives. The file exists but
    // cannot be read, which raises an error where a missing file gives an empty list.
    FileHandle lock(CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    SetLoadSetting("default.dvn");
    EXPECT_THROW(form->ApplyStartupFile(), EFOpenError);
    // The name is resolved before the file is opened, so the path is set although nothing was
    // loaded.
    EXPECT_EQ(form->StartupFile(), path);
    EXPECT_EQ(form->RegistList().Count(), 0);
    EXPECT_EQ(form->Catalogue().RootCount(), 0);
}

} // namespace

namespace {

TEST(ProgramFolder, IsTheExecutablesFolderWithOneTrailingBackslash) {
    TFmMein form(nullptr);
    const std::string dir = form.AppDir();
    // Three characters are the shortest drive folder with its backslash; the assertion also keeps
    // the index size - 2 below in range.
    ASSERT_GE(dir.size(), 3u);
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_NE(dir[dir.size() - 2], '\\');
    EXPECT_TRUE(FileExists(dir + "test_persistence.exe")) << dir;
    form.SetAppDir("C:\\x\\");
    EXPECT_EQ(form.AppDir(), "C:\\x\\");
    form.SetAppDir("C:\\x");
    EXPECT_EQ(form.AppDir(), "C:\\x\\");
}

} // namespace
