// Menu items and popup menus. The item tree is a plain model; native menus
// are made from it only when a menu is shown.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"

class TImageList;
class TPopupMenu;
struct TNativePopup;

// The hidden window that owns every popup menu of the program: made at the
// start of the program (or by the first popup) and destroyed at its end.
void StartPopupOwner();
void StopPopupOwner();
// Whether one of the program's popup menus is showing now: what it shows
// must not change under the user's pointer.
bool PopupMenuShowing();
// The window that owns the program's popup menus: what is shown over one
// of them is owned by it too.
HWND PopupMenuOwner();

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    const std::string& Hint() const;
    void SetHint(const std::string& hint);
    // Shares the text with whoever else holds it (a launch table's entry).
    void SetHint(std::shared_ptr<const std::string> hint) { FHint = std::move(hint); }
    int ImageIndex = -1;
    bool Enabled = true;
    TNotifyEvent OnClick;

    // Appends `item` as the last child.
    void Add(TMenuItem* item);
    // Frees every child together with its own children.
    void Clear();
    int Count() const { return FItems ? static_cast<int>(FItems->size()) : 0; }
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return FParent; }
    // Fires OnClick with this item as sender.
    virtual void Click();

    // The popup menu whose tree holds this item, if any.
    TPopupMenu* Menu() const;

private:
    friend class TPopupMenu;
    void Changed();
    void Remove(TMenuItem* item);

    std::string FCaption;
    std::shared_ptr<const std::string> FHint; // none: no hint
    TMenuItem* FParent = nullptr;
    TPopupMenu* FMenu = nullptr; // set on the root item only
    // Made with the first child: most items of a big menu have none.
    std::unique_ptr<std::vector<TMenuItem*>> FItems;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    TMenuItem* Items() const { return FItems; }
    TImageList* Images = nullptr;
    bool AutoPopup = true;
    TNotifyEvent OnPopup;
    // Asked when the right button is released over an item while the menu
    // shows, with the pointer's screen position: true when it took the
    // click, which then neither picks the item nor closes the menu.
    // Otherwise the right button picks items as the left does.
    std::function<bool(TMenuItem* item, int x, int y)> OnItemRightClick;
    // While the menu shows, once a menu shown over it (from its right
    // button) has closed with nothing chosen: the menu stays. Wine ends
    // every menu's loop when the one over it ends; the menu then shows
    // again where it was.
    void StayOpen() { FShowAgain = true; }

    // Grows with every change to the item tree, so that a native menu made
    // earlier can be kept while it is still current.
    unsigned long long Generation() const { return FGeneration; }

    // Shows the menu at the screen position (x, y) and waits until it
    // closes; a picked item's Click runs after that. Native menus are made
    // as the user opens them, so a huge tree costs only what is shown. A
    // submenu that cannot be filled ends the menu, and its error is raised
    // here, with nothing picked.
    void Popup(int x, int y);
    // The same for a menu the user opened from the keyboard, as a menu
    // bar's: its first item comes highlighted, so that the arrow keys,
    // first letters, Enter and Escape work at once; closed with nothing
    // picked, it gives the keyboard back to the window that had it.
    void PopupFromKeyboard(int x, int y);

private:
    void Show(int x, int y, bool fromKeyboard);
    friend class TMenuItem;
    friend struct TNativePopup;
    TMenuItem* FItems;
    unsigned long long FGeneration = 0;
    bool FShowAgain = false;
    std::unique_ptr<TNativePopup> FNative;
};
