#include <gtest/gtest.h>

#include "catalogue/MyFileOperation.h"
#include "support/TestSupport.h"

namespace {

// Both had 0x5C, a backslash's byte, as their second byte in code page 932.
const std::string HYO = "表";
const std::string SO = "ソ";

struct SlashCase {
    std::string in, added, removed;
};

class SlashCases : public ::testing::TestWithParam<SlashCase> {};

TEST_P(SlashCases, AddAndRemove) {
    const SlashCase& c = GetParam();
    EXPECT_EQ(AddSlash(c.in), c.added) << Printable(c.in);
    EXPECT_EQ(RemoveSlash(c.in), c.removed) << Printable(c.in);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SlashCases,
    ::testing::Values(SlashCase{"C:\\dir", "C:\\dir\\", "C:\\dir"},
                      SlashCase{"C:\\dir\\", "C:\\dir\\", "C:\\dir"},
                      SlashCase{"  C:\\dir  ", "C:\\dir\\", "C:\\dir"},
                      SlashCase{"C:\\", "C:\\", "C:\\"},
                      SlashCase{"C:\\dir\\\\", "C:\\dir\\\\", "C:\\dir\\"},
                      SlashCase{"C:\\" + HYO, "C:\\" + HYO + "\\", "C:\\" + HYO},
                      SlashCase{"C:\\" + SO + "\\", "C:\\" + SO + "\\", "C:\\" + SO},
                      SlashCase{"", "", ""}));

TEST(StripExt, Names) {
    EXPECT_EQ(StripExt("name"), "name");
    EXPECT_EQ(StripExt("x.tar.gz"), "x.tar");
    EXPECT_EQ(StripExt(".lnk"), "");
    EXPECT_EQ(StripExt(""), "");
    EXPECT_EQ(StripExt("a.b.c"), "a.b");
}

TEST(SplitPath, FilesFoldersAndMissingPaths) {
    TempFolder temp;
    const std::string tools = temp.Folder("Tools");
    const std::string exe = temp.File("Tools\\x.exe");
    char drive = 1;
    std::string folder, name;

    SplitPath(exe, drive, folder, name);
    EXPECT_EQ(drive, exe[0]);
    EXPECT_EQ(folder, tools.substr(2));
    EXPECT_EQ(name, "x.exe");

    SplitPath(tools, drive, folder, name);
    EXPECT_EQ(folder, tools.substr(2));
    EXPECT_EQ(name, "");

    SplitPath("C:\\", drive, folder, name);
    EXPECT_EQ(drive, 'C');
    EXPECT_EQ(folder, "\\");

    SplitPath("C:\\gone\\sub", drive, folder, name);
    EXPECT_EQ(folder, "\\gone\\sub") << "missing, no extension: a folder";
    EXPECT_EQ(name, "");

    SplitPath("C:\\gone\\a.txt", drive, folder, name);
    EXPECT_EQ(folder, "\\gone") << "missing with extension: a file";
    EXPECT_EQ(name, "a.txt");

    SplitPath("\\gone\\a.txt", drive, folder, name);
    EXPECT_EQ(drive, 0);
    EXPECT_EQ(folder, "\\gone");

    SplitPath("   ", drive, folder, name);
    EXPECT_EQ(drive, 0);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "");
}

TEST(ExistenceTests, FilesFoldersRootsAndMissingPaths) {
    TempFolder temp;
    const std::string file = temp.File("f.txt", "x");
    const std::string folder = temp.Folder("d");
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_FALSE(IsFolder(temp / "missing"));
    EXPECT_TRUE(IsFolder("C:\\"));
    EXPECT_TRUE(PathExists(file));
    EXPECT_TRUE(PathExists(folder));
    EXPECT_FALSE(PathExists(temp / "missing.txt"));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_FALSE(FolderExists(file));
}

TEST(ExistenceTests, NamesWith5CInCodePage932) {
    TempFolder temp;
    const std::string folder = temp.Folder(HYO + SO);
    const std::string file = temp.File(HYO + SO + "\\" + SO + ".txt");
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_TRUE(PathExists(file));
    EXPECT_EQ(LastFolderName(file), HYO + SO);
    EXPECT_EQ(ExtractFileName(file), SO + ".txt");
}

TEST(LastFolderName, FilesFoldersAndRoots) {
    TempFolder temp;
    const std::string tools = temp.Folder("Tools");
    EXPECT_EQ(LastFolderName(temp.File("Tools\\a.txt")), "Tools");
    EXPECT_EQ(LastFolderName(tools), "Tools");
    EXPECT_EQ(LastFolderName(tools + "\\"), "Tools");
    EXPECT_EQ(LastFolderName("C:\\gone\\sub"), "sub");
    EXPECT_EQ(LastFolderName("C:\\a.txt"), "");
    EXPECT_EQ(LastFolderName("C:\\"), "");
    EXPECT_EQ(LastFolderName(""), "");
}

} // namespace
