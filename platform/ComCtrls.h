// The tree view on a real SysTreeView32. A node's native item is made when
// it can first be seen (its parent expanded) or is asked for: a big tree
// whose folders stay closed costs the control nothing for what is inside
// them, neither memory nor the time to insert it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"

class TImageList;
class TTreeView;
class TTreeNodes;

class TTreeNode {
public:
    TTreeNode(TTreeNodes* owner, TTreeNode* parent, std::shared_ptr<const std::string> text);
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    // The native item, made (with its siblings) if it is not yet.
    HTREEITEM ItemId() const;
    TTreeNode* Parent() const { return FParent; }
    const std::string& Text() const { return *FText; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int index);
    // 0 for a root, one more per level below.
    int Level() const;
    // Position among its siblings.
    int Index() const;
    // Position in a depth-first walk of the whole tree.
    int AbsoluteIndex() const;
    int Count() const { return FChildren ? static_cast<int>(FChildren->size()) : 0; }
    TTreeNode* Item(int index) const;
    bool Expanded() const;
    void SetExpanded(bool value);
    bool Selected() const;
    // The item's row (or, with textOnly, its text) in client coordinates;
    // empty when the item is not visible.
    RECT DisplayRect(bool textOnly) const;

private:
    friend class TTreeNodes;
    TTreeNodes* FOwner;
    TTreeNode* FParent;
    HTREEITEM FItem = nullptr; // none until the node is shown or asked for
    std::shared_ptr<const std::string> FText;
    int FImageIndex = -1;
    int FSelectedIndex = -1;
    int FIndex = 0;
    bool FChildrenShown = false; // the children have their native items
    // Made with the first child: most nodes of a big tree have none.
    std::unique_ptr<std::vector<TTreeNode*>> FChildren;
};

class TTreeNodes {
public:
    explicit TTreeNodes(TTreeView* view) : FView(view) {}
    // Appends a node as the last child of the sibling's parent (the root
    // level for a root sibling or none), showing `imageIndex` (-1: none)
    // both as its image and its selected image.
    TTreeNode* Add(TTreeNode* sibling, const std::string& text, int imageIndex = -1);
    // Appends a node as the last child of parent.
    TTreeNode* AddChild(TTreeNode* parent, const std::string& text, int imageIndex = -1);
    // The same, keeping the text shared with whoever else holds it.
    TTreeNode* Add(TTreeNode* sibling, std::shared_ptr<const std::string> text,
                   int imageIndex = -1);
    TTreeNode* AddChild(TTreeNode* parent, std::shared_ptr<const std::string> text,
                        int imageIndex = -1);
    void Clear();
    int Count() const { return static_cast<int>(FNodes.size()); }
    // The node at a depth-first position, or none.
    TTreeNode* GetNodeFromIndex(int index) const;
    TTreeNode* GetNode(HTREEITEM item) const;
    int RootCount() const { return static_cast<int>(FRoots.size()); }
    TTreeNode* Root(int index) const { return FRoots.at(static_cast<size_t>(index)); }
    // Batch changes without repainting in between.
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TTreeNode;
    friend class TTreeView;
    TTreeNode* Insert(TTreeNode* parent, std::shared_ptr<const std::string> text, int imageIndex);
    // Makes the node's native item as the last child of its parent's.
    void Show(TTreeNode* node);
    // Gives a shown node the button of a node with children.
    void ShowHasChildren(TTreeNode* node);
    // Makes the native items of all the node's children, in order.
    void ShowChildren(TTreeNode* node);
    const std::vector<TTreeNode*>& DepthFirst() const;

    TTreeView* FView;
    // Nodes go only all together: a deque holds them without a block each.
    std::deque<TTreeNode> FNodes;
    std::vector<TTreeNode*> FRoots;
    mutable std::vector<TTreeNode*> FDepthFirst;
    mutable bool FDepthFirstValid = false;
    int FUpdateCount = 0;
};

enum THitTest : unsigned {
    htAbove = TVHT_ABOVE,
    htBelow = TVHT_BELOW,
    htNowhere = TVHT_NOWHERE,
    htOnItem = TVHT_ONITEM,
    htOnButton = TVHT_ONITEMBUTTON,
    htOnIcon = TVHT_ONITEMICON,
    htOnIndent = TVHT_ONITEMINDENT,
    htOnLabel = TVHT_ONITEMLABEL,
    htOnRight = TVHT_ONITEMRIGHT,
    htOnStateIcon = TVHT_ONITEMSTATEICON,
    htToLeft = TVHT_TOLEFT,
    htToRight = TVHT_TORIGHT,
};
using THitTests = unsigned;

// Whether pressing the left button on a node and moving starts a drag.
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
// Asked while a drag moves over the control; accept comes in true.
using TDragOverEvent = std::function<void(TObject* sender, TObject* source, int x, int y,
                                          TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;

class TTreeView : public TWinControl {
public:
    explicit TTreeView(TComponent* owner);
    ~TTreeView() override;

    TTreeNodes* Items() { return &FItems; }
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* images);
    int Indent = 19;
    bool ReadOnly = true;
    TTreeNode* Selected();
    void SetSelected(TTreeNode* node);
    TTreeNode* GetNodeAt(int x, int y);
    THitTests GetHitTestInfoAt(int x, int y);

    // Automatic: a drag of a node starts when the tree reports one; the
    // dragged node becomes the selected one and is its own source. Only
    // drops on this tree are supported.
    TDragMode DragMode = dmManual;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    bool Dragging() const { return FDragging; }
    // Ends a running drag without a drop.
    void CancelDrag();

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    void CNNotify(TMessage& message) override;
    void DpiChanged() override;

private:
    void BeginAutoDrag(HTREEITEM item, POINT at);
    // Asks OnDragOver about a point (client coordinates) and shows the
    // answer with the drop highlight and the pointer.
    void DragTo(int x, int y);
    void ShowDragCursor() const;
    // Clears the highlight and gives the mouse back.
    void EndDrag();

    TTreeNodes FItems;
    TImageList* FImages = nullptr;
    bool FDragging = false;
    bool FDragInside = false; // the pointer was over the tree at the last move
    bool FDragAccepted = false;
};

// The system's hotkey field: the user presses a combination and it shows
// it ("Ctrl + Alt + K"). It cannot take the Windows key.
class THotKey : public TWinControl {
public:
    explicit THotKey(TComponent* owner);
    // The combination shown as MOD_CONTROL, MOD_ALT, MOD_SHIFT and a
    // virtual-key code; a key of 0 when it shows none.
    UINT Modifiers() const;
    UINT Key() const;
    // Shows a combination (a key of 0: none); the change reports nothing.
    void SetHotKey(UINT modifiers, UINT key);
    // The user changed the combination shown, also while still holding the
    // modifiers without a key.
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void CNCommand(TMessage& message) override;

private:
    WORD Shown() const;
    WORD FValue = 0; // HKM_GETHOTKEY's form, kept while there is no window
    bool FSetting = false;
};

class TPageControl;

// One page of a TPageControl; controls placed on it are its children.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    // Makes this sheet a page of the control (its tab is appended).
    void SetPageControl(TPageControl* pageControl);
    int PageIndex() const;

protected:
    void CreateParams(TCreateParams& params) override;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
};

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* ActivePage() const { return FActive; }
    void SetActivePage(TTabSheet* page);
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void CNNotify(TMessage& message) override;
    void WndProc(TMessage& message) override;
    void DpiChanged() override;

private:
    friend class TTabSheet;
    void AddPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    // A page being destroyed leaves the list; no window is touched.
    void ForgetPage(TTabSheet* page);
    void InsertTab(size_t index);
    void LayoutPages();
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActive = nullptr;
};
