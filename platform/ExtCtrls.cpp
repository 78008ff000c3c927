/*
 * Implements three simple window controls: a panel that paints itself, and a bevel and an icon
 * image that rely on the system's STATIC class. CreateParams picks the class and styles, and
 * CreateWnd finishes what needs an existing window.
 */
#include "platform/ExtCtrls.h"

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {}

void TPanel::CreateParams(TCreateParams& params) {
    params.WindowClass = "TDorvanePanel";
    params.OwnClass = true;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

void TPanel::WndProc(TMessage& message) {
    if (message.Msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(Handle(), &ps);
        RECT r{};
        GetClientRect(Handle(), &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        EndPaint(Handle(), &ps);
        message.Result = 0;
        return;
    }
    TWinControl::WndProc(message);
}

TBevel::TBevel(TComponent* owner) : TWinControl(owner) {}

void TBevel::CreateParams(TCreateParams& params) {
    params.WindowClass = "STATIC";
    params.OwnClass = false;
    params.Style =
        WS_CHILD | WS_CLIPSIBLINGS | (Shape == bsTopLine ? SS_ETCHEDHORZ : SS_ETCHEDFRAME);
    // Style counts only for bsBox; a bsTopLine bevel looks the same lowered or raised.
    params.ExStyle =
        WS_EX_TRANSPARENT | (Shape == bsBox && Style == bvLowered ? WS_EX_STATICEDGE : 0);
}

void TBevel::CreateWnd() {
    // A bevel only frames the controls around it: it stays behind them.
    SetWindowPos(Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TImage::TImage(TComponent* owner) : TWinControl(owner) {}

TImage::~TImage() {
    // The static control must let go of the icon before it is destroyed.
    if (HandleAllocated())
        SendMessageW(Handle(), STM_SETICON, 0, 0);
}

void TImage::CreateParams(TCreateParams& params) {
    params.WindowClass = "STATIC";
    params.OwnClass = false;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | SS_ICON | SS_CENTERIMAGE | SS_REALSIZECONTROL;
}

void TImage::CreateWnd() {
    // Hands over an icon assigned before the window existed, which SetIcon could only store. The
    // bounds are applied again afterwards because a static control can resize itself to its icon.
    SendMessageW(Handle(), STM_SETICON, reinterpret_cast<WPARAM>(FIcon.get()), 0);
    SetWindowPos(Handle(), nullptr, Left(), Top(), Width(), Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TImage::SetIcon(HICON icon) {
    // The control gets the new icon before reset gives up the old one, so it never holds a
    // destroyed icon in between.
    if (HandleAllocated())
        SendMessageW(Handle(), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    FIcon.reset(icon);
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, TRUE);
}
