// Deleting and reordering roots in the tree, by key, menu and a real drag.
#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

// NodesBelowARootAreNotDeleted compares the box text with this string as a whole, so the wording,
// the \r\n pairs and the split between the literals must add up to exactly what the form shows.
const char kNotARoot[] =
    "ルート項目以外の削除はできません。\r\n\r\nフォルダ内のファイルを削除（移動）"
    "し、再構築してください。";

// Writes down the pointer each time a watched component goes.
class CursorProbe : public TComponent {
public:
    // With no owner, nothing else frees the probe. The tests keep it as a local and hook it to a
    // component through FreeNotification.
    CursorProbe() : TComponent(nullptr) {}
    std::vector<TCursor> Seen;

protected:
    // Runs while the watched component is being destroyed, so the pointer is read at that very
    // moment and not after the rebuild. The tests watch the first launcher menu item: one
    // crHourGlass in Seen shows both that the old item went and that the pointer was busy then.
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == opRemove)
            Seen.push_back(Screen->Cursor());
        TComponent::Notification(component, operation);
    }
};

// Halves are dropped: a rectangle with left 10, top 20, right 50 and bottom 36 gives (30, 28).
POINT Center(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Packs a client point the way mouse messages carry it; only the low 16 bits of each coordinate
// are kept.
LPARAM At(POINT p) {
    return MAKELPARAM(p.x, p.y);
}

// Each test starts from four roots: A, B and D are files at places 0, 1 and 3, and C is a folder
// at place 2 holding inner.txt and sub\deep.txt. Node pointers go stale with each rebuild, so the
// tests fetch them again through Root() or Child().
class TreeEditing : public MainFormTest {
protected:
    void SetUp() override {
        // Taken before anything else, because SetModifiers overwrites the thread's key table and
        // TearDown has to put it back for the next test.
        GetKeyboardState(savedKeys);
        MainFormTest::SetUp();
        form->ComboBox2->SetItemIndex(0); // full paths: a root's text is its entry
        A = folder.File("A.txt");
        B = folder.File("B.txt");
        C = folder.Folder("C");
        folder.File("C\\inner.txt");
        folder.File("C\\sub\\deep.txt");
        D = folder.File("D.txt");
        // The files have to be on disk by now, since C's child nodes stand for what the folder
        // holds.
        SetCatalogue(*form, {A, B, C, D});
        form->ShowForm();
        PumpMessages();
    }
    void TearDown() override {
        // One test sets the busy pointer itself and others provoke failing rebuilds; a test that
        // stops early must not hand that pointer on.
        Screen->SetCursor(crDefault);
        SetKeyboardState(savedKeys);
    }
    TTreeView* Tree() { return form->TreeView1; }
    TTreeNode* Root(int i) { return Tree()->Items()->Root(i); }
    // The child of node whose entry is the path, made visible.
    TTreeNode* Child(TTreeNode* node, const std::string& path) {
        // Expanding gives the children a place on screen, which DisplayRect needs. The node stays
        // expanded afterwards, and several tests use that as their sign that no rebuild took
        // place.
        node->SetExpanded(true);
        for (int i = 0; i < node->Count(); ++i)
            if (node->Item(i)->Text() == path)
                return node->Item(i);
        // Records a failure without ending the test; handing back the parent gives the caller a
        // usable node in place of null.
        ADD_FAILURE() << "no node " << path;
        return node;
    }
    // "inner.txt" inside C.
    TTreeNode* Inner() { return Child(Root(2), C + "\\inner.txt"); }
    std::vector<std::string> RootTexts() {
        std::vector<std::string> texts;
        for (int i = 0; i < Tree()->Items()->RootCount(); ++i)
            texts.push_back(Root(i)->Text());
        return texts;
    }
    std::vector<std::string> MenuHints() {
        std::vector<std::string> hints;
        TMenuItem* top = form->PopupMenu1->Items();
        for (int i = 0; i < top->Count(); ++i)
            hints.push_back(top->Items(i)->Hint());
        return hints;
    }
    // After a rebuild: list, tree roots and the menu agree, all collapsed.
    void ExpectRebuiltAs(const std::vector<std::string>& expected) {
        // The loop over the hints stops at the shorter of the two lists, so a menu of the wrong
        // length is reported by the size check and never read past its end.
        EXPECT_EQ(form->RegistList().ToVector(), expected);
        EXPECT_EQ(RootTexts(), expected);
        std::vector<std::string> hints = MenuHints();
        // An expanded folder is a submenu whose hint is not its path.
        for (size_t i = 0; i < expected.size() && i < hints.size(); ++i) {
            if (expected[i] != C) {
                EXPECT_EQ(hints[i], expected[i]);
            }
        }
        EXPECT_EQ(hints.size(), expected.size());
        for (int i = 0; i < Tree()->Items()->RootCount(); ++i)
            EXPECT_FALSE(Root(i)->Expanded()) << i;
        // Numbering must start again with each build: an index carried over from the build before
        // would exceed the number of launch entries.
        EXPECT_EQ(form->Catalogue().NextIndex(), form->LaunchList().Count());
    }
    void SetModifiers(TShiftState shift) {
        // The current table is read first so that other keys keep their state. The high bit, 0x80,
        // marks a key as down, and a modifier missing from shift is cleared, so nothing is left
        // from an earlier call.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = (shift & ssShift) ? 0x80 : 0;
        keys[VK_CONTROL] = (shift & ssCtrl) ? 0x80 : 0;
        keys[VK_MENU] = (shift & ssAlt) ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    // Sent, not posted: the tree's key handler has finished when this returns. The 1 is the repeat
    // count.
    void PressKey(WORD key) { SendMessageW(Tree()->Handle(), WM_KEYDOWN, key, 1); }

    std::string A, B, C, D;
    BYTE savedKeys[256] = {};
};

// ------------------------------------------------------------------ delete

TEST_F(TreeEditing, DeleteKeyRemovesTheSelectedRootWhateverTheModifiers) {
    const TShiftState modifiers[] = {0, ssShift, ssCtrl, ssShift | ssCtrl, ssAlt};
    for (TShiftState shift : modifiers) {
        SCOPED_TRACE(shift);
        // The previous pass deleted B, so the list is set up anew and Root(1) is B again each
        // time.
        SetCatalogue(*form, {A, B, C, D});
        Tree()->SetSelected(Root(1));
        SetModifiers(shift);
        MessageBoxRecorder boxes;
        PressKey(VK_DELETE);
        EXPECT_TRUE(boxes.Texts().empty()) << "no question";
        ExpectRebuiltAs({A, C, D});
    }
}

TEST_F(TreeEditing, OtherKeysDeleteNothing) {
    Tree()->SetSelected(Root(1));
    for (WORD key : {WORD(VK_BACK), WORD(VK_INSERT), WORD('D')})
        PressKey(key);
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{A, B, C, D}));
}

TEST_F(TreeEditing, MenuItemDeletesTheSelectedRoot) {
    Tree()->SetSelected(Root(3));
    form->N3->Click();
    // Both ends of the list are covered: first D, the last root, then A, the first.
    ExpectRebuiltAs({A, B, C});
    Tree()->SetSelected(Root(0));
    form->N3->Click();
    ExpectRebuiltAs({B, C});
}

TEST_F(TreeEditing, NodesBelowARootAreNotDeleted) {
    TTreeNode* sub = Child(Root(2), C + "\\sub");
    // The node pointers in this list stay valid through all passes only because a refused deletion
    // rebuilds nothing.
    for (TTreeNode* node : {Inner(), sub, Child(sub, C + "\\sub\\deep.txt")}) {
        SCOPED_TRACE(node->Text());
        Tree()->SetSelected(node);
        MessageBoxRecorder boxes;
        PressKey(VK_DELETE);
        form->N3->Click();
        // One box from the key and one from the menu item, in the same words.
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kNotARoot, kNotARoot}));
        EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{A, B, C, D}));
        EXPECT_TRUE(Root(2)->Expanded()) << "nothing was rebuilt";
        EXPECT_EQ(Tree()->Selected(), node);
    }
}

TEST_F(TreeEditing, NothingSelectedDeletesNothingSilently) {
    SetCatalogue(*form, {A, B});
    // Setting the catalogue leaves no node selected; the rest of the test depends on it, so it is
    // checked first.
    ASSERT_EQ(Tree()->Selected(), nullptr);
    MessageBoxRecorder boxes;
    PressKey(VK_DELETE);
    form->N3->Click();
    EXPECT_EQ(form->RegistList().Count(), 2);
    // The same with an empty tree, where there is no root that could be selected.
    SetCatalogue(*form, {});
    PressKey(VK_DELETE);
    form->DeleteSelectedRoot();
    EXPECT_TRUE(SettleCatalogue(*form));
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(TreeEditing, DeleteRebuildsUnderTheBusyPointerAndRestoresItOnFailure) {
    CursorProbe probe;
    // Must be hooked up before the deletion, while the old menu still exists.
    form->PopupMenu1->Items()->Items(0)->FreeNotification(&probe);
    Tree()->SetSelected(Root(1));
    form->DeleteSelectedRoot();
    EXPECT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(probe.Seen, std::vector<TCursor>{crHourGlass}) << "the old menu goes while busy";
    EXPECT_EQ(Screen->Cursor(), crDefault);

    // Two more entries, and a tree that takes no more items: the rebuild
    // fails at its first node.
    RegisterPaths(*form, {folder.File("E.txt"), folder.File("F.txt")});
    // The argument is how many insertions succeed before the tree refuses. With 0, the list goes
    // from [A, C, D, E, F] to [C, D, E, F], but not one node is built.
    TreeInsertRefusal refusal(0);
    ASSERT_TRUE(refusal.Ok());
    Tree()->SetSelected(Root(0));
    MessageBoxRecorder boxes;
    PressKey(VK_DELETE);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    // The key arrives as a window message, so the failure ends in a stop box and no exception
    // reaches the test.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Type & MB_ICONMASK, UINT(MB_ICONSTOP));
    EXPECT_EQ(form->RegistList().ToVector(),
              (std::vector<std::string>{C, D, folder / "E.txt", folder / "F.txt"}))
        << "the list keeps the edit";
}

// -------------------------------------------------------------------- move

// Where a drop lands in the tree.
enum class Spot { RootLabel, InnerLabel, BelowLastItem };

// One drop and its outcome; from and targetRoot are places in the starting order [A, B, C, D].
struct MoveCase {
    int from;
    Spot spot;
    int targetRoot;            // for RootLabel
    std::vector<int> expected; // the list after the move, as places in [A, B, C, D]
};

TEST_F(TreeEditing, DropMovesTheDraggedRootAndRebuilds) {
    // The dragged root ends at the place its target had before the move. For A onto C, taking A
    // out leaves [B, C, D], and putting it in at place 2 gives [B, C, A, D].
    const std::vector<MoveCase> cases = {
        {0, Spot::RootLabel, 2, {1, 2, 0, 3}}, // A onto C: [B, C, A, D]
        {3, Spot::RootLabel, 1, {0, 3, 1, 2}}, // D onto B: [A, D, B, C]
        {1, Spot::RootLabel, 1, {0, 1, 2, 3}}, // B onto B: unchanged
        {3, Spot::RootLabel, 0, {3, 0, 1, 2}}, // D onto A: [D, A, B, C]
        // A node inside C stands for C.
        {0, Spot::InnerLabel, 0, {1, 2, 0, 3}},
        {3, Spot::InnerLabel, 0, {0, 1, 3, 2}},
        // Below the last item: the last position.
        {1, Spot::BelowLastItem, 0, {0, 2, 3, 1}},
        {3, Spot::BelowLastItem, 0, {0, 1, 2, 3}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << c.from << " spot " << int(c.spot) << " " << c.targetRoot);
        SetCatalogue(*form, {A, B, C, D});
        const std::vector<std::string> names = {A, B, C, D};
        TTreeNode* dragged = Root(c.from);
        POINT p{};
        if (c.spot == Spot::RootLabel) {
            p = Center(Root(c.targetRoot)->DisplayRect(true));
        } else if (c.spot == Spot::InnerLabel) {
            p = Center(Inner()->DisplayRect(true));
        } else {
            Root(2)->SetExpanded(true); // the last item is then D, below C's children
            p = Center(Root(3)->DisplayRect(true));
            p.y += 40;
            // These two guard the geometry: if 40 pixels below D's centre still hit an item, the
            // case would test a different drop.
            ASSERT_NE(Tree()->GetHitTestInfoAt(p.x, p.y) & htNowhere, 0u);
            ASSERT_EQ(Tree()->GetNodeAt(p.x, p.y), nullptr);
        }
        // The handlers are passed the tree but no node, so the selection is what tells them which
        // root is dragged.
        Tree()->SetSelected(dragged);
        bool accept = false;
        form->TreeView1DragOver(Tree(), Tree(), p.x, p.y, dsDragMove, accept);
        EXPECT_TRUE(accept) << "the drag-over test lets every case through";
        CursorProbe probe;
        form->PopupMenu1->Items()->Items(0)->FreeNotification(&probe);
        // Busy before the handler starts, so ending at crDefault shows that it sets the normal
        // pointer and does not put back the one it found.
        Screen->SetCursor(crHourGlass);
        form->TreeView1DragDrop(Tree(), Tree(), p.x, p.y);
        std::vector<std::string> expected;
        for (int place : c.expected)
            expected.push_back(names[static_cast<size_t>(place)]);
        ExpectRebuiltAs(expected);
        // Holds for the unchanged orders too: B dropped on B still rebuilds once.
        EXPECT_EQ(probe.Seen, std::vector<TCursor>{crHourGlass}) << "rebuilt, while busy";
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
}

TEST_F(TreeEditing, AFailedRebuildAfterAMoveRestoresThePointerAndKeepsTheMove) {
    const std::string e = folder.File("E.txt");
    RegisterPaths(*form, {e});
    Tree()->SetSelected(Root(0));
    const POINT p = Center(Root(1)->DisplayRect(true));
    // The rebuild's last root, E, finds the tree full.
    TreeInsertRefusal refusal(4);
    // Five roots are rebuilt and four insertions are let through: B, A, C and D go in, E does not.
    ASSERT_TRUE(refusal.Ok());
    // Called directly and not through a window message, so the exception comes out here and no box
    // is shown.
    EXPECT_THROW(form->TreeView1DragDrop(Tree(), Tree(), p.x, p.y), Exception);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{B, A, C, D, e}));
}

TEST_F(TreeEditing, DragOverAcceptsOnlyARootOfThisTreeOverTheItemsOrBelowThem) {
    enum class Drag { RootA, Inner, Nothing, OtherSource };
    struct Case {
        const char* name;
        Drag drag;
        // Worked out when the case runs.
        std::function<POINT()> point;
        THitTests expectedFlag; // what the tree reports there
        bool accepted;
    };
    // Called only for its side effect.
    Inner(); // C expanded: children on view
    // B stands above C, so expanding C does not shift this rectangle.
    const RECT b = Root(1)->DisplayRect(true);
    const RECT client = [&] {
        RECT r{};
        GetClientRect(Tree()->Handle(), &r);
        return r;
    }();
    const int middleY = (b.top + b.bottom) / 2;
    const std::vector<Case> cases = {
        {"label", Drag::RootA, [&] { return Center(b); }, htOnLabel, true},
        {"icon", Drag::RootA,
         [&] {
             return POINT{b.left - 8, middleY};
         },
         htOnIcon, true},
        {"indent", Drag::RootA,
         [&] {
             return POINT{2, Center(Inner()->DisplayRect(true)).y};
         },
         htOnIndent, true},
        {"child's label", Drag::RootA, [&] { return Center(Inner()->DisplayRect(true)); },
         htOnLabel, true},
        {"below the items", Drag::RootA,
         [&] {
             return POINT{b.left, client.bottom - 3};
         },
         htNowhere, true},
        {"right of the text", Drag::RootA,
         [&] {
             return POINT{b.right + 30, middleY};
         },
         htOnRight, false},
        {"above", Drag::RootA,
         [&] {
             return POINT{b.left, -5};
         },
         htAbove, false},
        {"below", Drag::RootA,
         [&] {
             return POINT{b.left, client.bottom + 5};
         },
         htBelow, false},
        {"left", Drag::RootA,
         [&] {
             return POINT{-5, middleY};
         },
         htToLeft, false},
        {"right", Drag::RootA,
         [&] {
             return POINT{client.right + 5, middleY};
         },
         htToRight, false},
        {"a node inside a folder", Drag::Inner, [&] { return Center(b); }, htOnLabel, false},
        {"nothing selected", Drag::Nothing, [&] { return Center(b); }, htOnLabel, false},
        {"another source", Drag::OtherSource, [&] { return Center(b); }, htOnLabel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const POINT p = c.point();
        // Confirms that the point really lies in the zone the case is named after; another font or
        // icon size could move it elsewhere.
        ASSERT_NE(Tree()->GetHitTestInfoAt(p.x, p.y) & c.expectedFlag, 0u)
            << std::hex << Tree()->GetHitTestInfoAt(p.x, p.y);
        TTreeNode* selected = c.drag == Drag::Inner ? Inner() : Root(0);
        // Selecting a null item clears the selection.
        if (c.drag == Drag::Nothing)
            SendMessageW(Tree()->Handle(), TVM_SELECTITEM, TVGN_CARET, 0);
        else
            Tree()->SetSelected(selected);
        TObject* source = c.drag == Drag::OtherSource ? static_cast<TObject*>(form->ComboBox1)
                                                      : static_cast<TObject*>(Tree());
        // The answer must not depend on the drag state, so entering, moving and leaving are each
        // asked.
        for (TDragState state : {dsDragEnter, dsDragMove, dsDragLeave}) {
            bool accept = !c.accepted; // the handler must set it either way
            form->TreeView1DragOver(Tree(), source, p.x, p.y, state, accept);
            EXPECT_EQ(accept, c.accepted) << state;
        }
    }
}

// ------------------------------------------------------ drag with the mouse

class MouseDrag : public TreeEditing {
protected:
    // Presses the left button on the node and moves far enough to start the
    // tree's own drag.
    void StartDrag(TTreeNode* node) {
        const POINT p = Center(node->DisplayRect(true));
        const int step = GetSystemMetrics(SM_CYDRAG) + 3;
        // Both messages are posted, so the move is already queued when the tree handles the press.
        // A press that was sent would be handled before any move existed.
        PostMessageW(Tree()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(p));
        PostMessageW(Tree()->Handle(), WM_MOUSEMOVE, MK_LBUTTON, At({p.x + step, p.y + 1}));
        PumpMessages();
    }
    // Goes to whichever window holds the mouse, which is the tree during a drag; the point is in
    // the tree's client coordinates. Once the drag has ended there may be no such window, so later
    // messages must name the tree.
    void MoveTo(POINT p) { SendMessageW(GetCapture(), WM_MOUSEMOVE, MK_LBUTTON, At(p)); }
    void Release(POINT p) { SendMessageW(GetCapture(), WM_LBUTTONUP, 0, At(p)); }
    HTREEITEM DropHighlight() {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(Tree()->Handle(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
    }
};

TEST_F(MouseDrag, DraggingARootOntoAnotherMovesIt) {
    // D is selected first, so finding A selected afterwards can only be the drag's doing.
    Tree()->SetSelected(Root(3));
    StartDrag(Root(0));
    ASSERT_TRUE(Tree()->Dragging());
    EXPECT_EQ(Tree()->Selected(), Root(0)) << "the drag selects the dragged node";
    EXPECT_EQ(GetCapture(), Tree()->Handle());

    MoveTo(Center(Root(1)->DisplayRect(true)));
    EXPECT_EQ(DropHighlight(), Root(1)->ItemId());
    const POINT right{Root(1)->DisplayRect(true).right + 30, Center(Root(1)->DisplayRect(true)).y};
    // Moves from an accepted place to a refused one, so the highlight on B has to be taken away
    // again.
    MoveTo(right);
    EXPECT_EQ(DropHighlight(), nullptr) << "refused: nothing is highlighted";

    const POINT c = Center(Root(2)->DisplayRect(true));
    MoveTo(c);
    EXPECT_EQ(DropHighlight(), Root(2)->ItemId());
    Release(c);
    EXPECT_FALSE(Tree()->Dragging());
    EXPECT_NE(GetCapture(), Tree()->Handle());
    ExpectRebuiltAs({B, C, A, D});
    EXPECT_EQ(DropHighlight(), nullptr);
}

TEST_F(MouseDrag, DraggingARootBelowTheLastItemMakesItTheLast) {
    StartDrag(Root(1));
    ASSERT_TRUE(Tree()->Dragging());
    RECT client{};
    GetClientRect(Tree()->Handle(), &client);
    const POINT below{20, client.bottom - 3};
    MoveTo(below);
    Release(below);
    // B leaves place 1 and goes behind D, though the point lies on no node.
    ExpectRebuiltAs({A, C, D, B});
}

TEST_F(MouseDrag, RefusedOrCancelledDragsChangeNothing) {
    struct Case {
        const char* name;
        bool dragInner;
        // Ends the drag in the case's own way; the checks after it are the same for all.
        std::function<void()> finish;
    };
    const std::vector<Case> cases = {
        {"a node inside a folder", true,
         [this] {
             const POINT p = Center(Root(1)->DisplayRect(true));
             MoveTo(p);
             EXPECT_EQ(DropHighlight(), nullptr);
             Release(p);
         }},
        {"released right of a text", false,
         [this] {
             const RECT r = Root(1)->DisplayRect(true);
             const POINT p{r.right + 30, (r.top + r.bottom) / 2};
             MoveTo(p);
             Release(p);
         }},
        {"Esc", false,
         [this] {
             MoveTo(Center(Root(1)->DisplayRect(true)));
             SendMessageW(Tree()->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
             EXPECT_FALSE(Tree()->Dragging());
             EXPECT_EQ(DropHighlight(), nullptr);
         }},
        {"another window takes the mouse", false,
         [this] {
             MoveTo(Center(Root(1)->DisplayRect(true)));
             // Taking the capture away ends the tree's drag at once, before any button is
             // released.
             SetCapture(form->Handle());
             EXPECT_FALSE(Tree()->Dragging());
             // The late release over B must not count as a drop. It is sent to the tree by name
             // because the form now holds the capture.
             SendMessageW(Tree()->Handle(), WM_LBUTTONUP, 0,
                          At(Center(Root(1)->DisplayRect(true))));
             ReleaseCapture();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCatalogue(*form, {A, B, C, D});
        TTreeNode* inner = Inner(); // C stays expanded unless the tree is rebuilt
        // A drag may start on a node inside a folder as well; it is the drop that is refused.
        StartDrag(c.dragInner ? inner : Root(0));
        ASSERT_TRUE(Tree()->Dragging());
        c.finish();
        EXPECT_FALSE(Tree()->Dragging());
        EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{A, B, C, D}));
        // A rebuild would have left every root collapsed, so C still being open shows that even an
        // equal list was not built again.
        EXPECT_TRUE(Root(2)->Expanded()) << "not rebuilt";
    }
}

} // namespace
