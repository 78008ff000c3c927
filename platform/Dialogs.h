// Message boxes. Every box the program shows goes through ShowMessageBox,
// the one place where tests may stand in for the user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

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
