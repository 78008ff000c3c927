// The task tray icon: one icon in the taskbar notification area, its tip,
// and its mouse notifications turned into events and popup menus.
#pragma once

#include <memory>
#include <string>

#include <windows.h>
#include <shellapi.h>

#include "platform/Classes.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/UiThread.h"

class TImageList;
class TPopupMenu;
class TTrayIcon;

// The shell's callback message for every tray icon (WM_USER + 200).
constexpr UINT WM_TRAYNOTIFY = WM_USER + 200;
static_assert(WM_TRAYNOTIFY == 1224, "the tray's callback message");

// The first version of the shell's record: all the component fills.
constexpr DWORD kNotifyIconDataSize = NOTIFYICONDATAW_V1_SIZE;
#ifndef _WIN64
static_assert(NOTIFYICONDATAW_V1_SIZE == 152, "first-version NOTIFYICONDATAW on 32-bit Windows");
#endif

class ENotifyIconError : public Exception {
public:
    ENotifyIconError() : Exception("タスクトレイにアイコンを登録できません。") {}
};

// The shell call the component makes; Shell_NotifyIconW unless a test
// watches the calls. Returns the previous one, as the other test seams do.
using TShellNotifyIcon = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
TShellNotifyIcon SetShellNotifyIcon(TShellNotifyIcon call);

// A shell that refuses the icon while the form is read (at a logon, before
// the taskbar exists) is asked again every interval until the period has
// passed; tests shorten both.
extern UINT TrayRetryInterval; // milliseconds
extern DWORD TrayRetryPeriod;  // milliseconds

// The live tray icons: the ID as decimal text, the icon attached. IDs grow
// from first to last entry.
TStringList& TrayIconList();

// The zero-size window that receives message 1224 for every tray icon.
class TCallbackWindow : public TWinControl {
public:
    explicit TCallbackWindow(TComponent* owner);
    ~TCallbackWindow() override;

    // The tray icon named by the latest notification (none once freed).
    TTrayIcon* CurrentTray() const { return FCurrentTray; }

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;

private:
    friend class TTrayIcon;
    void WMTrayNotify(TMessage& message);
    void ButtonDown(TTrayIcon* tray, TMouseButton button, int x, int y);
    void LeftButtonUp(TTrayIcon* tray, int x, int y);
    // The icons' click waits end with the window that reported the clicks.
    static void ForgetClickWaits();

    TTrayIcon* FCurrentTray = nullptr;
};

// The one callback window, or none (before the first tray icon, and after
// its owner destroyed it).
TCallbackWindow* CallbackWindow();

// The end of the program's tray pieces, in this order: every tray icon
// still alive leaves the notification area and the list (with the
// taskbar watcher), then the callback window goes if its owner left it.
void StopTrayIcons();
void StopCallbackWindow();

class TTrayIcon : public TComponent {
public:
    explicit TTrayIcon(TComponent* owner);
    ~TTrayIcon() override;

    enum TNotifyAction { naAdd = 0, naModify = 1, naDelete = 2 };

    TImageList* AnimateIcons() const { return FAnimateIcons; }
    void SetAnimateIcons(TImageList* value);
    int AnimateRate() const { return FAnimateRate; }
    void SetAnimateRate(int value);
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool value) { FAutoPopup = value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    TIcon* Icon() const { return FIcon.get(); }
    void SetIcon(const TIcon* value);
    TPopupMenu* LBPopupMenu() const { return FLBPopupMenu; }
    void SetLBPopupMenu(TPopupMenu* value);
    TPopupMenu* RBPopupMenu() const { return FRBPopupMenu; }
    void SetRBPopupMenu(TPopupMenu* value);
    const std::string& TipHelp() const { return FTipHelp; }
    void SetTipHelp(const std::string& value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    // The shell still refused the icon read with the form when the retry
    // period ended; the error is reported right after.
    TNotifyEvent OnAddRefused;

    int IconID() const { return FIconID; }
    bool Added() const { return FAdded; }
    bool ClickPending() const { return FClickPending; }
    // The add made when the form was read was refused and is being retried.
    bool Retrying() const { return FRetrying; }
    // The record as last sent to the shell (none in design mode).
    const NOTIFYICONDATAW* NotifyData() const { return FNotifyData.get(); }

    HICON CurrentIconHandle() const;
    void NotifyShell(TNotifyAction action);
    // A balloon over the icon with a title and a text (an information or a
    // warning sign), which the shell shows for a while and then hides; the
    // texts are cut to what the shell takes. False when the icon is not in
    // the notification area or the shell refuses.
    bool ShowBalloon(const std::string& title, const std::string& text, bool warning = false);

    void ReadState() override;
    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TCallbackWindow;
    friend struct TaskbarWatcher;
    void IconChanged();
    // Holds a menu for one of the buttons and asks for its removal notice.
    void SetMenuReference(TPopupMenu*& field, TPopupMenu* value);
    // After the taskbar was made anew: registers the icon again.
    void AddAgain();
    // The retries of an add refused while the form was read.
    void StartRetrying();
    void StopRetrying();
    // One retry; false while the shell still refuses.
    bool TryAddAgain();
    // Asks for the next retry; false when it cannot be had.
    bool ScheduleRetry();
    // One retry when it is due: adds, or gives up once the period has passed.
    void RetryTimer();
    // The wait that tells a single click from the start of a double click,
    // and its end: a click unless a double click came meanwhile.
    void StartClickWait();
    void ClickWaitEnded();
    // No click pending any more, and no wait left running for one.
    void CancelClick();
    void StopClickWait();

    TImageList* FAnimateIcons = nullptr;
    int FAnimateRate = 500;
    bool FAutoPopup = true;
    bool FEnabled = true;
    std::unique_ptr<TIcon> FIcon;
    TPopupMenu* FLBPopupMenu = nullptr;
    TPopupMenu* FRBPopupMenu = nullptr;
    std::string FTipHelp;
    bool FVisible = false;

    int FIconID = 0;
    bool FAdded = false;
    std::unique_ptr<NOTIFYICONDATAW> FNotifyData;
    bool FClickPending = false;
    TPendingUiWork FClickWait;
    bool FTipCleared = false;
    bool FRetrying = false;
    DWORD FRetryStart = 0;
    TPendingUiWork FRetryWait; // the next retry
};
