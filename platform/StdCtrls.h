// Buttons, check boxes, labels and combo boxes on the system's controls.
#pragma once

#include <string>
#include <vector>

#include "platform/Controls.h"

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);

protected:
    void CreateParams(TCreateParams& params) override;
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);
    bool Checked() const;
    void SetChecked(bool value);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void CNCommand(TMessage& message) override;

private:
    bool FChecked = false;
};

class TLabel : public TWinControl {
public:
    explicit TLabel(TComponent* owner);
    // Sizes the label to its text (lines split at CR LF).
    bool AutoSize = true;
    void SetCaption(const std::string& caption);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DpiChanged() override;

private:
    void AdjustSize();
};

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    void AddItem(const std::string& text);
    int ItemCount() const { return static_cast<int>(FItems.size()); }
    const std::string& Item(int index) const { return FItems.at(static_cast<size_t>(index)); }
    // -1 when no entry is selected.
    int ItemIndex() const;
    // An index outside the entries selects none.
    void SetItemIndex(int index);
    std::string Text() const { return Caption(); }
    // Sets the text of the edit field; only the user's typing reports a
    // change.
    void SetCaption(const std::string& caption);
    // Height of the entries of the list in pixels at 96 DPI (scaled to the
    // window's); 0 keeps the font's.
    void SetItemHeight(int height);
    // A picked entry or text typed into the edit field.
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void CNCommand(TMessage& message) override;
    void DpiChanged() override;

private:
    void SetDropDownRoom();
    void ApplyItemHeight();
    std::vector<std::string> FItems;
    int FItemIndex = -1;
    int FItemHeight = 0;
    // Set while the program itself changes the text or the selection.
    bool FSettingText = false;
};
