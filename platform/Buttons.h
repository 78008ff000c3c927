// Buttons with a coloured caption, and buttons that never take the focus.
#pragma once

#include "platform/StdCtrls.h"

// A push button drawn by the program, so that its caption can have the
// font's colour; a small glyph stands left of the text.
class TBitBtn : public TWinControl {
public:
    explicit TBitBtn(TComponent* owner);
    // The glyph (none for text only); owned by the caller.
    HICON Glyph = nullptr;

protected:
    void CreateParams(TCreateParams& params) override;
    void CNDrawItem(const DRAWITEMSTRUCT& item) override;
};

// A button that leaves the keyboard focus where it was.
class TSpeedButton : public TWinControl {
public:
    explicit TSpeedButton(TComponent* owner);

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;

private:
    // Where the focus was when a press gave it to the button: it goes back
    // there once the press is over.
    HWND FFocusBefore = nullptr;
};
