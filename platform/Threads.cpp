#include "Threads.h"

#include <map>

// Defined with the application object (Forms).
void ApplicationHandleException(TObject* sender);

// Completions travel as posted messages to a hidden window of the creating
// thread, so every message loop of that thread delivers them. Threads are
// named by a ticket, never by pointer, so that a completion arriving after
// its object was destroyed finds nothing.
struct ThreadCompletion {
    static constexpr UINT kDone = WM_APP + 0x3A1;

    static ThreadCompletion& Instance() {
        static ThreadCompletion instance;
        return instance;
    }

    HWND Window() {
        if (!FWindow) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = WndProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "TDorvaneThreadWindow";
            RegisterClassExA(&wc);
            FWindow.reset(CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, wc.hInstance, nullptr));
            if (!FWindow)
                throw Exception("CreateWindowEx failed: TDorvaneThreadWindow");
        }
        return FWindow.get();
    }

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != kDone)
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        auto& live = Instance().Live;
        const auto found = live.find(static_cast<unsigned long long>(lParam));
        if (found != live.end()) {
            TThread* thread = found->second;
            live.erase(found); // delivered once only
            thread->Completed();
        }
        return 0;
    }

    std::map<unsigned long long, TThread*> Live;
    unsigned long long NextTicket = 1;

private:
    WindowHandle FWindow;
};

TThread::TThread() {
    ThreadCompletion& completion = ThreadCompletion::Instance();
    completion.Window(); // made by the creating thread, which then owns it
    FTicket = completion.NextTicket++;
    completion.Live[FTicket] = this;
}

TThread::~TThread() {
    ThreadCompletion::Instance().Live.erase(FTicket);
    WaitFor();
}

void TThread::Start() {
    if (FHandle)
        return;
    DWORD id = 0;
    FHandle.reset(CreateThread(nullptr, 0, ThreadProc, this, 0, &id));
    if (!FHandle)
        throw Exception("CreateThread failed (" + IntToStr(static_cast<int>(GetLastError())) + ")");
}

void TThread::WaitFor() {
    if (FHandle)
        WaitForSingleObject(FHandle.get(), INFINITE);
}

DWORD WINAPI TThread::ThreadProc(LPVOID param) {
    auto* self = static_cast<TThread*>(param);
    try {
        self->Execute();
    } catch (...) {
        self->FFatalException = std::current_exception();
    }
    const unsigned long long ticket = self->FTicket;
    self->FFinished = true;
    PostMessageA(ThreadCompletion::Instance().Window(), ThreadCompletion::kDone, 0,
                 static_cast<LPARAM>(ticket));
    return 0;
}

void TThread::Completed() {
    try {
        if (OnTerminate)
            OnTerminate(this);
    } catch (...) {
        ApplicationHandleException(this);
    }
    // The object owns itself in this mode; nobody else may delete it.
    if (FreeOnTerminate)
        delete this;
}
