#include "catalogue/IconImages.h"

#include <algorithm>
#include <cstring>

#include "catalogue/IconPictures.h"
#include "platform/ImgList.h"
#include "platform/SysUtils.h"

namespace {

// Drawing one image with alpha in place costs about as much as adding 32
// images in strips (under Wine hundreds of microseconds against about ten).
constexpr size_t kStripImagesPerDrawing = 32;

} // namespace

TIconImages::TIconImages(TImageList* images, std::shared_ptr<const TIconPictures> pictures)
    : FImages(images), FPictures(std::move(pictures)) {}

int TIconImages::NextIndex() const {
    return static_cast<int>(FShown.size() + FStaged.size());
}

void TIconImages::Stage(int picture) {
    FStaged.push_back(picture);
}

void TIconImages::Reset() {
    FStaged.clear();
    FShown.clear();
    FShownAt.clear();
    FRecycled.clear();
}

void TIconImages::Recycle() {
    FStaged.clear();
    FRecycled = std::move(FShown);
    FShown.clear();
    FShownAt.clear();
    // The list holds exactly what was shown (a failed commit may have left
    // it otherwise): anything else is not reused.
    if (FRecycled.size() != static_cast<size_t>(FImages->Count())) {
        FRecycled.clear();
        FImages->Clear();
    }
}

void TIconImages::CommitOverRecycled(std::vector<int>& staged) {
    const std::vector<int> recycled = std::move(FRecycled);
    FRecycled.clear();
    size_t kept = std::min(recycled.size(), staged.size());
    // Redrawing an image in place is a call of the list's own: a copy for a
    // picture drawn through its mask (a few microseconds), a drawing for
    // one with alpha (hundreds under Wine). When a folder's arrival moves
    // thousands of those, the list is cut at the first change and the rest
    // goes in anew in strips, about ten microseconds an image.
    size_t firstChange = 0;
    while (firstChange < kept && recycled[firstChange] == staged[firstChange])
        ++firstChange;
    size_t drawings = 0;
    for (size_t index = firstChange; index < kept; ++index)
        if (recycled[index] != staged[index] && staged[index] >= 0 &&
            FPictures->KindOf(staged[index]) == TIconPictures::Kind::Alpha)
            drawings += 1;
    // Past a few strips' worth, each strip's growth copies a list of tens
    // of thousands of images: drawing in place costs less then.
    constexpr size_t kCutAtMost = 16384;
    const size_t moved = kept - firstChange;
    if (drawings * kStripImagesPerDrawing > moved && moved <= kCutAtMost)
        kept = firstChange;
    FShown.assign(recycled.begin(), recycled.begin() + static_cast<std::ptrdiff_t>(kept));
    for (size_t index = 0; index < kept; ++index) {
        const int picture = staged[index];
        if (FShown[index] != picture) {
            // What the image shows stays recorded when the list refuses.
            if (Show(static_cast<int>(index), picture))
                FShown[index] = picture;
            else if (Show(static_cast<int>(index), -1))
                FShown[index] = -1;
        }
        // A copyable picture an image shows is a source for later copies.
        const int shown = FShown[index];
        if (shown < 0 || FPictures->KindOf(shown) == TIconPictures::Kind::Plain)
            FShownAt.emplace(shown, static_cast<int>(index));
    }
    if (recycled.size() > kept && !FImages->SetCount(static_cast<int>(kept)))
        throw Exception("ImageList_SetImageCount failed");
    staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(kept));
}

void TIconImages::Commit() {
    if (FStaged.empty() && FRecycled.empty())
        return;
    std::vector<int> staged = std::move(FStaged);
    FStaged.clear();
    if (!FRecycled.empty())
        CommitOverRecycled(staged);
    if (staged.empty())
        return;
    // A run of pictures kept as pixels (and blanks) with many that have
    // alpha goes in strips whole: the others among them are drawn there
    // too, so that the run is one strip, not a strip (and a growth of the
    // list) for each picture with alpha. Everything else joins the list in
    // one growth, copied, or drawn in place where it has alpha.
    const auto pixels = [&](int picture) {
        return picture < 0 || FPictures->KindOf(picture) != TIconPictures::Kind::Icon;
    };
    const auto isAlpha = [&](int picture) {
        return picture >= 0 && FPictures->KindOf(picture) == TIconPictures::Kind::Alpha;
    };
    std::vector<bool> inStrips(staged.size());
    for (size_t k = 0; k < staged.size();) {
        size_t end = k;
        size_t alphas = 0;
        while (end < staged.size() && pixels(staged[end]) == pixels(staged[k]))
            alphas += isAlpha(staged[end++]) ? 1 : 0;
        // A few pictures with alpha among thousands of blanks (a first
        // build) are drawn in place: a strip of their own would grow the
        // list, and each growth copies all of it and holds the old copy and
        // the new one at once (with 10,000 images, 10 MB more at the peak).
        const bool whole = pixels(staged[k]) && alphas * kStripImagesPerDrawing > end - k;
        for (size_t i = k; i < end; ++i)
            inStrips[i] = whole;
        k = end;
    }
    size_t k = 0;
    while (k < staged.size()) {
        size_t end = k;
        while (end < staged.size() && inStrips[end] == inStrips[k])
            ++end;
        if (inStrips[k])
            AddStrips(staged, k, end);
        else
            AddOneByOne(staged, k, end);
        k = end;
    }
}

void TIconImages::AddOneByOne(const std::vector<int>& staged, size_t begin, size_t end) {
    // Growing the list at once copies all of it: for a few images (a single
    // registration) the list's own growth in steps costs less.
    constexpr size_t kGrowAtOnce = 64;
    if (end - begin < kGrowAtOnce) {
        for (size_t k = begin; k < end; ++k)
            AppendImage(staged[k]);
        return;
    }
    const int first = FImages->Count();
    const int total = first + static_cast<int>(end - begin);
    if (!FImages->SetCount(total))
        throw Exception("ImageList_SetImageCount failed");
    FShown.resize(static_cast<size_t>(total), -1);
    for (size_t k = begin; k < end; ++k) {
        const int index = first + static_cast<int>(k - begin);
        int picture = staged[k];
        if (!Show(index, picture)) {
            picture = -1;
            if (!Show(index, picture))
                throw Exception("ImageList_Replace failed");
        }
        FShown[static_cast<size_t>(index)] = picture;
    }
}

void TIconImages::AppendImage(int picture) {
    const bool icon = picture >= 0 && FPictures->KindOf(picture) == TIconPictures::Kind::Icon;
    if (picture >= 0 && !icon && AddStrip(std::vector<int>{picture}, 0, 1))
        return;
    int added = -1;
    if (icon) {
        TIcon copy;
        copy.SetHandle(CopyIcon(FPictures->IconOf(picture)));
        added = FImages->AddIcon(&copy); // a blank one if it cannot
    }
    if (added < 0) {
        picture = -1;
        added = FImages->AddBlank();
    }
    FShown.resize(static_cast<size_t>(added) + 1, -1);
    FShown[static_cast<size_t>(added)] = picture;
}

void TIconImages::AddStrips(const std::vector<int>& staged, size_t begin, size_t end) {
    // Each strip grows the list once, and growing copies all of it: strips
    // of thousands make a few copies for a catalogue of 10,000 items (a
    // rebuild of that size spent most of its time in 40 copies of 256),
    // while a strip's bitmap, drawn and then handed over, stays a passing
    // 4 MB: a remake that redraws most images in strips adds no more than
    // that to the program's peak.
    constexpr size_t kStrip = 4096;
    for (size_t k = begin; k < end; k += kStrip) {
        const size_t stop = std::min(end, k + kStrip);
        if (!AddStrip(staged, k, stop)) {
            // The list refused a strip: the rest goes in one by one.
            AddOneByOne(staged, k, end);
            return;
        }
    }
}

TIconImages::Bitmaps TIconImages::DrawStrip(const int* pictures, size_t count) const {
    const size_t width = static_cast<size_t>(FPictures->Width());
    const size_t height = static_cast<size_t>(FPictures->Height());
    const size_t rowPixels = width * count;
    BITMAPINFO colorInfo{};
    colorInfo.bmiHeader.biSize = sizeof colorInfo.bmiHeader;
    colorInfo.bmiHeader.biWidth = static_cast<LONG>(rowPixels);
    colorInfo.bmiHeader.biHeight = static_cast<LONG>(height); // bottom-up, as the pixels are kept
    colorInfo.bmiHeader.biPlanes = 1;
    colorInfo.bmiHeader.biBitCount = 32;
    colorInfo.bmiHeader.biCompression = BI_RGB;
    struct {
        BITMAPINFOHEADER Header;
        RGBQUAD Colors[2];
    } maskInfo{};
    maskInfo.Header = colorInfo.bmiHeader;
    maskInfo.Header.biBitCount = 1;
    maskInfo.Colors[1] = RGBQUAD{255, 255, 255, 0};
    void* colorBits = nullptr;
    void* maskBits = nullptr;
    Bitmaps strip;
    strip.Color.reset(
        CreateDIBSection(nullptr, &colorInfo, DIB_RGB_COLORS, &colorBits, nullptr, 0));
    strip.Mask.reset(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&maskInfo),
                                      DIB_RGB_COLORS, &maskBits, nullptr, 0));
    if (!strip.Color || !strip.Mask || !colorBits || !maskBits)
        return Bitmaps();
    const size_t maskStride = TIconPictures::MaskStride(rowPixels);
    const size_t maskInStride = TIconPictures::MaskStride(width);
    auto* colorOut = static_cast<std::uint8_t*>(colorBits);
    auto* maskOut = static_cast<std::uint8_t*>(maskBits);
    std::memset(maskOut, 0, maskStride * height);
    for (size_t k = 0; k < count; ++k) {
        const size_t left = k * width;
        if (pictures[k] < 0) {
            // A blank image: transparent through its mask and its alpha.
            for (size_t y = 0; y < height; ++y) {
                std::memset(colorOut + (y * rowPixels + left) * 4, 0, width * 4);
                for (size_t column = left; column < left + width; ++column)
                    maskOut[y * maskStride + column / 8] |=
                        static_cast<std::uint8_t>(0x80u >> (column % 8));
            }
            continue;
        }
        const std::uint8_t* colorIn = FPictures->ColorRows(pictures[k]);
        const std::uint8_t* maskIn = FPictures->MaskRows(pictures[k]);
        // A picture drawn through its mask gets the same in an alpha
        // channel: an image that showed a picture with alpha goes on being
        // drawn through its alpha channel when another picture replaces it
        // (so Wine's list does), and a picture without one would vanish.
        const bool plain = FPictures->KindOf(pictures[k]) == TIconPictures::Kind::Plain;
        for (size_t y = 0; y < height; ++y) {
            std::uint8_t* row = colorOut + (y * rowPixels + left) * 4;
            std::memcpy(row, colorIn + y * width * 4, width * 4);
            for (size_t x = 0; x < width; ++x) {
                const bool transparent = maskIn[y * maskInStride + x / 8] & (0x80u >> (x % 8));
                if (transparent) {
                    const size_t column = left + x;
                    maskOut[y * maskStride + column / 8] |=
                        static_cast<std::uint8_t>(0x80u >> (column % 8));
                }
                if (plain) {
                    if (transparent)
                        std::memset(row + x * 4, 0, 4);
                    else
                        row[x * 4 + 3] = 0xFF;
                }
            }
        }
    }
    GdiFlush();
    return strip;
}

bool TIconImages::AddStrip(const std::vector<int>& staged, size_t begin, size_t end) {
    const size_t count = end - begin;
    const Bitmaps strip = DrawStrip(staged.data() + begin, count);
    if (!strip.Color)
        return false;
    const int first = FImages->Count();
    if (FImages->AddImages(static_cast<HBITMAP>(strip.Color.get()),
                           static_cast<HBITMAP>(strip.Mask.get())) != first) {
        // Whatever part of it went in is taken out again.
        if (FImages->Count() != first)
            FImages->SetCount(first);
        return false;
    }
    FShown.resize(static_cast<size_t>(first) + count, -1);
    for (size_t k = begin; k < end; ++k) {
        const int index = first + static_cast<int>(k - begin);
        FShown[static_cast<size_t>(index)] = staged[k];
        // A blank or a picture with a mask drawn here is a source for
        // later copies.
        if (staged[k] < 0 || FPictures->KindOf(staged[k]) == TIconPictures::Kind::Plain)
            FShownAt.emplace(staged[k], index);
    }
    return true;
}

bool TIconImages::Apply(int index, int picture) {
    if (index < 0 || static_cast<size_t>(index) >= FShown.size() ||
        FShown[static_cast<size_t>(index)] == picture)
        return false;
    if (!Show(index, picture))
        return false;
    FShown[static_cast<size_t>(index)] = picture;
    return true;
}

bool TIconImages::Show(int index, int picture) {
    const TIconPictures::Kind kind =
        picture < 0 ? TIconPictures::Kind::Plain : FPictures->KindOf(picture);
    // A copy inside the list loses an alpha channel, and an icon's picture
    // may have one.
    const bool copyable = kind == TIconPictures::Kind::Plain;
    if (copyable) {
        const auto at = FShownAt.find(picture);
        if (at != FShownAt.end() && at->second != index &&
            FShown[static_cast<size_t>(at->second)] == picture &&
            FImages->CopyImage(index, at->second))
            return true;
    }
    bool done = false;
    if (picture < 0)
        done = FImages->ReplaceBlank(index);
    else if (kind == TIconPictures::Kind::Icon)
        done = FImages->ReplaceIcon(index, FPictures->IconOf(picture));
    else {
        const Bitmaps bitmaps = DrawStrip(&picture, 1);
        done = bitmaps.Color &&
               FImages->ReplaceBitmaps(index, static_cast<HBITMAP>(bitmaps.Color.get()),
                                       static_cast<HBITMAP>(bitmaps.Mask.get()));
    }
    if (done && copyable)
        FShownAt[picture] = index;
    return done;
}
