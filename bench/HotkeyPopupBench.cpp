// Times popping up the launcher menu from its global key against popping
// it up from the tray icon, with a catalogue of 10,000 items (10 registered
// folders of 1,000 files, expanded), in the same run and the same form:
// from the SendInput of the key that completes the combination (Ctrl and
// Alt are down already; the ups follow once the menu shows; all through
// the system's input queue) until the menu window (#32768) is visible,
// against from posting the tray's right-button message until then. The
// target: the key's pop-up within 100 ms and within 1.2 times the tray's.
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
#include "launch/ShellLink.h"
#include "support/KeyInput.h"
#include "support/MenuDriver.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"
#include "platform/GlobalHotkeys.h"

namespace {

constexpr int kRepeats = 15;

// One pop-up: `ask`, on a thread of its own while this one waits in its
// message loop as the program's does, asks for the menu and returns the
// moment it did; that thread then sees the menu window appear, runs
// `after` (the keys' releases), checks the first item is highlighted when
// `highlighted` is given, and closes the menu with Esc.
double PopUp(const std::function<double()>& ask, const std::function<void()>& after,
             bool* highlighted = nullptr) {
    double asked = 0, shown = 0;
    std::thread watcher([&] {
        asked = ask();
        const HWND window = WaitForOwnMenuWindow(60, 0);
        if (!window)
            return;
        shown = Now();
        if (after)
            after();
        if (highlighted) {
            const HMENU menu = MenuOfWindow(window);
            const double by = Now() + 2;
            while (Now() < by && !(GetMenuState(menu, 0, MF_BYPOSITION) & MF_HILITE))
                Sleep(1);
            *highlighted = (GetMenuState(menu, 0, MF_BYPOSITION) & MF_HILITE) != 0;
        }
        PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        while (IsWindow(window) && IsWindowVisible(window))
            Sleep(1);
    });
    // The menu's loop runs inside the handling of the key or the tray
    // message; done once the watcher has closed it.
    PumpUntil([&] { return shown > 0 && VisibleMenuWindows(GetCurrentProcessId()).empty(); }, 60);
    watcher.join();
    if (shown <= 0)
        throw std::runtime_error("no menu window");
    return shown - asked;
}

// The combination as a hand makes it: the modifiers go down first; the
// moment that counts is the key that completes it.
double PressCompleting(WORD key) {
    SendKey(VK_CONTROL, false);
    SendKey(VK_MENU, false);
    Sleep(5);
    const double at = Now();
    SendKey(key, false);
    return at;
}

void ReleaseCompleting(WORD key) {
    SendKey(key, true);
    SendKey(VK_MENU, true);
    SendKey(VK_CONTROL, true);
}

} // namespace

// Arguments: the number of items (10,000 by default, in 10 folders).
int main() {
    return RunBenchmark("bench_hotkey", [] {
        const std::vector<std::string> args = Arguments();
        const int count = IntArgument(args, 1, 10000, 10);
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&controls);
        StartComApartment();
        AnswerBoxesInThisProcess();

        const TempFolder work("dorvane_hotkey_");
        std::printf("generating %d files in %s\n", count, work.Path().c_str());
        std::fflush(stdout);
        std::string list;
        for (int i = 0; i < 10; ++i) {
            const std::string folder = work / ("folder" + std::to_string(i));
            MakeFlatFolder(folder, count / 10);
            list += folder + "\r\n";
        }
        const std::string program = work.Folder("program");
        work.File("program\\default.dvn", list);
        work.File("program\\qelmor.ini", "[Hotkey]\r\nMenu=Ctrl+Alt+F9\r\nSearch=\r\n");

        FolderMode = 0;
        TFmMein form(nullptr);
        form.SetAppDir(program);
        form.DoCreate();
        form.Handle();
        PumpUntil([&] { return form.CatalogueSettled(); }, 300);
        std::printf("items %d, menu key %s\n", static_cast<int>(form.Catalogue().NextIndex()),
                    form.HotkeyState(TFmMein::THotkeyUse::Menu) == TFmMein::THotkeyState::InEffect
                        ? "in effect"
                        : "NOT in effect");
        if (form.HotkeyState(TFmMein::THotkeyUse::Menu) != TFmMein::THotkeyState::InEffect)
            throw std::runtime_error("Ctrl+Alt+F9 is held by another program");

        const HWND tray = CallbackWindow()->Handle();
        const UINT id = static_cast<UINT>(form.TrayIcon1->IconID());
        const auto byTray = [&] {
            const double at = Now();
            PostMessageW(tray, WM_TRAYNOTIFY, id, WM_RBUTTONDOWN);
            return at;
        };
        const auto byKey = [] { return PressCompleting(VK_F9); };
        const auto releaseKey = [] { ReleaseCompleting(VK_F9); };
        // The first pop-ups make the native menu: once each, unmeasured.
        PopUp(byTray, nullptr);
        PopUp(byKey, releaseKey);
        std::vector<double> tray10, key10;
        bool highlighted = true;
        for (int i = 0; i < kRepeats; ++i) {
            bool first = false;
            key10.push_back(PopUp(byKey, releaseKey, &first));
            highlighted = highlighted && first;
            tray10.push_back(PopUp(byTray, nullptr));
        }
        // The platform's own part: from the key's SendInput until a bare
        // window of this thread gets WM_HOTKEY, with no menu at all.
        std::vector<double> bare;
        {
            THotkeyWindow probe;
            double fired = 0;
            probe.OnHotkey = [&](int) { fired = Now(); };
            if (probe.Register(1, MOD_CONTROL | MOD_ALT, VK_F8) != 0)
                throw std::runtime_error("Ctrl+Alt+F8 is held by another program");
            for (int i = 0; i < kRepeats; ++i) {
                fired = 0;
                double asked = 0;
                std::thread presser([&] {
                    Sleep(20);
                    asked = PressCompleting(VK_F8);
                });
                PumpUntil([&] { return fired > 0; }, 10);
                presser.join();
                ReleaseCompleting(VK_F8);
                if (fired <= 0)
                    throw std::runtime_error("the bare hotkey never fired");
                bare.push_back(fired - asked);
            }
        }
        const double key = Median(key10), trayMedian = Median(tray10);
        std::printf("tray click: %s ms; median %.1f ms\n", FormatRuns(tray10, 1000, 1).c_str(),
                    1000 * trayMedian);
        std::printf("menu key:   %s ms; median %.1f ms\n", FormatRuns(key10, 1000, 1).c_str(),
                    1000 * key);
        std::printf("bare hotkey (SendInput to WM_HOTKEY, no menu): %s ms; median %.1f ms\n",
                    FormatRuns(bare, 1000, 1).c_str(), 1000 * Median(bare));
        std::printf("menu key less the bare hotkey: %.1f ms, against the tray's %.1f ms\n",
                    1000 * (key - Median(bare)), 1000 * trayMedian);
        std::printf("first entry highlighted on every key pop-up: %s\n",
                    highlighted ? "yes" : "no");
        std::printf("key / tray: %.2f\n", key / trayMedian);
        PrintVerdict("menu key pop-up", 1000 * key, 100, "ms");
        PrintVerdict("menu key pop-up / tray pop-up", key / trayMedian, 1.2, "x");
        return 0;
    });
}
