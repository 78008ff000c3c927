/*
 * Checks the path helpers on two levels. Slash, extension and volume root functions are compared
 * on text alone, while splitting, existence tests and probing also meet real files in temporary
 * folders, because what is on disk can decide whether a last part counts as a folder or a file
 * name. The probing test finally replaces an imported system function to produce volume errors
 * that a test machine can't be relied on to show.
 */
#include <gtest/gtest.h>

#include "catalogue/MyFileOperation.h"
#include "platform/Unicode.h"
#include "support/FileTree.h"
#include "support/ImportPatch.h"
#include "support/TestSupport.h"

namespace {

// Both had 0x5C, a backslash's byte, as their second byte in code page 932.
const std::string HYO = "表";
const std::string SO = "ソ";

// Both functions get the same `in`; neither result is fed to the other.
struct SlashCase {
    std::string in, added, removed;
};

class SlashCases : public ::testing::TestWithParam<SlashCase> {};

TEST_P(SlashCases, AddAndRemove) {
    const SlashCase& c = GetParam();
    EXPECT_EQ(AddSlash(c.in), c.added) << Printable(c.in);
    EXPECT_EQ(RemoveSlash(c.in), c.removed) << Printable(c.in);
}

// Both functions trim outer spaces. Adding leaves a path that already ends in a backslash alone,
// and removing takes one at most, so two at the end become one. A root keeps its backslash, as C:
// without it would mean the drive's current folder, and empty text stays empty instead of becoming
// a lone backslash.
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

// Only the part from the last dot on is cut, so a name whose single dot comes first becomes empty.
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
    // Neither 0 nor a drive letter, so the first check shows that the call has set it.
    char drive = 1;
    std::string folder, name;

    SplitPath(exe, drive, folder, name);
    EXPECT_EQ(drive, exe[0]);
    // The folder comes back without the drive letter and colon, two characters, but with its
    // leading backslash.
    EXPECT_EQ(folder, tools.substr(2));
    EXPECT_EQ(name, "x.exe");

    // The same variables serve all calls, so the empty name here also shows that x.exe from the
    // call before was cleared.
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

    // Spaces alone count as an empty path, and the folder left by the previous call is cleared
    // too.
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

// Taking the second byte of such a character for a separator would cut these names in the middle,
// giving a wrong folder or file name.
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
    // A missing path is judged by its extension: sub has none and is taken as the folder itself,
    // while a.txt below is taken as a file whose parent is the root, which has no name.
    EXPECT_EQ(LastFolderName("C:\\gone\\sub"), "sub");
    EXPECT_EQ(LastFolderName("C:\\a.txt"), "");
    EXPECT_EQ(LastFolderName("C:\\"), "");
    EXPECT_EQ(LastFolderName(""), "");
}

} // namespace

namespace {

// A root ends in a backslash even if the path given did not. For a share it spans server and share
// name together, and a relative path has none.
TEST(VolumeRoot, DrivesSharesAndRelativePaths) {
    EXPECT_EQ(VolumeRoot("C:\\Tools\\x.exe"), "C:\\");
    EXPECT_EQ(VolumeRoot("Q:"), "Q:\\");
    EXPECT_EQ(VolumeRoot("\\\\server\\share\\tools\\x.exe"), "\\\\server\\share\\");
    EXPECT_EQ(VolumeRoot("\\\\server\\share"), "\\\\server\\share\\");
    EXPECT_EQ(VolumeRoot("tools\\x.exe"), "");
}

// What each volume answers, as the system gives it: the error a call on a
// path of that volume ends with.
const wchar_t* gFailingFolder = nullptr;
DWORD gFailure = 0;
// The system's own function: the stand-in is reached through the same
// import entry as every other call of this program.
DWORD(WINAPI* gSystemAttributes)(LPCWSTR) = nullptr;
// Fails with the chosen error for paths that begin with the failing folder and passes the rest on.
// The volume's root is shorter than that prefix, so it still gets the system's real answer.
DWORD WINAPI AttributesOfAVolumeAway(LPCWSTR path) {
    if (gFailingFolder && std::wstring(path).rfind(gFailingFolder, 0) == 0) {
        SetLastError(gFailure);
        return INVALID_FILE_ATTRIBUTES;
    }
    return gSystemAttributes(path);
}

TEST(ProbePath, OnlyAVolumeThatAnswersCanSayAPathIsGone) {
    TempFolder folder;
    const std::string file = folder.File("here.txt", "x");
    EXPECT_EQ(ProbePath(file), TPathPresence::Present);
    EXPECT_EQ(ProbePath(folder / "gone.txt"), TPathPresence::Missing);
    EXPECT_EQ(ProbePath(folder / "gone\\deeper.txt"), TPathPresence::Missing);
    // Needs a machine on which drive Q: is not in use.
    EXPECT_EQ(ProbePath("Q:\\tools\\app.exe"), TPathPresence::Unreachable) << "no drive Q:";

    // Errors of a drive without its medium, a server or share out of
    // reach, a refused access: nothing is known of the path.
    const std::wstring away = Wide(folder / "away");
    gFailingFolder = away.c_str();
    const ScopedImportPatch patch("GetFileAttributesW",
                                  reinterpret_cast<void*>(AttributesOfAVolumeAway));
    ASSERT_TRUE(patch.Ok());
    gSystemAttributes = patch.Original<DWORD(WINAPI*)(LPCWSTR)>();
    for (DWORD error : {ERROR_NOT_READY, ERROR_BAD_NETPATH, ERROR_BAD_NET_NAME, ERROR_ACCESS_DENIED,
                        ERROR_SEM_TIMEOUT}) {
        gFailure = error;
        EXPECT_EQ(ProbePath(folder / "away\\x.exe"), TPathPresence::Unreachable) << error;
    }
    gFailure = ERROR_PATH_NOT_FOUND; // and the root answers: gone
    EXPECT_EQ(ProbePath(folder / "away\\x.exe"), TPathPresence::Missing);
    gFailingFolder = nullptr;
}

} // namespace
