#include "components/DROPDST.h"

#include "platform/Guarded.h"
#include "platform/Unicode.h"

TDropDst::TDropDst(TComponent* owner) : TControlHook(owner) {
    FAcceptDrop = true;
}

TDropDst::~TDropDst() = default;

void TDropDst::Loaded() {
    TControlHook::Loaded();
    UpdateAcceptFiles();
}

void TDropDst::SetAcceptDrop(bool value) {
    if (value == FAcceptDrop)
        return;
    FAcceptDrop = value;
    UpdateAcceptFiles();
}

void TDropDst::TargetNotify(TTargetReason reason) {
    TControlHook::TargetNotify(reason);
    UpdateAcceptFiles();
}

void TDropDst::UpdateAcceptFiles() {
    if (HookedWnd())
        DragAcceptFiles(HookedWnd(), FAcceptDrop ? TRUE : FALSE);
}

void TDropDst::HookedWndProc(HWND wnd, TMessage& message) {
    if (message.Msg != WM_DROPFILES) {
        TControlHook::HookedWndProc(wnd, message);
        return;
    }
    const auto drop = reinterpret_cast<HDROP>(message.WParam);
    // An error is shown here, not by the hook's own guard: the drop is this
    // window's to finish, whatever the handler did.
    Guarded(this, [&] { DropFiles(drop); });
    DragFinish(drop);
    message.Result = 0;
}

void TDropDst::DropFiles(HDROP drop) {
    if (!OnFileDrop)
        return;
    TStringList files;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // At most 260 characters are written, the terminating zero included.
        wchar_t buffer[261] = {};
        DragQueryFileW(drop, i, buffer, 260);
        files.Add(Utf8(buffer));
    }
    POINT point{};
    DragQueryPoint(drop, &point);
    OnFileDrop(this, &files, point.x, point.y);
}
