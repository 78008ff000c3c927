#include "platform/Forms.h"

#include <exception>

#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "platform/UiThread.h"
#include "platform/Unicode.h"
#include "platform/WinUtils.h"

// ------------------------------------------------------------------ TForm

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    SetVisible(false);
    ParentFont = false;
    FIcon.OnChange = [this](TObject*) {
        if (HandleAllocated())
            ApplyIcons();
    };
}

TForm::~TForm() {
    *FSelf = nullptr;
    // The window goes after the icons it shows: it lets go of them first.
    if (HandleAllocated()) {
        SendMessageW(Handle(), WM_SETICON, ICON_BIG, 0);
        SendMessageW(Handle(), WM_SETICON, ICON_SMALL, 0);
    }
    if (Application->MainForm() == this)
        Application->SetMainForm(nullptr);
    if (Application->ActiveForm() == this)
        Application->SetActiveForm(nullptr);
}

void TForm::Release() {
    StartUiThreadQueue();
    const std::weak_ptr<TForm*> self = FSelf;
    PostToUiThread([self] {
        const auto alive = self.lock();
        if (alive && *alive)
            delete *alive;
    });
}

void TForm::CreateParams(TCreateParams& params) {
    params.WindowClass = "TDorvaneForm";
    params.OwnClass = true;
    params.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    params.ExStyle = 0;
}

void TForm::CreateWnd() {
    ApplyIcons();
}

void TForm::SetVisible(bool value) {
    // The application's icon may have changed since the window was made.
    if (value && HandleAllocated())
        ApplyIcons();
    TWinControl::SetVisible(value);
}

void TForm::ApplyIcons() {
    HICON big = FIcon.Empty() ? Application->Icon()->Handle() : FIcon.Handle();
    // The caption and the task switcher show the small one; made anew, as
    // the big one may have been replaced since.
    IconHandle smallIcon;
    if (big)
        smallIcon.reset(static_cast<HICON>(CopyImage(big, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), 0)));
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(smallIcon ? smallIcon.get() : big));
    // The copy shown until now goes only once the window has let go of it.
    FSmallIcon = std::move(smallIcon);
}

void TForm::DoCreate() {
    if (FCreated)
        return;
    FCreated = true;
    // As with any event, an error is shown and the form goes on.
    Guarded(this, [this] {
        if (OnCreate)
            OnCreate(this);
    });
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close() {
    if (!CloseQuery())
        return;
    if (Application->MainForm() == this)
        Application->Terminate();
    Hide();
}

void TForm::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_CLOSE:
        Close();
        message.Result = 0;
        return;
    case WM_QUERYENDSESSION:
        message.Result = CloseQuery() ? TRUE : FALSE;
        return;
    case WM_ENDSESSION:
        // The logon really ends: the program stops its message loop and
        // ends as it would after a close, if Windows leaves it the time.
        if (message.WParam && Application->MainForm() == this)
            Application->Terminate();
        message.Result = 0;
        return;
    case kDpiChangedMessage: {
        // Moved to a monitor of another resolution: the controls are laid
        // out anew and the window takes the rectangle the system suggests.
        ChangeDpi(HIWORD(message.WParam));
        const RECT* r = reinterpret_cast<const RECT*>(message.LParam);
        if (r)
            SetWindowPos(Handle(), nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        // What follows the window's size follows it at the new resolution
        // too, also when the suggested size is the old one.
        if (OnResize)
            OnResize(this);
        message.Result = 0;
        return;
    }
    case WM_SIZE:
        TWinControl::WndProc(message);
        if (OnResize)
            OnResize(this);
        return;
    case WM_ACTIVATE:
        TWinControl::WndProc(message);
        // The application remembers its active form; hiding a form or a
        // message box coming and going does not change it, so OnActivate
        // fires only when the focus really moves to this form.
        if (LOWORD(message.WParam) != WA_INACTIVE && Application->ActiveForm() != this) {
            Application->SetActiveForm(this);
            if (OnActivate)
                OnActivate(this);
        }
        return;
    default:
        TWinControl::WndProc(message);
    }
}

// ---------------------------------------------------------------- TScreen

void TScreen::SetCursor(TCursor cursor) {
    FCursor = cursor;
    ::SetCursor(LoadCursorW(nullptr, cursor == crHourGlass ? IDC_WAIT : IDC_ARROW));
}

namespace {
TScreen& ScreenInstance() {
    static TScreen screen;
    return screen;
}
TApplication& ApplicationInstance() {
    static TApplication application;
    return application;
}
} // namespace

TScreen* const Screen = &ScreenInstance();
TApplication* const Application = &ApplicationInstance();

void ReportException(TObject* sender) noexcept {
    try {
        Application->HandleException(sender);
    } catch (...) {
        // Not even the box could be shown: there is nothing left to tell.
    }
}

// ----------------------------------------------------------- TApplication

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
    Handle();
}

HWND TApplication::Handle() {
    if (!FHandle)
        // It only owns the top-level windows: the system's default handling
        // is all it needs.
        FHandle = CreateHiddenWindow("TDorvaneApplication", DefWindowProcW,
                                     THiddenWindowKind::TopLevel, Title());
    return FHandle;
}

std::string TApplication::Title() const {
    return TitleFromExecutable(ModuleFileName(nullptr));
}

std::string TApplication::TitleFromExecutable(const std::string& path) {
    std::string name = ExtractFileName(path);
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    // The first character stays as it is, every byte of it (an emoji's
    // too, which is two UTF-16 units).
    const size_t first = name.empty() ? 0 : static_cast<size_t>(Utf8CharLength(name[0]));
    if (name.size() > first)
        name = name.substr(0, first) + AnsiLowerCase(name.substr(first));
    return name;
}

void TApplication::Run() {
    if (ShowMainForm && FMainForm)
        FMainForm->Show();
    MSG msg;
    while (!FTerminated) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            FTerminated = true;
            break;
        }
        ProcessMessage(msg);
    }
    // The loop is over; a quit message still waiting would end the next
    // modal loop at once, and a box shown at exit must stay until answered.
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void TApplication::Shutdown() {
    // Owned components go newest first, so the main form (made after the
    // splash) goes before anything it may have left to the application.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    FMainForm = nullptr;
    FActiveForm = nullptr;
    if (FHandle) {
        DestroyWindow(FHandle);
        FHandle = nullptr;
    }
}

void TApplication::Terminate() {
    FTerminated = true;
    PostQuitMessage(0);
    // A menu's loop would hold the end back until the user closed the
    // menu: at a close or the end of the logon the menu closes first.
    EndMenu();
}

bool TApplication::ProcessMessage(MSG& msg) {
    if (msg.message == WM_QUIT) {
        FTerminated = true;
        return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!ProcessMessage(msg))
            break;
    }
}

std::string TApplication::ErrorBoxText(const std::string& message) {
    // After a Japanese character, that is one that was two bytes wide in
    // the ANSI code page (or would be: one the code page lacks).
    int last = static_cast<int>(message.size());
    while (last > 0 && ByteType(message, last) == mbTrailByte)
        --last;
    if (last > 0 && ByteType(message, last) == mbLeadByte &&
        AnsiCharWidth(std::string_view(message).substr(static_cast<size_t>(last - 1))) == 2)
        return message + ".";
    return message;
}

void TApplication::ShowException(const std::string& message) {
    TMessageBoxRequest request;
    request.Owner = FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : Handle();
    request.Text = ErrorBoxText(message);
    request.Caption = Title();
    request.Type = MB_OK | MB_ICONSTOP;
    ShowMessageBox(request);
}

void TApplication::HandleException(TObject*) {
    try {
        throw;
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown error");
    }
}
