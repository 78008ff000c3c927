// The windows laid out at the display's resolution: every 96-DPI figure of
// the design scaled as the system scales (MulDiv), fonts and icons too.
// Built once per resolution; each program runs where Wine is set to it.
#include <atomic>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/DialogDriver.h"
#include "platform/Dpi.h"
#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "support/TestSupport.h"
#include "mainwindow/UnMein.h"
#include "mainwindow/Unopen.h"

#ifndef DORVANE_TEST_DPI
#error "DORVANE_TEST_DPI: the resolution the test program's Wine prefix is set to"
#endif

namespace {

// Measures live windows against design figures passed through At, so a failure means the program
// and the system's own scaling disagree by at least a pixel. ScaledLayout first makes sure that
// the system, then the new form, really run at kDpi, because the expected numbers hold only there.
// Control positions flow from DesignPlaces into ExpectLaidOutAt, which takes the resolution as an
// argument so that one table also serves the change to another monitor and back. The splash window
// is tested apart, without the fixture.
constexpr int kDpi = DORVANE_TEST_DPI;

int At(int value, int dpi) {
    return MulDiv(value, dpi, 96);
}

// A control's rectangle in its parent's client coordinates.
RECT RectInParent(TWinControl* control, TWinControl* parent) {
    RECT r{};
    GetWindowRect(control->Handle(), &r);
    // GetWindowRect answers in screen coordinates. The null source window stands for the screen,
    // and the count is 2 because a RECT is converted as its two corner points.
    MapWindowPoints(nullptr, parent->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LONG FontHeight(HWND window) {
    LOGFONTW font{};
    // If the window returns no font, GetObjectW fills nothing in and the height stays 0, which
    // cannot match the negative heights expected below.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfHeight;
}

SIZE IconSize(HICON icon) {
    ICONINFO info{};
    // A size of 0 by 0 makes the caller's comparison fail, so a bad icon handle is reported there.
    if (!GetIconInfo(icon, &info))
        return SIZE{0, 0};
    BITMAP bm{};
    // GetIconInfo hands out bitmaps that the caller must delete; the icon itself stays with its
    // owner. A monochrome icon has no colour bitmap, so its mask is measured instead.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    // A monochrome icon's mask holds two pictures one above the other: a 16 by 16 icon has a mask
    // 32 high, halved here to 16.
    SIZE size{bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

// Where the design puts a control, at 96 DPI; -1: the control sizes itself
// (labels to their text, combo boxes to their font, etched lines to the
// line). Controls without text have no font to check.
struct Place {
    TWinControl* control;
    TWinControl* parent;
    // Left and top are always checked; only width and height may be -1.
    int left, top, width, height;
    bool text = true;
};

// Left and top count from the client area of the row's parent, so controls on a tab sheet are
// placed within that sheet. Near-equal figures are not interchangeable: Button4 is 24 high beside
// Button5 with 25, which at 144 DPI becomes 36 against 38.
std::vector<Place> DesignPlaces(TFmMein& f) {
    return {
        {f.PageControl1, &f, 8, 0, 433, 169},
        {f.btnSelectFolder, f.TabSheet1, 8, 8, 89, 25},
        {f.btnSelectFile, f.TabSheet1, 104, 8, 89, 25},
        {f.CheckBox1, f.TabSheet1, 32, 40, 377, 17},
        {f.Bevel1, f.TabSheet1, 8, 64, -1, -1, false},
        {f.Label1, f.TabSheet1, 80, 96, -1, -1},
        {f.Image1, f.TabSheet1, 32, 102, 32, 32, false},
        {f.btnRegist, f.TabSheet1, 328, 109, 89, 25},
        {f.Button1, f.TabSheet1, 246, 8, 75, 25},
        {f.BitBtn1, f.TabSheet1, 326, 8, 91, 25},
        {f.ComboBox3, f.TabSheet2, 16, 8, 169, -1},
        {f.CheckBox3, f.TabSheet2, 200, 8, 209, 17},
        {f.Bevel2, f.TabSheet2, 8, 40, 409, 49, false},
        {f.Label2, f.TabSheet2, 24, 48, -1, -1},
        {f.Label3, f.TabSheet2, 24, 67, -1, -1},
        {f.ComboBox1, f.TabSheet2, 72, 64, 145, -1},
        {f.Label4, f.TabSheet2, 224, 67, -1, -1},
        {f.ComboBox2, f.TabSheet2, 264, 64, 145, -1},
        {f.Button5, f.TabSheet2, 248, 104, 75, 25},
        {f.Button4, f.TabSheet2, 336, 104, 75, 24},
        {f.Label5, f.TabSheet3, 24, 16, -1, -1},
        {f.Label6, f.TabSheet3, 24, 40, -1, -1},
        {f.SpeedButton2, f.TabSheet3, 96, 64, 145, 25},
        {f.SpeedButton1, f.TabSheet3, 264, 64, 145, 25},
        {f.Bevel3, f.TabSheet3, 8, 96, -1, -1, false},
        {f.Button3, f.TabSheet3, 96, 109, 145, 25},
        {f.Button2, f.TabSheet3, 264, 109, 145, 25},
    };
}

// Every control of the main window where the design puts it at `dpi`,
// the tree by the resize rule, fonts of 12 pixels at 96 DPI.
void ExpectLaidOutAt(TFmMein& form, int dpi) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    for (const Place& p : DesignPlaces(form)) {
        SCOPED_TRACE(p.control->Name());
        // The parent is checked first, since the coordinates that follow mean something only
        // relative to it.
        EXPECT_EQ(GetParent(p.control->Handle()), p.parent->Handle());
        const RECT r = RectInParent(p.control, p.parent);
        EXPECT_EQ(r.left, At(p.left, dpi));
        EXPECT_EQ(r.top, At(p.top, dpi));
        if (p.width >= 0) {
            EXPECT_EQ(r.right - r.left, At(p.width, dpi));
        }
        if (p.height >= 0) {
            // The extent is scaled by itself, not as the difference of two scaled edges. For
            // btnRegist at 120 DPI, top 109 and height 25 give 136 and 31, while scaling the
            // bottom edge 134 gives 168 and would make the height 32.
            EXPECT_EQ(r.bottom - r.top, At(p.height, dpi));
        }
        if (p.text) {
            // A negative font height counts the characters without internal leading: 12 pixels at
            // 144 DPI are expected as -18.
            EXPECT_EQ(FontHeight(p.control->Handle()), -At(12, dpi));
        }
    }
    RECT window{};
    GetWindowRect(form.Handle(), &window);
    const RECT tree = RectInParent(form.TreeView1, &form);
    EXPECT_EQ(tree.left, At(8, dpi));
    EXPECT_EQ(tree.top, At(176, dpi));
    // The tree is tied to the outer size of the window, borders and title included. At 96 DPI the
    // design size of 459 by 425 leaves it 433 by 209, the same width as PageControl1.
    EXPECT_EQ(tree.right - tree.left, (window.right - window.left) - At(26, dpi));
    EXPECT_EQ(tree.bottom - tree.top, (window.bottom - window.top) - At(216, dpi));
    EXPECT_EQ(SendMessageW(form.TreeView1->Handle(), TVM_GETINDENT, 0, 0), At(19, dpi));
}

// Its boxes are shown for real, to be measured on the screen.
class ScaledLayout : public MainFormTest {
protected:
    ScaledLayout() : MainFormTest(Start::Created, Boxes::Real) {}
    void SetUp() override {
        // Everything below means something only at the resolution this
        // program was built for.
        ASSERT_EQ(SystemDpi(), kDpi) << "the Wine prefix is not set to " << kDpi << " DPI";
        MainFormTest::SetUp();
        // The form exists only after the base SetUp. The check before it needs no form and, when
        // it fails, returns before one is built.
        ASSERT_EQ(WindowDpi(form->Handle()), kDpi);
    }
};

TEST_F(ScaledLayout, MainWindowAndItsControls) {
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    EXPECT_EQ(r.left, At(192, kDpi));
    EXPECT_EQ(r.top, At(107, kDpi));
    EXPECT_EQ(r.right - r.left, At(459, kDpi));
    EXPECT_EQ(r.bottom - r.top, At(425, kDpi));
    ExpectLaidOutAt(*form, kDpi);
    // The red button has a font of its own.
    EXPECT_FALSE(form->BitBtn1->ParentFont);
    // ParentFont being false means this button does not take the form's font, so its height is
    // worth checking by itself.
    EXPECT_EQ(FontHeight(form->BitBtn1->Handle()), -At(12, kDpi));
}

TEST_F(ScaledLayout, NeverSmallerThanTheScaledDesignSizeAndTheTreeFollows) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    const int minWidth = At(459, kDpi), minHeight = At(425, kDpi);
    // The cases take both sides too small, one pixel short in height only, one pixel short in
    // width only, and both large enough. Each side must be held to its own minimum: at 96 DPI,
    // asking for 458 by 455 gives 459 by 455.
    for (const Case c : {Case{300, 200, minWidth, minHeight},
                         Case{minWidth + 40, minHeight - 1, minWidth + 40, minHeight},
                         Case{minWidth - 1, minHeight + 30, minWidth, minHeight + 30},
                         Case{minWidth + 200, minHeight + 100, minWidth + 200, minHeight + 100}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        SetWindowPos(form->Handle(), nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
        RECT r{};
        GetWindowRect(form->Handle(), &r);
        EXPECT_EQ(r.right - r.left, c.expectedWidth);
        EXPECT_EQ(r.bottom - r.top, c.expectedHeight);
        EXPECT_EQ(form->TreeView1->Left(), At(8, kDpi));
        EXPECT_EQ(form->TreeView1->Top(), At(176, kDpi));
        EXPECT_EQ(form->TreeView1->Width(), c.expectedWidth - At(26, kDpi));
        EXPECT_EQ(form->TreeView1->Height(), c.expectedHeight - At(216, kDpi));
    }
}

TEST_F(ScaledLayout, SmallIconsComeAtTheSystemSmallIconSize) {
    EXPECT_EQ(SmallIconSize(), At(16, kDpi));
    int width = 0, height = 0;
    // Asked before anything is registered, so this is the size the list was set up with, not one
    // taken from an added icon.
    ImageList_GetIconSize(form->ImageList1->Handle(), &width, &height);
    EXPECT_EQ(width, At(16, kDpi));
    EXPECT_EQ(height, At(16, kDpi));
    // A registered file's icon goes into the list at that size, and the
    // tree and the launcher menu draw from that list.
    RegisterPaths(*form, {folder.File("a.txt"), folder.Path()});
    Click(form->Button5); // "再構築"
    // Two paths were registered, so two images are the least to expect; the assertion also keeps
    // GetIcon(0) from asking an empty list.
    ASSERT_GE(form->ImageList1->Count(), 2);
    const IconHandle icon(form->ImageList1->GetIcon(0));
    const SIZE size = IconSize(icon.get());
    EXPECT_EQ(size.cx, At(16, kDpi));
    EXPECT_EQ(size.cy, At(16, kDpi));
    // Comparing handles shows that the tree uses this very list, not a copy with equal pictures.
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(
                  SendMessageW(form->TreeView1->Handle(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0)),
              form->ImageList1->Handle());
    EXPECT_EQ(form->PopupMenu1->Images, form->ImageList1);
}

TEST_F(ScaledLayout, TheTrayIconIsTheSmallPictureOfTheProgramIcon) {
    const SIZE size = IconSize(form->TrayIcon1->Icon()->Handle());
    EXPECT_EQ(size.cx, At(16, kDpi));
    EXPECT_EQ(size.cy, At(16, kDpi));
}

// A real box, read from a helper thread and answered there.
RECT ShownBoxRect(const std::function<void()>& show, int button) {
    RECT rect{};
    // The box holds the calling thread until it is answered, so finding, measuring and answering
    // it happen in the second function. If no box appears, the rectangle stays all zero and the
    // caller's comparisons fail.
    RunAnswered(
        [&] {
            show();
            return true;
        },
        [&](const std::atomic<bool>& stop) {
            HWND box = WaitForDialog(false, stop);
            if (!box)
                return;
            // Measured before the click, because the answer closes the box and its handle is then
            // no longer valid.
            GetWindowRect(box, &rect);
            // This is the message a real button sends its parent: identifier and notification in
            // one parameter, the button's handle in the other. The button must be one the box has,
            // IDYES for the question and IDOK for the information.
            SendMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
        });
    return rect;
}

TEST_F(ScaledLayout, MessageBoxesKeepTheirScaledOffsetsFromTheWindow) {
    RECT window{};
    GetWindowRect(form->Handle(), &window);
    const RECT question = ShownBoxRect([&] { form->AskYesNoCancel("質問"); }, IDYES);
    EXPECT_EQ(question.left, window.left + At(100, kDpi));
    EXPECT_EQ(question.top, window.top + At(170, kDpi));
    const RECT info = ShownBoxRect([&] { form->Inform("お知らせ"); }, IDOK);
    EXPECT_EQ(info.left, window.left + At(80, kDpi));
    EXPECT_EQ(info.top, window.top + At(170, kDpi));
}

// The system sends WM_DPICHANGED when the window goes to a monitor of
// another resolution, with the rectangle it suggests there.
void MoveToMonitorAt(TFmMein& form, int dpi, const RECT& suggested) {
    // Both halves of the first parameter carry the resolution, for x and y. The rectangle is
    // passed by pointer, which is valid because SendMessageW returns only after the message is
    // handled.
    SendMessageW(form.Handle(), kDpiChangedMessage, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
}

TEST_F(ScaledLayout, AnotherMonitorsResolutionLaysTheWindowOutAnew) {
    form->ShowForm();
    // This always differs from kDpi: a 96-DPI program moves to 144, every other one to 96.
    const int other = kDpi == 96 ? 144 : 96;
    // Larger than the scaled minimum, so the window can take the rectangle unchanged: at 144 DPI
    // it is 750 by 660 against a minimum of 689 by 638.
    const RECT there{40, 30, 40 + At(500, other), 30 + At(440, other)};
    MoveToMonitorAt(*form, other, there);
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    EXPECT_EQ(r.left, there.left);
    EXPECT_EQ(r.top, there.top);
    EXPECT_EQ(r.right, there.right);
    EXPECT_EQ(r.bottom, there.bottom);
    ExpectLaidOutAt(*form, other);
    // The size limit is the other monitor's now.
    SetWindowPos(form->Handle(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    // The request for 100 by 100 must be raised to the minimum of the new resolution; a limit
    // still kept from kDpi would show here.
    GetWindowRect(form->Handle(), &r);
    EXPECT_EQ(r.right - r.left, At(459, other));
    EXPECT_EQ(r.bottom - r.top, At(425, other));

    // Back on the first monitor, exactly as before.
    const RECT back{192, 107, 192 + At(459, kDpi), 107 + At(425, kDpi)};
    // Returning to the design size shows whether rounding from the first change was carried along,
    // as would happen if sizes were rescaled from current pixels.
    MoveToMonitorAt(*form, kDpi, back);
    ExpectLaidOutAt(*form, kDpi);
}

TEST(ScaledSplash, SizeFontsAndPlaces) {
    ASSERT_EQ(SystemDpi(), kDpi);
    TFmOpen splash(nullptr);
    splash.Handle();
    RECT r{};
    GetWindowRect(splash.Handle(), &r);
    EXPECT_EQ(r.right - r.left, At(288, kDpi));
    EXPECT_EQ(r.bottom - r.top, At(168, kDpi));
    // Centred on the whole primary screen, not the work area. On a screen 1024 wide at 96 DPI, the
    // left edge is (1024 - 288) / 2 = 368.
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - At(288, kDpi)) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - At(168, kDpi)) / 2);
    struct Label {
        TWinControl* control;
        int left, top, width, height, pixels;
    };
    const RECT panel = RectInParent(splash.Panel1, &splash);
    EXPECT_EQ(panel.left, At(2, kDpi));
    EXPECT_EQ(panel.top, At(3, kDpi));
    EXPECT_EQ(panel.right - panel.left, At(281, kDpi));
    EXPECT_EQ(panel.bottom - panel.top, At(161, kDpi));
    for (const Label& l :
         {Label{splash.Label1, 48, 29, 187, 19, 19}, Label{splash.Label2, 89, 69, 108, 15, 15},
          Label{splash.Label3, 120, 104, 117, 12, 12}}) {
        SCOPED_TRACE(l.control->Name());
        // The labels count from the panel, not the window, so the panel's own place is checked
        // before them.
        const RECT lr = RectInParent(l.control, splash.Panel1);
        EXPECT_EQ(lr.left, At(l.left, kDpi));
        EXPECT_EQ(lr.top, At(l.top, kDpi));
        EXPECT_EQ(lr.right - lr.left, At(l.width, kDpi));
        EXPECT_EQ(lr.bottom - lr.top, At(l.height, kDpi));
        EXPECT_EQ(FontHeight(l.control->Handle()), -At(l.pixels, kDpi));
    }
}

} // namespace
