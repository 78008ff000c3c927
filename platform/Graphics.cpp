/*
 * Swaps the icon a TIcon owns and then fires OnChange, and builds fonts lazily, reusing the last
 * one while a key of its settings and scaled height stays equal.
 */
#include "platform/Graphics.h"
#include "platform/Unicode.h"

void TIcon::SetHandle(HICON icon) {
    // Resetting to the handle already held would destroy it and keep a dead value.
    if (icon == FIcon.get())
        return;
    FIcon.reset(icon);
    Changed();
}

void TIcon::Assign(const TIcon* other) {
    if (other == this)
        return;
    if (!other || other->Empty())
        FIcon.reset();
    else
        FIcon.reset(CopyIcon(other->Handle()));
    Changed();
}

void TIcon::LoadFromResourceName(HINSTANCE instance, const char* name, int size) {
    SetHandle(static_cast<HICON>(
        LoadImageW(instance, Wide(name).c_str(), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}

void TIcon::Changed() {
    if (OnChange)
        OnChange(this);
}

HFONT TFont::Handle(int dpi) {
    const int height = ScaleForDpi(Height, dpi);
    const std::string key = Name + "|" + std::to_string(height) + "|" + std::to_string(Charset) +
                            (Bold ? "b" : "") + (Italic ? "i" : "");
    // A rebuild deletes the former font, so handles given out earlier go stale. Color is not in
    // the key because a GDI font has none.
    if (!FHandle || key != FMadeFor) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = Italic ? TRUE : FALSE;
        lf.lfCharSet = Charset;
        lf.lfQuality = DEFAULT_QUALITY;
        lstrcpynW(lf.lfFaceName, Wide(Name).c_str(), LF_FACESIZE);
        FHandle.reset(CreateFontIndirectW(&lf));
        FMadeFor = key;
    }
    return static_cast<HFONT>(FHandle.get());
}
