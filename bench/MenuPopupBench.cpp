// Times popping up the launcher menu from the tray icon, with a catalogue
// of 10,000 items against one of 10: from posting the tray's right-button
// message until the menu window (#32768) is visible. The first pop-up after
// the catalogue changed builds the native menu; repeated pop-ups of an
// unchanged catalogue must reuse it. That is checked, not assumed: after
// the first pop-up a mark goes into the native menu's first item (its item
// data, which the program never sets), and a rebuild would lose it.
//
// Two layouts of 10,000 files: 10 registered folders of 1,000 files each,
// expanded (the top menu holds 10 folders; their items are made as a
// folder opens), and the 10,000 files registered one by one (all of them
// in the top menu).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "bench/BenchSupport.h"
#include "support/MenuDriver.h"
#include "launch/ShellLink.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

constexpr ULONG_PTR kMark = 0x5EED;
constexpr int kRepeats = 10;

struct Popup {
    double Seconds = 0;
    HMENU Menu = nullptr;
};

// One pop-up: a watcher thread sees the menu window appear, notes its
// native menu, and closes it with Esc; the menu's own loop runs on this
// thread meanwhile, inside the dispatch of the tray message.
Popup PopUp(HWND trayWindow, UINT trayId) {
    Popup popup;
    double shown = 0;
    std::thread watcher([&] {
        const DWORD self = GetCurrentProcessId();
        std::vector<HWND> windows;
        const double deadline = Now() + 600;
        while ((windows = VisibleMenuWindows(self)).empty() && Now() < deadline)
            Sleep(1);
        if (windows.empty())
            return;
        shown = Now();
        const HWND window = windows.front();
        popup.Menu = MenuOfWindow(window);
        PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
        while (IsWindow(window) && IsWindowVisible(window))
            Sleep(1);
    });
    const double start = Now();
    PostMessageA(trayWindow, WM_TRAYNOTIFY, trayId, WM_RBUTTONDOWN);
    Application->ProcessMessages();
    watcher.join();
    if (!popup.Menu)
        throw std::runtime_error("no menu window");
    popup.Seconds = shown - start;
    return popup;
}

bool SetMark(HMENU menu) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    info.dwItemData = kMark;
    return SetMenuItemInfoA(menu, 0, TRUE, &info) != FALSE;
}

bool HasMark(HMENU menu) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    return GetMenuItemInfoA(menu, 0, TRUE, &info) && info.dwItemData == kMark;
}

struct CaseFigures {
    double First = 0;
    double Repeated = 0; // median
    bool Reused = false;
};

// Builds the catalogue of `roots`, then pops the menu up once and
// kRepeats times more.
CaseFigures RunCase(TFmMein& form, const std::string& title,
                    const std::vector<std::string>& roots) {
    form.ClearAll();
    for (const std::string& root : roots)
        form.FRegistList->Add(root);
    const double build = Seconds([&] { form.BuildCatalogue(); });
    const HWND tray = CallbackWindow()->Handle();
    const UINT id = static_cast<UINT>(form.TrayIcon1->IconID());

    CaseFigures figures;
    const Popup first = PopUp(tray, id);
    figures.First = first.Seconds;
    if (!SetMark(first.Menu))
        throw std::runtime_error("cannot mark the native menu");
    std::vector<double> repeated;
    bool sameMenu = true, marked = true;
    for (int i = 0; i < kRepeats; ++i) {
        const Popup popup = PopUp(tray, id);
        repeated.push_back(popup.Seconds);
        sameMenu = sameMenu && popup.Menu == first.Menu;
        marked = marked && HasMark(popup.Menu);
    }
    figures.Repeated = Median(repeated);
    figures.Reused = sameMenu && marked;

    std::printf("\n== %s\n", title.c_str());
    std::printf("items %d, top menu %d items (native %d), catalogue build %.3f s\n",
                form.FLaunchList->Count(), form.PopupMenu1->Items()->Count(),
                GetMenuItemCount(first.Menu), build);
    std::printf("first pop-up (builds the native menu): %.1f ms\n", 1000 * figures.First);
    std::printf("repeated pop-ups:");
    for (double s : repeated)
        std::printf(" %.1f", 1000 * s);
    std::printf(" ms; median %.1f ms\n", 1000 * figures.Repeated);
    std::printf("native menu %p on every pop-up: %s; mark kept (not rebuilt): %s\n",
                static_cast<void*>(first.Menu), sameMenu ? "yes" : "no", marked ? "yes" : "no");
    std::fflush(stdout);
    return figures;
}

void Verdict(const std::string& title, const CaseFigures& big, const CaseFigures& small) {
    std::printf("%s: repeated pop-up %.1f ms against %.1f ms with 10 items, ratio %.2f; first "
                "pop-up ratio %.1f\n",
                title.c_str(), 1000 * big.Repeated, 1000 * small.Repeated,
                big.Repeated / small.Repeated, big.First / small.Repeated);
    // A rebuilt menu misses the target whatever the times.
    if (!big.Reused)
        std::printf("%s: the native menu was rebuilt on a repeated pop-up: target missed\n",
                    title.c_str());
    else
        PrintVerdict(title + ", repeated pop-up / 10-item pop-up", big.Repeated / small.Repeated,
                     3.0, "x");
}

} // namespace

// Arguments: the number of items (10,000 by default; the expanded layout
// uses 10 folders of a tenth of it each) and 0 to skip the one-by-one
// layout.
int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
    const bool oneByOne = argc > 2 ? std::atoi(argv[2]) != 0 : true;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    StartComApartment(); // the main thread is in an apartment, as in the program

    const TempFolder work("dorvane_menu_");
    std::printf("generating %d files in %s\n", 2 * count + 10, work.Path().c_str());
    std::fflush(stdout);
    const std::vector<std::string> small = MakeFlatFolder(work / "small", 10);
    std::vector<std::string> folders, files;
    for (int i = 0; i < 10; ++i) {
        folders.push_back(work / ("folder" + std::to_string(i)));
        MakeFlatFolder(folders.back(), count / 10);
    }
    if (oneByOne)
        files = MakeFlatFolder(work / "flat", count);

    FolderMode = 0; // registered folders expand
    TFmMein form(nullptr);
    form.ComboBox1->SetItemIndex(1);
    form.ComboBox2->SetItemIndex(0);

    // The first menu of the process makes its owner window and loads the
    // menu machinery: once, unmeasured.
    RunCase(form, "warm-up, 10 registered files", small);
    const CaseFigures base = RunCase(form, "baseline: 10 registered files", small);
    const CaseFigures expanded =
        RunCase(form, "10 registered folders of " + std::to_string(count / 10) + " files, expanded",
                folders);
    std::printf("\n== Verdicts\n");
    Verdict("expanded folders", expanded, base);
    if (oneByOne) {
        const CaseFigures flat =
            RunCase(form, std::to_string(count) + " registered files, all in the top menu", files);
        Verdict("files in the top menu", flat, base);
    }
    form.ClearAll();
    return 0;
}
