// Owning wrappers for the Windows handles the program creates.
#pragma once

#include <utility>

#include <windows.h>
#include <commctrl.h>

// Move-only owner of one handle. Traits supply the empty value, the test for a handle worth
// closing and the matching close call, so one template serves handle kinds that mark failure
// differently and are closed by different functions.
template <typename H, typename Traits> class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(H h) : FHandle(h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : FHandle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    H get() const { return FHandle; }
    explicit operator bool() const { return Traits::Valid(FHandle); }
    // Gives the handle up without closing it: closing becomes the caller's duty, and this object
    // is left empty.
    H release() { return std::exchange(FHandle, Traits::Invalid()); }
    // Closes the old handle before storing the new one, without comparing them: passing the handle
    // already held would close it and keep a dead value, so TIcon::SetHandle compares first.
    void reset(H h = Traits::Invalid()) {
        if (Traits::Valid(FHandle))
            Traits::Close(FHandle);
        FHandle = h;
    }

private:
    H FHandle = Traits::Invalid();
};

// CreateFile reports failure with INVALID_HANDLE_VALUE, so that is the empty value; null counts as
// empty too.
struct FileHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static void Close(HANDLE h) { CloseHandle(h); }
};
using FileHandle = UniqueHandle<HANDLE, FileHandleTraits>;

// For kernel objects whose creators, such as CreateEvent, return null on failure.
struct KernelHandleTraits {
    static HANDLE Invalid() { return nullptr; }
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};
using KernelHandle = UniqueHandle<HANDLE, KernelHandleTraits>;

// Search handles from FindFirstFile must go to FindClose, not CloseHandle, hence their own traits.
struct FindHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { FindClose(h); }
};
using FindHandle = UniqueHandle<HANDLE, FindHandleTraits>;

struct IconHandleTraits {
    static HICON Invalid() { return nullptr; }
    static bool Valid(HICON h) { return h != nullptr; }
    static void Close(HICON h) { DestroyIcon(h); }
};
using IconHandle = UniqueHandle<HICON, IconHandleTraits>;

struct MenuHandleTraits {
    static HMENU Invalid() { return nullptr; }
    static bool Valid(HMENU h) { return h != nullptr; }
    // DestroyMenu also destroys submenus still attached, so a submenu owned by another wrapper
    // must be detached first.
    static void Close(HMENU h) { DestroyMenu(h); }
};
using MenuHandle = UniqueHandle<HMENU, MenuHandleTraits>;

struct WindowHandleTraits {
    static HWND Invalid() { return nullptr; }
    static bool Valid(HWND h) { return h != nullptr; }
    // DestroyWindow works only on the thread that created the window.
    static void Close(HWND h) { DestroyWindow(h); }
};
using WindowHandle = UniqueHandle<HWND, WindowHandleTraits>;

struct ImageListHandleTraits {
    static HIMAGELIST Invalid() { return nullptr; }
    static bool Valid(HIMAGELIST h) { return h != nullptr; }
    static void Close(HIMAGELIST h) { ImageList_Destroy(h); }
};
using ImageListHandle = UniqueHandle<HIMAGELIST, ImageListHandleTraits>;

struct GdiObjectTraits {
    static HGDIOBJ Invalid() { return nullptr; }
    static bool Valid(HGDIOBJ h) { return h != nullptr; }
    // DeleteObject fails while the object is selected into a device context, so select it out
    // before the wrapper closes it.
    static void Close(HGDIOBJ h) { DeleteObject(h); }
};
using GdiObjectHandle = UniqueHandle<HGDIOBJ, GdiObjectTraits>;

// A COM interface pointer released when it goes out of scope.
template <typename I> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    I* get() const { return FPtr; }
    I* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    // For the out-parameter of CoCreateInstance and QueryInterface.
    void** out() {
        // The call that fills the pointer overwrites it unseen, so a reference still held is
        // released first.
        reset();
        return reinterpret_cast<void**>(&FPtr);
    }
    void reset() {
        if (FPtr)
            FPtr->Release();
        FPtr = nullptr;
    }

private:
    I* FPtr = nullptr;
};
