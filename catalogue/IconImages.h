// Fills an image list with pictures of the store: images are staged one
// per item and join the list together, so that the list grows once for a
// whole build; later a picture replaces the one an image shows.
//
// Drawing one image into the list costs a device context each time (under
// Wine several requests to its server); copying an image inside the list
// costs almost nothing. So every picture drawn through its mask is drawn
// once, the rest copied from it. A picture with an alpha channel loses it
// when copied inside the list, so runs that hold those are drawn from their
// pixels into strips instead, each strip added in one call.
//
// User-interface thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/Handles.h"

class TIconPictures;
class TImageList;

class TIconImages {
public:
    // `images` must outlive this object.
    TIconImages(TImageList* images, std::shared_ptr<const TIconPictures> pictures);

    // The position the next staged image will have in the list.
    int NextIndex() const;
    // An image for the next item showing `picture` (-1: blank); it joins
    // the list at the next Commit.
    void Stage(int picture);
    bool HasStaged() const { return !FStaged.empty(); }
    // Puts the staged images into the list. An image the list refuses to
    // take a picture for is blank.
    void Commit();
    // Makes image `index` (committed since the last Reset) show `picture`;
    // true when the image changed.
    bool Apply(int index, int picture);
    // The list was emptied: what was staged or shown is forgotten.
    void Reset();
    // The catalogue is made anew over the images the list holds: staging
    // starts again at position 0, and the next Commit redraws only the
    // images whose picture changed, then drops the images left over. Under
    // Wine drawing one image costs hundreds of microseconds, so a remake of
    // thousands of items that show the same pictures costs almost nothing;
    // when thousands of images with alpha would be drawn, the list is cut
    // at the first change and the rest added anew in strips.
    void Recycle();

private:
    struct Bitmaps {
        GdiObjectHandle Color;
        GdiObjectHandle Mask;
    };
    // The pictures (none of kind Icon; -1 blank) side by side, with their
    // masks.
    Bitmaps DrawStrip(const int* pictures, size_t count) const;
    // Appends the images of staged[begin, end), all drawn in strips, a
    // strip at a time (one by one where the list refuses a strip).
    void AddStrips(const std::vector<int>& staged, size_t begin, size_t end);
    // One strip; false when the list refused it.
    bool AddStrip(const std::vector<int>& staged, size_t begin, size_t end);
    // Appends staged[begin, end) by growing the list once and drawing or
    // copying each.
    void AddOneByOne(const std::vector<int>& staged, size_t begin, size_t end);
    void AppendImage(int picture);
    // Makes image `index` show `picture` (-1: blank), copying it from an
    // image that already shows it where that draws the same; false when
    // the list refused.
    bool Show(int index, int picture);

    TImageList* FImages;
    std::shared_ptr<const TIconPictures> FPictures;
    std::vector<int> FShown; // what each image shows (-1: blank)
    // The images kept by Recycle until the next Commit: what each shows.
    std::vector<int> FRecycled;
    // Puts staged images into the list's kept images where they stand.
    void CommitOverRecycled(std::vector<int>& staged);
    std::vector<int> FStaged; // pictures of the images not yet in the list
    // An image showing each copyable picture (-1: blank), if it still does.
    std::map<int, int> FShownAt;
};
