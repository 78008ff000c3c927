// Deleting and reordering the registered roots in the tree.
#include "mainwindow/UnMein.h"

#include <algorithm>

#include "mainwindow/BusyCursor.h"

namespace {

// The places where a drop is refused: outside the client area, right of
// an item's text, and on a state icon.
constexpr THitTests kRefusedPlaces =
    htAbove | htBelow | htToLeft | htToRight | htOnRight | htOnStateIcon;

TTreeNode* RootOf(TTreeNode* node) {
    while (node->Parent())
        node = node->Parent();
    return node;
}

} // namespace

void TFmMein::DeleteSelectedRoot() {
    TTreeNode* node = TreeView1->Selected();
    if (!node)
        return;
    if (node->Level() != 0) {
        Inform("ルート項目以外の削除はできません。\r\n\r\nフォルダ内のファイルを削除（移動）し、再"
               "構築してください。");
        return;
    }
    // The entry that says the rest is left out stands for no one root.
    if (node->Index() >= FCatalogue.RootCount())
        return;
    TBusyCursor busy;
    FRegistList->Delete(node->Index());
    // The images stay for the items that still show them: those before the
    // deleted root are not drawn again.
    ClearCatalogueForRemake();
    BuildCatalogue();
}

void TFmMein::TreeView1KeyDown(TObject*, WORD& key, TShiftState) {
    // Any modifiers; the key goes on to the tree as usual.
    if (key == VK_DELETE)
        DeleteSelectedRoot();
}

void TFmMein::N3Click(TObject*) {
    DeleteSelectedRoot();
}

void TFmMein::TreeView1DragOver(TObject* sender, TObject* source, int x, int y, TDragState,
                                bool& accept) {
    TTreeNode* dragged = TreeView1->Selected();
    accept = dragged && dragged->Level() == 0 && dragged->Index() < FCatalogue.RootCount() &&
             sender == source && (TreeView1->GetHitTestInfoAt(x, y) & kRefusedPlaces) == 0;
}

void TFmMein::TreeView1DragDrop(TObject*, TObject*, int x, int y) {
    TBusyCursor busy;
    TTreeNode* dragged = TreeView1->Selected();
    // Only the roots shown take part: those left out keep their places.
    const int count = std::min(FRegistList->Count(), FCatalogue.RootCount());
    // Only a root is ever accepted; a call without one moves nothing.
    if (dragged && dragged->Level() == 0 && dragged->Index() < count) {
        const int from = dragged->Index();
        // A node inside a folder stands for the root that holds it, and
        // the empty area below the last item for the last position.
        TTreeNode* target = TreeView1->GetNodeAt(x, y);
        const int to = target ? std::min(RootOf(target)->Index(), count - 1) : count - 1;
        FRegistList->Move(from, to);
    }
    ClearCatalogueForRemake();
    BuildCatalogue();
}
