/*
 * Wraps a native image list so that an icon which is empty or cannot be added still takes one
 * position. AddIcon tries the icon's own bitmaps, then the system's icon conversion, then a blank.
 * The blank's bitmaps are made on first need and shared by AddBlank and ReplaceBlank.
 */
#include "platform/ImgList.h"

#include <vector>

// The list starts with no images and grows by 256 at a time, so long runs of additions seldom
// reallocate.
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
            // GetIconInfo hands out bitmap copies that the caller must delete; the wrappers do so
            // on each way out.
            GdiObjectHandle color(info.hbmColor);
            GdiObjectHandle mask(info.hbmMask);
            int index = -1;
            if (info.hbmColor) {
                BITMAP bm{};
                GetObjectW(info.hbmColor, sizeof bm, &bm);
                // ImageList_Add cuts a bitmap into images by width: a 32-pixel-wide one would
                // append two to a 16-pixel list. Other sizes therefore go to ImageList_AddIcon
                // below.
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

void TImageList::MakeBlank() {
    if (FBlankColor && FBlankMask)
        return;
    // A fully transparent image: colour all black, mask all set.
    const std::vector<BYTE> maskBits(static_cast<size_t>(((FWidth + 15) / 16) * 2 * FHeight), 0xFF);
    // Rows in maskBits are padded to 16 bits, as CreateBitmap expects: at width 17 a row takes (17
    // + 15) / 16 * 2 = 4 bytes, so height 16 needs 64.
    GdiObjectHandle mask(CreateBitmap(FWidth, FHeight, 1, 1, maskBits.data()));
    HDC screen = GetDC(nullptr);
    GdiObjectHandle color(CreateCompatibleBitmap(screen, FWidth, FHeight));
    ReleaseDC(nullptr, screen);
    if (!mask || !color)
        throw Exception("CreateBitmap failed");
    // Stored only once both exist, so after a failure the next call tries again.
    FBlankColor = std::move(color);
    FBlankMask = std::move(mask);
}

int TImageList::AddBlank() {
    MakeBlank();
    const int index = ImageList_Add(FHandle.get(), static_cast<HBITMAP>(FBlankColor.get()),
                                    static_cast<HBITMAP>(FBlankMask.get()));
    if (index < 0)
        throw Exception("ImageList_Add failed");
    return index;
}

int TImageList::AddImages(HBITMAP color, HBITMAP mask) {
    return ImageList_Add(FHandle.get(), color, mask);
}

bool TImageList::ReplaceBitmaps(int index, HBITMAP color, HBITMAP mask) {
    return ImageList_Replace(FHandle.get(), index, color, mask) != FALSE;
}

bool TImageList::ReplaceIcon(int index, HICON icon) {
    return ImageList_ReplaceIcon(FHandle.get(), index, icon) == index;
}

bool TImageList::ReplaceBlank(int index) {
    MakeBlank();
    return ReplaceBitmaps(index, static_cast<HBITMAP>(FBlankColor.get()),
                          static_cast<HBITMAP>(FBlankMask.get()));
}

bool TImageList::SetCount(int count) {
    return ImageList_SetImageCount(FHandle.get(), static_cast<UINT>(count)) != FALSE;
}

bool TImageList::CopyImage(int target, int source) {
    // ILCF_MOVE, despite its name, leaves the source image in place.
    return ImageList_Copy(FHandle.get(), target, FHandle.get(), source, ILCF_MOVE) != FALSE;
}

void TImageList::Clear() {
    // Index -1 removes every image; the cached blank bitmaps stay for later use.
    ImageList_Remove(FHandle.get(), -1);
}

HICON TImageList::GetIcon(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return ImageList_GetIcon(FHandle.get(), index, ILD_NORMAL);
}
