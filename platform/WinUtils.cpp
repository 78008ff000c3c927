#include "platform/WinUtils.h"

#include "platform/Guarded.h"
#include "platform/Unicode.h"

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

// Sizes both the slot array and the procedure table, whose equal indexes belong together:
// kProcs[5] serves Slots()[5].
constexpr size_t kInstanceCount = 128;

struct InstanceSlot {
    bool Used = false;
    // Shared so that a stub freed while its method runs (a component
    // destroyed by its own handler) keeps the running callable alive.
    std::shared_ptr<TWndMethod> Method;
};

std::mutex& PoolMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read and changed only with PoolMutex held, as is PoolOpen.
std::array<InstanceSlot, kInstanceCount>& Slots() {
    static std::array<InstanceSlot, kInstanceCount> slots;
    return slots;
}

// False between StopObjectInstances and StartObjectInstances.
bool& PoolOpen() {
    static bool open = true;
    return open;
}

// Result starts at 0, so a callable that leaves it alone answers 0.
LRESULT CallMethod(TWndMethod& method, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    method(wnd, message);
    return message.Result;
}

// A window procedure gets no context argument, so the slot index is compiled into each
// instantiation. The lock covers only the copying of the pointer: the callable may send messages
// or free stubs, which would deadlock on this non-recursive mutex if it were still held.
template <size_t I> LRESULT CALLBACK SlotProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Guarded(nullptr, LRESULT{0}, [&] {
        std::shared_ptr<TWndMethod> method;
        {
            std::lock_guard<std::mutex> lock(PoolMutex());
            method = Slots()[I].Method;
        }
        // A stub that is no one's any more answers as a plain window would.
        if (!method)
            return DefWindowProcW(wnd, msg, wParam, lParam);
        return CallMethod(*method, wnd, msg, wParam, lParam);
    });
}

template <size_t... I>
constexpr std::array<WNDPROC, sizeof...(I)> MakeProcTable(std::index_sequence<I...>) {
    return {{&SlotProc<I>...}};
}

const std::array<WNDPROC, kInstanceCount> kProcs =
    MakeProcTable(std::make_index_sequence<kInstanceCount>{});

const char* const kUtilClassName = "TDorvaneUtilWindow";

LRESULT CALLBACK UtilWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!method)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // The window owns its callable from its creation to here.
        std::unique_ptr<TWndMethod> owned(method);
        // Cleared before the last call, so a message arriving during it goes to DefWindowProcW and
        // not to a callable about to be deleted.
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        return Guarded(nullptr, LRESULT{0},
                       [&] { return CallMethod(*owned, wnd, msg, wParam, lParam); });
    }
    return Guarded(nullptr, LRESULT{0},
                   [&] { return CallMethod(*method, wnd, msg, wParam, lParam); });
}

BOOL CALLBACK DisableOne(HWND wnd, LPARAM data) {
    auto* state = reinterpret_cast<std::pair<HWND, TTaskWindowList*>*>(data);
    // Only the list can fail (no memory): the window then stays enabled.
    return Guarded(nullptr, FALSE, [&] {
        if (wnd != state->first && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
            state->second->push_back(wnd);
            EnableWindow(wnd, FALSE);
        }
        // TRUE goes on to the next window; the FALSE given after an exception ends the
        // enumeration, with the windows listed so far kept.
        return TRUE;
    });
}

} // namespace

// Takes the lowest free slot: with 0 and 1 in use, the caller gets kProcs[2].
WNDPROC MakeObjectInstance(TWndMethod method) {
    auto shared = std::make_shared<TWndMethod>(std::move(method));
    std::lock_guard<std::mutex> lock(PoolMutex());
    if (!PoolOpen())
        throw Exception("Window procedure instances are closed");
    for (size_t i = 0; i < kInstanceCount; ++i) {
        InstanceSlot& slot = Slots()[i];
        if (!slot.Used) {
            slot.Used = true;
            slot.Method = std::move(shared);
            return kProcs[i];
        }
    }
    throw Exception("Out of window procedure instances");
}

void FreeObjectInstance(WNDPROC instance) {
    if (!instance)
        return;
    // Locals die in reverse order, so this must stay declared before the lock: a callable's
    // destructor may itself free a stub and needs the mutex.
    std::shared_ptr<TWndMethod> released; // destroyed outside the lock
    std::lock_guard<std::mutex> lock(PoolMutex());
    for (size_t i = 0; i < kInstanceCount; ++i) {
        if (kProcs[i] == instance) {
            released = std::move(Slots()[i].Method);
            Slots()[i].Used = false;
            return;
        }
    }
}

// When the stub is unknown or its slot is free, nothing changes and the new callable is dropped.
void SetObjectInstanceMethod(WNDPROC instance, TWndMethod method) {
    auto shared = std::make_shared<TWndMethod>(std::move(method));
    std::shared_ptr<TWndMethod> replaced; // destroyed outside the lock
    std::lock_guard<std::mutex> lock(PoolMutex());
    for (size_t i = 0; i < kInstanceCount; ++i) {
        if (kProcs[i] == instance && Slots()[i].Used) {
            replaced = std::exchange(Slots()[i].Method, std::move(shared));
            return;
        }
    }
}

void RelayObjectInstance(WNDPROC instance, WNDPROC previous) {
    SetObjectInstanceMethod(instance, [instance, previous](HWND w, TMessage& m) {
        m.Result = CallWindowProcW(previous, w, m.Msg, m.WParam, m.LParam);
        if (m.Msg == WM_NCDESTROY)
            FreeObjectInstance(instance);
    });
}

void StartObjectInstances() {
    std::lock_guard<std::mutex> lock(PoolMutex());
    PoolOpen() = true;
}

int StopObjectInstances() {
    std::vector<std::shared_ptr<TWndMethod>> released; // destroyed outside the lock
    std::lock_guard<std::mutex> lock(PoolMutex());
    PoolOpen() = false;
    int used = 0;
    for (InstanceSlot& slot : Slots()) {
        if (!slot.Used)
            continue;
        ++used;
        // The move leaves the slot's pointer null, which is what sends later calls of SlotProc to
        // DefWindowProcW.
        released.push_back(std::move(slot.Method));
        slot.Used = false;
    }
    return used;
}

int ObjectInstanceCapacity() {
    return static_cast<int>(kInstanceCount);
}

// The first registration of a name wins; a later call with another procedure or style returns
// without applying them.
void RegisterWindowClass(const std::string& name, WNDPROC proc, UINT style, HCURSOR cursor,
                         HBRUSH background) {
    static std::mutex mutex;
    static std::set<std::string> registered;
    const std::lock_guard<std::mutex> lock(mutex);
    if (registered.count(name))
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    // Held in a local because the class structure keeps only a pointer, which must stay valid
    // through RegisterClassExW.
    const std::wstring wideName = Wide(name);
    wc.lpszClassName = wideName.c_str();
    if (!RegisterClassExW(&wc)) {
        const DWORD error = GetLastError();
        if (error != ERROR_CLASS_ALREADY_EXISTS)
            throw Exception("RegisterClassEx failed: " + name + " (" + IntToStr(error) + ")");
    }
    registered.insert(name);
}

HWND CreateHiddenWindow(const std::string& className, WNDPROC proc, THiddenWindowKind kind,
                        const std::string& title) {
    RegisterWindowClass(className, proc);
    const bool topLevel = kind == THiddenWindowKind::TopLevel;
    HWND wnd = CreateWindowExW(topLevel ? WS_EX_TOOLWINDOW : 0, Wide(className).c_str(),
                               Wide(title).c_str(), topLevel ? WS_POPUP : 0, 0, 0, 0, 0,
                               topLevel ? nullptr : HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!wnd) {
        // Read before the message is built, since other calls may overwrite the thread's last
        // error.
        const DWORD error = GetLastError();
        throw Exception("CreateWindowEx failed: " + className + " (" + IntToStr(error) + ")");
    }
    return wnd;
}

HWND AllocateHWnd(TWndMethod method) {
    // Made as a plain window first: the callable sees no creation messages.
    HWND wnd = CreateHiddenWindow(kUtilClassName, UtilWndProc);
    auto owned = std::make_unique<TWndMethod>(std::move(method));
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owned.release()));
    return wnd;
}

// DestroyWindow sends WM_NCDESTROY, in which UtilWndProc deletes the callable. It has to run on
// the thread that created the window.
void DeallocateHWnd(HWND wnd) {
    if (wnd)
        DestroyWindow(wnd);
}

// Windows already disabled are left out of the list, so EnableTaskWindows does not enable them by
// mistake. Passing the address of a local is fine because the enumeration finishes before the call
// returns.
TTaskWindowList DisableTaskWindows(HWND except) {
    TTaskWindowList list;
    std::pair<HWND, TTaskWindowList*> state{except, &list};
    EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&state));
    return list;
}

void EnableTaskWindows(const TTaskWindowList& list) {
    for (HWND wnd : list)
        if (IsWindow(wnd))
            EnableWindow(wnd, TRUE);
}
