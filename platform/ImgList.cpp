#include "ImgList.h"

#include <vector>

TImageList::TImageList(TComponent* owner, int width, int height)
    : TComponent(owner), FWidth(width), FHeight(height),
      FHandle(ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 256)) {
    if (!FHandle)
        throw Exception("ImageList_Create failed");
}

int TImageList::Count() const {
    return ImageList_GetImageCount(FHandle.get());
}

int TImageList::AddIcon(const TIcon* icon) {
    if (icon && !icon->Empty()) {
        // The icon's own bitmaps go in as they are: under Wine this is several
        // times quicker than ImageList_AddIcon, which redraws the icon.
        ICONINFO info{};
        if (GetIconInfo(icon->Handle(), &info)) {
            GdiObjectHandle color(info.hbmColor);
            GdiObjectHandle mask(info.hbmMask);
            int index = -1;
            if (info.hbmColor) {
                BITMAP bm{};
                GetObjectA(info.hbmColor, sizeof bm, &bm);
                if (bm.bmWidth == FWidth && bm.bmHeight == FHeight)
                    index = ImageList_Add(FHandle.get(), info.hbmColor, info.hbmMask);
            }
            if (index < 0)
                index = ImageList_AddIcon(FHandle.get(), icon->Handle());
            if (index >= 0)
                return index;
        }
    }
    return AddBlank();
}

int TImageList::AddBlank() {
    // A fully transparent image: colour all black, mask all set.
    const std::vector<BYTE> maskBits(static_cast<size_t>(((FWidth + 15) / 16) * 2 * FHeight), 0xFF);
    GdiObjectHandle mask(CreateBitmap(FWidth, FHeight, 1, 1, maskBits.data()));
    HDC screen = GetDC(nullptr);
    GdiObjectHandle color(CreateCompatibleBitmap(screen, FWidth, FHeight));
    ReleaseDC(nullptr, screen);
    const int index = ImageList_Add(FHandle.get(), static_cast<HBITMAP>(color.get()),
                                    static_cast<HBITMAP>(mask.get()));
    if (index < 0)
        throw Exception("ImageList_Add failed");
    return index;
}

void TImageList::Clear() {
    ImageList_Remove(FHandle.get(), -1);
}

HICON TImageList::GetIcon(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return ImageList_GetIcon(FHandle.get(), index, ILD_NORMAL);
}
