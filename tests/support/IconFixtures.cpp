/*
 * Builds programs, icon files and shortcuts on disk, and draws icons into pixel arrays that can be
 * compared. IconImage makes the image block that goes unchanged into both a program's resources
 * and an icon file; only the directory in front of it differs. Render draws a picture twice on one
 * bitmap, over white and over black, and Differences counts the pixels in which two such results
 * disagree.
 */
#include "support/IconFixtures.h"

#include "platform/Unicode.h"
#include "support/FileTree.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

#pragma pack(push, 2)
struct GroupHeader {
    WORD Reserved;
    WORD Type;
    WORD Count;
};
// Packed to 2 bytes this takes 14 bytes, as the resource format demands; default alignment would
// pad it to 16 and shift the second entry.
struct GroupEntry {
    BYTE Width;
    BYTE Height;
    BYTE Colors;
    BYTE Reserved;
    WORD Planes;
    WORD BitCount;
    DWORD BytesInRes;
    WORD Id;
};
#pragma pack(pop)

// One icon image as a resource holds it: header, colour rows, mask rows.
// A filled square with a one-pixel transparent border, so the mask counts.
std::vector<BYTE> IconImage(int size, COLORREF color) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = size;
    // Icon images state twice the real height, because the colour rows and the mask rows are
    // counted together.
    header.biHeight = 2 * size;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // Mask rows hold one bit per pixel, padded to 4 bytes: both 16 and 32 pixels give 4. A
    // 16-pixel image is thus 40 + 1024 + 64 = 1128 bytes.
    const size_t maskStride = static_cast<size_t>(((size + 31) / 32) * 4);
    std::vector<BYTE> data(sizeof header + static_cast<size_t>(size * size) * 4 +
                           maskStride * static_cast<size_t>(size));
    std::memcpy(data.data(), &header, sizeof header);
    BYTE* pixels = data.data() + sizeof header;
    BYTE* mask = pixels + static_cast<size_t>(size * size) * 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            BYTE* p = pixels + (static_cast<size_t>(y) * size + x) * 4;
            // A set mask bit means transparent, and the leftmost pixel is the highest bit: x = 9
            // sets 0x40 in byte 1. The colour bytes keep the zeros the vector started with, alpha
            // included.
            if (edge) {
                mask[static_cast<size_t>(y) * maskStride + x / 8] |=
                    static_cast<BYTE>(0x80 >> (x % 8));
                continue;
            }
            // The bitmap stores blue first, whereas a COLORREF has red in its lowest byte.
            p[0] = GetBValue(color);
            p[1] = GetGValue(color);
            p[2] = GetRValue(color);
            p[3] = 0xFF;
        }
    return data;
}

std::vector<std::uint32_t> Render(const std::function<void(HDC, int, int)>& draw, int size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 2 * size;
    // A negative height puts the top row first in memory.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !dib || !bits) {
        if (dib)
            DeleteObject(dib);
        if (dc)
            DeleteDC(dc);
        throw std::runtime_error("cannot make a drawing surface");
    }
    HGDIOBJ old = SelectObject(dc, dib);
    // Two backgrounds expose transparency: a see-through pixel changes between the halves, while
    // an opaque white or black one does not.
    RECT white{0, 0, size, size}, black{size, 0, 2 * size, size};
    FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FillRect(dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    draw(dc, 0, 0);
    draw(dc, size, 0);
    // GDI may batch its drawing, so it must be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    // Each row holds both halves, and 32-bit rows need no padding: size 16 gives 32 x 16 = 512
    // values.
    std::vector<std::uint32_t> pixels(p, p + 2 * size * size);
    for (std::uint32_t& px : pixels)
        px &= 0x00FFFFFF; // what shows on screen
    // A bitmap cannot be deleted properly while it is selected into a device context.
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    return pixels;
}

} // namespace

void MakeProgramWithIcon(const std::string& source, const std::string& path, COLORREF color) {
    if (!CopyFileW(Wide(source).c_str(), Wide(path).c_str(), FALSE))
        throw std::runtime_error("cannot copy " + source + " to " + path);
    // FALSE keeps the resources the copied program already has.
    HANDLE update = BeginUpdateResourceW(Wide(path).c_str(), FALSE);
    if (!update)
        throw std::runtime_error("cannot open the resources of " + path);
    const int sizes[] = {16, 32};
    std::vector<BYTE> group(sizeof(GroupHeader) + 2 * sizeof(GroupEntry));
    GroupHeader header{0, 1, 2};
    std::memcpy(group.data(), &header, sizeof header);
    bool ok = true;
    for (WORD i = 0; i < 2; ++i) {
        std::vector<BYTE> image = IconImage(sizes[i], color);
        // The last field must equal the number the image is stored under below, 1 or 2; it is how
        // the group finds its images.
        GroupEntry entry{static_cast<BYTE>(sizes[i]),      static_cast<BYTE>(sizes[i]), 0, 0, 1, 32,
                         static_cast<DWORD>(image.size()), static_cast<WORD>(i + 1)};
        std::memcpy(group.data() + sizeof header + i * sizeof entry, &entry, sizeof entry);
        ok = ok &&
             UpdateResourceW(update, MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(i + 1),
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), image.data(),
                             static_cast<DWORD>(image.size()));
    }
    ok = ok && UpdateResourceW(update, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */,
                               MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                               group.data(), static_cast<DWORD>(group.size()));
    // The update is ended even after a failure, which closes the handle; TRUE then discards the
    // changes.
    if (!EndUpdateResourceW(update, ok ? FALSE : TRUE) || !ok)
        throw std::runtime_error("cannot write the icon of " + path);
}

void MakeIconFile(const std::string& path, COLORREF color) {
    const int sizes[] = {16, 32};
    std::vector<BYTE> images[2] = {IconImage(sizes[0], color), IconImage(sizes[1], color)};
    // The file's directory entries are the group's, with a file offset in
    // place of the resource number.
    std::string bytes;
    GroupHeader header{0, 1, 2};
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    // The first image starts after the 6-byte header and two 16-byte entries, at 38; the second
    // follows the 1128 bytes of the first, at 1166.
    DWORD offset = sizeof header + 2 * 16;
    for (int i = 0; i < 2; ++i) {
        const BYTE head[4] = {static_cast<BYTE>(sizes[i]), static_cast<BYTE>(sizes[i]), 0, 0};
        const WORD planes = 1, bits = 32;
        const DWORD size = static_cast<DWORD>(images[i].size());
        bytes.append(reinterpret_cast<const char*>(head), 4);
        bytes.append(reinterpret_cast<const char*>(&planes), 2);
        bytes.append(reinterpret_cast<const char*>(&bits), 2);
        bytes.append(reinterpret_cast<const char*>(&size), 4);
        bytes.append(reinterpret_cast<const char*>(&offset), 4);
        offset += size;
    }
    for (const auto& image : images)
        bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
    WriteFileBytes(path, bytes);
}

void MakeLink(const std::string& linkPath, const std::string& target) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        throw std::runtime_error("no shell link object");
    IPersistFile* file = nullptr;
    // The order matters: `file` is set only if both calls succeed, so it is used and released only
    // inside the branch below.
    bool ok = SUCCEEDED(link->SetPath(Wide(target).c_str())) &&
              SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    if (ok) {
        ok = SUCCEEDED(file->Save(Wide(linkPath).c_str(), TRUE));
        file->Release();
    }
    link->Release();
    if (!ok)
        throw std::runtime_error("cannot write the shortcut " + linkPath);
}

std::vector<std::uint32_t> RenderIcon(HICON icon, int size, UINT flags) {
    return Render(
        [&](HDC dc, int x, int y) { DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, flags); },
        size);
}

std::vector<std::uint32_t> RenderImage(HIMAGELIST list, int index, int size, UINT style) {
    return Render([&](HDC dc, int x, int y) { ImageList_Draw(list, index, dc, x, y, style); },
                  size);
}

// Each of the three hexadecimal digits of n picks one channel, in steps of 13 from 40 to 235. For
// n = 18 the result is red 66, green 53, blue 40. The step exceeds the tolerance of 8 in
// Differences, so any two of these colours count as different.
COLORREF ProgramColor(int n) {
    return RGB(40 + (n % 16) * 13, 40 + ((n / 16) % 16) * 13, 40 + ((n / 256) % 16) * 13);
}

int Differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (size_t k = 0; k < a.size(); ++k)
        for (int shift : {0, 8, 16}) {
            const int ca = static_cast<int>((a[k] >> shift) & 0xFF);
            const int cb = static_cast<int>((b[k] >> shift) & 0xFF);
            // Channel values 100 and 108 still match, 100 and 109 do not. The break counts a pixel
            // once, however many channels differ.
            if (ca - cb > 8 || cb - ca > 8) {
                ++count;
                break;
            }
        }
    return count;
}
