// A component that makes a window accept files dragged from the shell and
// reports each drop as one event with every name and the drop point.
#pragma once

#include "components/CTLHOOK.h"

#include <shellapi.h>

using TFileDropEvent = std::function<void(TObject* sender, TStringList* files, int x, int y)>;

class TDropDst : public TControlHook {
public:
    explicit TDropDst(TComponent* owner);
    ~TDropDst() override;

    void Loaded() override;

    using TControlHook::SetTarget;
    using TControlHook::Target;

    bool AcceptDrop() const { return FAcceptDrop; }
    void SetAcceptDrop(bool value);

    TFileDropEvent OnFileDrop;

protected:
    void TargetNotify(TTargetReason reason) override;
    void HookedWndProc(HWND wnd, TMessage& message) override;

private:
    void UpdateAcceptFiles();
    void DropFiles(HDROP drop);

    bool FAcceptDrop = true;
};
