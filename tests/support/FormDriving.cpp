#include "support/FormDriving.h"

#include <gtest/gtest.h>

#include "mainwindow/UnMein.h"
#include "platform/ComCtrls.h"
#include "support/ImportPatch.h"

void Click(TWinControl* control) {
    // Sent, not posted, so the parent's handler has finished when Click returns.
    SendMessageW(GetParent(control->Handle()), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(control->Handle()), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control->Handle()));
}

bool ClickExpandButton(TTreeView* tree, TTreeNode* node) {
    const RECT row = node->DisplayRect(false);
    const int middle = (row.top + row.bottom) / 2;
    // Probes the row's middle line from left to right and lets the control itself say where its
    // button is.
    for (int x = row.left; x < row.right; ++x) {
        if (tree->GetHitTestInfoAt(x, middle) & htOnButton) {
            SendMessageW(tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, middle));
            SendMessageW(tree->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, middle));
            return true;
        }
    }
    return false;
}

void SetCatalogue(TFmMein& form, const std::vector<std::string>& paths) {
    TStringList lines;
    for (const auto& p : paths)
        lines.Add(p);
    form.UseRegistList(lines);
    if (!SettleCatalogue(form))
        ADD_FAILURE() << "the catalogue's listings did not arrive";
}

void RegisterPaths(TFmMein& form, const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        form.OfferCandidate(p);
        if (form.Candidate() != p) {
            ADD_FAILURE() << "not taken as the candidate: " << p;
            return;
        }
        if (!form.CandidateRegistered())
            form.RegisterCandidate();
    }
    if (!SettleCatalogue(form))
        ADD_FAILURE() << "the catalogue's listings did not arrive";
}

void ChooseStartupFile(TFmMein& form, const std::string& path) {
    FileDialogAnswer answer(path);
    Click(form.SpeedButton2);
    if (answer.Requests().size() != 1)
        ADD_FAILURE() << "the startup file's dialog was not shown";
}

bool SettleCatalogue(TFmMein& form, DWORD limitMs) {
    const DWORD start = GetTickCount();
    PumpMessages();
    while (!form.CatalogueSettled()) {
        // The unsigned difference stays right when the tick counter wraps round to zero.
        if (GetTickCount() - start > limitMs)
            return false;
        // Wakes early for new input; the 10 ms limit makes the loop check again even without any.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpMessages();
    }
    return true;
}

// The handler captures `this`, so the object must stay in place while installed. Nested objects
// must go in reverse order to restore the right handler.
FileDialogAnswer::FileDialogAnswer(std::string name) : FName(std::move(name)) {
    FPrevious =
        SetFileDialogHandler([this](const TFileDialogRequest& request, std::string& chosen) {
            FRequests.push_back(request);
            // A cancel still hands back a name: the caller must ignore it.
            chosen = FName.empty() ? kCancelledName : FName;
            return !FName.empty();
        });
}

FileDialogAnswer::~FileDialogAnswer() {
    SetFileDialogHandler(FPrevious);
}

// The loaded icon is shared and must not be destroyed; the copy may be.
HICON SystemIcon() {
    return CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
}

bool SettleIcons(TFmMein& form, DWORD limitMs) {
    const DWORD start = GetTickCount();
    while (!form.CatalogueSettled() || !form.IconsComplete()) {
        if (GetTickCount() - start > limitMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpMessages();
    }
    PumpMessages();
    return true;
}

namespace {

// The program hands the tree its items through SendMessageW, or straight
// to the class's procedure through CallWindowProcW: both are refused. An
// item is counted where it enters, not again on its way through the
// window's procedures (which call CallWindowProcW themselves).
ScopedImportPatch* gInsertPatch = nullptr;
ScopedImportPatch* gDirectInsertPatch = nullptr;
int gInsertsLeft = 0;
int gInsertsOnTheirWay = 0;

template <typename Forward> LRESULT InsertUnlessRefused(UINT msg, Forward forward) {
    if (msg != TVM_INSERTITEMW || gInsertsOnTheirWay > 0)
        return forward();
    if (gInsertsLeft <= 0)
        return 0;
    --gInsertsLeft;
    ++gInsertsOnTheirWay;
    const LRESULT result = forward();
    --gInsertsOnTheirWay;
    return result;
}

LRESULT WINAPI RefusingSendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return InsertUnlessRefused(msg, [&] {
        return gInsertPatch->Original<decltype(&SendMessageW)>()(wnd, msg, wParam, lParam);
    });
}

LRESULT WINAPI RefusingCallWindowProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam,
                                      LPARAM lParam) {
    return InsertUnlessRefused(msg, [&] {
        return gDirectInsertPatch->Original<decltype(&CallWindowProcW)>()(proc, wnd, msg, wParam,
                                                                          lParam);
    });
}

} // namespace

TreeInsertRefusal::TreeInsertRefusal(int accepted) {
    gInsertsLeft = accepted;
    gInsertPatch =
        new ScopedImportPatch("SendMessageW", reinterpret_cast<void*>(&RefusingSendMessage));
    gDirectInsertPatch =
        new ScopedImportPatch("CallWindowProcW", reinterpret_cast<void*>(&RefusingCallWindowProc));
}

TreeInsertRefusal::~TreeInsertRefusal() {
    delete gDirectInsertPatch;
    gDirectInsertPatch = nullptr;
    delete gInsertPatch;
    gInsertPatch = nullptr;
}

bool TreeInsertRefusal::Ok() const {
    return gInsertPatch && gInsertPatch->Ok() && gDirectInsertPatch && gDirectInsertPatch->Ok();
}
