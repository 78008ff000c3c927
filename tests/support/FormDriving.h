// Driving the main window from a test: clicks as the controls send them,
// the catalogue set from a list, file dialogs answered without a window,
// and a guard against message boxes no test asked for.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "platform/Dialogs.h"
#include "support/TestSupport.h"

class TFmMein;
class TTreeNode;
class TTreeView;
class TWinControl;

// A click as the control's parent receives it from the control, so that the
// wiring and the error handling of the window procedure take part.
void Click(TWinControl* control);

// Presses and releases the left button on the node's expand button, as
// the mouse does; false when its row shows no button.
bool ClickExpandButton(TTreeView* tree, TTreeNode* node);

// Makes `paths` the registration list and builds the catalogue from it
// alone (tree, menu and launch list), its listings arrived: as loading a
// list file of those lines does, so an entry its volume says is gone is
// dropped.
void SetCatalogue(TFmMein& form, const std::vector<std::string>& paths);

// Registers each path as the user does, one after the other: chosen as the
// candidate, then 登録 (or at once, when that box is ticked); its listing
// arrived. Nothing may be pending, and the duplicate rule must let each in.
void RegisterPaths(TFmMein& form, const std::vector<std::string>& paths);

// The user makes `path` the startup file with "起動ファイル変更", its dialog
// answered with it.
void ChooseStartupFile(TFmMein& form, const std::string& path);

// Handles messages until the catalogue shows every listing it asked for
// (they are read in the background); false when that takes longer than
// `limitMs`.
bool SettleCatalogue(TFmMein& form, DWORD limitMs = 60000);

// Handles messages until the catalogue has settled and every icon of the catalogue is in place
// (they arrive in the background); false when that takes longer than `limitMs`.
bool SettleIcons(TFmMein& form, DWORD limitMs = 60000);

// Answers every file dialog with a name (an empty name cancels) and keeps
// the requests in order; puts the previous handler back when it goes. A
// cancel hands back kCancelledName, which the caller must ignore.
constexpr char kCancelledName[] = "C:\\cancelled\\ignored.dvn";

class FileDialogAnswer {
public:
    explicit FileDialogAnswer(std::string name = std::string());
    ~FileDialogAnswer();
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

    // The answer to the dialogs that come next.
    void Answer(std::string name) { FName = std::move(name); }
    const std::vector<TFileDialogRequest>& Requests() const { return FRequests; }

private:
    std::string FName;
    std::vector<TFileDialogRequest> FRequests;
    TFileDialogHandler FPrevious;
};

// A copy of the system's application icon, owned by the caller.
HICON SystemIcon();

// A tree view that refuses every item after the first `accepted` ones, as a
// system out of resources would: the catalogue's build fails there. For as
// long as the object lives, on the program's own calls.
class TreeInsertRefusal {
public:
    explicit TreeInsertRefusal(int accepted);
    ~TreeInsertRefusal();
    TreeInsertRefusal(const TreeInsertRefusal&) = delete;
    TreeInsertRefusal& operator=(const TreeInsertRefusal&) = delete;

    // True once the stand-in is in place.
    bool Ok() const;
};
