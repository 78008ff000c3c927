// Message boxes and file dialogs. Every box the program shows goes through
// ShowMessageBox and every file dialog through TOpenDialog::Execute: the two
// places where tests may stand in for the user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/Classes.h"

struct TMessageBoxRequest {
    HWND Owner = nullptr;
    std::string Text;
    std::string Caption;
    UINT Type = MB_OK;
    // Texts for the box's buttons in their order on the box (empty: the
    // system's own texts).
    std::vector<std::string> ButtonTexts;
    // Top-left corner on screen; a coordinate below 0 keeps the box's
    // default place on that axis.
    int X = -1;
    int Y = -1;
    // The answer Esc gives (0: the system's own behaviour). A Yes/No box
    // has no Cancel button, and the system then ignores Esc.
    int EscapeAnswer = 0;
};

using TMessageBoxHandler = std::function<int(const TMessageBoxRequest&)>;

// Shows the box modally and returns the answer's code (IDYES, IDNO, ...).
int ShowMessageBox(const TMessageBoxRequest& request);

// Replaces the real box (tests only); an empty handler restores it.
// Returns the handler that was in place.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

// The real system box, placed and labelled as the request says.
int ShowSystemMessageBox(const TMessageBoxRequest& request);

// A plain box with an OK button and the application title as caption.
void ShowMessage(const std::string& text);

// ---- file dialogs

enum TOpenOption : unsigned {
    ofOverwritePrompt = 1u << 0, // ask before an existing file is replaced
    ofHideReadOnly = 1u << 1,
    ofEnableSizing = 1u << 2,
    ofFileMustExist = 1u << 3,
};
using TOpenOptions = unsigned;

// What a file dialog is asked to show; tests receive it through the seam.
struct TFileDialogRequest {
    bool Save = false;
    HWND Owner = nullptr;
    std::string Filter;     // "label|pattern|label|pattern..."
    std::string DefaultExt; // without the dot
    TOpenOptions Options = 0;
    std::string FileName; // the initial name
};

// Returns true when the user confirmed, with the chosen full path in
// fileName; false when the user cancelled.
using TFileDialogHandler =
    std::function<bool(const TFileDialogRequest& request, std::string& fileName)>;

// Replaces the real file dialogs (tests only); an empty handler restores
// them. Returns the handler that was in place.
TFileDialogHandler SetFileDialogHandler(TFileDialogHandler handler);

// The real common dialog for the request.
bool ShowSystemFileDialog(const TFileDialogRequest& request, std::string& fileName);

// "a|b|c|d" as the common dialogs take it: each part ended by a NUL, and one
// more NUL at the end. A "|" that is the trail byte of a double-byte
// character stays.
std::string FileDialogFilter(const std::string& filter);

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

    std::string Filter;
    // Added to a name typed without an extension; a leading dot is ignored.
    std::string DefaultExt;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    // The chosen full path after a confirmed Execute; also the initial name.
    std::string FileName;

    // Runs the dialog modally; true when the user confirmed.
    bool Execute();

protected:
    virtual bool IsSaveDialog() const { return false; }
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

protected:
    bool IsSaveDialog() const override { return true; }
};
