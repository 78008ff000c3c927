#include "catalogue/IconFetcher.h"

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "platform/Guarded.h"
#include "platform/ImgList.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "platform/WinUtils.h"

namespace {

constexpr UINT kResultsReady = WM_APP + 0x3B1;
constexpr UINT_PTR kHandOverTimer = 1;

// Types whose files may each show a picture of their own: the shell reads
// it from the file (programs, icons, cursors) or from what it points to
// (shortcuts). Every other file shows the picture of its type.
bool OwnPicture(const std::string& path) {
    const std::string ext = AnsiLowerCase(ExtractFileExt(path));
    static const char* const kOwn[] = {".exe", ".lnk", ".ico", ".cur", ".ani", ".url", ".pif",
                                       ".scr", ".cpl", ".dll", ".msc", ".icl", ".ocx"};
    for (const char* own : kOwn)
        if (ext == own)
            return true;
    return false;
}

std::uint32_t Hash(const std::vector<std::uint8_t>& bits) {
    std::uint32_t h = 2166136261u;
    for (std::uint8_t b : bits)
        h = (h ^ b) * 16777619u;
    return h;
}

size_t MaskStride(size_t width) {
    return (width + 31) / 32 * 4;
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
    const size_t stride = bitCount == 1 ? MaskStride(width) : width * 4;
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

TIconFetcher::TIconFetcher(TImageList* images)
    : FImages(images), FWidth(images->Width()), FHeight(images->Height()) {
    FWindow.reset(
        CreateHiddenWindow("TDorvaneIconFetcher", WndProc, THiddenWindowKind::MessageOnly));
    SetWindowLongPtrW(FWindow.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FWorker = std::thread([this] { WorkerMain(); });
}

TIconFetcher::~TIconFetcher() {
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
        FQueue.clear();
    }
    FWake.notify_all();
    if (FWorker.joinable())
        FWorker.join();
    SetWindowLongPtrW(FWindow.get(), GWLP_USERDATA, 0);
}

// ---------------------------------------------------- user-interface thread

void TIconFetcher::Add(SharedText shared, DWORD attributes) {
    const std::string& path = *shared;
    const int index = FImages->Count() + static_cast<int>(FStaged.size());
    const bool document = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !OwnPicture(path);
    const std::string type = document ? AnsiLowerCase(ExtractFileExt(path)) : std::string();
    int picture = -1;
    bool settled = false;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (document) {
            const auto known = FByType.find(type);
            settled = known != FByType.end();
            if (settled)
                picture = known->second;
        }
        if (!settled)
            picture = Guess(path);
    }
    // The picture last seen for the path stands in until the worker has
    // checked it; anything else starts blank.
    FStaged.push_back(picture);
    if (settled)
        return;
    // Handed over once the message loop has nothing else to do (a timer's
    // message comes after every other): the first request wakes the shell's
    // whole icon machinery, which would otherwise slow down the end of the
    // build, of the start-up (the splash going) or of a rebuild.
    // Only the first document of a type carries its path; the others wait
    // for that one's answer, and keep no copy of their paths meanwhile.
    const auto asked = document ? FTypesAsked.find(type) : FTypesAsked.end();
    if (asked != FTypesAsked.end()) {
        FPending.push_back({index, asked->second, true});
    } else {
        if (document)
            FTypesAsked.emplace(type, std::make_shared<const std::string>(type));
        FPending.push_back({index, std::move(shared), false});
    }
    if (!FHandOverScheduled)
        FHandOverScheduled =
            SetTimer(FWindow.get(), kHandOverTimer, USER_TIMER_MINIMUM, nullptr) != 0;
}

// Drawing one image into the list costs a device context each time (under
// Wine several requests to its server); copying an image inside the list
// costs almost nothing. So the list grows once and every picture is drawn
// once, the rest copied from it.
//
// A picture with an alpha channel loses it when copied inside the list, so
// runs of those are drawn from their pixels into strips instead, each strip
// added in one call.
void TIconFetcher::Commit() {
    if (FStaged.empty())
        return;
    const std::vector<int> staged = std::move(FStaged);
    FStaged.clear();
    std::vector<bool> inStrips(staged.size());
    for (size_t k = 0; k < staged.size(); ++k)
        inStrips[k] = staged[k] >= 0 && Kind(staged[k]) == PictureKind::Alpha;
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

void TIconFetcher::AddOneByOne(const std::vector<int>& staged, size_t begin, size_t end) {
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

void TIconFetcher::AppendImage(int picture) {
    const bool icon = picture >= 0 && Kind(picture) == PictureKind::Icon;
    if (picture >= 0 && !icon && AddStrip(std::vector<int>{picture}, 0, 1))
        return;
    int added = -1;
    if (icon) {
        TIcon copy;
        copy.SetHandle(CopyIcon(IconOf(picture)));
        added = FImages->AddIcon(&copy); // a blank one if it cannot
    }
    if (added < 0) {
        picture = -1;
        added = FImages->AddBlank();
    }
    FShown.resize(static_cast<size_t>(added) + 1, -1);
    FShown[static_cast<size_t>(added)] = picture;
}

TIconFetcher::PictureKind TIconFetcher::Kind(int picture) const {
    const std::lock_guard<std::mutex> lock(FLock);
    const Picture& p = FPictures[static_cast<size_t>(picture)];
    if (p.Icon)
        return PictureKind::Icon;
    return p.HasAlpha ? PictureKind::Alpha : PictureKind::Plain;
}

HICON TIconFetcher::IconOf(int picture) const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FPictures[static_cast<size_t>(picture)].Icon.get();
}

void TIconFetcher::AddStrips(const std::vector<int>& staged, size_t begin, size_t end) {
    // A strip of a few hundred images keeps its bitmap small.
    constexpr size_t kStrip = 256;
    for (size_t k = begin; k < end; k += kStrip) {
        const size_t stop = std::min(end, k + kStrip);
        if (!AddStrip(staged, k, stop)) {
            // The list refused a strip: the rest goes in one by one.
            AddOneByOne(staged, k, end);
            return;
        }
    }
}

TIconFetcher::Bitmaps TIconFetcher::DrawStrip(const int* pictures, size_t count) const {
    const size_t width = static_cast<size_t>(FWidth);
    const size_t height = static_cast<size_t>(FHeight);
    const size_t rowPixels = width * count;
    BITMAPINFO colorInfo{};
    colorInfo.bmiHeader.biSize = sizeof colorInfo.bmiHeader;
    colorInfo.bmiHeader.biWidth = static_cast<LONG>(rowPixels);
    colorInfo.bmiHeader.biHeight = FHeight; // bottom-up, as the pixels were read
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
    const size_t maskStride = MaskStride(rowPixels);
    const size_t maskInStride = MaskStride(width);
    auto* colorOut = static_cast<std::uint8_t*>(colorBits);
    auto* maskOut = static_cast<std::uint8_t*>(maskBits);
    std::memset(maskOut, 0, maskStride * height);
    const size_t pixels = width * height;
    const std::lock_guard<std::mutex> lock(FLock);
    for (size_t k = 0; k < count; ++k) {
        const std::vector<std::uint8_t>& bits = FPictures[static_cast<size_t>(pictures[k])].Bits;
        const std::uint8_t* colorIn = bits.data() + 8;
        const std::uint8_t* maskIn = bits.data() + 8 + pixels * 4 + 8;
        const size_t left = k * width;
        for (size_t y = 0; y < height; ++y) {
            std::memcpy(colorOut + (y * rowPixels + left) * 4, colorIn + y * width * 4, width * 4);
            for (size_t x = 0; x < width; ++x) {
                if (maskIn[y * maskInStride + x / 8] & (0x80u >> (x % 8))) {
                    const size_t column = left + x;
                    maskOut[y * maskStride + column / 8] |=
                        static_cast<std::uint8_t>(0x80u >> (column % 8));
                }
            }
        }
    }
    GdiFlush();
    return strip;
}

bool TIconFetcher::AddStrip(const std::vector<int>& staged, size_t begin, size_t end) {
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
    for (size_t k = begin; k < end; ++k)
        FShown[static_cast<size_t>(first) + (k - begin)] = staged[k];
    return true;
}

void TIconFetcher::Flush() {
    Commit();
    if (FPending.empty())
        return;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FQueue.empty())
            FQueue.swap(FPending);
        else
            for (Request& r : FPending)
                FQueue.push_back(std::move(r));
    }
    FPending.clear();
    FWake.notify_one();
}

void TIconFetcher::Reset() {
    const std::lock_guard<std::mutex> lock(FLock);
    ++FGeneration;
    FQueue.clear();
    FResults.clear();
    FPending.clear();
    FStaged.clear();
    FTypesAsked.clear();
    FShown.clear();
    FShownAt.clear();
}

bool TIconFetcher::Show(int index, int picture) {
    const PictureKind kind = picture < 0 ? PictureKind::Plain : Kind(picture);
    // A copy inside the list loses an alpha channel, and an icon's picture
    // may have one.
    const bool copyable = kind == PictureKind::Plain;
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
    else if (kind == PictureKind::Icon)
        done = FImages->ReplaceIcon(index, IconOf(picture));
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

bool TIconFetcher::Idle() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FStaged.empty() && FPending.empty() && FQueue.empty() && !FBusy && FResults.empty();
}

// Locked by the caller.
void TIconFetcher::PostResultsReady() {
    if (!FResultsPosted)
        FResultsPosted = PostMessageW(FWindow.get(), kResultsReady, 0, 0) != FALSE;
}

LRESULT CALLBACK TIconFetcher::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TIconFetcher*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    const bool handOver = msg == WM_TIMER && wParam == kHandOverTimer;
    if (!self || (msg != kResultsReady && !handOver))
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    Guarded(nullptr, [self, hwnd, handOver] {
        if (handOver) {
            KillTimer(hwnd, kHandOverTimer);
            self->FHandOverScheduled = false;
            self->Flush();
        } else
            self->ApplySlice();
    });
    return 0;
}

void TIconFetcher::ApplySlice() {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const double limit = kSliceMilliseconds / 1000.0 * static_cast<double>(frequency.QuadPart);
    bool changed = false;
    bool more = false;
    for (;;) {
        // A few at a time, so that the clock is read often.
        std::vector<Result> batch;
        {
            std::lock_guard<std::mutex> lock(FLock);
            while (!FResults.empty() && batch.size() < 8) {
                batch.push_back(FResults.front());
                FResults.pop_front();
            }
            if (batch.empty()) {
                FResultsPosted = false;
                break;
            }
        }
        for (const Result& r : batch) {
            if (r.Index < 0 || static_cast<size_t>(r.Index) >= FShown.size() ||
                FShown[static_cast<size_t>(r.Index)] == r.Picture)
                continue;
            if (Show(r.Index, r.Picture)) {
                FShown[static_cast<size_t>(r.Index)] = r.Picture;
                changed = true;
            }
        }
        QueryPerformanceCounter(&now);
        if (static_cast<double>(now.QuadPart - start.QuadPart) >= limit) {
            more = true;
            break;
        }
    }
    if (more) {
        // The rest comes after whatever else is waiting in the queue.
        const std::lock_guard<std::mutex> lock(FLock);
        FResultsPosted = PostMessageW(FWindow.get(), kResultsReady, 0, 0) != FALSE;
    }
    if (changed && OnApplied)
        OnApplied();
}

// Locked by the caller.
int TIconFetcher::Guess(const std::string& path) const {
    // The path's own last picture first: folders and missing paths are
    // kept by path too.
    const auto known = FByPath.find(path);
    if (known != FByPath.end())
        return known->second.Picture;
    if (!OwnPicture(path)) {
        const auto type = FByType.find(AnsiLowerCase(ExtractFileExt(path)));
        if (type != FByType.end())
            return type->second;
    }
    return -1;
}

// ------------------------------------------------------------ worker thread

void TIconFetcher::WorkerMain() {
    // No exception may leave a thread procedure.
    try {
        // The shell's icon lookup needs COM on the calling thread.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        try {
            Work();
        } catch (...) {
        }
        if (SUCCEEDED(com))
            CoUninitialize();
    } catch (...) {
    }
}

void TIconFetcher::Work() {
    for (;;) {
        Request request;
        unsigned generation = 0;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
            if (FStop)
                return;
            request = std::move(FQueue.front());
            FQueue.pop_front();
            generation = FGeneration;
            FBusy = true;
        }
        int picture = -1;
        try {
            picture = request.TypeOnly ? ResolveType(*request.Path) : Resolve(request.Path);
        } catch (...) {
            picture = -1;
        }
        const std::lock_guard<std::mutex> lock(FLock);
        FBusy = false;
        // Work for an image list emptied meanwhile is dropped.
        if (generation != FGeneration || FStop)
            continue;
        FResults.push_back({request.Index, picture});
        PostResultsReady();
    }
}

// The type's first document came earlier in the queue; if the shell gave
// nothing for it, the others stay blank too.
int TIconFetcher::ResolveType(const std::string& type) const {
    const std::lock_guard<std::mutex> lock(FLock);
    const auto known = FByType.find(type);
    return known != FByType.end() ? known->second : -1;
}

int TIconFetcher::Resolve(const SharedText& shared) {
    const std::string& path = *shared;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
        // Whatever the shell says of a missing path: asked again next time,
        // but the answer stands in for it meanwhile.
        const int picture = Fetch(path);
        const std::lock_guard<std::mutex> lock(FLock);
        FByPath[shared] = {FILETIME{0, 0}, picture};
        return picture;
    }
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!folder && !OwnPicture(path)) {
        const std::string type = AnsiLowerCase(ExtractFileExt(path));
        {
            const std::lock_guard<std::mutex> lock(FLock);
            const auto known = FByType.find(type);
            if (known != FByType.end())
                return known->second;
        }
        const int picture = Fetch(path);
        const std::lock_guard<std::mutex> lock(FLock);
        if (picture >= 0)
            FByType.emplace(type, picture);
        const auto missing = FByPath.find(path); // it may have been missing before
        if (missing != FByPath.end())
            FByPath.erase(missing);
        return picture;
    }
    {
        const std::lock_guard<std::mutex> lock(FLock);
        const auto known = FByPath.find(path);
        if (known != FByPath.end() &&
            CompareFileTime(&known->second.Written, &data.ftLastWriteTime) == 0)
            return known->second.Picture;
    }
    const int picture = Fetch(path);
    const std::lock_guard<std::mutex> lock(FLock);
    FByPath[shared] = {data.ftLastWriteTime, picture};
    return picture;
}

int TIconFetcher::Fetch(const std::string& path) {
    SHFILEINFOW info{};
    // A failed call leaves no icon to show: the item keeps the blank image.
    if (!SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON) ||
        !info.hIcon)
        return -1;
    return Store(IconHandle(info.hIcon));
}

int TIconFetcher::Store(IconHandle icon) {
    Picture picture;
    ICONINFO parts{};
    if (!GetIconInfo(icon.get(), &parts))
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
        // Another size, or no pixels to be read: the icon draws itself.
        picture.Icon = std::move(icon);
    }
    const std::uint32_t hash = Hash(picture.Bits);
    const std::lock_guard<std::mutex> lock(FLock);
    if (!picture.Bits.empty()) {
        const auto range = FPictureByHash.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (FPictures[static_cast<size_t>(it->second)].Bits == picture.Bits)
                return it->second;
    }
    FPictures.push_back(std::move(picture));
    const int index = static_cast<int>(FPictures.size()) - 1;
    if (!FPictures.back().Bits.empty())
        FPictureByHash.emplace(hash, index);
    return index;
}
