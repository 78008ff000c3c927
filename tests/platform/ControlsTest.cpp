#include <gtest/gtest.h>

#include "ComCtrls.h"
#include "Forms.h"
#include "ImgList.h"
#include "StdCtrls.h"
#include "TestSupport.h"

namespace {

TEST(ComboBox, IndexOutsideTheItemsSelectsNone) {
    TForm form(nullptr);
    auto* box = new TComboBox(&form);
    box->SetParent(&form);
    for (const char* s : {"a", "b", "c"})
        box->AddItem(s);
    box->SetItemIndex(2);
    EXPECT_EQ(box->ItemIndex(), 2);
    form.Handle();
    EXPECT_EQ(box->ItemIndex(), 2) << "kept when the window is made";
    for (int outside : {3, 5, -1, -7}) {
        box->SetItemIndex(outside);
        EXPECT_EQ(box->ItemIndex(), -1) << outside;
    }
}

TEST(ImageList, EveryAddIconAppendsExactlyOneImage) {
    TImageList images(nullptr);
    TIcon empty;
    EXPECT_EQ(images.AddIcon(&empty), 0);
    TIcon real;
    real.SetHandle(static_cast<HICON>(LoadImageA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION),
                                                 IMAGE_ICON, 0, 0, LR_SHARED))
                       ? CopyIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION)))
                       : nullptr);
    EXPECT_EQ(images.AddIcon(&real), 1);
    EXPECT_EQ(images.AddIcon(nullptr), 2);
    EXPECT_EQ(images.Count(), 3);
    images.Clear();
    EXPECT_EQ(images.Count(), 0);
}

TEST(TreeView, NodesLevelsIndicesAndDepthFirstPositions) {
    TForm form(nullptr);
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    TTreeNodes* nodes = tree->Items();
    TTreeNode* a = nodes->Add(nullptr, "A");
    TTreeNode* b = nodes->Add(a, "B");
    TTreeNode* s = nodes->AddChild(b, "S");
    TTreeNode* y = nodes->AddChild(s, "y");
    TTreeNode* x = nodes->AddChild(b, "x");
    TTreeNode* c = nodes->Add(b, "C");
    EXPECT_EQ(nodes->Count(), 6);
    const std::vector<TTreeNode*> expected{a, b, s, y, x, c};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(nodes->GetNodeFromIndex(i), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(nodes->GetNodeFromIndex(6), nullptr);
    EXPECT_EQ(y->Level(), 2);
    EXPECT_EQ(x->Index(), 1);
    EXPECT_EQ(c->Index(), 2);
    EXPECT_EQ(c->Text(), "C");
    EXPECT_EQ(nodes->GetNode(y->ItemId()), y);
    tree->SetSelected(x);
    EXPECT_EQ(tree->Selected(), x);
    nodes->Clear();
    EXPECT_EQ(nodes->Count(), 0);
    EXPECT_EQ(tree->Selected(), nullptr);
}

} // namespace
