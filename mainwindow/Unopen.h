// The splash window shown while the main window is being created.
#pragma once

#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TFmOpen : public TForm {
public:
    explicit TFmOpen(TComponent* owner);
    // Shows the window and paints it at once (no message loop runs yet).
    void ShowAndPaint();

    TPanel* Panel1;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;

protected:
    void CreateParams(TCreateParams& params) override;
};

// The splash while it is on screen; none once it has been released.
extern TFmOpen* FmOpen;
