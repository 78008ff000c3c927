/*
 * Drives the system's tree view, tab control and hotkey field from objects that keep their own
 * record of what is shown. Tree nodes live in TTreeNodes whether or not the control knows them; a
 * native item carries its node's address, so a message or notification that names an item leads
 * back to the object. The expanding notification makes the children's items just in time, and a
 * drag runs as a small state machine in the tree's message handling. TPageControl keeps its pages
 * and the native tabs in the same order, because indexes pass between them unchanged.
 * Notifications arrive through the parent window, which hands them to CNNotify or CNCommand.
 */
#include "platform/ComCtrls.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <windowsx.h>

#include "platform/ImgList.h"
#include "platform/Unicode.h"

// -------------------------------------------------------------- TTreeNode

TTreeNode::TTreeNode(TTreeNodes* owner, TTreeNode* parent, std::shared_ptr<const std::string> text)
    : FOwner(owner), FParent(parent), FText(std::move(text)) {}

// Works from the top down by recursion. For root A, child B and grandchild C with only A shown, C
// asks B, B asks A, which has its item; ShowChildren(A) then makes B's item and ShowChildren(B)
// makes C's. The call can therefore insert many items, and it throws when an insertion fails.
HTREEITEM TTreeNode::ItemId() const {
    // Roots get their items when added; below them, siblings are shown
    // together so that the native order stays theirs.
    if (!FItem && FParent) {
        FParent->ItemId();
        FOwner->ShowChildren(FParent);
    }
    // Read again on purpose: ShowChildren has filled FItem through the parent's child list.
    return FItem;
}

void TTreeNode::SetImageIndex(int index) {
    FImageIndex = index;
    if (!FItem)
        return; // the item takes it when it is made
    TVITEMW item{};
    item.mask = TVIF_IMAGE | TVIF_HANDLE;
    item.hItem = FItem;
    // A negative index may not go through as it is: -1 is I_IMAGECALLBACK to the control, which
    // would then ask for the image by notification instead of showing none.
    item.iImage = index < 0 ? I_IMAGENONE : index;
    FOwner->FView->SendOwnMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Works as SetImageIndex does, for the image shown while the node is selected. Without an item the
// value waits in FSelectedIndex, and Show hands it over.
void TTreeNode::SetSelectedIndex(int index) {
    FSelectedIndex = index;
    if (!FItem)
        return;
    TVITEMW item{};
    item.mask = TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    item.hItem = FItem;
    item.iSelectedImage = index < 0 ? I_IMAGENONE : index;
    FOwner->FView->SendOwnMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

TTreeNode* TTreeNode::Item(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range("TTreeNode::Item");
    return (*FChildren)[static_cast<size_t>(index)];
}

int TTreeNode::Level() const {
    int level = 0;
    for (const TTreeNode* p = FParent; p; p = p->FParent)
        ++level;
    return level;
}

// Fixed when the node is inserted. That holds because nodes are only appended and only removed all
// together, so no sibling ever moves.
int TTreeNode::Index() const {
    return FIndex;
}

// Searches the cached depth-first list from the front, so the cost grows with the position; the
// first call after an insertion also rebuilds the list. Calling this for each node of a big tree
// is quadratic.
int TTreeNode::AbsoluteIndex() const {
    const auto& all = FOwner->DepthFirst();
    return static_cast<int>(std::find(all.begin(), all.end(), this) - all.begin());
}

bool TTreeNode::Expanded() const {
    if (!FItem)
        return false; // never shown open
    const LRESULT state = FOwner->FView->SendOwnMessage(
        TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(FItem), TVIS_EXPANDED);
    return (state & TVIS_EXPANDED) != 0;
}

void TTreeNode::SetExpanded(bool value) {
    // Without an item there is nothing open to collapse, and asking for one would insert items for
    // no visible result.
    if (!value && !FItem)
        return;
    const HTREEITEM item = ItemId();
    // The children must be in the control before TVM_EXPAND, since it opens a node by showing the
    // child items it has.
    if (value)
        FOwner->ShowChildren(this);
    FOwner->FView->SendOwnMessage(TVM_EXPAND, value ? TVE_EXPAND : TVE_COLLAPSE,
                                  reinterpret_cast<LPARAM>(item));
}

bool TTreeNode::Selected() const {
    return FOwner->FView->Selected() == this;
}

RECT TTreeNode::DisplayRect(bool textOnly) const {
    if (!FItem)
        return RECT{}; // its parent has never been open: not visible
    // The message takes the item in the rectangle it fills.
    RECT r{};
    // TVM_GETITEMRECT reads the item handle from the start of the same buffer it later fills with
    // the rectangle. Copying the bytes avoids writing a handle through a RECT pointer of another
    // type.
    std::memcpy(&r, &FItem, sizeof FItem);
    if (!FOwner->FView->SendOwnMessage(TVM_GETITEMRECT, textOnly ? TRUE : FALSE,
                                       reinterpret_cast<LPARAM>(&r)))
        r = RECT{};
    return r;
}

// ------------------------------------------------------------- TTreeNodes

TTreeNode* TTreeNodes::Insert(TTreeNode* parent, std::shared_ptr<const std::string> text,
                              int imageIndex) {
    // Taken before the node joins its siblings; afterwards the count would be at least 1 and the
    // parent would not get its button.
    const bool firstChild = parent && parent->Count() == 0;
    if (parent && !parent->FChildren)
        parent->FChildren = std::make_unique<std::vector<TTreeNode*>>();
    auto& siblings = parent ? *parent->FChildren : FRoots;
    // Appending to a deque leaves the addresses of its other elements unchanged. The parent
    // pointers, the child lists and the native items' lParam all depend on that.
    FNodes.emplace_back(this, parent, std::move(text));
    TTreeNode* node = &FNodes.back();
    node->FImageIndex = node->FSelectedIndex = imageIndex < 0 ? -1 : imageIndex;
    // The size before the push is the new node's position: with two siblings present it becomes 2.
    node->FIndex = static_cast<int>(siblings.size());
    try {
        siblings.push_back(node);
    } catch (...) {
        FNodes.pop_back();
        throw;
    }
    // From here a failure must undo both lists, in reverse order, so that no list keeps a pointer
    // to a node that is gone. Show stores FItem as its last step, so a node dropped here has no
    // native item pointing at it.
    try {
        // A root, or a child of a node that has been open, is seen at once;
        // any other waits until its parent opens.
        if (!parent || parent->FChildrenShown)
            Show(node);
        else if (parent->FItem && firstChild)
            ShowHasChildren(parent);
    } catch (...) {
        siblings.pop_back();
        FNodes.pop_back();
        throw;
    }
    // Reached only on success. After a failure the tree is as it was, and a cached walk is still
    // right.
    FDepthFirstValid = false;
    return node;
}

// Requires that a non-root node's parent already has its item, because the handle is read straight
// from the parent. TVI_LAST appends, so siblings must be shown in the order of their list.
void TTreeNodes::Show(TTreeNode* node) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = node->FParent ? node->FParent->FItem : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // Kept in a local because pszText points into it until the insertion returns; the control
    // makes its own copy of the text.
    std::wstring text = Wide(*node->FText);
    insert.item.pszText = text.data();
    insert.item.iImage = node->FImageIndex < 0 ? I_IMAGENONE : node->FImageIndex;
    insert.item.iSelectedImage = node->FSelectedIndex < 0 ? I_IMAGENONE : node->FSelectedIndex;
    // The way back from item to node: GetNode reads this value. The item must not outlive the node
    // it points to.
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    if (node->Count() > 0 && !node->FChildrenShown) {
        // Children not yet shown: the button must be there to open it.
        insert.item.mask |= TVIF_CHILDREN;
        insert.item.cChildren = 1;
    }
    HTREEITEM item = reinterpret_cast<HTREEITEM>(
        FView->SendOwnMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!item)
        throw Exception("TVM_INSERTITEM failed");
    node->FItem = item;
}

void TTreeNodes::ShowHasChildren(TTreeNode* node) {
    TVITEMW item{};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = node->FItem;
    item.cChildren = 1;
    FView->SendOwnMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Makes the items of one level only; grandchildren wait until their own parent opens.
// FChildrenShown is set after the loop, so if Show throws, the next call tries again and skips the
// children that have items.
void TTreeNodes::ShowChildren(TTreeNode* node) {
    if (node->FChildrenShown)
        return;
    node->ItemId();
    for (int i = 0; i < node->Count(); ++i) {
        TTreeNode* child = node->Item(i);
        // After a failure part way, the ones already shown stay in order.
        if (!child->FItem)
            Show(child);
    }
    node->FChildrenShown = true;
}

// The sibling only names the level. For a sibling in the middle of its parent's list the new node
// still goes to the end, not next to it.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text, int imageIndex) {
    return Insert(sibling ? sibling->FParent : nullptr, std::make_shared<const std::string>(text),
                  imageIndex);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text, int imageIndex) {
    return Insert(parent, std::make_shared<const std::string>(text), imageIndex);
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, std::shared_ptr<const std::string> text,
                           int imageIndex) {
    return Insert(sibling ? sibling->FParent : nullptr, std::move(text), imageIndex);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, std::shared_ptr<const std::string> text,
                                int imageIndex) {
    return Insert(parent, std::move(text), imageIndex);
}

void TTreeNodes::Clear() {
    // Asking first keeps Clear from creating a window just to empty it, as SendOwnMessage would.
    if (FView->HandleAllocated()) {
        BeginUpdate();
        // The native items go before the nodes, because each item's lParam holds a node's address
        // and the control may send notifications while it deletes.
        FView->SendOwnMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        EndUpdate();
    }
    FRoots.clear();
    FNodes.clear();
    FDepthFirst.clear();
    // An empty list is the correct walk of an empty tree, so nothing needs rebuilding.
    FDepthFirstValid = true;
}

// Rebuilds the walk with an explicit stack, so deep trees do not use up the call stack. Lists are
// pushed in reverse to bring the first node to the top: with roots A and D, and B and C under A,
// the stack starts as D, A; A is taken and C, B pushed; the result is A, B, C, D. The returned
// reference shows the new content after a later rebuild.
const std::vector<TTreeNode*>& TTreeNodes::DepthFirst() const {
    if (!FDepthFirstValid) {
        FDepthFirst.clear();
        FDepthFirst.reserve(FNodes.size());
        std::vector<TTreeNode*> stack(FRoots.rbegin(), FRoots.rend());
        while (!stack.empty()) {
            TTreeNode* node = stack.back();
            stack.pop_back();
            FDepthFirst.push_back(node);
            if (node->FChildren)
                stack.insert(stack.end(), node->FChildren->rbegin(), node->FChildren->rend());
        }
        FDepthFirstValid = true;
    }
    return FDepthFirst;
}

TTreeNode* TTreeNodes::GetNodeFromIndex(int index) const {
    const auto& all = DepthFirst();
    if (index < 0 || index >= static_cast<int>(all.size()))
        return nullptr;
    return all[static_cast<size_t>(index)];
}

// Turns a native handle into its node by reading the item's lParam. A null handle, as a hit test
// on empty space gives, and an item the control cannot find both give no node.
TTreeNode* TTreeNodes::GetNode(HTREEITEM item) const {
    if (!item)
        return nullptr;
    TVITEMW tv{};
    tv.mask = TVIF_PARAM | TVIF_HANDLE;
    tv.hItem = item;
    if (!FView->SendOwnMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)))
        return nullptr;
    return reinterpret_cast<TTreeNode*>(tv.lParam);
}

// Calls nest: only the outermost pair switches redrawing. Each BeginUpdate needs its EndUpdate, or
// the tree stays unpainted.
void TTreeNodes::BeginUpdate() {
    if (FUpdateCount++ == 0 && FView->HandleAllocated())
        SendMessageW(FView->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate() {
    // An EndUpdate without a matching begin is ignored, so the count never falls below zero. The
    // whole window is invalidated because changes made with redrawing off left no area marked for
    // painting.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FView->HandleAllocated()) {
        SendMessageW(FView->Handle(), WM_SETREDRAW, TRUE, 0);
        InvalidateRect(FView->Handle(), nullptr, TRUE);
    }
}

// -------------------------------------------------------------- TTreeView

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), FItems(this) {}

// Runs while the window still exists: the base destructor destroys it only after FItems is gone. A
// running drag is ended here so that the mouse capture does not stay with a dying control.
TTreeView::~TTreeView() {
    if (FDragging)
        EndDrag();
    // The window and the node objects go together.
    FItems.Clear();
}

void TTreeView::CreateParams(TCreateParams& params) {
    params.WindowClass = "SysTreeView32";
    params.OwnClass = false;
    // ReadOnly is read when the window is made; changing it afterwards does not alter the style of
    // an existing window.
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                   TVS_LINESATROOT | TVS_SHOWSELALWAYS | (ReadOnly ? 0 : TVS_EDITLABELS);
    params.ExStyle = WS_EX_CLIENTEDGE;
}

void TTreeView::CreateWnd() {
    if (FImages)
        SendMessageW(Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL,
                     reinterpret_cast<LPARAM>(FImages->Handle()));
    // After the images: a new image list may reset the indent.
    SendMessageW(Handle(), TVM_SETINDENT, static_cast<WPARAM>(Scaled(Indent)), 0);
}

// The image list is kept as a plain pointer and not deleted here, so it must live as long as the
// tree uses it. Without a window the list waits for CreateWnd.
void TTreeView::SetImages(TImageList* images) {
    FImages = images;
    if (HandleAllocated())
        SendMessageW(Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL,
                     reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

TTreeNode* TTreeView::Selected() {
    HTREEITEM item =
        reinterpret_cast<HTREEITEM>(SendMessageW(Handle(), TVM_GETNEXTITEM, TVGN_CARET, 0));
    return FItems.GetNode(item);
}

// Null clears the selection. A node inside a folder that was never opened gets its item first,
// along with those of its ancestors.
void TTreeView::SetSelected(TTreeNode* node) {
    SendMessageW(Handle(), TVM_SELECTITEM, TVGN_CARET,
                 reinterpret_cast<LPARAM>(node ? node->ItemId() : nullptr));
}

TTreeNode* TTreeView::GetNodeAt(int x, int y) {
    TVHITTESTINFO info{};
    info.pt = {x, y};
    SendMessageW(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    return FItems.GetNode(info.hItem);
}

// The result is a set of bits, to be tested with & and not compared: htOnItem, for example, covers
// the bits of the icon, the label and the state icon.
THitTests TTreeView::GetHitTestInfoAt(int x, int y) {
    TVHITTESTINFO info{};
    info.pt = {x, y};
    SendMessageW(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    return info.flags;
}

void TTreeView::CNNotify(TMessage& message) {
    const auto* header = reinterpret_cast<const NMHDR*>(message.LParam);
    if ((header->code == TVN_BEGINDRAGW) && DragMode == dmAutomatic && !FDragging) {
        // Both forms share the layout up to the fields read here.
        const auto* info = reinterpret_cast<const NMTREEVIEWW*>(message.LParam);
        BeginAutoDrag(info->itemNew.hItem, info->ptDrag);
    }
    if (header->code == TVN_ITEMEXPANDINGW) {
        // A node's children get their items as it opens, before it is drawn.
        const auto* info = reinterpret_cast<const NMTREEVIEWW*>(message.LParam);
        // TVE_COLLAPSE is 1, TVE_EXPAND 2 and TVE_TOGGLE 3, so testing the bit accepts 2 and 3 and
        // leaves out a plain collapse.
        if ((info->action & TVE_EXPAND) != 0) // expanding or toggling open
            if (TTreeNode* node = FItems.GetNode(info->itemNew.hItem))
                FItems.ShowChildren(node);
    }
    // Zero lets the control go on; another answer to the expanding notification would forbid the
    // opening.
    message.Result = 0;
}

void TTreeView::BeginAutoDrag(HTREEITEM item, POINT at) {
    SendMessageW(Handle(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    // The state must be set before DragTo, which gives up as soon as it sees that no drag is
    // running. Starting with FDragInside false makes the first question inside the tree a
    // dsDragEnter.
    FDragging = true;
    FDragInside = false;
    FDragAccepted = false;
    // The tree's own drag detection has given the mouse back by now; the
    // drag keeps it until the button goes up.
    SetCapture(Handle());
    DragTo(at.x, at.y);
}

// One step of the drag. Inside the window the handler sees dsDragEnter once and then dsDragMove;
// on the way out it sees dsDragLeave once, and further moves outside ask nothing. Without an
// OnDragOver handler accept stays false, so no drop is possible.
void TTreeView::DragTo(int x, int y) {
    RECT window{};
    GetWindowRect(Handle(), &window);
    POINT screen{x, y};
    ClientToScreen(Handle(), &screen);
    bool accept = false;
    try {
        if (PtInRect(&window, screen)) {
            const TDragState state = FDragInside ? dsDragMove : dsDragEnter;
            FDragInside = true;
            if (OnDragOver) {
                // Starts as true, so a handler that leaves accept alone agrees to the drop.
                accept = true;
                OnDragOver(this, this, x, y, state, accept);
            }
        } else if (FDragInside) {
            FDragInside = false;
            if (OnDragOver) {
                bool ignored = false;
                OnDragOver(this, this, x, y, dsDragLeave, ignored);
            }
        }
    } catch (...) {
        // A failing question ends the drag; the error goes to the caller.
        CancelDrag();
        throw;
    }
    if (!FDragging) // the handler may have ended the drag
        return;
    // Stored only after the check above, because EndDrag has already reset the state if the
    // handler ended the drag.
    FDragAccepted = accept;
    // Acceptance does not need a node: over empty space the highlight is cleared, yet
    // FDragAccepted stays true and a drop there is still reported.
    TTreeNode* target = accept ? GetNodeAt(x, y) : nullptr;
    SendMessageW(Handle(), TVM_SELECTITEM, TVGN_DROPHILITE,
                 reinterpret_cast<LPARAM>(target ? target->ItemId() : nullptr));
    ShowDragCursor();
}

void TTreeView::ShowDragCursor() const {
    ::SetCursor(LoadCursorW(nullptr, FDragAccepted ? IDC_ARROW : IDC_NO));
}

void TTreeView::EndDrag() {
    // Cleared first: giving the capture back reports WM_CAPTURECHANGED.
    FDragging = false;
    FDragInside = false;
    FDragAccepted = false;
    if (HandleAllocated()) {
        SendMessageW(Handle(), TVM_SELECTITEM, TVGN_DROPHILITE, 0);
        if (GetCapture() == Handle())
            ReleaseCapture();
    }
}

void TTreeView::CancelDrag() {
    if (FDragging)
        EndDrag();
}

// During a drag the mouse messages and Escape stop here, so neither the native tree nor OnKeyDown
// sees them. Other keys and messages take the usual way.
void TTreeView::WndProc(TMessage& message) {
    if (FDragging) {
        switch (message.Msg) {
        case WM_MOUSEMOVE:
            DragTo(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
            message.Result = 0;
            return;
        case WM_LBUTTONUP: {
            const int x = GET_X_LPARAM(message.LParam);
            const int y = GET_Y_LPARAM(message.LParam);
            // The drop goes where the button was released.
            DragTo(x, y);
            // Worked out before EndDrag clears both flags. FDragging is tested too, since the
            // handler called from DragTo may have cancelled.
            const bool drop = FDragging && FDragAccepted;
            EndDrag();
            message.Result = 0;
            // The drop is reported after the drag is over, so the handler runs with the mouse
            // released and may change the tree or open a dialog.
            if (drop && OnDragDrop)
                OnDragDrop(this, this, x, y);
            return;
        }
        case WM_SETCURSOR:
            ShowDragCursor();
            message.Result = TRUE;
            return;
        case WM_KEYDOWN:
            if (message.WParam == VK_ESCAPE) {
                CancelDrag();
                message.Result = 0;
                return;
            }
            break;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the drag cannot go on.
            if (reinterpret_cast<HWND>(message.LParam) != Handle())
                EndDrag();
            break;
        default:
            break;
        }
    }
    TWinControl::WndProc(message);
}

// ------------------------------------------------------------- TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    SetVisible(false);
}

TTabSheet::~TTabSheet() {
    // Only the bookkeeping: the windows may be going too.
    if (FPageControl)
        FPageControl->ForgetPage(this);
}

void TTabSheet::CreateParams(TCreateParams& params) {
    params.WindowClass = "TDorvaneTabSheet";
    params.OwnClass = true;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

// The old control must still be in FPageControl while RemovePage runs, and the new one before
// AddPage, because both depend on PageIndex, which looks the sheet up through that field. Passing
// the control it already belongs to moves the sheet to the end.
void TTabSheet::SetPageControl(TPageControl* pageControl) {
    if (FPageControl)
        FPageControl->RemovePage(this);
    FPageControl = pageControl;
    if (pageControl)
        pageControl->AddPage(this);
}

int TTabSheet::PageIndex() const {
    if (!FPageControl)
        return -1;
    const auto& pages = FPageControl->FPages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// ----------------------------------------------------------- TPageControl

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {}

// Sheets may live longer than the control; with the pointer cleared their destructors do not call
// back into it.
TPageControl::~TPageControl() {
    for (TTabSheet* page : FPages)
        page->FPageControl = nullptr;
}

void TPageControl::InsertTab(size_t index) {
    std::wstring text = Wide(FPages[index]->Caption());
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(Handle(), TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
}

void TPageControl::ForgetPage(TTabSheet* page) {
    FPages.erase(std::remove(FPages.begin(), FPages.end(), page), FPages.end());
    if (FActive == page)
        FActive = nullptr;
}

void TPageControl::CreateParams(TCreateParams& params) {
    params.WindowClass = "SysTabControl32";
    params.OwnClass = false;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;
}

// Pages added before the window existed have no tabs yet. The tabs are made first, since the
// selection refers to one of them and the layout depends on the height of the tab row.
void TPageControl::CreateWnd() {
    for (size_t i = 0; i < FPages.size(); ++i)
        InsertTab(i);
    if (FActive)
        SendMessageW(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(FActive->PageIndex()), 0);
    LayoutPages();
}

// The tab is inserted before the page can become active, so that SetActivePage finds a tab to
// select. The first page added becomes the active one.
void TPageControl::AddPage(TTabSheet* page) {
    FPages.push_back(page);
    page->SetParent(this);
    if (HandleAllocated())
        InsertTab(FPages.size() - 1);
    if (!FActive)
        SetActivePage(page);
    else
        LayoutPages();
}

void TPageControl::RemovePage(TTabSheet* page) {
    // Read before the page leaves the list, as the native tab has the same index. Removing B from
    // A, B, C deletes tab 1, and C then has index 1 on both sides.
    const int index = page->PageIndex();
    if (index < 0)
        return;
    FPages.erase(FPages.begin() + index);
    if (HandleAllocated())
        SendMessageW(Handle(), TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    if (FActive == page)
        SetActivePage(FPages.empty() ? nullptr : FPages.front());
}

// Null hides all pages. TCM_SETCURSEL sends no TCN_SELCHANGE, so a change made from code does not
// call OnChange.
void TPageControl::SetActivePage(TTabSheet* page) {
    FActive = page;
    if (page && HandleAllocated())
        SendMessageW(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(page->PageIndex()), 0);
    LayoutPages();
}

void TTreeView::DpiChanged() {
    if (HandleAllocated())
        SendMessageW(Handle(), TVM_SETINDENT, static_cast<WPARAM>(Scaled(Indent)), 0);
}

void TPageControl::DpiChanged() {
    // The tabs' height follows the font.
    LayoutPages();
}

// Gives every page the same rectangle and shows just the active one. TCM_ADJUSTRECT with FALSE
// shrinks the client area to the part below or beside the tabs; before there is a window, the
// control's full size stands in for it.
void TPageControl::LayoutPages() {
    RECT r{0, 0, Width(), Height()};
    if (HandleAllocated()) {
        GetClientRect(Handle(), &r);
        SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    }
    for (TTabSheet* page : FPages) {
        page->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        page->SetVisible(page == FActive);
    }
}

void TPageControl::CNNotify(TMessage& message) {
    const auto* header = reinterpret_cast<const NMHDR*>(message.LParam);
    if (header->code == TCN_SELCHANGE) {
        // The native selection has already changed when this arrives. FActive and the visible page
        // follow it before OnChange runs, so the handler sees the new page.
        const int index = static_cast<int>(SendMessageW(Handle(), TCM_GETCURSEL, 0, 0));
        if (index >= 0 && index < PageCount()) {
            SetActivePage(FPages[static_cast<size_t>(index)]);
            if (OnChange)
                OnChange(this);
        }
    }
    message.Result = 0;
}

void TPageControl::WndProc(TMessage& message) {
    // The tab control must take in its new size first, because LayoutPages asks it for the display
    // area.
    TWinControl::WndProc(message);
    if (message.Msg == WM_SIZE)
        LayoutPages();
}

// ----------------------------------------------------------------- THotKey

THotKey::THotKey(TComponent* owner) : TWinControl(owner) {}

void THotKey::CreateParams(TCreateParams& params) {
    params.WindowClass = "msctls_hotkey32";
    params.OwnClass = false;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_BORDER;
}

void THotKey::CreateWnd() {
    FSetting = true;
    SendMessageW(Handle(), HKM_SETHOTKEY, FValue, 0);
    FSetting = false;
}

// Called while the window still exists, so a combination the user entered is kept and CreateWnd
// can show it again.
void THotKey::DestroyWnd() {
    FValue = Shown();
}

// The window holds the current value while there is one, since the user can change it at any time;
// FValue counts only without a window.
WORD THotKey::Shown() const {
    auto* self = const_cast<THotKey*>(this);
    if (self->HandleAllocated())
        return static_cast<WORD>(SendMessageW(self->Handle(), HKM_GETHOTKEY, 0, 0));
    return FValue;
}

// The two sets of flags use different bits: ALT is 1 in MOD_ALT but 4 in HOTKEYF_ALT, so each one
// is translated by itself.
UINT THotKey::Modifiers() const {
    const BYTE flags = HIBYTE(Shown());
    return ((flags & HOTKEYF_CONTROL) ? MOD_CONTROL : 0) | ((flags & HOTKEYF_ALT) ? MOD_ALT : 0) |
           ((flags & HOTKEYF_SHIFT) ? MOD_SHIFT : 0);
}

UINT THotKey::Key() const {
    return LOBYTE(Shown());
}

void THotKey::SetHotKey(UINT modifiers, UINT key) {
    const BYTE flags = static_cast<BYTE>(((modifiers & MOD_CONTROL) ? HOTKEYF_CONTROL : 0) |
                                         ((modifiers & MOD_ALT) ? HOTKEYF_ALT : 0) |
                                         ((modifiers & MOD_SHIFT) ? HOTKEYF_SHIFT : 0));
    // The key goes in the low byte and the flags in the high one: Ctrl + Alt + K gives flags 2 + 4
    // = 6 and key 0x4B, so 0x064B. With a key of 0 the modifiers are dropped as well.
    FValue = key ? MAKEWORD(static_cast<BYTE>(key), flags) : 0;
    if (HandleAllocated()) {
        FSetting = true;
        SendMessageW(Handle(), HKM_SETHOTKEY, FValue, 0);
        FSetting = false;
    }
}

void THotKey::CNCommand(TMessage& message) {
    // FSetting is true while the code itself sets the value, so only changes made by the user are
    // reported.
    if (HIWORD(message.WParam) == EN_CHANGE && !FSetting && OnChange)
        OnChange(this);
    message.Result = 0;
}
