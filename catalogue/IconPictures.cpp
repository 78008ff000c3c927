#include "catalogue/IconPictures.h"

#include <cstring>

namespace {

std::uint32_t Hash(const std::vector<std::uint8_t>& bits) {
    std::uint32_t h = 2166136261u;
    for (std::uint8_t b : bits)
        h = (h ^ b) * 16777619u;
    return h;
}

// The pixels of a bitmap as bottom-up rows of `bitCount` bits (32, or 1
// for a mask: a set bit where the mask is white), after the bitmap's width
// and height, appended to `out`.
bool AppendBits(HBITMAP bitmap, WORD bitCount, std::vector<std::uint8_t>& out) {
    BITMAP bm{};
    if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm))
        return false;
    struct {
        BITMAPINFOHEADER Header;
        RGBQUAD Colors[2];
    } info{};
    info.Header.biSize = sizeof info.Header;
    info.Header.biWidth = bm.bmWidth;
    info.Header.biHeight = bm.bmHeight;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = bitCount;
    info.Header.biCompression = BI_RGB;
    const size_t width = static_cast<size_t>(bm.bmWidth);
    const size_t stride = bitCount == 1 ? TIconPictures::MaskStride(width) : width * 4;
    const size_t size = stride * static_cast<size_t>(bm.bmHeight);
    const size_t at = out.size();
    out.resize(at + 8 + size);
    std::memcpy(&out[at], &bm.bmWidth, 4);
    std::memcpy(&out[at + 4], &bm.bmHeight, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), &out[at + 8],
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteDC(dc);
    // A mask read with white first has its bits the other way round.
    if (bitCount == 1 && info.Colors[0].rgbRed != 0)
        for (size_t k = at + 8; k < out.size(); ++k)
            out[k] = static_cast<std::uint8_t>(~out[k]);
    return rows == bm.bmHeight;
}

} // namespace

TIconPictures::TIconPictures(int width, int height) : FWidth(width), FHeight(height) {}

int TIconPictures::Store(IconHandle icon) {
    Picture picture;
    ICONINFO parts{};
    if (!icon || !GetIconInfo(icon.get(), &parts))
        return -1;
    const GdiObjectHandle color(parts.hbmColor);
    const GdiObjectHandle mask(parts.hbmMask);
    // The mask is kept at one bit a pixel: it only tells pictures apart and
    // makes the masks of the images drawn.
    if (!AppendBits(static_cast<HBITMAP>(color.get()), 32, picture.Bits) ||
        !AppendBits(static_cast<HBITMAP>(mask.get()), 1, picture.Bits))
        picture.Bits.clear();
    const size_t width = static_cast<size_t>(FWidth);
    const size_t height = static_cast<size_t>(FHeight);
    std::int32_t size[4] = {};
    if (picture.Bits.size() == 8 + width * height * 4 + 8 + MaskStride(width) * height) {
        std::memcpy(&size[0], &picture.Bits[0], 8);
        std::memcpy(&size[2], &picture.Bits[8 + width * height * 4], 8);
    }
    const bool fits =
        size[0] == FWidth && size[1] == FHeight && size[2] == FWidth && size[3] == FHeight;
    if (fits) {
        // Only the colour part's alpha bytes count (after its size).
        for (size_t at = 8 + 3; at < 8 + width * height * 4; at += 4)
            if (picture.Bits[at] != 0) {
                picture.HasAlpha = true;
                break;
            }
    } else {
        picture.Icon = std::move(icon);
    }
    const std::uint32_t hash = Hash(picture.Bits);
    const std::lock_guard<std::mutex> lock(FLock);
    if (!picture.Bits.empty()) {
        const auto range = FByHash.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (FPictures[static_cast<size_t>(it->second)].Bits == picture.Bits)
                return it->second;
    }
    FPictures.push_back(std::move(picture));
    const int index = static_cast<int>(FPictures.size()) - 1;
    if (!FPictures.back().Bits.empty())
        FByHash.emplace(hash, index);
    return index;
}

int TIconPictures::Count() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(FPictures.size());
}

const TIconPictures::Picture& TIconPictures::At(int picture) const {
    // Only the look-up is locked: a stored picture never changes, and the
    // deque never moves it.
    const std::lock_guard<std::mutex> lock(FLock);
    return FPictures.at(static_cast<size_t>(picture));
}

TIconPictures::Kind TIconPictures::KindOf(int picture) const {
    const Picture& p = At(picture);
    if (p.Icon)
        return Kind::Icon;
    return p.HasAlpha ? Kind::Alpha : Kind::Plain;
}

HICON TIconPictures::IconOf(int picture) const {
    return At(picture).Icon.get();
}

const std::uint8_t* TIconPictures::ColorRows(int picture) const {
    return At(picture).Bits.data() + 8;
}

const std::uint8_t* TIconPictures::MaskRows(int picture) const {
    const size_t colorBytes = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight) * 4;
    return At(picture).Bits.data() + 8 + colorBytes + 8;
}
