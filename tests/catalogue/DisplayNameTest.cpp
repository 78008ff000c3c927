/*
 * Pins the text a catalogue path is shown as, by display mode: 0 gives the path untouched, 1 the
 * bare file name, 2 the parent folder and the bare name, and a mode outside 0 to 2 an empty
 * string.
 */
#include <gtest/gtest.h>

#include "catalogue/CatalogueModel.h"
#include "support/TestSupport.h"

namespace {

// Names only, without any window; mode 2 asks the file system whether a
// path is a folder.
class DisplayNames : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(DisplayNames, ShortcutSuffixAndLaunchExtensions) {
    const std::string link = "C:\\Tools\\Editorへのショートカット.lnk";
    EXPECT_EQ(DisplayName(link, 0), link);
    EXPECT_EQ(DisplayName(link, 1), "Editor");
    EXPECT_EQ(DisplayName(link, 2), "Tools\\Editor");
    EXPECT_EQ(BareFileName("C:\\x\\Aへのショートカット (2).lnk"), "A");
    EXPECT_EQ(BareFileName("C:\\x\\Bへのショートカット.url"), "B");
    EXPECT_EQ(BareFileName("C:\\x\\Cへのショートカット.EXE"), "C");
    EXPECT_EQ(BareFileName("C:\\x\\SETUP.EXE"), "SETUP");
    EXPECT_EQ(BareFileName("C:\\x\\README.TXT"), "README.TXT");
    // The shortcut suffix goes only along with a launch extension (.lnk, .url, .exe in either
    // case); .txt is none, so both stay.
    EXPECT_EQ(BareFileName("C:\\x\\Dへのショートカット.txt"), "Dへのショートカット.txt");
}

TEST_F(DisplayNames, FoldersRootsAndOtherModes) {
    const std::string tools = folder.Folder("Tools");
    EXPECT_EQ(DisplayName(tools, 2), "Tools");
    // The root has no folder name to put in front, so only the separator remains before "a".
    EXPECT_EQ(DisplayName("C:\\a.exe", 2), "\\a");
    EXPECT_EQ(DisplayName("C:\\", 1), "");
    EXPECT_EQ(DisplayName("C:\\", 2), "");
    EXPECT_EQ(DisplayName("C:\\", 0), "C:\\");
    EXPECT_EQ(DisplayName("C:\\x\\a.exe", -1), "");
    EXPECT_EQ(DisplayName("C:\\x\\a.exe", 3), "");
}

// 表 had 0x5C, a backslash's byte, as its second byte in code page 932.
TEST_F(DisplayNames, NamesWith5CInCodePage932) {
    const std::string hyo = "表";
    const std::string dir = folder.Folder(hyo);
    const std::string file = folder.File(hyo + "\\" + hyo + ".exe");
    EXPECT_EQ(DisplayName(file, 1), hyo);
    // Only the real separator splits the path; neither name is cut.
    EXPECT_EQ(DisplayName(file, 2), hyo + "\\" + hyo);
    EXPECT_EQ(DisplayName(dir, 2), hyo);
}

} // namespace
