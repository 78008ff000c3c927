/*
 * Puts the system's own button, check box, label and combo box behind the classes' members.
 * CreateParams picks the window class and styles, and CreateWnd then carries the state kept in the
 * members over to the new window. While a window exists it holds the current mark or selection, so
 * the getters ask it, and DestroyWnd reads the state back before the window goes. User actions
 * come in through CNCommand, which fires the events.
 */
#include "platform/StdCtrls.h"

#include <algorithm>

#include "platform/Unicode.h"

// ---------------------------------------------------------------- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {}

void TButton::CreateParams(TCreateParams& params) {
    params.WindowClass = "BUTTON";
    params.OwnClass = false;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | BS_PUSHBUTTON;
}

// -------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {}

void TCheckBox::CreateParams(TCreateParams& params) {
    params.WindowClass = "BUTTON";
    params.OwnClass = false;
    // BS_AUTOCHECKBOX makes the system flip the mark itself before it sends BN_CLICKED, so
    // CNCommand only has to read it.
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | BS_AUTOCHECKBOX;
}

void TCheckBox::CreateWnd() {
    SendMessageW(Handle(), BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::DestroyWnd() {
    FChecked = Checked();
}

bool TCheckBox::Checked() const {
    TCheckBox* self = const_cast<TCheckBox*>(this);
    if (self->HandleAllocated())
        return SendMessageW(self->Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
    return FChecked;
}

void TCheckBox::SetChecked(bool value) {
    // Compared before FChecked is overwritten: with no window Checked() returns that very field,
    // and a change would never be seen.
    const bool changed = value != Checked();
    FChecked = value;
    // BM_SETCHECK sends no BN_CLICKED, so CNCommand stays out of this and OnClick fires once.
    if (HandleAllocated())
        SendMessageW(Handle(), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    // As with a user's click, a change made in code reports itself.
    if (changed && OnClick)
        OnClick(this);
}

void TCheckBox::CNCommand(TMessage& message) {
    if (HIWORD(message.WParam) == BN_CLICKED) {
        FChecked = Checked();
        if (OnClick)
            OnClick(this);
    }
    message.Result = 0;
}

// ----------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {}

void TLabel::CreateParams(TCreateParams& params) {
    params.WindowClass = "STATIC";
    params.OwnClass = false;
    // SS_NOPREFIX shows an ampersand as itself. AdjustSize measures with DT_NOPREFIX to match;
    // with only one of the two, text and width would disagree.
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | SS_LEFT | SS_NOPREFIX;
}

void TLabel::CreateWnd() {
    AdjustSize();
}

void TLabel::SetCaption(const std::string& caption) {
    // Sized first: a static control paints a new text at once in the size
    // it has, and a later resize keeps that picture, wrapped to the old
    // width, repainting only the part it uncovers.
    FCaption = caption;
    AdjustSize();
    TWinControl::SetCaption(caption);
}

// Measures FCaption and not the window's text, so SetCaption must store the new caption before
// calling this. Without a window nothing is done; CreateWnd calls it again once there is one.
void TLabel::AdjustSize() {
    if (!AutoSize || !HandleAllocated())
        return;
    HDC dc = GetDC(Handle());
    HGDIOBJ old = SelectObject(dc, EffectiveFont()->Handle(Dpi()));
    RECT r{0, 0, 0, 0};
    // An empty caption is measured as one space, which gives the height of a line; its width is
    // then set to 0.
    const std::wstring text = FCaption.empty() ? std::wstring(L" ") : Wide(FCaption);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
    SetBounds(Left(), Top(), FCaption.empty() ? 0 : r.right - r.left, r.bottom - r.top);
}

// -------------------------------------------------------------- TComboBox

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {}

void TComboBox::CreateParams(TCreateParams& params) {
    params.WindowClass = "COMBOBOX";
    params.OwnClass = false;
    // CBS_SORT is left out on purpose of the indexes: entries stay in the order they were added,
    // so an index in the window is also the index in FItems. CBS_DROPDOWN lets the user type text
    // that matches no entry.
    params.Style =
        WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
}

void TComboBox::CreateWnd() {
    SetDropDownRoom();
    for (const std::string& item : FItems)
        SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    ApplyItemHeight();
    const std::string text = FCaption;
    FSettingText = true;
    // Selecting -1 empties the edit field, so text without an entry is written back afterwards.
    // With an entry selected, the system fills in its text.
    SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
    if (FItemIndex < 0)
        SetWindowTextW(Handle(), Wide(text).c_str());
    FSettingText = false;
}

void TComboBox::SetItemHeight(int height) {
    FItemHeight = height;
    if (HandleAllocated())
        ApplyItemHeight();
}

void TComboBox::ApplyItemHeight() {
    if (FItemHeight <= 0)
        return;
    // The height is given at 96 DPI, as every other figure of the layout.
    const int height = Scaled(FItemHeight);
    // Index 0 addresses the list's entries; -1 would address the selection field, whose height is
    // left alone.
    SendMessageW(Handle(), CB_SETITEMHEIGHT, 0, height);
    // Some systems apply that to owner-drawn lists only: the list is told
    // directly as well.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(Handle(), &info) && info.hwndList)
        SendMessageW(info.hwndList, LB_SETITEMHEIGHT, 0, MAKELPARAM(height, 0));
}

void TComboBox::SetCaption(const std::string& caption) {
    FSettingText = true;
    TWinControl::SetCaption(caption);
    FSettingText = false;
}

// The height given to a combo box includes its open list. At 96 DPI a box 24 high asks for 24 +
// 120 = 144.
void TComboBox::SetDropDownRoom() {
    // The drop-down part needs room below the edit field.
    SetWindowPos(Handle(), nullptr, 0, 0, Width(), std::max(Height(), Scaled(20)) + Scaled(120),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TComboBox::DpiChanged() {
    if (HandleAllocated()) {
        SetDropDownRoom();
        ApplyItemHeight();
    }
}

void TLabel::DpiChanged() {
    AdjustSize();
}

// Both are kept because typed text may belong to no entry: the index is then -1 and the text alone
// restores the field.
void TComboBox::DestroyWnd() {
    FItemIndex = ItemIndex();
    FCaption = Caption();
}

void TComboBox::AddItem(const std::string& text) {
    FItems.push_back(text);
    if (HandleAllocated())
        SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

int TComboBox::ItemIndex() const {
    TComboBox* self = const_cast<TComboBox*>(this);
    if (self->HandleAllocated())
        return static_cast<int>(SendMessageW(self->Handle(), CB_GETCURSEL, 0, 0));
    return FItemIndex;
}

// With three entries, index 3 becomes -1, which CB_SETCURSEL takes as no selection.
void TComboBox::SetItemIndex(int index) {
    FItemIndex = (index >= 0 && index < ItemCount()) ? index : -1;
    if (HandleAllocated()) {
        FSettingText = true;
        SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
        FSettingText = false;
    }
    if (FItemIndex >= 0)
        FCaption = FItems[static_cast<size_t>(FItemIndex)];
}

void TComboBox::CNCommand(TMessage& message) {
    // CBN_SELCHANGE needs no test of FSettingText: the system sends it for the user's picks, not
    // for CB_SETCURSEL.
    const WORD code = HIWORD(message.WParam);
    // Typing reports itself once the edit field shows the new text.
    if ((code == CBN_SELCHANGE || (code == CBN_EDITCHANGE && !FSettingText)) && OnChange)
        OnChange(this);
    message.Result = 0;
}
