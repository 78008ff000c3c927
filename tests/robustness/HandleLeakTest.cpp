// Long use must not leak window-system objects: rebuilds, registrations,
// deletions and pop-ups of the launcher menu, 200 times over.
#include <gtest/gtest.h>

#include "robustness/HandleCensus.h"
#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

TEST(HandleCensus, SeesWhatIsCreatedAndWhatIsFreed) {
    ASSERT_GT(InstallHandleCensus(), 0) << "no watched function is imported";
    const HandleCounts before = LiveHandles();
    HMENU menu = CreatePopupMenu();
    HICON icon = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
    LOGFONTW lf{};
    lf.lfHeight = -12;
    HFONT font = CreateFontIndirectW(&lf);
    HandleCounts after = LiveHandles();
    EXPECT_EQ(after.Menus, before.Menus + 1);
    EXPECT_EQ(after.Icons, before.Icons + 1);
    EXPECT_EQ(after.GdiObjects, before.GdiObjects + 1);
    DestroyMenu(menu);
    DestroyIcon(icon);
    DeleteObject(font);
    after = LiveHandles();
    EXPECT_EQ(after, before) << after.ToString() << " against " << before.ToString();
}

class HandleLeaks : public MainFormTest {
protected:
    void SetUp() override {
        InstallHandleCensus();
        MainFormTest::SetUp(); // reads the settings file: the rules are set after it
        form->CheckBox1->SetChecked(false);
        form->CheckBox3->SetChecked(false);
        NoDuplicate = false;
        form->ComboBox3->SetItemIndex(0);
        FolderMode = 0; // folders become submenus: native menus of every depth
        A = folder.File("tree\\a.txt", "a");
        Sub = folder.Folder("tree\\sub");
        folder.File("tree\\sub\\b.txt", "b");
        folder.File("tree\\sub\\deeper\\c.txt", "c");
        B = folder.File("tree\\d.txt", "d");
        R = folder.File("tree\\registered.txt", "r");
    }
    TTreeView* Tree() { return form->TreeView1; }

    // One round of the four operations, each checked for its effect.
    void Cycle() {
        SetCatalogue(*form, {A, Sub, B});
        ASSERT_EQ(Tree()->Items()->RootCount(), 3);

        form->OfferCandidate(R);
        ASSERT_EQ(form->Candidate(), R);
        form->RegisterCandidate();
        EXPECT_TRUE(SettleCatalogue(*form));
        form->ClearCandidateView();
        ASSERT_EQ(form->RegistList().Count(), 4);
        ASSERT_EQ(Tree()->Items()->RootCount(), 4);

        Tree()->SetSelected(Tree()->Items()->Root(0));
        form->DeleteSelectedRoot();
        EXPECT_TRUE(SettleCatalogue(*form));
        ASSERT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{Sub, B, R}));
        ASSERT_EQ(Tree()->Items()->RootCount(), 3);

        int shownItems = -1;
        // The helper closes the menu at once; Finish waits for it.
        MenuScript script([&](HWND window) { shownItems = GetMenuItemCount(MenuOfWindow(window)); },
                          5000);
        form->PopupMenu1->Popup(40, 40);
        script.Finish();
        ASSERT_TRUE(script.Ran()) << "the launcher menu never showed";
        ASSERT_EQ(shownItems, 3) << "one item per root";
        PumpMessages();
        // The icons arrive in the background: counted once they are all in
        // place, not while one is on its way.
        const DWORD start = GetTickCount();
        while (!form->IconsComplete() && GetTickCount() - start < 30000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            PumpMessages();
        }
        ASSERT_TRUE(form->IconsComplete()) << "the icons never all arrived";
    }

    std::string A, Sub, B, R;
};

TEST_F(HandleLeaks, TwoHundredCyclesEndWhereTheFirstOneEnded) {
    const HANDLE self = GetCurrentProcess();
    Cycle();
    if (HasFatalFailure())
        return;
    const DWORD gdiFirst = GetGuiResources(self, GR_GDIOBJECTS);
    const DWORD userFirst = GetGuiResources(self, GR_USEROBJECTS);
    const HandleCounts first = LiveHandles();
    const DWORD start = GetTickCount();
    for (int cycle = 2; cycle <= 200; ++cycle) {
        SCOPED_TRACE(cycle);
        Cycle();
        if (HasFatalFailure())
            return;
    }
    const DWORD elapsed = GetTickCount() - start;
    const HandleCounts churn = CreatedHandles();

    const DWORD gdiLast = GetGuiResources(self, GR_GDIOBJECTS);
    const DWORD userLast = GetGuiResources(self, GR_USEROBJECTS);
    const HandleCounts last = LiveHandles();
    std::printf("after cycle 1: GDI %lu, USER %lu; program's own: %s\n",
                static_cast<unsigned long>(gdiFirst), static_cast<unsigned long>(userFirst),
                first.ToString().c_str());
    std::printf("after cycle 200: GDI %lu, USER %lu; program's own: %s\n",
                static_cast<unsigned long>(gdiLast), static_cast<unsigned long>(userLast),
                last.ToString().c_str());
    std::printf("created in all: %s\n", churn.ToString().c_str());
    std::printf("199 cycles took %lu ms\n", static_cast<unsigned long>(elapsed));

    if (gdiFirst != 0 && userFirst != 0) {
        EXPECT_LE(gdiLast, gdiFirst) << "GDI objects grew";
        EXPECT_LE(userLast, userFirst) << "USER objects grew";
    } else {
        // The system does not count (Wine's GetGuiResources returns 0):
        // only the census below, the objects the program creates, applies.
        std::printf("GetGuiResources reports 0 here: the program's own objects are counted\n");
    }
    // The census must have seen the objects each cycle makes and frees, or
    // its check below proves nothing.
    // (The launcher keeps one native menu per depth and refills it, so
    // menus are made once; the shell's icons for unchanged paths are
    // fetched once and kept, the candidate's icon is made every cycle.)
    EXPECT_GT(first.Menus, 0) << "the launcher's native menu";
    EXPECT_GE(churn.Icons, 200) << "an icon per candidate";
    // Checked in every case: what the program made and still holds.
    EXPECT_EQ(last.Menus, first.Menus) << "menus";
    EXPECT_EQ(last.Icons, first.Icons) << "icons";
    EXPECT_EQ(last.GdiObjects, first.GdiObjects) << "fonts and bitmaps";
    EXPECT_EQ(last.ImageLists, first.ImageLists) << "image lists";
    EXPECT_EQ(last.Windows, first.Windows) << "windows";
}

} // namespace
