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
// folder opens), and the 10,000 files registered one by one (the top menu
// holds the roots the catalogue shows: the first 5,000 and an entry that
// says the rest is left out).
//
// Then a submenu: one registered folder of 1,000 files against one of 10,
// from the key that opens the folder's submenu until the submenu is on
// screen, the first time (the native items are inserted) and again. Beside
// it, the same with bare native menus made here (the same item kind: a
// text and a picture drawn by the owner), split into inserting the items
// and showing the menu, which Wine measures item by item every time: that
// is the platform's own floor under the program's figure.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "bench/BenchSupport.h"
#include "bench/HugeData.h"
#include "platform/Handles.h"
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
        const HWND window = WaitForOwnMenuWindow(600, 1);
        if (!window)
            return;
        shown = Now();
        popup.Menu = MenuOfWindow(window);
        PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        while (IsWindow(window) && IsWindowVisible(window))
            Sleep(1);
    });
    const double start = Now();
    PostMessageW(trayWindow, WM_TRAYNOTIFY, trayId, WM_RBUTTONDOWN);
    Application->ProcessMessages();
    watcher.join();
    if (!popup.Menu)
        throw std::runtime_error("no menu window");
    popup.Seconds = shown - start;
    return popup;
}

bool SetMark(HMENU menu) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    info.dwItemData = kMark;
    return SetMenuItemInfoW(menu, 0, TRUE, &info) != FALSE;
}

bool HasMark(HMENU menu) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    return GetMenuItemInfoW(menu, 0, TRUE, &info) && info.dwItemData == kMark;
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
    TStringList list;
    for (const std::string& root : roots)
        list.Add(root);
    // The list is loaded as a list file's lines are, which builds the
    // catalogue. Folders are listed in the background: the build ends once
    // their listings are in the catalogue.
    const double build = Seconds([&] {
        form.UseRegistList(list);
        PumpFor(300000, [&] { return form.CatalogueSettled(); });
    });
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
                form.LaunchList().Count(), form.PopupMenu1->Items()->Count(),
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

// Opens the first item's submenu of the menu that pops up, kRepeats + 1
// times; the first figure is the first opening.
struct SubmenuFigures {
    double First = 0;
    double Repeated = 0; // median
};

// The time from the key that opens the first item's submenu until that
// submenu is visible; `popUp` pops up the menu on this thread and returns
// when it is closed. A watcher thread drives it, and closes every menu it
// opened, whatever happens.
double TimeSubmenu(const std::function<void()>& popUp) {
    double opened = -1;
    std::thread watcher([&] {
        const DWORD self = GetCurrentProcessId();
        const double deadline = Now() + 600;
        std::vector<HWND> windows;
        while ((windows = VisibleMenuWindows(self)).empty() && Now() < deadline)
            Sleep(1);
        if (windows.empty())
            return;
        const HWND top = windows.front();
        const HMENU topMenu = MenuOfWindow(top);
        PostMessageW(top, WM_KEYDOWN, VK_DOWN, 1);
        // The first item is selected before the submenu is asked for.
        const double selectBy = Now() + 2;
        while (Now() < selectBy && GetMenuState(topMenu, 0, MF_BYPOSITION) != UINT(-1) &&
               !(GetMenuState(topMenu, 0, MF_BYPOSITION) & MF_HILITE))
            Sleep(1);
        const double start = Now();
        PostMessageW(top, WM_KEYDOWN, VK_RIGHT, 1);
        HWND sub = nullptr;
        while (!sub && Now() < deadline) {
            for (HWND window : VisibleMenuWindows(self))
                if (MenuOfWindow(window) != topMenu)
                    sub = window;
            if (!sub)
                Sleep(0);
        }
        if (sub)
            opened = Now() - start;
        while (!(windows = VisibleMenuWindows(self)).empty() && Now() < deadline) {
            for (HWND window : windows)
                PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
            Sleep(20);
        }
    });
    popUp();
    watcher.join();
    if (opened < 0)
        throw std::runtime_error("no submenu window");
    return opened;
}

SubmenuFigures TimeSubmenus(const std::function<void()>& popUp, std::vector<double>& all) {
    all.clear();
    for (int i = 0; i <= kRepeats; ++i)
        all.push_back(TimeSubmenu(popUp));
    SubmenuFigures figures;
    figures.First = all.front();
    figures.Repeated = Median(std::vector<double>(all.begin() + 1, all.end()));
    return figures;
}

void PrintSubmenu(const std::string& title, const SubmenuFigures& f,
                  const std::vector<double>& all) {
    std::printf("%s: first %.1f ms, repeated", title.c_str(), 1000 * f.First);
    for (size_t i = 1; i < all.size(); ++i)
        std::printf(" %.1f", 1000 * all[i]);
    std::printf(" ms; median %.1f ms\n", 1000 * f.Repeated);
    std::fflush(stdout);
}

// The program's submenu of one registered folder.
SubmenuFigures ProgramSubmenu(TFmMein& form, const std::string& folder, const std::string& title) {
    form.ClearAll();
    TStringList list;
    list.Add(folder);
    form.UseRegistList(list);
    // The menu alone is timed: the listing and the icons are in place
    // first, so that the worker asking the shell does not share the
    // processor with it.
    PumpFor(300000, [&] { return form.CatalogueSettled() && form.IconsComplete(); });
    const HWND tray = CallbackWindow()->Handle();
    const UINT id = static_cast<UINT>(form.TrayIcon1->IconID());
    std::vector<double> all;
    const SubmenuFigures f = TimeSubmenus(
        [&] {
            PostMessageW(tray, WM_TRAYNOTIFY, id, WM_RBUTTONDOWN);
            Application->ProcessMessages();
        },
        all);
    PrintSubmenu(title, f, all);
    return f;
}

// Bare native menus: a top menu of one item whose submenu holds `count`
// items of the program's kind (text and a picture the owner measures and
// draws), owned by a window of this benchmark.
LRESULT CALLBACK BareOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MEASUREITEM) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        measure->itemWidth = 16;
        measure->itemHeight = 16;
        return TRUE;
    }
    if (msg == WM_DRAWITEM)
        return TRUE;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct BareFigures {
    double Insert = 0; // seconds to insert the submenu's items
    SubmenuFigures Open;
};

BareFigures BareSubmenu(int count, const std::string& title) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BareOwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DorvaneBenchMenuOwner";
    RegisterClassExW(&wc);
    const WindowHandle owner(CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0,
                                             0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr));
    const MenuHandle top(CreatePopupMenu());
    const HMENU sub = CreatePopupMenu(); // owned by the top menu once linked
    if (!owner || !top || !sub)
        throw std::runtime_error("cannot make a bare menu");
    BareFigures figures;
    figures.Insert = Seconds([&] {
        for (int i = 0; i < count; ++i) {
            std::wstring text = L"file" + std::to_wstring(i) + L".txt";
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_BITMAP;
            info.wID = static_cast<UINT>(i + 2);
            info.dwTypeData = text.data();
            info.fState = MFS_ENABLED;
            info.hbmpItem = HBMMENU_CALLBACK;
            InsertMenuItemW(sub, static_cast<UINT>(i), TRUE, &info);
        }
    });
    MENUITEMINFOW head{};
    head.cbSize = sizeof head;
    head.fMask = MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
    head.wID = 1;
    wchar_t headText[] = L"folder";
    head.dwTypeData = headText;
    head.hSubMenu = sub;
    InsertMenuItemW(top.get(), 0, TRUE, &head);
    std::vector<double> all;
    figures.Open = TimeSubmenus(
        [&] {
            SetForegroundWindow(owner.get());
            TrackPopupMenu(top.get(), TPM_RIGHTBUTTON, 100, 100, 0, owner.get(), nullptr);
            PostMessageW(owner.get(), WM_NULL, 0, 0);
        },
        all);
    std::printf("%s: inserting the items %.1f ms\n", title.c_str(), 1000 * figures.Insert);
    PrintSubmenu(title, figures.Open, all);
    return figures;
}

void SubmenuVerdicts(const SubmenuFigures& big, const SubmenuFigures& small,
                     const BareFigures& bareBig, const BareFigures& bareSmall) {
    std::printf("\n== Verdicts, submenu of 1,000 files against 10\n");
    std::printf("program: first opening %.1f ms / %.1f ms = %.2f, repeated %.1f ms / %.1f ms = "
                "%.2f\n",
                1000 * big.First, 1000 * small.First, big.First / small.First, 1000 * big.Repeated,
                1000 * small.Repeated, big.Repeated / small.Repeated);
    std::printf("bare native menus (the platform's own cost): inserting %.1f ms / %.1f ms, "
                "opening %.1f ms / %.1f ms = %.2f (repeated %.2f)\n",
                1000 * bareBig.Insert, 1000 * bareSmall.Insert, 1000 * bareBig.Open.First,
                1000 * bareSmall.Open.First, bareBig.Open.First / bareSmall.Open.First,
                bareBig.Open.Repeated / bareSmall.Open.Repeated);
    const double floorFirst = (bareBig.Insert + bareBig.Open.First) / small.First;
    std::printf("of the program's first opening of 1,000: the platform inserting and showing "
                "bare items %.1f ms (%.0f %%), the program beyond that %+.1f ms\n",
                1000 * (bareBig.Insert + bareBig.Open.First),
                100 * (bareBig.Insert + bareBig.Open.First) / big.First,
                1000 * (big.First - bareBig.Insert - bareBig.Open.First));
    std::printf("of the repeated opening: the platform showing bare items %.1f ms (%.0f %%), "
                "the program beyond that %+.1f ms\n",
                1000 * bareBig.Open.Repeated, 100 * bareBig.Open.Repeated / big.Repeated,
                1000 * (big.Repeated - bareBig.Open.Repeated));
    std::printf("the platform's floor against the program's 10-file submenu: first %.2f, "
                "repeated %.2f\n",
                floorFirst, bareBig.Open.Repeated / small.Repeated);
    if (bareBig.Open.Repeated / small.Repeated > 3.0)
        std::printf("out of reach with native menus here: showing 1,000 bare native items alone "
                    "takes %.2f times the program's 10-file submenu\n",
                    bareBig.Open.Repeated / small.Repeated);
    PrintVerdict("submenu of 1,000 files, first opening / 10 files", big.First / small.First, 3.0,
                 "x");
    PrintVerdict("submenu of 1,000 files, repeated opening / 10 files",
                 big.Repeated / small.Repeated, 3.0, "x");
}

} // namespace

// Arguments: the number of items (10,000 by default; the expanded layout
// uses 10 folders of a tenth of it each), 0 to skip the one-by-one layout,
// and the files of the huge folder whose submenu is opened (50,000 by
// default; 0 skips it).
int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
    const bool oneByOne = argc > 2 ? std::atoi(argv[2]) != 0 : true;
    const int huge = argc > 3 ? std::max(0, std::atoi(argv[3])) : 50000;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    StartComApartment(); // the main thread is in an apartment, as in the program
    AnswerBoxesInThisProcess();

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
    {
        const std::string one = work / "sub1000";
        MakeFlatFolder(one, 1000);
        const std::string ten = work / "sub10";
        MakeFlatFolder(ten, 10);
        std::printf("\n== Submenu of one registered folder (from the key until it shows)\n");
        ProgramSubmenu(form, ten, "warm-up, 10 files");
        const SubmenuFigures small = ProgramSubmenu(form, ten, "program, 10 files");
        const SubmenuFigures big = ProgramSubmenu(form, one, "program, 1,000 files");
        BareSubmenu(10, "warm-up, bare, 10 items");
        const BareFigures bareSmall = BareSubmenu(10, "bare native menu, 10 items");
        const BareFigures bareBig = BareSubmenu(1000, "bare native menu, 1,000 items");
        SubmenuVerdicts(big, small, bareBig, bareSmall);
    }
    if (huge > 0) {
        // A folder bigger than a menu can show quickly: its submenu holds
        // the first entries and one that opens the folder.
        std::printf("\n");
        const std::string folder = LayoutFolder("flat", huge);
        std::printf("\n== Submenu of a registered folder of %d files\n", huge);
        const SubmenuFigures f = ProgramSubmenu(form, folder, "program, huge folder");
        const TMenuItem* head = form.PopupMenu1->Items()->Items(0);
        std::printf("its submenu shows %d entries\n", head->Count());
        PrintVerdict("huge folder, first opening of its submenu", f.First, 1.0, "s");
    }
    if (oneByOne) {
        const CaseFigures flat = RunCase(
            form,
            std::to_string(count) + " registered files one by one, the roots shown in the top menu",
            files);
        Verdict("files in the top menu", flat, base);
    }
    form.ClearAll();
    return 0;
}
