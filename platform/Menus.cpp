#include "Menus.h"

#include <algorithm>

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
    Clear();
    if (FParent)
        FParent->Remove(this);
}

void TMenuItem::SetCaption(const std::string& caption) {
    if (caption == FCaption)
        return;
    FCaption = caption;
    Changed();
}

void TMenuItem::Add(TMenuItem* item) {
    if (!item)
        return;
    if (item->FParent)
        item->FParent->Remove(item);
    item->FParent = this;
    FItems.push_back(item);
    Changed();
}

void TMenuItem::Clear() {
    if (FItems.empty())
        return;
    // Each child unlinks itself from FItems (and from its owner) as it goes.
    while (!FItems.empty())
        delete FItems.back();
    Changed();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EComponentError("Menu index out of range (" + IntToStr(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

int TMenuItem::MenuIndex() const {
    if (!FParent)
        return -1;
    const auto& siblings = FParent->FItems;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void TMenuItem::Click() {
    if (OnClick)
        OnClick(this);
}

TPopupMenu* TMenuItem::Menu() const {
    const TMenuItem* item = this;
    while (item->FParent)
        item = item->FParent;
    return item->FMenu;
}

void TMenuItem::Changed() {
    if (TPopupMenu* menu = Menu())
        ++menu->FGeneration;
}

void TMenuItem::Remove(TMenuItem* item) {
    // Items are mostly removed newest first; search from the back.
    auto it = std::find(FItems.rbegin(), FItems.rend(), item);
    if (it != FItems.rend()) {
        FItems.erase(std::next(it).base());
        item->FParent = nullptr;
        Changed();
    }
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {
    FItems->FMenu = this;
}

TPopupMenu::~TPopupMenu() {
    // The root item is an owned component; unlink it first so that changes
    // during its destruction do not reach a half-destroyed menu.
    FItems->FMenu = nullptr;
}
