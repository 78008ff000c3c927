// How a chosen path becomes the candidate and then a registered root.
#include "mainwindow/UnMein.h"

#include <shellapi.h>

#include "mainwindow/BusyCursor.h"
#include "catalogue/Strfunc.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "mainwindow/UnGlobal.h"

namespace {

// Byte for byte, letter case counting: the list's own IndexOf ignores case.
bool HoldsExactly(const TStringList& list, const std::string& path) {
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] == path)
            return true;
    return false;
}

} // namespace

// The three ways of choosing a path: the folder dialog, the file dialog and
// a drop on the window.

void TFmMein::btnSelectFolderClick(TObject*) {
    if (!SelectFolderDialog1->Execute())
        return;
    OfferCandidate(SelectFolderDialog1->SelectDir());
}

void TFmMein::DropDst1FileDrop(TObject*, TStringList* files, int, int) {
    PageControl1->SetActivePage(TabSheet1);
    // Only the first name is offered; the others and the point are ignored.
    if (files && files->Count() > 0)
        OfferCandidate(files->Strings(0));
}

void TFmMein::btnSelectFileClick(TObject*) {
    if (OpenDialog1->Execute())
        OfferCandidate(OpenDialog1->FileName);
}

void TFmMein::OfferCandidate(const std::string& path) {
    // The box is read now: ticking it later does not register this one.
    if (SelectCandidate(path) && CheckBox1->Checked())
        RegisterCandidate();
}

bool TFmMein::SelectCandidate(const std::string& path) {
    // A path the list file cannot hold is refused before anything changes.
    FStoredPaths.RequireStoredForm(path);
    if (!FRegistered &&
        AskYesNoCancel(
            "現在表示中のファイルはまだ未登録です。\r\n新しいファイルを読み込んでもかまいま"
            "せんか？") != IDYES)
        return false;
    if (NoDuplicate && HoldsExactly(*FLaunchList, path)) {
        Inform("既に登録済みのファイルです。");
        return false;
    }
    FCandidate = path;
    Label1->SetCaption(WrapText(path, 40));
    ShowCandidateIcon(path);
    FRegistered = false;
    btnRegist->SetEnabled(true);
    return true;
}

void TFmMein::ShowCandidateIcon(const std::string& path) {
    SHFILEINFOW info{};
    // After a failed call the structure may hold anything: no icon then.
    if (!SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info, SHGFI_ICON))
        info.hIcon = nullptr;
    // Image1 owns the handle from here on; none empties the picture.
    Image1->SetIcon(info.hIcon);
}

void TFmMein::RegisterCandidate() {
    if (Trim(FCandidate).empty()) {
        Inform("登録対象ファイルがありません。");
        return;
    }
    if (NoDuplicate && FRegistered) {
        Inform("既に登録されています。");
        return;
    }
    const std::string path = FCandidate;
    FRegistList->Add(path);
    TBusyCursor busy;
    AppendRoot(path);
    FRegistered = true;
}

void TFmMein::btnRegistClick(TObject*) {
    RegisterCandidate();
    // Also after a refusal: the view is emptied whatever happened.
    btnRegist->SetEnabled(false);
    ClearCandidateView();
}
