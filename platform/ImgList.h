// An image list on a real HIMAGELIST.
#pragma once

#include "platform/Classes.h"
#include "platform/Graphics.h"

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* owner, int width = 16, int height = 16);
    HIMAGELIST Handle() const { return FHandle.get(); }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const;
    // Appends a copy of the icon and returns its position. Exactly one image
    // is appended per call: an empty icon appends a blank image, so image
    // positions keep matching the callers' counts.
    int AddIcon(const TIcon* icon);
    // Appends a fully transparent image and returns its position.
    int AddBlank();
    // Appends the images a colour bitmap and its mask hold side by side;
    // the first one's position, or -1 when the list refused.
    int AddImages(HBITMAP color, HBITMAP mask);
    // Replaces image `index` by a copy of the bitmaps, the icon, or the
    // blank image; false when the list refused.
    bool ReplaceBitmaps(int index, HBITMAP color, HBITMAP mask);
    bool ReplaceIcon(int index, HICON icon);
    bool ReplaceBlank(int index);
    // Grows (or shrinks) the list to `count` images at once; new images
    // hold nothing defined until they are replaced or copied into.
    bool SetCount(int count);
    // Copies image `source` over image `target`, without the image's
    // alpha flag: only for pictures drawn through their mask.
    bool CopyImage(int target, int source);
    void Clear();
    // A new icon handle for image `index` (the caller owns it), or 0.
    HICON GetIcon(int index) const;

private:
    void MakeBlank();
    int FWidth;
    int FHeight;
    ImageListHandle FHandle;
    // One blank picture, made once: appending it is as cheap as any image.
    GdiObjectHandle FBlankColor;
    GdiObjectHandle FBlankMask;
};
