// The pictures the shell gave, each kept once: pictures with the same
// pixels and the same mask share one number, so a catalogue of thousands of
// documents holds a few dozen pictures.
//
// A picture of the store's size is kept as its pixels alone, to be drawn
// from them: no bitmaps wait around for it, so thousands of pictures hold
// no GDI objects. A picture of another size (or one whose pixels cannot be
// read) is kept as its icon, which draws itself.
//
// Pictures are never changed or dropped once stored. Any thread may store
// and read; what a reader is given stays valid as long as the store lives.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Handles.h"

class TIconPictures {
public:
    enum class Kind {
        Plain, // drawn through its mask: a copy inside an image list draws the same
        Alpha, // drawn through its alpha channel, which a copy inside a list loses
        Icon,  // kept as its icon
    };

    TIconPictures(int width, int height);
    TIconPictures(const TIconPictures&) = delete;
    TIconPictures& operator=(const TIconPictures&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // Takes the icon and gives the number of its picture (the number of an
    // identical one stored before), or -1 when the icon has no picture.
    int Store(IconHandle icon);
    int Count() const;

    Kind KindOf(int picture) const;
    // The icon of a picture of kind Icon, owned by the store.
    HICON IconOf(int picture) const;
    // For a picture of kind Plain or Alpha: its 32-bit pixels, bottom-up
    // rows of Width() pixels, Height() rows.
    const std::uint8_t* ColorRows(int picture) const;
    // Its mask, bottom-up rows of MaskStride(Width()) bytes, the first
    // pixel in the highest bit; a set bit where the picture is transparent.
    const std::uint8_t* MaskRows(int picture) const;

    static size_t MaskStride(size_t width) { return (width + 31) / 32 * 4; }

private:
    struct Picture {
        // The colour pixels at 32 bits and the mask at 1 bit, bottom-up,
        // each after its width and height: to draw the picture and to find
        // an identical one.
        std::vector<std::uint8_t> Bits;
        IconHandle Icon;
        bool HasAlpha = false;
    };
    const Picture& At(int picture) const;

    const int FWidth;
    const int FHeight;
    mutable std::mutex FLock;
    std::deque<Picture> FPictures; // a deque: what readers hold never moves
    std::multimap<std::uint32_t, int> FByHash;
};
