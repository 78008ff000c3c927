/*
 * Builds a small borderless splash of one panel and three labels, centred on the primary screen
 * and painted without waiting for a message loop.
 */
#include "mainwindow/Unopen.h"

TFmOpen* FmOpen = nullptr;

namespace {

TLabel* MakeLabel(TFmOpen* form, TWinControl* parent, const char* name, int left, int top,
                  int width, int height, const char* text, int pixels, COLORREF color) {
    auto* label = new TLabel(form);
    label->SetName(name);
    label->ParentFont = false;
    label->Font()->Height = -pixels;
    label->Font()->Color = color;
    // Off before the caption is set, so the text cannot resize the label.
    label->AutoSize = false;
    label->SetDesignBounds(left, top, width, height);
    label->SetCaption(text);
    label->SetParent(parent);
    return label;
}

} // namespace

TFmOpen::TFmOpen(TComponent* owner) : TForm(owner) {
    SetName("FmOpen");
    // Centred on the primary screen, whose resolution is the system's.
    const int width = Scaled(288), height = Scaled(168);
    // Half the leftover space goes on each side: 288 wide on a 1920-pixel screen puts the left
    // edge at 816.
    SetBounds((GetSystemMetrics(SM_CXSCREEN) - width) / 2,
              (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height);

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetDesignBounds(2, 3, 281, 161);
    Panel1->SetParent(this);

    Label1 =
        MakeLabel(this, Panel1, "Label1", 48, 29, 187, 19, "Dorvane v1.00", 19, RGB(0, 0, 255));
    Label1->Font()->Bold = true;
    Label1->Font()->Italic = true;
    Label2 = MakeLabel(this, Panel1, "Label2", 89, 69, 108, 15, "初期化中・・・・・・", 15,
                       RGB(255, 0, 0));
    Label3 =
        MakeLabel(this, Panel1, "Label3", 120, 104, 117, 12, "(C) 2026 Dorvane", 12, CLR_INVALID);
}

void TFmOpen::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    // Assigned, not OR-ed in, so any caption or border bits from the base call are dropped.
    params.Style = WS_POPUP | WS_CLIPCHILDREN;
    params.ExStyle = WS_EX_TOOLWINDOW;
}

void TFmOpen::ShowAndPaint() {
    Show();
    // Sends WM_PAINT directly, bypassing the queue; Show comes first because a hidden window has
    // nothing to paint.
    UpdateWindow(Handle());
}
