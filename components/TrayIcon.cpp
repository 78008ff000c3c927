#include "components/TrayIcon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/Forms.h"
#include "platform/Guarded.h"
#include "platform/ImgList.h"
#include "platform/Menus.h"
#include "platform/UiThread.h"
#include "platform/Unicode.h"

namespace {
TShellNotifyIcon ShellNotifyIcon = Shell_NotifyIconW;
} // namespace

TShellNotifyIcon SetShellNotifyIcon(TShellNotifyIcon call) {
    return std::exchange(ShellNotifyIcon, call);
}

// Every two seconds for a minute: a taskbar that comes late at a logon, or
// a shell too busy to answer, is usually there well within that.
UINT TrayRetryInterval = 2000;
DWORD TrayRetryPeriod = 60000;

namespace {

constexpr int kMaxTrayIcons = 100;
constexpr int kTipWidth = 62;

TCallbackWindow* TheCallbackWindow = nullptr;

// The double-click notification comes with the second press, within the
// double-click time of the first. The wait runs from the first release, and
// a little longer, so that this notification is in before it ends.
constexpr UINT kClickWaitMargin = 50; // milliseconds

TTrayIcon* FindTray(int id) {
    const int index = TrayIconList().IndexOf(IntToStr(id));
    return index < 0 ? nullptr : static_cast<TTrayIcon*>(TrayIconList().Objects(index));
}

// The callback window for a tray icon owned by `owner`: the existing one,
// or a new one owned (and, for a window control, parented) by that owner.
TCallbackWindow* EnsureCallbackWindow(TComponent* owner) {
    if (!TheCallbackWindow) {
        // Components are owned by their owner and freed with it.
        auto* window = new TCallbackWindow(owner ? owner : Application);
        if (auto* parent = dynamic_cast<TWinControl*>(owner))
            window->SetParent(parent);
        TheCallbackWindow = window;
    }
    return TheCallbackWindow;
}

} // namespace

TStringList& TrayIconList() {
    static TStringList list;
    return list;
}

TCallbackWindow* CallbackWindow() {
    return TheCallbackWindow;
}

// ------------------------------------------------------- taskbar re-creation

// When the shell makes its taskbar anew, every icon it held is gone. The
// broadcast reaches top-level windows only, so a hidden one of our own
// listens for it.
// It lives while any tray icon does.
struct TaskbarWatcher : public THiddenWindow {
    TaskbarWatcher() : THiddenWindow("TDorvaneTaskbarWatcher") {}

    static void Ensure() {
        if (!Instance()) {
            Instance() = std::make_unique<TaskbarWatcher>();
            Instance()->Handle();
        }
    }

    static void Release() { Instance().reset(); }

    // The watcher's window; none while no tray icon lives.
    static HWND Window() { return Instance() ? Instance()->Handle() : nullptr; }

protected:
    void WndProc(TMessage& message) override {
        if (!Handled(message))
            THiddenWindow::WndProc(message);
    }

private:
    static std::unique_ptr<TaskbarWatcher>& Instance() {
        static std::unique_ptr<TaskbarWatcher> instance;
        return instance;
    }

    // The taskbar made anew; false for any other message.
    static bool Handled(TMessage& message) {
        static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
        if (taskbarCreated == 0 || message.Msg != taskbarCreated)
            return false;
        // By ID: an icon freed by another icon's error handling is skipped.
        std::vector<int> ids;
        for (int i = 0; i < TrayIconList().Count(); ++i)
            ids.push_back(std::atoi(TrayIconList()[i].c_str()));
        for (int id : ids) {
            TTrayIcon* tray = FindTray(id);
            if (!tray || !tray->Visible() || tray->Designing() || tray->Loading())
                continue;
            // One icon's error is shown; the others are added all the same.
            // While retrying, a refusal is one more failed retry.
            Guarded(tray, [tray] {
                if (tray->FRetrying)
                    tray->TryAddAgain();
                else
                    tray->AddAgain();
            });
        }
        message.Result = 0;
        return true;
    }
};

// ----------------------------------------------------------- TCallbackWindow

TCallbackWindow::TCallbackWindow(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 0, 0);
    SetVisible(false);
}

TCallbackWindow::~TCallbackWindow() {
    if (TheCallbackWindow == this) {
        ForgetClickWaits();
        TheCallbackWindow = nullptr;
    }
}

void TCallbackWindow::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WindowClass = "TDorvaneTrayCallback";
    if (!Parent()) // owned by something without a window: a hidden popup
        params.Style = WS_POPUP;
}

void TCallbackWindow::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_TRAYNOTIFY:
        WMTrayNotify(message);
        message.Result = 0;
        return;
    case WM_DESTROY:
        if (TheCallbackWindow == this)
            ForgetClickWaits();
        break;
    default:
        break;
    }
    TWinControl::WndProc(message);
}

void TCallbackWindow::WMTrayNotify(TMessage& message) {
    TTrayIcon* tray = FindTray(static_cast<int>(message.WParam));
    if (!tray)
        return;
    FCurrentTray = tray;
    if (!tray->Enabled())
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    const int x = cursor.x;
    const int y = cursor.y;
    switch (message.LParam) {
    case WM_MOUSEMOVE:
        if (tray->OnMouseMove)
            tray->OnMouseMove(tray, 0, x, y);
        break;
    case WM_LBUTTONDOWN:
        ButtonDown(tray, mbLeft, x, y);
        break;
    case WM_LBUTTONUP:
        LeftButtonUp(tray, x, y);
        break;
    case WM_LBUTTONDBLCLK:
        tray->FClickPending = true;
        if (tray->OnDblClick)
            tray->OnDblClick(tray);
        break;
    case WM_RBUTTONDOWN:
        ButtonDown(tray, mbRight, x, y);
        break;
    case WM_RBUTTONUP:
        if (tray->OnMouseUp)
            tray->OnMouseUp(tray, mbRight, ssRight, x, y);
        break;
    case WM_MBUTTONDOWN:
        if (tray->OnMouseDown)
            tray->OnMouseDown(tray, mbMiddle, ssMiddle, x, y);
        break;
    case WM_MBUTTONUP:
        if (tray->OnMouseUp)
            tray->OnMouseUp(tray, mbMiddle, ssMiddle, x, y);
        break;
    default: // WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK and anything else
        break;
    }
}

void TCallbackWindow::ButtonDown(TTrayIcon* tray, TMouseButton button, int x, int y) {
    const bool left = button == mbLeft;
    TPopupMenu* menu = left ? tray->FLBPopupMenu : tray->FRBPopupMenu;
    if (menu && tray->FAutoPopup) {
        if (auto* form = dynamic_cast<TForm*>(tray->Owner())) {
            SetForegroundWindow(form->Handle());
            const int id = tray->FIconID;
            Application->ProcessMessages();
            // The messages just handled may have freed the icon or its menu.
            tray = FindTray(id);
            if (!tray)
                return;
            menu = left ? tray->FLBPopupMenu : tray->FRBPopupMenu;
            if (!menu)
                return;
        }
        menu->Popup(x, y);
        return;
    }
    if (tray->OnMouseDown)
        tray->OnMouseDown(tray, button, left ? ssLeft : ssRight, x, y);
}

void TCallbackWindow::LeftButtonUp(TTrayIcon* tray, int x, int y) {
    if (tray->OnMouseUp) {
        tray->OnMouseUp(tray, mbLeft, ssLeft, x, y);
        return;
    }
    if (!tray->OnClick)
        tray->CancelClick();
    else if (!tray->FClickPending)
        tray->StartClickWait();
    else
        tray->CancelClick(); // the release that ends a double click
}

void TCallbackWindow::ForgetClickWaits() {
    // A click left pending without its wait would take the next release
    // for the end of a double click.
    for (int i = 0; i < TrayIconList().Count(); ++i) {
        auto* tray = static_cast<TTrayIcon*>(TrayIconList().Objects(i));
        if (tray->FClickWait.Pending()) {
            tray->FClickWait.Cancel();
            tray->FClickPending = false;
        }
    }
}

// ----------------------------------------------------------------- TTrayIcon

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner) {
    if (owner && owner->Designing())
        SetDesigning(true);
    TStringList& list = TrayIconList();
    if (list.Count() >= kMaxTrayIcons)
        throw ENotifyIconError(); // FIconID stays 0: nothing to undo
    FIconID = list.Count() == 0 ? 1 : std::atoi(list[list.Count() - 1].c_str()) + 1;
    list.AddObject(IntToStr(FIconID), this);
    FTipHelp = "TipHelp";
    FIcon = std::make_unique<TIcon>();
    if (!Designing()) {
        StartUiThreadQueue(); // where the click waits and the retries run
        FIcon->OnChange = [this](TObject*) { IconChanged(); };
        EnsureCallbackWindow(owner);
        FNotifyData = std::make_unique<NOTIFYICONDATAW>();
        std::memset(FNotifyData.get(), 0, sizeof(NOTIFYICONDATAW));
        FNotifyData->cbSize = kNotifyIconDataSize;
        FNotifyData->uCallbackMessage = WM_TRAYNOTIFY;
        FNotifyData->uID = static_cast<UINT>(FIconID);
    }
}

TTrayIcon::~TTrayIcon() {
    if (FIconID != 0) {
        if (FNotifyData) {
            if (FAdded || FRetrying)
                NotifyShell(naDelete);
            FNotifyData.reset();
        }
        TStringList& list = TrayIconList();
        const int index = list.IndexOf(IntToStr(FIconID));
        if (index >= 0)
            list.Delete(index);
        if (list.Count() == 0)
            TaskbarWatcher::Release();
        StopClickWait(); // nothing may fire for this icon once it is gone
        if (TheCallbackWindow && TheCallbackWindow->FCurrentTray == this)
            TheCallbackWindow->FCurrentTray = nullptr;
        FIcon.reset();
    }
}

void TTrayIcon::SetAnimateIcons(TImageList* value) {
    // Held and stored only: nothing here runs an animation.
    if (value == FAnimateIcons)
        return;
    if (FAnimateIcons)
        FAnimateIcons->RemoveFreeNotification(this);
    FAnimateIcons = value;
    if (value)
        value->FreeNotification(this);
}

void TTrayIcon::SetAnimateRate(int value) {
    FAnimateRate = value < 100 ? 100 : value;
}

void TTrayIcon::SetEnabled(bool value) {
    if (!value && FEnabled)
        CancelClick();
    FEnabled = value;
}

void TTrayIcon::SetIcon(const TIcon* value) {
    if (value == FIcon.get())
        return;
    FIcon->Assign(value); // none empties the held icon
}

void TTrayIcon::SetLBPopupMenu(TPopupMenu* value) {
    SetMenuReference(FLBPopupMenu, value);
}

void TTrayIcon::SetRBPopupMenu(TPopupMenu* value) {
    SetMenuReference(FRBPopupMenu, value);
}

void TTrayIcon::SetMenuReference(TPopupMenu*& field, TPopupMenu* value) {
    if (value == field)
        return;
    field = value;
    if (value)
        value->FreeNotification(this);
}

void TTrayIcon::SetTipHelp(const std::string& value) {
    // As wide as 62 bytes of the ANSI code page were, in whole characters.
    const std::string cut = value.substr(0, AnsiWidthPrefix(value, kTipWidth));
    if (cut == FTipHelp)
        return;
    FTipHelp = cut;
    if (!Designing())
        IconChanged();
}

void TTrayIcon::SetVisible(bool value) {
    if (value == FVisible)
        return;
    FVisible = value && CurrentIconHandle() != nullptr;
    if (Designing() || Loading())
        return;
    if (FVisible)
        NotifyShell(naAdd);
    else if (FAdded || FRetrying)
        NotifyShell(naDelete);
}

HICON TTrayIcon::CurrentIconHandle() const {
    if (HICON own = FIcon->Handle())
        return own;
    if (auto* form = dynamic_cast<TForm*>(Owner()))
        if (HICON formIcon = form->Icon()->Handle())
            return formIcon;
    return Application->Icon()->Handle();
}

void TTrayIcon::NotifyShell(TNotifyAction action) {
    if (!FNotifyData)
        return; // design mode: the shell is never told
    NOTIFYICONDATAW& data = *FNotifyData;
    // A delete names the icon by window and ID only; its picture is not read
    // (the owner may be half destroyed by then).
    if (action != naDelete)
        data.hIcon = CurrentIconHandle();
    std::memset(data.szTip, 0, sizeof data.szTip);
    const std::wstring tip = Wide(FTipHelp);
    std::copy_n(tip.data(), std::min(tip.size(), std::size(data.szTip) - 1), data.szTip);
    data.uFlags = NIF_MESSAGE | NIF_ICON | (FTipHelp.empty() ? 0 : NIF_TIP);
    switch (action) {
    case naAdd:
        if (!FVisible)
            return;
        data.hWnd = EnsureCallbackWindow(Owner())->Handle();
        TaskbarWatcher::Ensure();
        if (!ShellNotifyIcon(NIM_ADD, &data))
            throw ENotifyIconError();
        FAdded = true;
        StopRetrying();
        break;
    case naModify:
        if (!ShellNotifyIcon(NIM_MODIFY, &data))
            throw ENotifyIconError();
        break;
    case naDelete:
        ShellNotifyIcon(NIM_DELETE, &data);
        FAdded = false;
        StopRetrying();
        break;
    }
}

bool TTrayIcon::ShowBalloon(const std::string& title, const std::string& text, bool warning) {
    if (!FNotifyData || !FAdded)
        return false;
    // The record of the second version, which has the balloon's fields; the
    // icon's own record stays as the shell knows it.
    NOTIFYICONDATAW balloon = *FNotifyData;
    balloon.cbSize = NOTIFYICONDATAW_V2_SIZE;
    balloon.uFlags = NIF_INFO;
    const std::wstring wideTitle = Wide(title);
    const std::wstring wideText = Wide(text);
    std::memset(balloon.szInfoTitle, 0, sizeof balloon.szInfoTitle);
    std::memset(balloon.szInfo, 0, sizeof balloon.szInfo);
    std::copy_n(wideTitle.data(), std::min(wideTitle.size(), std::size(balloon.szInfoTitle) - 1),
                balloon.szInfoTitle);
    std::copy_n(wideText.data(), std::min(wideText.size(), std::size(balloon.szInfo) - 1),
                balloon.szInfo);
    balloon.uTimeout = 15000; // older shells; newer ones choose themselves
    balloon.dwInfoFlags = warning ? NIIF_WARNING : NIIF_INFO;
    return ShellNotifyIcon(NIM_MODIFY, &balloon) != FALSE;
}

void TTrayIcon::AddAgain() {
    if (FAdded && FNotifyData) // a shell that still holds it would refuse the add
        ShellNotifyIcon(NIM_DELETE, FNotifyData.get());
    FAdded = false;
    NotifyShell(naAdd);
}

void TTrayIcon::StartRetrying() {
    FRetryStart = GetTickCount();
    if (!ScheduleRetry())
        throw ENotifyIconError(); // nothing would ever ask again
    FRetrying = true;
}

bool TTrayIcon::ScheduleRetry() {
    return FRetryWait.PostAfter(TrayRetryInterval, [this] {
        const int id = FIconID;
        Guarded(this, [this] { RetryTimer(); });
        // The error shown may have freed the icon (by ID from here on); one
        // retrying still asks again later.
        TTrayIcon* tray = FindTray(id);
        if (tray && tray->FRetrying && !tray->FRetryWait.Pending() && !tray->ScheduleRetry())
            tray->StopRetrying();
    });
}

void TTrayIcon::StopRetrying() {
    if (!FRetrying)
        return;
    FRetrying = false;
    FRetryWait.Cancel();
}

bool TTrayIcon::TryAddAgain() {
    // A busy shell may take an add it reported as refused: the delete keeps
    // the retry from being refused as a second add of the same icon.
    ShellNotifyIcon(NIM_DELETE, FNotifyData.get());
    try {
        NotifyShell(naAdd);
    } catch (const ENotifyIconError&) {
        return false;
    }
    return true;
}

void TTrayIcon::RetryTimer() {
    if (TryAddAgain() || !FRetrying)
        return;
    if (GetTickCount() - FRetryStart < TrayRetryPeriod)
        return;
    StopRetrying();
    // Without the icon the user could not reach the program at all.
    if (OnAddRefused)
        OnAddRefused(this);
    throw ENotifyIconError();
}

void TTrayIcon::StartClickWait() {
    if (!FClickWait.PostAfter(GetDoubleClickTime() + kClickWaitMargin,
                              [this] { ClickWaitEnded(); }))
        throw Exception("SetTimer failed (" + IntToStr(static_cast<int>(GetLastError())) + ")");
    FClickPending = true;
}

void TTrayIcon::ClickWaitEnded() {
    const bool fire = OnClick && FClickPending;
    // Cleared first: OnClick may free the icon or run a message loop.
    FClickPending = false;
    if (fire)
        OnClick(this);
}

void TTrayIcon::CancelClick() {
    FClickPending = false;
    StopClickWait();
}

void TTrayIcon::StopClickWait() {
    FClickWait.Cancel();
}

void TTrayIcon::IconChanged() {
    if (FAdded)
        NotifyShell(naModify);
}

void TTrayIcon::ReadState() {
    if (!FTipCleared) {
        FTipCleared = true;
        SetTipHelp("");
    }
    TComponent::ReadState();
}

void TTrayIcon::Loaded() {
    FTipCleared = false;
    if (!Designing()) {
        // Read with the form, at the start of the program: a shell that
        // cannot take the icon yet is asked again, later.
        try {
            NotifyShell(naAdd);
        } catch (const ENotifyIconError&) {
            StartRetrying();
        }
    }
    TComponent::Loaded();
}

void TTrayIcon::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove)
        return;
    // By identity: a component being destroyed no longer has its own type.
    // One menu may serve both buttons, and its notice comes once.
    if (FLBPopupMenu && component == FLBPopupMenu)
        FLBPopupMenu = nullptr;
    if (FRBPopupMenu && component == FRBPopupMenu)
        FRBPopupMenu = nullptr;
    if (FAnimateIcons && component == FAnimateIcons)
        FAnimateIcons = nullptr;
}

// ------------------------------------------------------------ end of program

void StopTrayIcons() {
    // Icons normally go with their owners; one whose owner outlived the
    // program's forms is taken from the notification area here.
    while (TrayIconList().Count() > 0) {
        const int last = TrayIconList().Count() - 1;
        delete static_cast<TTrayIcon*>(TrayIconList().Objects(last));
    }
    TrayIconList().Clear();
    TaskbarWatcher::Release();
}

void StopCallbackWindow() {
    delete TheCallbackWindow; // clears TheCallbackWindow
}
