// An image list on a real HIMAGELIST.
#pragma once

#include "Classes.h"
#include "Graphics.h"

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
    void Clear();
    // A new icon handle for image `index` (the caller owns it), or 0.
    HICON GetIcon(int index) const;

private:
    int AddBlank();
    int FWidth;
    int FHeight;
    ImageListHandle FHandle;
};
