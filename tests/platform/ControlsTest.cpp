/*
 * Checks the wrappers around Windows controls by setting them through their own methods and asking
 * the native window by message, or the other way round. State set before a window exists must
 * carry over when Handle makes it. The tree view goes further and gives the native control an item
 * only when it is needed. The later tests put hooks, an outside subclass and a replaced window
 * procedure over a control, and check who sees a message, in what order, and that the control
 * below still works.
 */
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "support/FormDriving.h"
#include "platform/Forms.h"
#include "platform/ImgList.h"
#include "platform/StdCtrls.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"

#include <commctrl.h>

namespace {

TEST(ComboBox, IndexOutsideTheItemsSelectsNone) {
    TForm form(nullptr);
    auto* box = new TComboBox(&form);
    box->SetParent(&form);
    for (const char* s : {"a", "b", "c"})
        box->AddItem(s);
    box->SetItemIndex(2);
    EXPECT_EQ(box->ItemIndex(), 2);
    // Making the form's window makes the box's too, and the index set before must be handed to the
    // native control.
    form.Handle();
    EXPECT_EQ(box->ItemIndex(), 2) << "kept when the window is made";
    for (int outside : {3, 5, -1, -7}) {
        box->SetItemIndex(outside);
        EXPECT_EQ(box->ItemIndex(), -1) << outside;
    }
}

TEST(ImageList, EveryAddIconAppendsExactlyOneImage) {
    TImageList images(nullptr);
    // An icon without a handle, and even a null pointer, takes up a place, so the returned index
    // is the count before the call: 0, 1, 2.
    TIcon empty;
    EXPECT_EQ(images.AddIcon(&empty), 0);
    TIcon real;
    // The system's icon is shared and not to be destroyed, so the TIcon is given a copy.
    real.SetHandle(
        static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, 0, 0, LR_SHARED))
            ? CopyIcon(LoadIconW(nullptr, IDI_APPLICATION))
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
    // A node comes first, then all below it, then its next sibling: B holds S and x, S holds y,
    // which puts y at 3, x at 4 and C at 5.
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

// The native items below a node, in order: their texts and images.
std::vector<std::string> NativeChildren(HWND tree, HTREEITEM parent) {
    std::vector<std::string> found;
    // The walk asks the control by message and not the node objects, so it shows only items that
    // really exist there. Without a parent it starts at the first root.
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(
        tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
    for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                 reinterpret_cast<LPARAM>(item)))) {
        wchar_t text[64] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_HANDLE;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = static_cast<int>(std::size(text));
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        found.push_back(Utf8(text) + ":" + std::to_string(tv.iImage));
    }
    return found;
}

bool ShowsButton(HWND tree, HTREEITEM item) {
    TVITEMW tv{};
    tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = item;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    // cChildren says whether the control draws a button; it can be set while no child item exists.
    return tv.cChildren != 0;
}

// What a closed folder holds costs the control nothing until the user
// opens it; then it is all there, in order, with its images.
TEST(TreeView, ChildrenGetTheirItemsWhenTheUserOpensTheirParent) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 300);
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    tree->SetBounds(0, 0, 280, 260);
    form.Show();
    TTreeNodes* nodes = tree->Items();
    TTreeNode* a = nodes->Add(nullptr, "A", 0);
    TTreeNode* s = nodes->AddChild(a, "S", 1);
    TTreeNode* y = nodes->AddChild(s, "y", 2);
    nodes->AddChild(a, "x", 3);
    TTreeNode* b = nodes->Add(a, "B", 4);
    const HWND window = tree->Handle();
    EXPECT_EQ(NativeChildren(window, nullptr), (std::vector<std::string>{"A:0", "B:4"}));
    // Five nodes exist, but only A and B have items; S, y and x are kept as nodes alone.
    EXPECT_EQ(SendMessageW(window, TVM_GETCOUNT, 0, 0), 2) << "only the roots are made";
    EXPECT_TRUE(ShowsButton(window, a->ItemId()));
    EXPECT_FALSE(ShowsButton(window, b->ItemId()));
    EXPECT_EQ(y->Text(), "y");
    EXPECT_FALSE(a->Expanded());

    ASSERT_TRUE(ClickExpandButton(tree, a)) << "no button on A's row";
    EXPECT_TRUE(a->Expanded());
    EXPECT_EQ(NativeChildren(window, a->ItemId()), (std::vector<std::string>{"S:1", "x:3"}));
    EXPECT_TRUE(ShowsButton(window, s->ItemId())) << "S still has y to show";
    // A, B, S and x have items now; y still waits, because S is closed.
    EXPECT_EQ(SendMessageW(window, TVM_GETCOUNT, 0, 0), 4);

    // A child added to an open node is seen at once, after its siblings.
    nodes->AddChild(a, "z", 5);
    EXPECT_EQ(NativeChildren(window, a->ItemId()), (std::vector<std::string>{"S:1", "x:3", "z:5"}));

    // Asked for by the program, a node deep inside is made and selected.
    tree->SetSelected(y);
    // S has never been opened, so y has no item until the selection makes it.
    EXPECT_EQ(tree->Selected(), y);
    EXPECT_EQ(NativeChildren(window, s->ItemId()), (std::vector<std::string>{"y:2"}));
}

} // namespace

namespace {

TEST(PageControl, TabsSwitchPagesAndReportTheChange) {
    TForm form(nullptr);
    auto* pages = new TPageControl(&form);
    pages->SetBounds(8, 0, 433, 169);
    pages->SetParent(&form);
    std::vector<TTabSheet*> sheets;
    for (const char* caption : {"登録実施", "動作設定", "ファイル設定"}) {
        auto* sheet = new TTabSheet(&form);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
        sheets.push_back(sheet);
    }
    form.Handle();
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    EXPECT_EQ(TabCtrl_GetItemCount(pages->Handle()), 3);
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = static_cast<int>(std::size(text));
    SendMessageW(pages->Handle(), TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(Utf8(text), "ファイル設定");

    int changes = 0;
    pages->OnChange = [&](TObject*) { ++changes; };
    // A click on a tab arrives as TCN_SELCHANGE after the selection moved.
    TabCtrl_SetCurSel(pages->Handle(), 1);
    // TabCtrl_SetCurSel sends no notice, so TCN_SELCHANGE is built by hand and sent to the form,
    // naming the tab control as its source.
    NMHDR header{pages->Handle(), 0, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(form.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_EQ(changes, 1);
    // The style bit is read because the form is never shown here; IsWindowVisible also asks the
    // parents and would be false for both sheets.
    EXPECT_FALSE(GetWindowLongPtrW(sheets[0]->Handle(), GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(GetWindowLongPtrW(sheets[1]->Handle(), GWL_STYLE) & WS_VISIBLE);

    pages->SetActivePage(sheets[2]);
    EXPECT_EQ(TabCtrl_GetCurSel(pages->Handle()), 2);
    EXPECT_EQ(changes, 1) << "a change made in code is not reported";
}

TEST(Image, OwnsItsIconUntilReplaced) {
    TForm form(nullptr);
    auto* image = new TImage(&form);
    image->SetBounds(32, 102, 32, 32);
    image->SetParent(&form);
    form.Handle();
    HICON first = SystemIcon();
    image->SetIcon(first);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(image->Handle(), STM_GETICON, 0, 0)), first);
    image->SetIcon(nullptr);
    EXPECT_EQ(image->Icon(), nullptr);
    // GetIconInfo fails on a handle that no longer names an icon, which is how the test sees that
    // SetIcon destroyed the first one.
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(first, &info)) << "the replaced icon was destroyed";
}

// ------------------------------------------- a control of a system class

constexpr UINT kProbe = WM_APP + 43;

// A subclass of someone else's, put on with the system's subclassing over
// the control's own.
struct OutsideSubclass {
    std::vector<std::string>* Log = nullptr;
    bool LastMessageSeen = false;
    // Windows calls a plain function, so the object comes in as the reference value given to
    // SetWindowSubclass.
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                 DWORD_PTR self) {
        auto* outside = reinterpret_cast<OutsideSubclass*>(self);
        if (msg == kProbe)
            outside->Log->push_back("outside");
        if (msg == WM_NCDESTROY) {
            outside->LastMessageSeen = true;
            // A subclass has to be off before its window is gone, and WM_NCDESTROY is the last
            // message. It is still passed on below so that the control hears of the end too.
            RemoveWindowSubclass(wnd, Proc, id);
        }
        return DefSubclassProc(wnd, msg, wParam, lParam);
    }
};

class TLoggingHook final : public TMessageHook {
public:
    explicit TLoggingHook(std::vector<std::string>& log, UINT watched = kProbe)
        : FLog(log), FWatched(watched) {}
    void HookMessage(HWND, TMessage& message, TMessagePassOn& passOn) override {
        if (message.Msg == FWatched)
            FLog.push_back("hook");
        // Every message goes on, watched or not; a hook that kept one would hide it from the
        // control.
        passOn(message);
    }

private:
    std::vector<std::string>& FLog;
    UINT FWatched;
};

class TLoggingButton : public TButton {
public:
    TLoggingButton(TComponent* owner, std::vector<std::string>& log) : TButton(owner), FLog(log) {}

protected:
    void WndProc(TMessage& message) override {
        if (message.Msg == kProbe)
            FLog.push_back("control");
        TButton::WndProc(message);
    }

private:
    std::vector<std::string>& FLog;
};

// Only the button's own class keeps a pushed state.
bool ReachesTheButtonClass(HWND button) {
    // The state is set and read back through the window's whole chain, so the answer is true only
    // if the messages got through to the class. It is cleared again, which leaves the button
    // unpushed.
    SendMessageW(button, BM_SETSTATE, TRUE, 0);
    const bool pushed = (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    SendMessageW(button, BM_SETSTATE, FALSE, 0);
    return pushed && (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) == 0;
}

TEST(SystemClassControl, SubclassesOverItAndHooksOnItEachSeeTheMessagesInTheirTurn) {
    // The log is declared first because the button and the hook keep references to it and the form
    // frees the button at its end.
    std::vector<std::string> log;
    TForm form(nullptr);
    auto* button = new TLoggingButton(&form, log);
    button->SetParent(&form);
    TLoggingHook hook(log);
    button->AddMessageHook(&hook);
    OutsideSubclass outside{&log};
    // The window is made here with the control's own procedure on it. The subclass goes on
    // afterwards, so it sees a message first, then the hook, then WndProc.
    const HWND first = button->Handle();
    ASSERT_TRUE(
        SetWindowSubclass(first, OutsideSubclass::Proc, 7, reinterpret_cast<DWORD_PTR>(&outside)));
    SendMessageW(first, kProbe, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"outside", "hook", "control"}));
    EXPECT_TRUE(ReachesTheButtonClass(first)) << "through every layer";

    // Each layer goes by itself; what is left goes on working.
    RemoveWindowSubclass(first, OutsideSubclass::Proc, 7);
    log.clear();
    SendMessageW(first, kProbe, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"hook", "control"}));
    ASSERT_TRUE(
        SetWindowSubclass(first, OutsideSubclass::Proc, 7, reinterpret_cast<DWORD_PTR>(&outside)));
    button->RemoveMessageHook(&hook);
    log.clear();
    SendMessageW(first, kProbe, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"outside", "control"}));

    // The window goes with the outside subclass still on: each layer has
    // its last message, and the control lets go of the window.
    button->AddMessageHook(&hook);
    button->DestroyHandle();
    EXPECT_TRUE(outside.LastMessageSeen);
    EXPECT_FALSE(button->HandleAllocated());
    EXPECT_FALSE(IsWindow(first));
    // The hook belongs to the button and moves on to the new window; the outside subclass belonged
    // to the old window and is gone.
    const HWND second = button->Handle();
    log.clear();
    SendMessageW(second, kProbe, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"hook", "control"})) << "the new window is attached";
    EXPECT_TRUE(ReachesTheButtonClass(second));
    // The hook is destroyed before the form, so it is taken off while the button can still let go
    // of its pointer.
    button->RemoveMessageHook(&hook);
}

// A procedure of someone else's put over a tree in place of its own.
WNDPROC ReplacedPrevious = nullptr;
int ReplacedInsertions = 0;
// A window procedure has no parameter for an object, so the previous procedure and the count are
// globals. CallWindowProcW is needed because what SetWindowLongPtrW returned may be a handle and
// not a callable address.
LRESULT CALLBACK ReplacingProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == TVM_INSERTITEMW)
        ++ReplacedInsertions;
    return CallWindowProcW(ReplacedPrevious, wnd, msg, wParam, lParam);
}

// The items the program adds go straight to the tree's class while nothing
// is over the control; whatever is over it sees them.
TEST(SystemClassControl, WhatIsPutOverATreeSeesTheItemsTheProgramAdds) {
    TForm form(nullptr);
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    const HWND wnd = tree->Handle();
    TTreeNodes* nodes = tree->Items();
    nodes->Add(nullptr, "A", 0);

    std::vector<std::string> log;
    TLoggingHook hook(log, TVM_INSERTITEMW);
    tree->AddMessageHook(&hook);
    nodes->Add(nullptr, "B", 1);
    EXPECT_EQ(log, std::vector<std::string>{"hook"}) << "a message hook";
    tree->RemoveMessageHook(&hook);

    ReplacedInsertions = 0;
    ReplacedPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReplacingProc)));
    nodes->Add(nullptr, "C", 2);
    EXPECT_EQ(ReplacedInsertions, 1) << "a procedure in place of the window's";
    // With the tree's own procedure back, nothing lies over it again, so adding D leaves both
    // counts as they were.
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReplacedPrevious));

    nodes->Add(nullptr, "D", 3);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(ReplacedInsertions, 1);
    // All four items must arrive, in order, whichever way each one went.
    EXPECT_EQ(NativeChildren(wnd, nullptr), (std::vector<std::string>{"A:0", "B:1", "C:2", "D:3"}));
}

} // namespace
