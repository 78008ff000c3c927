#include <functional>

#include <gtest/gtest.h>

#include "catalogue/CatalogueModel.h"
#include "catalogue/MyFileOperation.h"
#include "platform/Unicode.h"
#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

// The catalogue is built by hand here: the form is not created.
class Catalogue : public MainFormTest {
protected:
    Catalogue() : MainFormTest(Start::Uncreated) {}
    void SetUp() override {
        MainFormTest::SetUp();
        form->ComboBox1->SetItemIndex(1);
        form->ComboBox2->SetItemIndex(0);
    }
    // A list of these roots is loaded, and its listings arrive.
    void Register(std::vector<std::string> paths) { SetCatalogue(*form, paths); }

    TMenuItem* Top(int i) { return form->PopupMenu1->Items()->Items(i); }
    TTreeNodes* Nodes() { return form->TreeView1->Items(); }

    // Points 1, 2 and 4 of the catalogue's invariant, and point 3 unless
    // the catalogue holds expanded folders with empty listings.
    void ExpectInvariant(bool withTreeIndices = true) {
        const int n = form->Catalogue().NextIndex();
        EXPECT_EQ(form->LaunchList().Count(), n);
        EXPECT_EQ(form->ImageList1->Count(), n);
        std::vector<int> seen(static_cast<size_t>(n), 0);
        for (TMenuItem* item : AllItems(form->PopupMenu1->Items())) {
            const int tag = static_cast<int>(item->Tag);
            ASSERT_GE(tag, 0);
            ASSERT_LT(tag, n);
            ++seen[static_cast<size_t>(tag)];
            EXPECT_EQ(item->ImageIndex, tag);
            EXPECT_EQ(item->Hint(), form->LaunchList().Strings(tag));
            const std::string prefix = item->Name().rfind("smn", 0) == 0 ? "smn" : "mn";
            EXPECT_EQ(item->Name(), prefix + std::to_string(tag));
        }
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(seen[static_cast<size_t>(i)], 1) << "item index " << i;
        ASSERT_EQ(Nodes()->RootCount(), form->RegistList().Count());
        EXPECT_EQ(form->Catalogue().RootCount(), form->RegistList().Count());
        for (int k = 0; k < Nodes()->RootCount(); ++k) {
            EXPECT_EQ(Nodes()->Root(k)->Level(), 0);
            EXPECT_EQ(Nodes()->Root(k)->Index(), k);
            EXPECT_EQ(Nodes()->Root(k)->Text(),
                      DisplayName(form->RegistList().Strings(k), form->ComboBox2->ItemIndex()));
        }
        // Every node that stands for an item shows that item.
        for (int a = 0; a < Nodes()->Count(); ++a) {
            TTreeNode* node = Nodes()->GetNodeFromIndex(a);
            const int image = node->ImageIndex();
            EXPECT_EQ(node->SelectedIndex(), image);
            if (image < 0)
                continue;
            ASSERT_LT(image, n);
            EXPECT_EQ(node->Text(),
                      DisplayName(form->LaunchList().Strings(image), form->ComboBox2->ItemIndex()));
            if (withTreeIndices) {
                EXPECT_EQ(image, a) << "absolute index " << a;
            }
        }
    }
};

TEST_F(Catalogue, EmptyListGivesEmptyStructures) {
    Register({});
    EXPECT_EQ(form->Catalogue().NextIndex(), 0);
    EXPECT_EQ(form->Catalogue().RootCount(), 0);
    EXPECT_EQ(form->PopupMenu1->Items()->Count(), 0);
    EXPECT_EQ(Nodes()->Count(), 0);
    EXPECT_EQ(form->ImageList1->Count(), 0);
    EXPECT_EQ(form->LaunchList().Count(), 0);
}

// A file, a folder B (holding x and S, which holds y), a file C.
TEST_F(Catalogue, WorkedExample) {
    const std::string A = folder.File("A.exe");
    const std::string B = folder.Folder("B");
    const std::string x = folder.File("B\\x.txt");
    const std::string S = folder.Folder("B\\S");
    const std::string y = folder.File("B\\S\\y.txt");
    const std::string C = folder.File("C.txt");
    Register({A, B, C});

    EXPECT_EQ(form->LaunchList().ToVector(), (std::vector<std::string>{A, B, S, y, x, C}));
    ASSERT_EQ(form->PopupMenu1->Items()->Count(), 3);
    EXPECT_EQ(Top(0)->Name(), "mn0");
    EXPECT_EQ(Top(0)->Caption(), "A");
    EXPECT_TRUE(Top(0)->OnClick);
    TMenuItem* headB = Top(1);
    EXPECT_EQ(headB->Name(), "mn1");
    EXPECT_FALSE(headB->OnClick) << "a folder head launches nothing";
    ASSERT_EQ(headB->Count(), 2);
    TMenuItem* headS = headB->Items(0);
    EXPECT_EQ(headS->Name(), "mn2");
    ASSERT_EQ(headS->Count(), 1);
    EXPECT_EQ(headS->Items(0)->Name(), "smn3");
    EXPECT_TRUE(headS->Items(0)->OnClick);
    EXPECT_EQ(headB->Items(1)->Name(), "smn4");
    EXPECT_EQ(headB->Items(1)->Caption(), "x.txt");
    EXPECT_EQ(Top(2)->Name(), "mn5");
    EXPECT_EQ(Top(2)->Caption(), "C.txt");

    ASSERT_EQ(Nodes()->Count(), 6);
    EXPECT_EQ(Nodes()->GetNodeFromIndex(3)->Level(), 2);
    EXPECT_EQ(Nodes()->GetNodeFromIndex(5)->Level(), 0);
    EXPECT_EQ(Nodes()->GetNodeFromIndex(5)->Index(), 2);
    ExpectInvariant();
}

TEST_F(Catalogue, KeptWholeFoldersAreSingleLaunchableEntries) {
    const std::string A = folder.File("A.exe");
    const std::string B = folder.Folder("B");
    folder.File("B\\x.txt");
    const std::string C = folder.File("C.txt");
    for (int mode : {1, -1, 2}) {
        FolderMode = mode;
        Register({A, B, C});
        EXPECT_EQ(form->LaunchList().ToVector(), (std::vector<std::string>{A, B, C})) << mode;
        ASSERT_EQ(form->PopupMenu1->Items()->Count(), 3);
        EXPECT_EQ(Top(1)->Count(), 0);
        EXPECT_TRUE(Top(1)->OnClick);
        EXPECT_EQ(Top(1)->Name(), "mn1");
        EXPECT_EQ(Nodes()->Count(), 3);
        ExpectInvariant();
    }
}

TEST_F(Catalogue, AppendRootContinuesTheNumbering) {
    const std::string B = folder.Folder("B");
    folder.Folder("B\\S");
    folder.File("B\\S\\deep.txt");
    const std::string C = folder.File("C.txt");
    Register({B});
    const int before = form->Catalogue().NextIndex();
    RegisterPaths(*form, {C});
    EXPECT_EQ(form->LaunchList().Strings(before), C);
    TMenuItem* last = Top(form->PopupMenu1->Items()->Count() - 1);
    EXPECT_EQ(last->Tag, before);
    EXPECT_EQ(last->Name(), "mn" + std::to_string(before));
    TTreeNode* lastRoot = Nodes()->Root(Nodes()->RootCount() - 1);
    EXPECT_EQ(lastRoot->Level(), 0);
    EXPECT_EQ(lastRoot->Index(), 1);
    EXPECT_EQ(lastRoot->AbsoluteIndex(), before);
    ExpectInvariant();
}

TEST_F(Catalogue, AfterARegistrationThatFailedHalfwayTheNextItemLaunchesItsOwnPath) {
    const std::string A = folder.File("A.txt");
    const std::string B = folder.File("B.txt");
    const std::string C = folder.File("C.txt");
    Register({A});
    {
        // The tree takes no node for B: its launch table entry is made,
        // its node is not.
        TreeInsertRefusal refusal(0);
        ASSERT_TRUE(refusal.Ok());
        EXPECT_THROW(form->AppendRoot(B), Exception);
    }
    form->AppendRoot(C);
    TMenuItem* last = Top(form->PopupMenu1->Items()->Count() - 1);
    EXPECT_EQ(form->LaunchList().Strings(static_cast<int>(last->Tag)), C);
    EXPECT_EQ(last->Hint(), C);
    EXPECT_EQ(last->ImageIndex, last->Tag);
    EXPECT_EQ(form->ImageList1->Count(), form->LaunchList().Count());
}

TEST_F(Catalogue, SamePathTwiceGivesTwoRoots) {
    const std::string A = folder.File("A.txt");
    // Items are numbered by registration, not by path: the second A gets its own index, name and
    // icon.
    Register({A, A});
    EXPECT_EQ(form->PopupMenu1->Items()->Count(), 2);
    EXPECT_EQ(Top(0)->Name(), "mn0");
    EXPECT_EQ(Top(1)->Name(), "mn1");
    EXPECT_EQ(form->ImageList1->Count(), 2);
    ExpectInvariant();
}

TEST_F(Catalogue, DisplayModesForRootsAndNestedItems) {
    const std::string A = folder.File("A.exe");
    const std::string B = folder.Folder("B");
    const std::string x = folder.File("B\\x.exe");
    form->ComboBox1->SetItemIndex(0);
    form->ComboBox2->SetItemIndex(0);
    Register({A, B});
    EXPECT_EQ(Top(0)->Caption(), "A.exe") << "a root entry never shows its folder";
    EXPECT_EQ(Top(1)->Caption(), B) << "a head shows the full path in mode 0";
    EXPECT_EQ(Top(1)->Items(0)->Caption(), x);
    EXPECT_EQ(Nodes()->Root(0)->Text(), A);

    form->ComboBox1->SetItemIndex(2);
    form->ComboBox2->SetItemIndex(1);
    Register({A, B});
    EXPECT_EQ(Top(0)->Caption(), "A");
    EXPECT_EQ(Top(1)->Items(0)->Caption(), "B\\x");
    EXPECT_EQ(Nodes()->Root(0)->Text(), "A");

    form->ComboBox1->SetItemIndex(7);
    form->ComboBox2->SetItemIndex(-1);
    Register({A});
    EXPECT_EQ(form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Top(0)->Caption(), "");
    EXPECT_EQ(Nodes()->Root(0)->Text(), "");
}

TEST_F(Catalogue, MissingPathsAndBadInputStaySingleEntries) {
    const std::string gone = folder / "gone.exe";
    const std::string blanks = "  " + folder.File("blank.txt") + "  ";
    const std::string slash = folder.Folder("D") + "\\";
    folder.File("D\\in.txt");
    // Registered one by one: a list file's load would drop what is gone.
    RegisterPaths(*form, {gone, blanks, slash, folder / "goneFolder"});
    EXPECT_EQ(form->Catalogue().RootCount(), 4);
    EXPECT_EQ(form->LaunchList().Strings(0), gone);
    EXPECT_EQ(form->LaunchList().Strings(1), blanks);
    EXPECT_EQ(Top(2)->Count(), 1) << "a folder with a trailing backslash still expands";
    ExpectInvariant();
}

TEST_F(Catalogue, EmptyRootFolderHasARootNodeButNoItem) {
    const std::string A = folder.File("A.txt");
    const std::string E = folder.Folder("Empty");
    folder.Folder("Empty\\.git");
    folder.File("Empty\\.git\\config");
    const std::string C = folder.File("C.txt");
    Register({A, E, C});
    EXPECT_EQ(form->PopupMenu1->Items()->Count(), 2) << "no top-level entry for an empty folder";
    EXPECT_EQ(form->LaunchList().ToVector(), (std::vector<std::string>{A, C}));
    EXPECT_EQ(Nodes()->Root(1)->ImageIndex(), -1) << "it shows no other item's icon";
    EXPECT_EQ(Nodes()->Root(2)->ImageIndex(), 1);
    ExpectInvariant(false);

    // Appending after it still lines up.
    const std::string D = folder.File("D.txt");
    RegisterPaths(*form, {D});
    EXPECT_EQ(Nodes()->Root(3)->ImageIndex(), 2);
    EXPECT_EQ(form->LaunchList().Strings(2), D);
    ExpectInvariant(false);
}

TEST_F(Catalogue, NestedEmptyFoldersAreLeftOutOfBothPasses) {
    const std::string B = folder.Folder("B");
    folder.Folder("B\\Empty1");
    folder.Folder("B\\Empty2\\Empty3");
    const std::string z = folder.File("B\\z.txt");
    const std::string C = folder.File("C.txt");
    Register({B, C});
    // Empty2 lists Empty3, so it has a head (without children); Empty1 and
    // Empty3 list nothing and appear nowhere.
    EXPECT_EQ(form->LaunchList().ToVector(), (std::vector<std::string>{B, B + "\\Empty2", z, C}));
    EXPECT_EQ(Top(0)->Count(), 2);
    EXPECT_EQ(Top(0)->Items(0)->Count(), 0);
    EXPECT_EQ(Nodes()->Count(), 4);
    ExpectInvariant();

    TempFolder other;
    const std::string only = other.Folder("OnlyEmpty");
    other.Folder("OnlyEmpty\\E");
    Register({only});
    ASSERT_EQ(form->PopupMenu1->Items()->Count(), 1) << "a head without children";
    EXPECT_EQ(Top(0)->Count(), 0);
    EXPECT_FALSE(Top(0)->OnClick);
    ExpectInvariant();
}

TEST_F(Catalogue, ThreeLevelsHiddenAndSystemEntries) {
    const std::string R = folder.Folder("R");
    folder.File("R\\L1\\L2\\L3\\leaf.txt");
    const std::string hidden = folder.File("R\\hidden.txt");
    SetFileAttributesW(Wide(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
    const std::string system = folder.File("R\\system.txt");
    SetFileAttributesW(Wide(system).c_str(), FILE_ATTRIBUTE_SYSTEM);
    folder.File("R\\.dotfile");
    // Hidden files and names starting with a dot are listed; files with the system attribute are
    // not.
    Register({R});
    TMenuItem* head = Top(0);
    ASSERT_EQ(head->Count(), 3); // L1, .dotfile, hidden.txt
    // Follows the first child down from L1 over L2 and L3 to leaf.txt, which is a file inside a
    // folder and so "smn". The next line stops at L2, a head.
    EXPECT_EQ(head->Items(0)->Items(0)->Items(0)->Items(0)->Name().substr(0, 3), "smn");
    EXPECT_EQ(head->Items(0)->Items(0)->Name().substr(0, 2), "mn");
    for (TMenuItem* item : AllItems(form->PopupMenu1->Items()))
        EXPECT_NE(item->Hint(), system);
    // R, L1, L2, L3, leaf.txt, .dotfile and hidden.txt make seven; system.txt has no node.
    EXPECT_EQ(Nodes()->Count(), 7);
    ExpectInvariant();
}

TEST_F(Catalogue, FolderLinkBackToAnAncestorEndsAndStaysAligned) {
    const std::string R = folder.Folder("R");
    folder.File("R\\a.txt");
    folder.Folder("R\\Sub");
    folder.File("R\\Sub\\b.txt");
    const std::string loop = folder / "R\\Sub\\loop";
    ASSERT_TRUE(MakeFolderLink(loop, R));
    const std::string after = folder.File("after.txt");
    Register({R, after});
    EXPECT_LT(form->Catalogue().NextIndex(), 20);
    bool loopIsEntry = false;
    for (TMenuItem* item : AllItems(form->PopupMenu1->Items()))
        if (item->Hint() == loop)
            loopIsEntry = item->Count() == 0 && static_cast<bool>(item->OnClick);
    EXPECT_TRUE(loopIsEntry) << "the link is kept as a single entry";
    ExpectInvariant();
}

// A link to the folder above the root leads back through an ordinary
// entry: the root, listed again below the link, stays a single entry.
TEST_F(Catalogue, LinkAboveTheRootLeadsBackThroughAnOrdinaryEntry) {
    const std::string R = folder.Folder("top\\R");
    folder.File("top\\R\\a.txt");
    folder.Folder("top\\R\\Sub");
    folder.File("top\\R\\Sub\\b.txt");
    const std::string up = folder / "top\\R\\Sub\\up";
    ASSERT_TRUE(MakeFolderLink(up, folder / "top"));
    Register({R});
    EXPECT_LT(form->Catalogue().NextIndex(), 20);
    bool rootIsEntry = false;
    for (TMenuItem* item : AllItems(form->PopupMenu1->Items()))
        if (item->Hint() == up + "\\R")
            rootIsEntry = item->Count() == 0 && static_cast<bool>(item->OnClick);
    EXPECT_TRUE(rootIsEntry) << "the root below the link is kept as a single entry";
    ExpectInvariant();
}

TEST_F(Catalogue, ClearCatalogueKeepsTheListClearAllEmptiesIt) {
    const std::string A = folder.File("A.txt");
    const int formsOwn = form->ComponentCount();
    Register({A});
    ASSERT_GT(form->ComponentCount(), formsOwn) << "the form owns the menu items";
    form->ClearCatalogue();
    EXPECT_EQ(form->RegistList().Count(), 1);
    EXPECT_EQ(form->PopupMenu1->Items()->Count(), 0);
    EXPECT_EQ(form->ComponentCount(), formsOwn) << "menu items are freed";
    form->BuildCatalogue();
    form->ClearAll();
    EXPECT_EQ(form->RegistList().Count(), 0);
    EXPECT_EQ(form->Catalogue().NextIndex(), 0);
    EXPECT_EQ(form->ImageList1->Count(), 0);
    EXPECT_EQ(Nodes()->Count(), 0);
}

TEST_F(Catalogue, RebuildNamesDoNotCollide) {
    const std::string A = folder.File("A.txt");
    Register({A});
    form->ClearCatalogue();
    EXPECT_NO_THROW(form->BuildCatalogue());
    ASSERT_TRUE(SettleCatalogue(*form));
    // The numbering starts again at 0 over a menu emptied first.
    ASSERT_EQ(form->PopupMenu1->Items()->Count(), 1);
    EXPECT_EQ(Top(0)->Name(), "mn0");
    EXPECT_EQ(Top(0)->Hint(), A);
}

} // namespace
