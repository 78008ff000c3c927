/*
 * Runs the folder listing on small trees built in temporary folders and compares the paths it
 * returns with those the tree helper gave when it made the entries. The mode byte decides whether
 * files, folders or both are listed and whether subfolders are entered. Results are sorted before
 * comparing wherever order is no part of the promise. The listing adds to the caller's list, so
 * most checks go through a helper that starts with an empty one.
 */
#include <gtest/gtest.h>

#include "catalogue/MyFileOperation.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> Listed(const std::string& path, unsigned char mode) {
    TStringList list;
    ListFolder(path, list, mode);
    return list.ToVector();
}

// S holds x; f beside it.
class ListFolderModes : public ::testing::Test {
protected:
    void SetUp() override {
        S = temp.Folder("S");
        x = temp.File("S\\x");
        f = temp.File("f");
    }
    TempFolder temp;
    std::string S, x, f;
};

// With x inside S and f beside it, mode 3 gives S and f without entering S, while mode 1 enters S
// and gives only the files x and f. Mode 200 acts like mode 4, the files of the top folder alone.
TEST_F(ListFolderModes, EachModeListsWhatItShould) {
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(Listed(temp.Path(), 3)), sorted({S, f}));
    EXPECT_EQ(sorted(Listed(temp.Path(), 1)), sorted({x, f}));
    EXPECT_EQ(Listed(temp.Path(), 2), (std::vector<std::string>{S}));
    EXPECT_EQ(Listed(temp.Path(), 5), (std::vector<std::string>{S}));
    EXPECT_EQ(Listed(temp.Path(), 4), (std::vector<std::string>{f}));
    EXPECT_EQ(Listed(temp.Path(), 200), (std::vector<std::string>{f}));
    // Compared by position, unsorted: S and f may come in either order, but x has to stand right
    // behind S.
    const auto zero = Listed(temp.Path(), 0);
    ASSERT_EQ(zero.size(), 3u);
    const auto at = std::find(zero.begin(), zero.end(), S);
    ASSERT_NE(at, zero.end());
    ASSERT_NE(at + 1, zero.end());
    EXPECT_EQ(*(at + 1), x) << "a subfolder's contents follow it directly";
}

TEST_F(ListFolderModes, TrailingBackslashGivesTheSamePaths) {
    EXPECT_EQ(Listed(temp.Path() + "\\", 0), Listed(temp.Path(), 0));
}

TEST(ListFolder, DotFoldersHiddenAndSystemEntries) {
    TempFolder temp;
    temp.Folder(".git");
    temp.File(".git\\config");
    const std::string profile = temp.File(".profile");
    const std::string hidden = temp.File("hidden.txt");
    SetFileAttributesW(Wide(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
    const std::string system = temp.File("system.txt");
    // Asserted, because without the attribute the file would rightly be listed and the comparisons
    // below would fail for the wrong reason.
    ASSERT_TRUE(SetFileAttributesW(Wide(system).c_str(), FILE_ATTRIBUTE_SYSTEM));
    for (unsigned char mode : {0, 1, 3, 4}) {
        auto v = Listed(temp.Path(), mode);
        std::sort(v.begin(), v.end());
        // A leading dot hides a folder with its contents but not a file, and the hidden attribute
        // hides nothing. The expected paths stand in byte order, a dot before h, to match the
        // sorted result.
        EXPECT_EQ(v, (std::vector<std::string>{profile, hidden})) << "mode " << int(mode);
    }
    for (unsigned char mode : {2, 5})
        EXPECT_TRUE(Listed(temp.Path(), mode).empty()) << "mode " << int(mode);
}

TEST(ListFolder, MissingAndEmptyFoldersGiveNothingAndKeepTheList) {
    TempFolder temp;
    TStringList list;
    list.Add("kept");
    ListFolder(temp / "missing", list, 0);
    ListFolder(temp.Path(), list, 0);
    EXPECT_EQ(list.ToVector(), std::vector<std::string>{"kept"});
}

TEST(ListFolderSorted, FoldersFirstEachGroupSortedIgnoringCase) {
    TempFolder temp;
    const std::string b = temp.File("b.txt");
    const std::string A = temp.Folder("A");
    const std::string a = temp.File("a.txt");
    const std::string c = temp.Folder("c");
    EXPECT_EQ(ListFolderSorted(temp.Path())->ToVector(), (std::vector<std::string>{A, c, a, b}));

    // By byte values Zeta.txt would precede alpha.txt, since Z is 0x5A and a is 0x61; only a
    // comparison that ignores case puts alpha first.
    TempFolder other;
    const std::string zeta = other.File("Zeta.txt");
    const std::string alpha = other.File("alpha.txt");
    const std::string mid = other.Folder("Mid");
    EXPECT_EQ(ListFolderSorted(other.Path())->ToVector(),
              (std::vector<std::string>{mid, alpha, zeta}));
}

// A folder link back to an ancestor: listing recursively must end, and
// every real entry is still listed.
TEST(ListFolder, LinkBackToAnAncestorEnds) {
    TempFolder temp;
    temp.Folder("a\\b");
    const std::string file = temp.File("a\\b\\file.txt");
    ASSERT_TRUE(MakeFolderLink(temp / "a\\b\\loop", temp / "a"));
    ASSERT_TRUE(IsFolder(temp / "a\\b\\loop"));
    for (unsigned char mode : {0, 1, 2}) {
        const auto v = Listed(temp.Path(), mode);
        // The tree has four entries, a, b, file.txt and loop. The bound leaves room for a link
        // entered once or so, but not for going round it again and again.
        EXPECT_LT(v.size(), 20u) << "mode " << int(mode);
        if (mode != 2) {
            EXPECT_NE(std::find(v.begin(), v.end(), file), v.end()) << "mode " << int(mode);
        }
    }
}

} // namespace
