// The catalogue follows the registered folders while the program runs:
// what changes there shows without 再構築, a menu the user has open stays
// as it is, and a rebuild lists only what changed.
#include <atomic>

#include <gtest/gtest.h>

#include "platform/Menus.h"
#include "platform/Unicode.h"
#include "support/FileTree.h"
#include "support/FormDriving.h"
#include "support/ImportPatch.h"
#include "support/MainFormFixture.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

// Counts the folder listings the program starts.
std::atomic<int> gListings{0};
HANDLE(WINAPI* gSystemFindFirst)
(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS, LPVOID, DWORD) = nullptr;
// Forwards each call unchanged after counting it, so the program still gets real listings. The
// counter is atomic because a listing may start on any thread.
HANDLE WINAPI CountedFindFirst(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                               FINDEX_SEARCH_OPS op, LPVOID filter, DWORD flags) {
    ++gListings;
    return gSystemFindFirst(pattern, level, data, op, filter, flags);
}

// Writes down, when a watched menu item goes, whether a menu was showing:
// the items a showing menu stands for must live until it closes, or a pick
// would launch another entry.
class RemovalProbe : public TComponent {
public:
    RemovalProbe() : TComponent(nullptr) {}
    std::vector<bool> WhileShowing;

protected:
    // Called when a component this probe watches is being destroyed. It doesn't check which one,
    // so a test that watches one item expects exactly one entry.
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == opRemove)
            WhileShowing.push_back(PopupMenuShowing());
        TComponent::Notification(component, operation);
    }
};

// Two registered roots, A and B, each with a file directly inside and another one folder down, so
// tests can change one root and look at the other.
class Follow : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        FolderMode = 0; // folders expand
        form->ComboBox1->SetItemIndex(0);
        A = folder.Folder("A");
        folder.File("A\\a.txt", "x");
        folder.File("A\\sub\\deep.txt", "x");
        B = folder.Folder("B");
        folder.File("B\\b.txt", "x");
        folder.File("B\\more\\inner.txt", "x");
        // Comes last: the folder mode and the files must be in place before the roots are
        // registered.
        SetCatalogue(*form, {A, B});
    }
    bool InMenu(const std::string& path) {
        // Matches the whole path in the hint, so equal file names in different folders are not
        // confused.
        for (TMenuItem* item : AllItems(form->PopupMenu1->Items()))
            if (item->Hint() == path)
                return true;
        return false;
    }
    // SendMessageW returns only after the tree's window procedure has handled the key, and needs
    // no keyboard focus.
    void PressDelete() { SendMessageW(form->TreeView1->Handle(), WM_KEYDOWN, VK_DELETE, 1); }

    std::string A, B;
};

TEST_F(Follow, FilesAddedRenamedAndRemovedAtAnyDepthShowWithoutARebuild) {
    const std::string added = folder.File("B\\more\\new.txt", "x");
    // The result of the wait is not used; the expectation after it tests the condition again, so a
    // timeout shows up as a failure.
    PumpFor(5000, [&] { return InMenu(added); });
    EXPECT_TRUE(InMenu(added)) << "a file written two levels down";

    const std::string renamed = folder / "B\\more\\renamed.txt";
    ASSERT_TRUE(MoveFileW(Wide(added).c_str(), Wide(renamed).c_str()));
    // Waits for both halves of the rename, since the new name might show before the old one goes.
    PumpFor(5000, [&] { return InMenu(renamed) && !InMenu(added); });
    EXPECT_TRUE(InMenu(renamed));
    EXPECT_FALSE(InMenu(added));

    const std::string folderAdded = folder.Folder("A\\fresh");
    folder.File("A\\fresh\\f.txt", "x");
    PumpFor(5000, [&] { return InMenu(folder / "A\\fresh\\f.txt"); });
    EXPECT_TRUE(InMenu(folder / "A\\fresh\\f.txt")) << "a new folder opens as a submenu";
    EXPECT_TRUE(InMenu(folderAdded));

    ASSERT_TRUE(DeleteFileW(Wide(renamed).c_str()));
    PumpFor(5000, [&] { return !InMenu(renamed); });
    EXPECT_FALSE(InMenu(renamed));
    // Changes below the roots reach the menu without being registered themselves.
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{A, B}));
}

TEST_F(Follow, AMenuTheUserHasOpenIsNotChangedUnderThePointer) {
    std::string added;
    std::vector<std::string> shown, shownLater;
    RemovalProbe probe;
    // Asks the first top-level item to tell the probe when it is destroyed.
    form->PopupMenu1->Items()->Items(0)->FreeNotification(&probe);
    {
        // Must be set up before Popup, which does not return until the menu has closed.
        MenuScript script([&](HWND menuWindow) {
            shown = MenuTexts(MenuOfWindow(menuWindow));
            added = folder.File("A\\while open.txt", "x");
            // Longer than the change takes to be seen and settled.
            Sleep(1500);
            shownLater = MenuTexts(MenuOfWindow(menuWindow));
        });
        form->PopupMenu1->Popup(10, 10);
    }
    // Two empty lists would also compare equal and prove nothing.
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shownLater, shown);
    PumpFor(5000, [&] { return InMenu(added); });
    EXPECT_TRUE(InMenu(added)) << "taken once the menu closed";
    // An empty vector would mean the item was never replaced, and {true} that it was destroyed
    // with the menu still up.
    EXPECT_EQ(probe.WhileShowing, std::vector<bool>{false}) << "its items went after it closed";
}

TEST_F(Follow, DeletingARootListsNoFolderAgainButTheRebuildButtonListsEverything) {
    const ScopedImportPatch patch("FindFirstFileExW", reinterpret_cast<void*>(CountedFindFirst));
    ASSERT_TRUE(patch.Ok());
    gSystemFindFirst = patch.Original<decltype(gSystemFindFirst)>();
    // Counts from here on, so only listings caused by the deletion are seen.
    gListings = 0;
    // Root 0 is A, the first path registered, which leaves B alone.
    form->TreeView1->SetSelected(form->TreeView1->Items()->Root(0));
    PressDelete();
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{B});
    EXPECT_TRUE(InMenu(folder / "B\\more\\inner.txt"));
    EXPECT_EQ(gListings, 0) << "nothing changed in B: its listings were kept";

    Click(form->Button5); // 再構築
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_GE(gListings, 2) << "B and B\\more are read anew";
    EXPECT_TRUE(InMenu(folder / "B\\more\\inner.txt"));
}

} // namespace
