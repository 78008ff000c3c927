// Panels, bevels and images.
#pragma once

#include "platform/Controls.h"
#include "platform/Handles.h"

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;
};

enum TBevelShape { bsTopLine, bsBox };
enum TBevelStyle { bvLowered, bvRaised };

class TBevel : public TWinControl {
public:
    explicit TBevel(TComponent* owner);
    TBevelShape Shape = bsBox;
    TBevelStyle Style = bvLowered;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
};

// Shows one icon; owns it from the moment it is assigned.
class TImage : public TWinControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    // Takes ownership of the icon; none empties the picture.
    void SetIcon(HICON icon);
    HICON Icon() const { return FIcon.get(); }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    IconHandle FIcon;
};
