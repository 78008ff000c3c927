#include "platform/Buttons.h"
#include "platform/Unicode.h"

TBitBtn::TBitBtn(TComponent* owner) : TWinControl(owner) {}

void TBitBtn::CreateParams(TCreateParams& params) {
    params.WindowClass = "BUTTON";
    params.OwnClass = false;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | BS_OWNERDRAW;
}

void TBitBtn::CNDrawItem(const DRAWITEMSTRUCT& item) {
    RECT r = item.rcItem;
    HDC dc = item.hDC;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    HGDIOBJ oldFont = SelectObject(dc, EffectiveFont()->Handle(Dpi()));
    SetBkMode(dc, TRANSPARENT);
    const TFont* font = EffectiveFont();
    COLORREF color = font->Color != CLR_INVALID ? font->Color : GetSysColor(COLOR_BTNTEXT);
    if (item.itemState & ODS_DISABLED)
        color = GetSysColor(COLOR_GRAYTEXT);
    SetTextColor(dc, color);
    const std::wstring text = Wide(Caption());
    // Measured with the font already selected and before any content is drawn, since the text's
    // width decides where the glyph starts.
    RECT textRect{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_CALCRECT | DT_SINGLELINE);
    const int glyphSize = SmallIconSizeForDpi(Dpi());
    const int glyph = Glyph ? glyphSize + Scaled(4) : 0;
    const int width = glyph + (textRect.right - textRect.left);
    // Glyph, gap and text are centred together: a 16-pixel glyph, a 4-pixel gap and 60 pixels of
    // text in a 100-pixel button start at 10, and the text at 30.
    int x = r.left + ((r.right - r.left) - width) / 2 + (pressed ? 1 : 0);
    const int y = r.top + (pressed ? 1 : 0);
    if (Glyph) {
        DrawIconEx(dc, x, y + ((r.bottom - r.top) - glyphSize) / 2, Glyph, glyphSize, glyphSize, 0,
                   nullptr, DI_NORMAL);
        x += glyph;
    }
    RECT textArea{x, y, r.right, r.bottom + (pressed ? 1 : 0)};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textArea,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = r;
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
    SelectObject(dc, oldFont);
}

TSpeedButton::TSpeedButton(TComponent* owner) : TWinControl(owner) {}

void TSpeedButton::CreateParams(TCreateParams& params) {
    params.WindowClass = "BUTTON";
    params.OwnClass = false;
    // Without WS_TABSTOP, the Tab key passes the button by.
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | BS_PUSHBUTTON;
}

void TSpeedButton::WndProc(TMessage& message) {
    // A speed button keeps no focus: it goes back to the window that had it.
    // Not at once, though: a button that loses its focus while pressed
    // drops the press (Wine 10 does), and the click is lost. Only once the
    // press is over.
    switch (message.Msg) {
    case WM_SETFOCUS:
        FFocusBefore = reinterpret_cast<HWND>(message.WParam);
        if (FFocusBefore && GetCapture() != Handle() && !(GetKeyState(VK_LBUTTON) & 0x8000)) {
            // Not from a press of the mouse: back at once.
            DefaultHandler(message);
            const HWND back = FFocusBefore;
            FFocusBefore = nullptr;
            SetFocus(back);
            return;
        }
        break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
        TWinControl::WndProc(message);
        const HWND back = FFocusBefore;
        FFocusBefore = nullptr;
        if (back && IsWindow(back) && GetFocus() == Handle())
            SetFocus(back);
        return;
    }
    default:
        break;
    }
    TWinControl::WndProc(message);
}
