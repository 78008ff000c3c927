// Icons and fonts.
#pragma once

#include <string>

#include "platform/Classes.h"
#include "platform/Dpi.h"
#include "platform/Handles.h"

class TIcon : public TObject {
public:
    TIcon() = default;
    // The icon handle, or 0 for an empty icon.
    HICON Handle() const { return FIcon.get(); }
    // Takes ownership of the handle.
    void SetHandle(HICON icon);
    bool Empty() const { return !FIcon; }
    // Copies the other icon's picture (none empties this one).
    void Assign(const TIcon* other);
    void Clear() { SetHandle(nullptr); }
    // Loads an icon resource of this module at its natural size, or at the
    // size given (the resource's nearest picture, scaled when none fits).
    void LoadFromResourceName(HINSTANCE instance, const char* name, int size = 0);

    TNotifyEvent OnChange;

private:
    void Changed();
    IconHandle FIcon;
};

class TFont : public TObject {
public:
    TFont() = default;
    TFont(std::string name, int height, BYTE charset)
        : Name(std::move(name)), Height(height), Charset(charset) {}
    std::string Name = "ＭＳ Ｐゴシック";
    int Height = -12; // negative: character height in pixels at 96 DPI, as LOGFONT
    BYTE Charset = SHIFTJIS_CHARSET;
    bool Bold = false;
    bool Italic = false;
    COLORREF Color = CLR_INVALID; // CLR_INVALID: the window text colour
    // A font handle for the current settings at `dpi`, made anew when they
    // or the resolution changed.
    HFONT Handle(int dpi = kDesignDpi);

private:
    GdiObjectHandle FHandle;
    std::string FMadeFor;
};
