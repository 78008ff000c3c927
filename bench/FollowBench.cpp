// The catalogue following its registered folders, in one process:
//   - processor time while nothing changes, with 100 registered folders
//     watched, against the same time with none;
//   - the time from a file written into a registered folder (two levels
//     down) until it is in the launcher menu, against the 1 s target.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "bench/BenchSupport.h"
#include "launch/ShellLink.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

double ProcessorSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return static_cast<double>(Ticks(kernel) + Ticks(user)) / 1e7;
}

// Handles messages as the program's loop does, for `seconds` or until
// `done`.
void Pump(double seconds, const std::function<bool()>& done = nullptr) {
    PumpUntil(done, seconds);
}

bool InMenu(TFmMein& form, const std::string& path) {
    for (int i = 0; i < form.LaunchList().Count(); ++i)
        if (form.LaunchList().Strings(i) == path)
            return true;
    return false;
}

} // namespace

// Optional arguments: seconds of idling (60 by default), registered folders
// (100 by default).
int main(int argc, char** argv) {
    const double idle = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 60.0;
    const int folders = argc > 2 ? std::max(2, std::atoi(argv[2])) : 100;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    StartComApartment();
    const TempFolder folder("dorvane_follow_");
    std::vector<std::string> roots;
    for (int i = 0; i < folders; ++i) {
        const std::string root = folder.Folder("reg" + std::to_string(i));
        for (int j = 0; j < 5; ++j)
            folder.File("reg" + std::to_string(i) + "\\sub\\f" + std::to_string(j) + ".txt", "x");
        roots.push_back(root);
    }

    FolderMode = 0;
    TFmMein form(nullptr);
    form.ComboBox1->SetItemIndex(1);
    form.ComboBox2->SetItemIndex(0);

    // Idle with nothing registered, then with every folder watched.
    form.ClearCatalogue();
    form.BuildCatalogue();
    Pump(2);
    double before = ProcessorSeconds();
    Pump(idle);
    const double idleEmpty = ProcessorSeconds() - before;

    TStringList list;
    for (const std::string& root : roots)
        list.Add(root);
    form.UseRegistList(list);
    Pump(5); // icons and watches settle
    before = ProcessorSeconds();
    Pump(idle);
    const double idleWatching = ProcessorSeconds() - before;

    // A file written two levels down, ten times, in folders spread over
    // the list.
    std::vector<double> latencies;
    for (int k = 0; k < 10; ++k) {
        const int which = (k * 37 + 11) % folders;
        const std::string path = folder.File(
            "reg" + std::to_string(which) + "\\sub\\new" + std::to_string(k) + ".txt", "x");
        const double written = Now();
        Pump(10, [&] { return InMenu(form, path); });
        latencies.push_back(InMenu(form, path) ? Now() - written : 1e9);
        Pump(0.3);
    }

    std::printf("%d registered folders watched, %d items\n", folders, form.LaunchList().Count());
    std::printf("processor time over %.0f s idle: %.3f s with nothing registered, %.3f s with "
                "%d folders watched (%.3f s more)\n",
                idle, idleEmpty, idleWatching, folders, idleWatching - idleEmpty);
    std::printf("a file written until it is in the menu: median %.0f ms, worst %.0f ms\n",
                1000 * Median(latencies),
                1000 * *std::max_element(latencies.begin(), latencies.end()));
    PrintVerdict("processor time of watching while idle, per minute",
                 std::max(0.0, idleWatching - idleEmpty) * 60 / idle, 0.05, "s");
    PrintVerdict("a file written until it is in the menu (worst)",
                 1000 * *std::max_element(latencies.begin(), latencies.end()), 1000, "ms");
    return 0;
}
