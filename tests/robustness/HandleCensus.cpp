/*
 * Routes the executable's calls to object-creating functions through wrappers that call the real
 * function and record the handle it returns. InstallHandleCensus has to run first, as it fills the
 * pointers to the real functions. Each recorded handle goes into a set for its kind and raises a
 * running total, both under one mutex. LiveHandles asks the system about the recorded handles and
 * drops the dead ones, so freeing needs no wrapper except for image lists. CreatedHandles returns
 * the totals, which only grow.
 */
#include "robustness/HandleCensus.h"

#include <mutex>
#include <set>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "support/ImportPatch.h"

namespace {

// Guards the sets and the totals, since a wrapper runs on whichever thread makes the call. It is
// not recursive, so it must not be held while a watched function is called.
std::mutex census;
std::set<HMENU> menus;
std::set<HICON> icons;
std::set<HGDIOBJ> gdiObjects;
std::set<HIMAGELIST> imageLists;
std::set<HWND> windows;
HandleCounts created;

// The argument serves only to pick the overload: the handle type of the set selects the total that
// belongs to it, which lets Note stay one template.
int& CreatedOf(const std::set<HMENU>&) {
    return created.Menus;
}
int& CreatedOf(const std::set<HICON>&) {
    return created.Icons;
}
int& CreatedOf(const std::set<HGDIOBJ>&) {
    return created.GdiObjects;
}
int& CreatedOf(const std::set<HIMAGELIST>&) {
    return created.ImageLists;
}
int& CreatedOf(const std::set<HWND>&) {
    return created.Windows;
}

// A null handle, the sign of a failed call, is passed on without being counted.
template <typename H> H Note(std::set<H>& set, H handle) {
    if (handle) {
        std::lock_guard<std::mutex> lock(census);
        set.insert(handle);
        // Raised even when the insert changes nothing: the system may reuse the value of a freed
        // handle that is still in the set.
        ++CreatedOf(set);
    }
    return handle;
}

// These stay null until PatchImports copies the import entries into them.
decltype(&CreatePopupMenu) realCreatePopupMenu;
decltype(&CreateMenu) realCreateMenu;
decltype(&CopyIcon) realCopyIcon;
decltype(&CopyImage) realCopyImage;
decltype(&LoadImageA) realLoadImageA;
decltype(&LoadImageW) realLoadImageW;
decltype(&CreateIconIndirect) realCreateIconIndirect;
decltype(&ImageList_GetIcon) realImageListGetIcon;
decltype(&SHGetFileInfoA) realSHGetFileInfoA;
decltype(&SHGetFileInfoW) realSHGetFileInfoW;
decltype(&CreateFontIndirectA) realCreateFontIndirectA;
decltype(&CreateFontIndirectW) realCreateFontIndirectW;
decltype(&CreateCompatibleBitmap) realCreateCompatibleBitmap;
decltype(&CreateBitmap) realCreateBitmap;
decltype(&CreateSolidBrush) realCreateSolidBrush;
decltype(&ImageList_Create) realImageListCreate;
decltype(&ImageList_Destroy) realImageListDestroy;
decltype(&CreateWindowExA) realCreateWindowExA;
decltype(&CreateWindowExW) realCreateWindowExW;

// Like every wrapper here, this needs the exact signature and calling convention of the real
// function, because callers reach it through the import entry and the casts in DORVANE_HOOK hide a
// mismatch.
HMENU WINAPI CountCreatePopupMenu() {
    return Note(menus, realCreatePopupMenu());
}
HMENU WINAPI CountCreateMenu() {
    return Note(menus, realCreateMenu());
}
HICON WINAPI CountCopyIcon(HICON icon) {
    return Note(icons, realCopyIcon(icon));
}
HANDLE WINAPI CountCopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags) {
    HANDLE copy = realCopyImage(image, type, cx, cy, flags);
    // Icons and cursors share one handle type and are tested with GetIconInfo. Among the GDI
    // objects GetObjectType would not know them, and they would be dropped as dead.
    if (type == IMAGE_ICON || type == IMAGE_CURSOR)
        Note(icons, static_cast<HICON>(copy));
    else
        Note(gdiObjects, static_cast<HGDIOBJ>(copy));
    return copy;
}
HANDLE NoteImage(HANDLE image, UINT type, UINT flags) {
    if (flags & LR_SHARED)
        return image; // owned by the system
    if (type == IMAGE_ICON || type == IMAGE_CURSOR)
        Note(icons, static_cast<HICON>(image));
    else
        Note(gdiObjects, static_cast<HGDIOBJ>(image));
    return image;
}
// Both forms of the functions that take texts: the program calls the W
// forms, and counting the A forms too keeps an overlooked call in sight.
HANDLE WINAPI CountLoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy,
                              UINT flags) {
    return NoteImage(realLoadImageA(instance, name, type, cx, cy, flags), type, flags);
}
HANDLE WINAPI CountLoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy,
                              UINT flags) {
    return NoteImage(realLoadImageW(instance, name, type, cx, cy, flags), type, flags);
}
HICON WINAPI CountCreateIconIndirect(PICONINFO info) {
    return Note(icons, realCreateIconIndirect(info));
}
HICON WINAPI CountImageListGetIcon(HIMAGELIST list, int index, UINT flags) {
    return Note(icons, realImageListGetIcon(list, index, flags));
}
DWORD_PTR WINAPI CountSHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size,
                                     UINT flags) {
    const DWORD_PTR result = realSHGetFileInfoA(path, attributes, info, size, flags);
    // hIcon is filled only when the call succeeded and an icon was asked for; otherwise the field
    // may hold anything.
    if (result && (flags & SHGFI_ICON) && info)
        Note(icons, info->hIcon);
    return result;
}
DWORD_PTR WINAPI CountSHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size,
                                     UINT flags) {
    const DWORD_PTR result = realSHGetFileInfoW(path, attributes, info, size, flags);
    if (result && (flags & SHGFI_ICON) && info)
        Note(icons, info->hIcon);
    return result;
}
HFONT WINAPI CountCreateFontIndirectA(const LOGFONTA* font) {
    // The type is given explicitly because the set holds HGDIOBJ and the call returns HFONT, so
    // deduction would fail. The cast restores the caller's type.
    return static_cast<HFONT>(Note<HGDIOBJ>(gdiObjects, realCreateFontIndirectA(font)));
}
HFONT WINAPI CountCreateFontIndirectW(const LOGFONTW* font) {
    return static_cast<HFONT>(Note<HGDIOBJ>(gdiObjects, realCreateFontIndirectW(font)));
}
HBITMAP WINAPI CountCreateCompatibleBitmap(HDC dc, int cx, int cy) {
    return static_cast<HBITMAP>(Note<HGDIOBJ>(gdiObjects, realCreateCompatibleBitmap(dc, cx, cy)));
}
HBITMAP WINAPI CountCreateBitmap(int cx, int cy, UINT planes, UINT bits, const void* data) {
    return static_cast<HBITMAP>(
        Note<HGDIOBJ>(gdiObjects, realCreateBitmap(cx, cy, planes, bits, data)));
}
HBRUSH WINAPI CountCreateSolidBrush(COLORREF color) {
    return static_cast<HBRUSH>(Note<HGDIOBJ>(gdiObjects, realCreateSolidBrush(color)));
}
HIMAGELIST WINAPI CountImageListCreate(int cx, int cy, UINT flags, int initial, int grow) {
    return Note(imageLists, realImageListCreate(cx, cy, flags, initial, grow));
}
BOOL WINAPI CountImageListDestroy(HIMAGELIST list) {
    const BOOL done = realImageListDestroy(list);
    // A list whose destruction failed stays counted. Erasing one that was never recorded does
    // nothing.
    if (done) {
        std::lock_guard<std::mutex> lock(census);
        imageLists.erase(list);
    }
    return done;
}
HWND WINAPI CountCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                                 int x, int y, int width, int height, HWND parent, HMENU menu,
                                 HINSTANCE instance, LPVOID param) {
    // The real call finishes before Note takes the lock. That order matters: window creation sends
    // messages to the window procedure, which may create more windows or menus, and those wrappers
    // need the same mutex.
    return Note(windows, realCreateWindowExA(exStyle, className, windowName, style, x, y, width,
                                             height, parent, menu, instance, param));
}
HWND WINAPI CountCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                                 int x, int y, int width, int height, HWND parent, HMENU menu,
                                 HINSTANCE instance, LPVOID param) {
    return Note(windows, realCreateWindowExW(exStyle, className, windowName, style, x, y, width,
                                             height, parent, menu, instance, param));
}

struct Hook {
    const char* name;
    void* replacement;
    void** real;
};

#define DORVANE_HOOK(name, wrapper, real)                                                          \
    Hook {                                                                                         \
        name, reinterpret_cast<void*>(&wrapper), reinterpret_cast<void**>(&real)                   \
    }

int PatchImports() {
    const Hook hooks[] = {
        DORVANE_HOOK("CreatePopupMenu", CountCreatePopupMenu, realCreatePopupMenu),
        DORVANE_HOOK("CreateMenu", CountCreateMenu, realCreateMenu),
        DORVANE_HOOK("CopyIcon", CountCopyIcon, realCopyIcon),
        DORVANE_HOOK("CopyImage", CountCopyImage, realCopyImage),
        DORVANE_HOOK("LoadImageA", CountLoadImageA, realLoadImageA),
        DORVANE_HOOK("LoadImageW", CountLoadImageW, realLoadImageW),
        DORVANE_HOOK("CreateIconIndirect", CountCreateIconIndirect, realCreateIconIndirect),
        DORVANE_HOOK("ImageList_GetIcon", CountImageListGetIcon, realImageListGetIcon),
        DORVANE_HOOK("SHGetFileInfoA", CountSHGetFileInfoA, realSHGetFileInfoA),
        DORVANE_HOOK("SHGetFileInfoW", CountSHGetFileInfoW, realSHGetFileInfoW),
        DORVANE_HOOK("CreateFontIndirectA", CountCreateFontIndirectA, realCreateFontIndirectA),
        DORVANE_HOOK("CreateFontIndirectW", CountCreateFontIndirectW, realCreateFontIndirectW),
        DORVANE_HOOK("CreateCompatibleBitmap", CountCreateCompatibleBitmap,
                     realCreateCompatibleBitmap),
        DORVANE_HOOK("CreateBitmap", CountCreateBitmap, realCreateBitmap),
        DORVANE_HOOK("CreateSolidBrush", CountCreateSolidBrush, realCreateSolidBrush),
        DORVANE_HOOK("ImageList_Create", CountImageListCreate, realImageListCreate),
        DORVANE_HOOK("ImageList_Destroy", CountImageListDestroy, realImageListDestroy),
        DORVANE_HOOK("CreateWindowExA", CountCreateWindowExA, realCreateWindowExA),
        DORVANE_HOOK("CreateWindowExW", CountCreateWindowExW, realCreateWindowExW),
    };
    int patched = 0;
    // One name may have several slots. The old entry is saved before the slot is overwritten, so a
    // call arriving at once finds its real function. A name without slots adds nothing to the
    // count.
    for (const Hook& hook : hooks)
        for (void** slot : ImportSlots(hook.name)) {
            *hook.real = *slot;
            if (WriteImportSlot(slot, hook.replacement))
                ++patched;
        }
    return patched;
}

// The caller holds the lock, so the test passed in must not call a watched function. With three
// handles of which one is dead, the set shrinks to two and 2 is returned.
template <typename H, typename Alive> int CountAlive(std::set<H>& set, Alive alive) {
    for (auto it = set.begin(); it != set.end();)
        it = alive(*it) ? std::next(it) : set.erase(it);
    return static_cast<int>(set.size());
}

bool IconAlive(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return false;
    // GetIconInfo hands out new bitmaps that the caller must delete; without this each count would
    // itself leak GDI objects. A monochrome icon has no colour bitmap.
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return true;
}

} // namespace

std::string HandleCounts::ToString() const {
    return "menus " + std::to_string(Menus) + ", icons " + std::to_string(Icons) +
           ", fonts and bitmaps " + std::to_string(GdiObjects) + ", image lists " +
           std::to_string(ImageLists) + ", windows " + std::to_string(Windows);
}

int InstallHandleCensus() {
    // The static makes this run once, even with several callers. A second pass would save a
    // wrapper as the real function, and it would then call itself without end.
    static const int patched = PatchImports();
    return patched;
}

HandleCounts LiveHandles() {
    std::lock_guard<std::mutex> lock(census);
    HandleCounts counts;
    counts.Menus = CountAlive(menus, [](HMENU m) { return IsMenu(m) != FALSE; });
    counts.Icons = CountAlive(icons, IconAlive);
    counts.GdiObjects = CountAlive(gdiObjects, [](HGDIOBJ h) { return GetObjectType(h) != 0; });
    // No query is made for image lists: CountImageListDestroy has already removed the destroyed
    // ones.
    counts.ImageLists = static_cast<int>(imageLists.size());
    counts.Windows = CountAlive(windows, [](HWND w) { return IsWindow(w) != FALSE; });
    return counts;
}

HandleCounts CreatedHandles() {
    std::lock_guard<std::mutex> lock(census);
    return created;
}
