/*
 * Pins down the text the form shows for a path, with every expected string written out in full.
 * DisplayName takes a mode: 0 gives the path back unchanged, 1 the bare name, 2 the parent
 * folder's name, a backslash and the bare name.
 */
#include <gtest/gtest.h>

#include "catalogue/MyFileOperation.h"
#include "support/MainFormFixture.h"
#include "support/TestSupport.h"
#include "mainwindow/UnMein.h"

namespace {

// Names only: the form is not created.
class DisplayNames : public MainFormTest {
protected:
    DisplayNames() : MainFormTest(Start::Uncreated) {}
};

TEST_F(DisplayNames, ShortcutSuffixAndLaunchExtensions) {
    const std::string link = "C:\\Tools\\Editorへのショートカット.lnk";
    EXPECT_EQ(form->DisplayName(link, 0), link);
    EXPECT_EQ(form->DisplayName(link, 1), "Editor");
    EXPECT_EQ(form->DisplayName(link, 2), "Tools\\Editor");
    EXPECT_EQ(form->BareFileName("C:\\x\\Aへのショートカット (2).lnk"), "A");
    EXPECT_EQ(form->BareFileName("C:\\x\\Bへのショートカット.url"), "B");
    // Extensions are matched without regard to case, so .EXE goes just as .exe does.
    EXPECT_EQ(form->BareFileName("C:\\x\\Cへのショートカット.EXE"), "C");
    EXPECT_EQ(form->BareFileName("C:\\x\\SETUP.EXE"), "SETUP");
    EXPECT_EQ(form->BareFileName("C:\\x\\README.TXT"), "README.TXT");
    // With .txt the extension stays, and the shortcut suffix before it stays too.
    EXPECT_EQ(form->BareFileName("C:\\x\\Dへのショートカット.txt"), "Dへのショートカット.txt");
}

TEST_F(DisplayNames, FoldersRootsAndOtherModes) {
    const std::string tools = folder.Folder("Tools");
    EXPECT_EQ(form->DisplayName(tools, 2), "Tools");
    // A file in a drive's root has no parent name to show, which leaves the backslash in front.
    EXPECT_EQ(form->DisplayName("C:\\a.exe", 2), "\\a");
    EXPECT_EQ(form->DisplayName("C:\\", 1), "");
    EXPECT_EQ(form->DisplayName("C:\\", 2), "");
    EXPECT_EQ(form->DisplayName("C:\\", 0), "C:\\");
    // Mode numbers outside 0 to 2 give an empty text.
    EXPECT_EQ(form->DisplayName("C:\\x\\a.exe", -1), "");
    EXPECT_EQ(form->DisplayName("C:\\x\\a.exe", 3), "");
}

// 表 had 0x5C, a backslash's byte, as its second byte in code page 932.
TEST_F(DisplayNames, NamesWith5CInCodePage932) {
    const std::string hyo = "表";
    const std::string dir = folder.Folder(hyo);
    const std::string file = folder.File(hyo + "\\" + hyo + ".exe");
    EXPECT_EQ(form->DisplayName(file, 1), hyo);
    EXPECT_EQ(form->DisplayName(file, 2), hyo + "\\" + hyo);
    EXPECT_EQ(form->DisplayName(dir, 2), hyo);
}

} // namespace
