// A registered folder bigger than the catalogue may hold (a drive root, a
// share of a million files) is cut where the limits fall: menu and tree end
// the cut folder with an entry that opens it, the user is told once, and
// the list file keeps every registration.
#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "catalogue/MyFileOperation.h"
#include "catalogue/RootListing.h"
#include "platform/Unicode.h"
#include "support/DialogDriver.h"
#include "support/FileTree.h"
#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

const char kCutEntry[] = "このフォルダを開く (以下省略)";
const char kRootsCutEntry[] = "以下省略 (残りの登録は一覧ファイルにあります)";

std::vector<std::string> Paths(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> paths;
    for (const FolderEntry& entry : entries)
        paths.push_back(*entry.Path);
    return paths;
}

// However few entries a listing may keep, they are the first ones of the
// whole listing, in its order (subfolders first, then by name ignoring
// case), and it says whether it left any out.
TEST(LimitedListing, KeepsTheFirstEntriesOfTheWholeOrder) {
    TempFolder folder;
    for (int i = 0; i < 40; ++i) {
        // Names out of order, in both cases, and folders that sort first
        // although their names come last.
        const std::string name = (i % 3 ? "File" : "file") + std::to_string((i * 17) % 40);
        if (i % 7 == 0)
            folder.Folder("zz " + name);
        else
            folder.File(name + ".txt");
    }
    const std::vector<std::string> whole = Paths(ListFolderEntries(folder.Path()));
    ASSERT_EQ(whole.size(), 40u);
    for (const size_t limit : {size_t{0}, size_t{1}, size_t{5}, size_t{6}, size_t{19}, size_t{39},
                               size_t{40}, size_t{41}}) {
        bool cut = false;
        const std::vector<std::string> kept = Paths(ListFolderEntries(folder.Path(), limit, &cut));
        const size_t expected = std::min(limit, whole.size());
        EXPECT_EQ(kept, std::vector<std::string>(whole.begin(), whole.begin() + expected))
            << "limit " << limit;
        EXPECT_EQ(cut, limit < whole.size()) << "limit " << limit;
    }
}

// The listing's limits as a catalogue meets them: a folder's entries, and
// the root's entries at every depth, depth first.
TEST(LimitedListing, ARootTakesItsEntriesDepthFirstUntilItsShareIsUsedUp) {
    TempFolder folder;
    for (const char* name :
         {"a\\1.txt", "a\\2.txt", "b\\1.txt", "b\\2.txt", "b\\3.txt", "c\\1.txt", "x.txt", "y.txt"})
        folder.File(name);
    // a, b, c, x.txt, y.txt (5), a's two (7), b's first two of three (9).
    const TRootListing listing = ListRoot(folder.Path(), true, TListingLimits{9, 100});
    ASSERT_TRUE(listing.Contents);
    const TListedFolder& root = *listing.Contents;
    EXPECT_TRUE(listing.Cut);
    EXPECT_TRUE(root.Cut) << "c is left unexpanded";
    ASSERT_EQ(root.Entries.size(), 5u);
    ASSERT_NE(root.Expansion(0), nullptr);
    EXPECT_FALSE(root.Expansion(0)->Cut);
    EXPECT_EQ(root.Expansion(0)->Entries.size(), 2u);
    ASSERT_NE(root.Expansion(1), nullptr);
    EXPECT_TRUE(root.Expansion(1)->Cut);
    EXPECT_EQ(Paths(root.Expansion(1)->Entries),
              (std::vector<std::string>{folder / "b\\1.txt", folder / "b\\2.txt"}));
    EXPECT_EQ(root.Expansion(2), nullptr) << "c stays a single entry";

    const TRootListing whole = ListRoot(folder.Path(), true, TListingLimits{});
    EXPECT_FALSE(whole.Cut);
    EXPECT_FALSE(SameListing(whole, listing));
}

// The native tree's texts below `parent` (the roots for TVI_ROOT), as the
// control holds them.
std::vector<std::string> NativeChildren(HWND tree, HTREEITEM parent) {
    std::vector<std::string> texts;
    HTREEITEM item = parent == TVI_ROOT ? TreeView_GetRoot(tree) : TreeView_GetChild(tree, parent);
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
        wchar_t text[512] = {};
        TVITEMW data{};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = text;
        data.cchTextMax = 512;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        texts.push_back(Utf8(text));
    }
    return texts;
}

HTREEITEM NativeChild(HWND tree, HTREEITEM parent, int index) {
    HTREEITEM item = parent == TVI_ROOT ? TreeView_GetRoot(tree) : TreeView_GetChild(tree, parent);
    for (; item && index > 0; --index)
        item = TreeView_GetNextSibling(tree, item);
    return item;
}

struct SeenNotice {
    std::atomic<bool> Shown{false};
    std::string Text;
};

// Runs `run` while a helper waits for a box of this process as a user
// would, reads its text and presses OK.
void RunWatchingForNotice(const std::function<void()>& run, SeenNotice& seen,
                          int timeoutMs = 15000) {
    RunAnswered(
        [&] {
            run();
            return true;
        },
        [&](const std::atomic<bool>& stop) {
            HWND box = WaitForDialog(false, stop, timeoutMs);
            if (!box)
                return;
            wchar_t text[2048] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 2048);
            seen.Text = Utf8(text);
            seen.Shown = true;
            SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        });
}

class CatalogueLimits : public MainFormTest {
protected:
    CatalogueLimits() : MainFormTest(Start::Later, Boxes::Real) {}

    void SetUp() override {
        MainFormTest::SetUp();
        FolderMode = 0; // folders expand
        big = folder.Folder("big ソ");
        for (const char* name :
             {"a\\1.txt", "a\\2.txt", "a\\3.txt", "a\\4.txt", "b\\1.txt", "b\\2.txt", "b\\3.txt",
              "b\\4.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt"})
            folder.File("big ソ\\" + std::string(name));
        small = folder.Folder("small");
        folder.File("small\\s1.txt");
        folder.File("small\\s2.txt");
        listBytes = Cp932(big + "\r\n" + small + "\r\n");
        folder.File("default.dvn", listBytes);
    }

    // A start of the program in its folder with limits small enough for
    // these folders: at most 5 entries a folder, 12 in all.
    void Start(SeenNotice& seen, int watchMs) {
        RunWatchingForNotice(
            [&] {
                NewForm();
                form->SetCatalogueLimits(TListingLimits{12, 5});
                CreateForm();
                // The notice comes from the message loop after the build.
                PumpFor(static_cast<DWORD>(watchMs), [&] { return seen.Shown.load(); });
            },
            seen, watchMs);
    }

    std::vector<std::string> SubmenuTexts(int root) {
        std::vector<std::string> texts;
        MenuScript script([&](HWND menuWindow) {
            const HMENU top = MenuOfWindow(menuWindow);
            for (int i = 0; i <= root; ++i)
                PostMenuKey(menuWindow, VK_DOWN);
            PostMenuKey(menuWindow, VK_RIGHT);
            if (HWND sub = WaitForMenuWindow({top}, 5000))
                texts = MenuTexts(MenuOfWindow(sub));
        });
        form->PopupMenu1->Popup(10, 10);
        script.Finish();
        return texts;
    }

    // The launcher menu's own items, and whether each can be chosen.
    std::vector<std::pair<std::string, bool>> TopMenu() {
        std::vector<std::pair<std::string, bool>> items;
        MenuScript script([&](HWND menuWindow) {
            const HMENU menu = MenuOfWindow(menuWindow);
            const std::vector<std::string> texts = MenuTexts(menu);
            for (size_t i = 0; i < texts.size(); ++i)
                items.emplace_back(texts[i],
                                   (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) &
                                    (MF_GRAYED | MF_DISABLED)) == 0);
        });
        form->PopupMenu1->Popup(10, 10);
        script.Finish();
        return items;
    }

    std::string big, small, listBytes;
};

TEST_F(CatalogueLimits, AListOfMoreRootsThanShownSaysSoOnceAndKeepsThemAll) {
    // Eight registered files where five roots may show.
    std::string list;
    std::vector<std::pair<std::string, bool>> shown;
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "r" + std::to_string(i) + ".txt";
        list += folder.File("roots\\" + name) + "\r\n";
        if (i <= 5)
            shown.emplace_back(name, true);
    }
    shown.emplace_back(kRootsCutEntry, false);
    listBytes = Cp932(list);
    folder.File("default.dvn", listBytes);
    SeenNotice first;
    ASSERT_NO_FATAL_FAILURE(Start(first, 15000));
    ASSERT_TRUE(first.Shown) << "no notice";
    EXPECT_NE(first.Text.find("登録が多すぎる"), std::string::npos) << first.Text;
    EXPECT_NE(first.Text.find("最初の 5 件"), std::string::npos) << first.Text;
    EXPECT_EQ(TopMenu(), shown);

    // The tree ends the same way, and its last node deletes nothing.
    const HWND tree = form->TreeView1->Handle();
    const std::vector<std::string> nodes = NativeChildren(tree, TVI_ROOT);
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes.back(), kRootsCutEntry);
    TreeView_SelectItem(tree, NativeChild(tree, TVI_ROOT, 5));
    SendMessageW(tree, WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(form->RegistList().Count(), 8);
    EXPECT_EQ(NativeChildren(tree, TVI_ROOT), nodes);

    CloseForm();
    EXPECT_EQ(Printable(ReadFileBytes(folder / "default.dvn")), Printable(listBytes))
        << "every registration stays";
    EXPECT_NE(ReadFileBytes(folder / "qelmor.ini").find("Roots=1"), std::string::npos);

    // The next start shows the same and says nothing.
    SeenNotice second;
    ASSERT_NO_FATAL_FAILURE(Start(second, 2000));
    EXPECT_FALSE(second.Shown) << second.Text;
    EXPECT_EQ(TopMenu(), shown);
    CloseForm();
}

TEST_F(CatalogueLimits, AFolderPastTheLimitsEndsWhereItIsCutAndTheUserIsToldOnce) {
    SeenNotice first;
    ASSERT_NO_FATAL_FAILURE(Start(first, 15000));
    ASSERT_TRUE(first.Shown) << "no notice";
    EXPECT_NE(first.Text.find(big), std::string::npos) << first.Text;
    EXPECT_NE(first.Text.find(small), std::string::npos) << "cut by the whole's limit";
    EXPECT_NE(first.Text.find("項目が多すぎる"), std::string::npos) << first.Text;
    EXPECT_NE(first.Text.find("「このフォルダを開く」"), std::string::npos) << first.Text;

    // The menu: the first five of big's entries, then the entry that opens
    // it; b lost its last file; small only has that entry.
    EXPECT_EQ(SubmenuTexts(0),
              (std::vector<std::string>{"a", "b", "f1.txt", "f2.txt", "f3.txt", kCutEntry}));
    EXPECT_EQ(SubmenuTexts(1), std::vector<std::string>{kCutEntry});

    // The tree shows the same, b too.
    const HWND tree = form->TreeView1->Handle();
    ASSERT_TRUE(ClickExpandButton(form->TreeView1, form->TreeView1->Items()->Root(0)));
    const HTREEITEM bigNode = NativeChild(tree, TVI_ROOT, 0);
    EXPECT_EQ(NativeChildren(tree, bigNode),
              (std::vector<std::string>{big + "\\a", big + "\\b", big + "\\f1.txt",
                                        big + "\\f2.txt", big + "\\f3.txt", kCutEntry}));
    TreeView_Expand(tree, NativeChild(tree, bigNode, 1), TVE_EXPAND);
    EXPECT_EQ(NativeChildren(tree, NativeChild(tree, bigNode, 1)),
              (std::vector<std::string>{big + "\\b\\1.txt", big + "\\b\\2.txt", big + "\\b\\3.txt",
                                        kCutEntry}));

    // Choosing the cut entry opens the folder itself.
    TMenuItem* bigHead = form->PopupMenu1->Items()->Items(0);
    TMenuItem* cutEntry = bigHead->Items(bigHead->Count() - 1);
    EXPECT_EQ(form->LaunchList().Strings(static_cast<int>(cutEntry->Tag)), big);
    EXPECT_EQ(cutEntry->ImageIndex, cutEntry->Tag);

    CloseForm();
    EXPECT_EQ(Printable(ReadFileBytes(folder / "default.dvn")), Printable(listBytes))
        << "every registration stays";

    // The next start cuts the same, and says nothing.
    SeenNotice second;
    ASSERT_NO_FATAL_FAILURE(Start(second, 2000));
    EXPECT_FALSE(second.Shown) << second.Text;
    EXPECT_EQ(SubmenuTexts(1), std::vector<std::string>{kCutEntry});
    CloseForm();
    EXPECT_EQ(Printable(ReadFileBytes(folder / "default.dvn")), Printable(listBytes));
}

TEST_F(CatalogueLimits, BelowTheLimitsNothingIsCutNorToldNorStored) {
    folder.File("default.dvn", Cp932(small + "\r\n"));
    SeenNotice seen;
    ASSERT_NO_FATAL_FAILURE(Start(seen, 2000));
    EXPECT_FALSE(seen.Shown) << seen.Text;
    EXPECT_EQ(SubmenuTexts(0), (std::vector<std::string>{"s1.txt", "s2.txt"}));
    CloseForm();
    const std::string settings = ReadFileBytes(folder / "qelmor.ini");
    EXPECT_EQ(settings.find("[Cut]"), std::string::npos) << Printable(settings);
}

} // namespace
