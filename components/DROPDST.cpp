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

void TDropDst::TargetNotify(int reason) {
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
    // An error is shown here, not by the stub: the drop is this window's
    // to finish, whatever the handler did.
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
        // Asked for its length first: a dropped path may be longer than
        // MAX_PATH.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(static_cast<size_t>(length) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
        files.Add(Utf8(name));
    }
    POINT point{};
    DragQueryPoint(drop, &point);
    OnFileDrop(this, &files, point.x, point.y);
}
