// The catalogue model on its own: listings made by hand (no volume asked,
// no window), turned into the rows the form applies.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/CatalogueModel.h"

namespace {

using Kind = TCatalogueRowKind;
using Outcome = TCatalogueModel::TRootOutcome;

FolderEntry Entry(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    return {std::make_shared<const std::string>(path), attributes};
}
FolderEntry SubfolderEntry(const std::string& path) {
    return Entry(path, FILE_ATTRIBUTE_DIRECTORY);
}

// A folder's sorted listing; `subfolders` are the expansions of its leading
// folder entries.
std::shared_ptr<const TListedFolder>
Listed(std::vector<FolderEntry> entries,
       std::vector<std::shared_ptr<const TListedFolder>> subfolders = {}, bool cut = false) {
    auto folder = std::make_shared<TListedFolder>();
    folder->Entries = std::move(entries);
    folder->Subfolders = std::move(subfolders);
    folder->Cut = cut;
    return folder;
}

TRootListing FileListing() {
    TRootListing listing;
    listing.Presence = TPathPresence::Present;
    listing.Attributes = FILE_ATTRIBUTE_NORMAL;
    return listing;
}

// A folder as a reading gives it: expanded when `contents` is given, kept
// whole otherwise.
TRootListing FolderListing(std::shared_ptr<const TListedFolder> contents = nullptr) {
    TRootListing listing;
    listing.Presence = TPathPresence::Present;
    listing.Attributes = FILE_ATTRIBUTE_DIRECTORY;
    listing.Contents = std::move(contents);
    return listing;
}

constexpr int kFull = static_cast<int>(TDisplayMode::FullPath);
constexpr int kName = static_cast<int>(TDisplayMode::FileName);
constexpr int kWithFolder = static_cast<int>(TDisplayMode::FileAndFolder);

const TCatalogueModel::TRootShape kExpandFullPaths{kFull, kFull, true};
const TCatalogueModel::TRootShape kWholeFullPaths{kFull, kFull, false};

// What a row is, in the terms the menu and the tree use.
struct RowSeen {
    Kind kind;
    int parent;
    int index;
    std::string name; // the menu item's Name, empty for none
    std::string path; // the launch table's entry, empty for none
    bool operator==(const RowSeen& o) const {
        return kind == o.kind && parent == o.parent && index == o.index && name == o.name &&
               path == o.path;
    }
};

std::ostream& operator<<(std::ostream& out, const RowSeen& r) {
    return out << "{kind " << static_cast<int>(r.kind) << ", parent " << r.parent << ", index "
               << r.index << ", " << r.name << ", " << r.path << "}";
}

std::vector<RowSeen> Seen(const std::vector<TCatalogueRow>& rows) {
    std::vector<RowSeen> seen;
    for (const TCatalogueRow& row : rows) {
        const char* prefix = row.NamePrefix();
        seen.push_back({row.Kind, row.Parent, row.Index,
                        prefix ? prefix + std::to_string(row.Index) : std::string(),
                        row.Path ? *row.Path : std::string()});
    }
    return seen;
}

// File A, folder B (holding x and the folder S, which holds y), file C.
class WorkedExample : public ::testing::Test {
protected:
    const std::string A = "C:\\w\\A.txt", B = "C:\\w\\B", C = "C:\\w\\C.txt";
    const std::string S = B + "\\S", x = B + "\\x.txt", y = S + "\\y.txt";
    // Sorted with folders first, B lists S before x.
    const TRootListing b =
        FolderListing(Listed({SubfolderEntry(S), Entry(x)}, {Listed({Entry(y)})}));
    const TRootListing file = FileListing();
};

TEST_F(WorkedExample, IndicesNamesAndParents) {
    TCatalogueModel model;
    EXPECT_EQ(model.StartBuild(3), 3);
    EXPECT_EQ(model.AppendRoot(A, kExpandFullPaths, &file), Outcome::Single);
    EXPECT_EQ(model.AppendRoot(B, kExpandFullPaths, &b), Outcome::Expanded);
    EXPECT_EQ(model.AppendRoot(C, kExpandFullPaths, &file), Outcome::Single);
    const std::vector<RowSeen> expected = {
        {Kind::RootEntry, -1, 0, "mn0", A}, {Kind::FolderHead, -1, 1, "mn1", B},
        {Kind::FolderHead, 1, 2, "mn2", S}, {Kind::FileItem, 2, 3, "smn3", y},
        {Kind::FileItem, 1, 4, "smn4", x},  {Kind::RootEntry, -1, 5, "mn5", C},
    };
    EXPECT_EQ(Seen(model.Rows()), expected);
    EXPECT_EQ(model.NextIndex(), 6);
    EXPECT_EQ(model.RootCount(), 3);
    // Heads open their submenus; everything else launches.
    for (const TCatalogueRow& row : model.Rows())
        EXPECT_EQ(row.Launches(), row.Kind != Kind::FolderHead) << *row.Path;
    EXPECT_FALSE(model.RootsCut());
    EXPECT_TRUE(model.CutRoots().empty());
}

TEST_F(WorkedExample, FolderHoldingOnlyASubfolder) {
    const TRootListing onlyS = FolderListing(Listed({SubfolderEntry(S)}, {Listed({Entry(y)})}));
    TCatalogueModel model;
    model.StartBuild(3);
    model.AppendRoot(A, kExpandFullPaths, &file);
    model.AppendRoot(B, kExpandFullPaths, &onlyS);
    model.AppendRoot(C, kExpandFullPaths, &file);
    const std::vector<RowSeen> expected = {
        {Kind::RootEntry, -1, 0, "mn0", A}, {Kind::FolderHead, -1, 1, "mn1", B},
        {Kind::FolderHead, 1, 2, "mn2", S}, {Kind::FileItem, 2, 3, "smn3", y},
        {Kind::RootEntry, -1, 4, "mn4", C},
    };
    EXPECT_EQ(Seen(model.Rows()), expected);
    EXPECT_EQ(model.RootCount(), 3);
}

TEST_F(WorkedExample, FoldersKeptWhole) {
    // Kept whole, B is read as a folder without contents.
    const TRootListing whole = FolderListing();
    TCatalogueModel model;
    model.StartBuild(3);
    model.AppendRoot(A, kWholeFullPaths, &file);
    EXPECT_EQ(model.AppendRoot(B, kWholeFullPaths, &whole), Outcome::Single);
    model.AppendRoot(C, kWholeFullPaths, &file);
    const std::vector<RowSeen> expected = {
        {Kind::RootEntry, -1, 0, "mn0", A},
        {Kind::RootEntry, -1, 1, "mn1", B},
        {Kind::RootEntry, -1, 2, "mn2", C},
    };
    EXPECT_EQ(Seen(model.Rows()), expected);
    EXPECT_TRUE(model.Rows()[1].Launches());
}

// Rows handed over leave the model; numbering goes on, and parents count
// within each table handed over.
TEST_F(WorkedExample, RowsTakenRootByRoot) {
    TCatalogueModel model;
    model.StartBuild(3);
    model.AppendRoot(A, kExpandFullPaths, &file);
    EXPECT_EQ(model.TakeRows().size(), 1u);
    model.AppendRoot(B, kExpandFullPaths, &b);
    const std::vector<RowSeen> expected = {
        {Kind::FolderHead, -1, 1, "mn1", B},
        {Kind::FolderHead, 0, 2, "mn2", S},
        {Kind::FileItem, 1, 3, "smn3", y},
        {Kind::FileItem, 0, 4, "smn4", x},
    };
    EXPECT_EQ(Seen(model.TakeRows()), expected);
    EXPECT_TRUE(model.Rows().empty());
    // After an application that failed halfway the form says where its
    // items and roots end.
    model.ResumeAt(3, 1);
    model.AppendRoot(C, kExpandFullPaths, &file);
    EXPECT_EQ(Seen(model.Rows()), (std::vector<RowSeen>{{Kind::RootEntry, -1, 3, "mn3", C}}));
    EXPECT_EQ(model.RootCount(), 2);
}

// ------------------------------------------------------------ display modes

struct ModeCase {
    int menuMode;
    int treeMode;
    std::string rootCaption, rootNode;         // the registered shortcut
    std::string headCaption, headNode;         // the expanded folder
    std::string inFolderCaption, inFolderNode; // the shortcut inside it
};

TEST(CatalogueDisplayModes, TextsOfRootsHeadsAndItemsInFolders) {
    const std::string link = "C:\\Tools\\Editorへのショートカット.lnk";
    const std::string tools = "C:\\Tools";
    const std::vector<ModeCase> cases = {
        {kFull, kFull, "Editorへのショートカット.lnk", link, tools, tools, link, link},
        {kName, kName, "Editor", "Editor", "Tools", "Tools", "Editor", "Editor"},
        {kWithFolder, kWithFolder, "Editor", "Tools\\Editor", "Tools", "Tools", "Tools\\Editor",
         "Tools\\Editor"},
        // Menu and tree each take their own mode.
        {kName, kFull, "Editor", link, "Tools", tools, "Editor", link},
        // No mode chosen, or one that does not exist: empty texts.
        {-1, -1, "", "", "", "", "", ""},
        {3, 3, "", "", "", "", "", ""},
    };
    const TRootListing file = FileListing();
    const TRootListing folder = FolderListing(Listed({Entry(link)}));
    for (const ModeCase& c : cases) {
        SCOPED_TRACE("menu mode " + std::to_string(c.menuMode) + ", tree mode " +
                     std::to_string(c.treeMode));
        TCatalogueModel model;
        model.StartBuild(2);
        model.AppendRoot(link, {c.menuMode, c.treeMode, true}, &file);
        model.AppendRoot(tools, {c.menuMode, c.treeMode, true}, &folder);
        const std::vector<TCatalogueRow>& rows = model.Rows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].MenuCaption, c.rootCaption);
        EXPECT_EQ(*rows[0].NodeText, c.rootNode);
        EXPECT_EQ(rows[1].MenuCaption, c.headCaption);
        EXPECT_EQ(*rows[1].NodeText, c.headNode);
        EXPECT_EQ(rows[2].MenuCaption, c.inFolderCaption);
        EXPECT_EQ(*rows[2].NodeText, c.inFolderNode);
        // A tree of full paths keeps each path once.
        if (c.treeMode == kFull) {
            for (const TCatalogueRow& row : rows)
                EXPECT_EQ(row.NodeText.get(), row.Path.get()) << *row.Path;
        }
    }
}

// A root shows the modes it was made with, whatever the next one takes.
TEST(CatalogueDisplayModes, EachRootKeepsItsShape) {
    const TRootListing file = FileListing();
    TCatalogueModel model;
    model.StartBuild(2);
    model.AppendRoot("C:\\x\\a.exe", {kName, kName, true}, &file);
    model.AppendRoot("C:\\x\\b.exe", {kFull, kFull, true}, &file);
    EXPECT_EQ(model.Rows()[0].MenuCaption, "a");
    EXPECT_EQ(*model.Rows()[0].NodeText, "a");
    EXPECT_EQ(model.Rows()[1].MenuCaption, "b.exe");
    EXPECT_EQ(*model.Rows()[1].NodeText, "C:\\x\\b.exe");
}

// -------------------------------------------------- roots without listings

TEST(CatalogueRoots, UnreadAndUnreachableRootsAreMarkedEntries) {
    TRootListing away;
    away.Presence = TPathPresence::Unreachable;
    TCatalogueModel model;
    model.StartBuild(2);
    EXPECT_EQ(model.AppendRoot("\\\\nas\\share\\Tools", {kName, kFull, true}, nullptr),
              Outcome::Reading);
    EXPECT_FALSE(model.HasUnavailableRoots());
    EXPECT_EQ(model.AppendRoot("E:\\Stick", {kName, kFull, true}, &away), Outcome::Unavailable);
    EXPECT_TRUE(model.HasUnavailableRoots());
    const std::vector<RowSeen> expected = {
        {Kind::RootEntry, -1, 0, "mn0", "\\\\nas\\share\\Tools"},
        {Kind::RootEntry, -1, 1, "mn1", "E:\\Stick"},
    };
    EXPECT_EQ(Seen(model.Rows()), expected);
    EXPECT_EQ(model.Rows()[0].MenuCaption, std::string("Tools") + kReadingMark);
    EXPECT_EQ(*model.Rows()[0].NodeText, std::string("\\\\nas\\share\\Tools") + kReadingMark);
    EXPECT_EQ(model.Rows()[1].MenuCaption, std::string("Stick") + kUnavailableMark);
    EXPECT_TRUE(model.Rows()[1].Launches());
    EXPECT_EQ(model.RootCount(), 2);
    // A new build forgets them.
    model.StartBuild(0);
    EXPECT_FALSE(model.HasUnavailableRoots());
    EXPECT_TRUE(model.Rows().empty());
}

// A registered folder with nothing listed is a root node without an index;
// a nested one has no row at all.
TEST(CatalogueRoots, EmptyFoldersTakeNoIndex) {
    const TRootListing empty = FolderListing(Listed({}));
    const TRootListing withEmptySub =
        FolderListing(Listed({SubfolderEntry("C:\\f\\e"), Entry("C:\\f\\z.txt")}, {Listed({})}));
    const TRootListing file = FileListing();
    TCatalogueModel model;
    model.StartBuild(3);
    EXPECT_EQ(model.AppendRoot("C:\\empty", kExpandFullPaths, &empty), Outcome::Expanded);
    model.AppendRoot("C:\\f", kExpandFullPaths, &withEmptySub);
    model.AppendRoot("C:\\g.txt", kExpandFullPaths, &file);
    const std::vector<RowSeen> expected = {
        {Kind::EmptyFolderRoot, -1, -1, "", ""},
        {Kind::FolderHead, -1, 0, "mn0", "C:\\f"},
        {Kind::FileItem, 1, 1, "smn1", "C:\\f\\z.txt"},
        {Kind::RootEntry, -1, 2, "mn2", "C:\\g.txt"},
    };
    EXPECT_EQ(Seen(model.Rows()), expected);
    EXPECT_FALSE(model.Rows()[0].InMenu());
    EXPECT_EQ(*model.Rows()[0].NodeText, "C:\\empty");
    EXPECT_EQ(model.RootCount(), 3);
}

// ------------------------------------------------------ the budget and cuts

TEST(CatalogueBudget, EntriesPastTheBudgetGiveWayToTheCutEntry) {
    // Five entries in all: the first root's four, then one of the second's.
    const std::string r1 = "C:\\r1", r2 = "C:\\r2";
    auto four = [](const std::string& root) {
        std::vector<FolderEntry> entries;
        for (int i = 0; i < 4; ++i)
            entries.push_back(Entry(root + "\\f" + std::to_string(i) + ".txt"));
        return FolderListing(Listed(entries));
    };
    const TRootListing first = four(r1), second = four(r2);
    TCatalogueModel model;
    model.SetLimits({5, 100});
    model.StartBuild(2);
    EXPECT_EQ(model.AppendRoot(r1, kExpandFullPaths, &first), Outcome::Expanded);
    EXPECT_FALSE(model.Full());
    EXPECT_EQ(model.AppendRoot(r2, kExpandFullPaths, &second), Outcome::ExpandedCut);
    EXPECT_TRUE(model.Full());
    const std::vector<RowSeen> expected = {
        {Kind::FolderHead, -1, 0, "mn0", r1},
        {Kind::FileItem, 0, 1, "smn1", r1 + "\\f0.txt"},
        {Kind::FileItem, 0, 2, "smn2", r1 + "\\f1.txt"},
        {Kind::FileItem, 0, 3, "smn3", r1 + "\\f2.txt"},
        {Kind::FileItem, 0, 4, "smn4", r1 + "\\f3.txt"},
        {Kind::FolderHead, -1, 5, "mn5", r2},
        {Kind::FileItem, 5, 6, "smn6", r2 + "\\f0.txt"},
        // It opens the folder itself.
        {Kind::CutEntry, 5, 7, "smn7", r2},
    };
    EXPECT_EQ(Seen(model.Rows()), expected);
    const TCatalogueRow& cut = model.Rows().back();
    EXPECT_EQ(cut.MenuCaption, kCutEntry);
    EXPECT_EQ(*cut.NodeText, kCutEntry);
    EXPECT_TRUE(cut.Launches());
    EXPECT_EQ(model.CutRoots(), (std::set<std::string>{r2}));

    // The budget is the build's: a new build starts from nothing.
    model.StartBuild(1);
    EXPECT_EQ(model.AppendRoot(r1, kExpandFullPaths, &first), Outcome::Expanded);
    EXPECT_TRUE(model.CutRoots().empty());
}

// A folder the reading cut (too many entries in it) ends with the cut
// entry, at every depth, within the budget.
TEST(CatalogueBudget, FoldersCutByTheReadingEndWithTheCutEntry) {
    const TRootListing root =
        FolderListing(Listed({SubfolderEntry("C:\\r\\s"), Entry("C:\\r\\a.txt")},
                             {Listed({Entry("C:\\r\\s\\b.txt")}, {}, true)}));
    TCatalogueModel model;
    model.StartBuild(1);
    EXPECT_EQ(model.AppendRoot("C:\\r", kExpandFullPaths, &root), Outcome::ExpandedCut);
    const std::vector<RowSeen> expected = {
        {Kind::FolderHead, -1, 0, "mn0", "C:\\r"},
        {Kind::FolderHead, 0, 1, "mn1", "C:\\r\\s"},
        {Kind::FileItem, 1, 2, "smn2", "C:\\r\\s\\b.txt"},
        {Kind::CutEntry, 1, 3, "smn3", "C:\\r\\s"},
        {Kind::FileItem, 0, 4, "smn4", "C:\\r\\a.txt"},
    };
    EXPECT_EQ(Seen(model.Rows()), expected);
    EXPECT_FALSE(model.Full());
}

TEST(CatalogueBudget, RootsPastTheLimitGiveWayToTheRootsCutEntry) {
    struct Case {
        int registered;
        int shown;
        bool cut;
    };
    for (const Case c : {Case{3, 2, true}, Case{2, 2, false}, Case{1, 1, false}}) {
        SCOPED_TRACE(c.registered);
        TCatalogueModel model;
        model.SetLimits({100, 2});
        EXPECT_EQ(model.RootLimit(), 2);
        EXPECT_EQ(model.StartBuild(c.registered), c.shown);
        EXPECT_EQ(model.RootsCut(), c.cut);
    }
    TCatalogueModel model;
    model.SetLimits({100, 2});
    model.StartBuild(3);
    model.AppendRootsCutEntry();
    ASSERT_EQ(model.Rows().size(), 1u);
    const TCatalogueRow& row = model.Rows()[0];
    EXPECT_EQ(row.Kind, Kind::RootsCutEntry);
    EXPECT_EQ(row.Index, -1) << "no index of its own";
    EXPECT_EQ(row.NamePrefix(), nullptr);
    EXPECT_FALSE(row.Path);
    EXPECT_FALSE(row.Launches());
    EXPECT_EQ(row.MenuCaption, kRootsCutEntry);
    EXPECT_EQ(model.NextIndex(), 0);
}

} // namespace
