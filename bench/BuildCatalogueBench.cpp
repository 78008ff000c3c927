// The catalogue on a realistic tree (programs with icons of their own,
// shortcuts to them, documents of ten types, three levels of folders),
// registered as `top` roots, against the work no launcher can skip:
// listing the same tree with FindFirstFileW. Measures, in one process:
//   - the first build until the catalogue shows every listing (menu, tree
//     and launch table complete; the folders are read off the
//     user-interface thread), and until the last icon is in place;
//   - the longest the user-interface thread was busy with one message while
//     the icons arrived;
//   - the rebuild after the user deletes the first root, until it shows
//     every listing and until its last icon is in place, against the first
//     build;
//   - where the rebuild's time goes: emptying the catalogue, building it
//     again, and within that the folder listings the build makes (so what
//     keeping listings across rebuilds could save at most);
//   - a sample of the shell's icon lookup, to show what a build that
//     waited for every icon would have cost.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "bench/BenchSupport.h"
#include "platform/Handles.h"
#include "platform/Unicode.h"
#include "catalogue/MyFileOperation.h"
#include "launch/ShellLink.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

// The system's own listing, in its own UTF-16, without the program's
// conversions.
int List(const std::wstring& folder) {
    int count = 0;
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileW((folder + L"\\*.*").c_str(), &data));
    if (!search)
        return 0;
    do {
        if (data.cFileName[0] == L'.')
            continue;
        ++count;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            count += List(folder + L"\\" + data.cFileName);
    } while (FindNextFileW(search.get(), &data));
    return count;
}

struct Arrival {
    double Seconds = 0;     // until every icon was in place
    double LongestStep = 0; // the longest single message
};

// Handles messages as the program's loop does until the catalogue shows
// every listing (they are read off this thread) and, unless `listingsOnly`,
// every icon is in place.
Arrival WaitForIcons(TFmMein& form, double started, bool listingsOnly = false) {
    Arrival arrival;
    MSG msg;
    while (!form.CatalogueSettled() || (!listingsOnly && !form.IconsComplete())) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        const double t = Now();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        arrival.LongestStep = std::max(arrival.LongestStep, Now() - t);
    }
    arrival.Seconds = Now() - started;
    return arrival;
}

// The sorted listings the build makes: every expanded folder once.
int ListLikeTheBuild(const std::string& folder) {
    const std::vector<FolderEntry> entries = ListFolderEntries(folder);
    int count = static_cast<int>(entries.size());
    for (const FolderEntry& entry : entries)
        if (entry.IsFolder())
            count += ListLikeTheBuild(*entry.Path);
    return count;
}

} // namespace

// Optional argument: the number of top-level folders, each a registered
// root of 1,111 items (10 by default: 11,110 items).
int main(int argc, char** argv) {
    const int top = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    StartComApartment(); // the main thread is in an apartment, as in the program
    AnswerBoxesInThisProcess();
    const TempFolder folder("dorvane_bench_");
    std::printf("generating the tree in %s\n", folder.Path().c_str());
    std::fflush(stdout);
    const std::vector<std::string> roots = MakeRealisticTree(folder / "tree", top);

    // Listing, warm (the build below finds the file cache warm too).
    const std::wstring tree = Wide(folder / "tree");
    int entries = List(tree);
    double listing = 1e9;
    for (int run = 0; run < 2; ++run)
        listing = std::min(listing, Seconds([&] { entries = List(tree); }));

    // What waiting for the shell would cost: a sample of paths of every
    // kind, in a separate pass so that the build finds nothing cached.
    std::vector<std::string> sample;
    for (int b = 0; b < 10; ++b) {
        const std::string leaf = roots.back() + "\\sub" + std::to_string(b) + "\\leaf0";
        WIN32_FIND_DATAW data;
        FindHandle search(FindFirstFileW(Wide(leaf + "\\*.*").c_str(), &data));
        if (search)
            do
                if (data.cFileName[0] != L'.')
                    sample.push_back(leaf + "\\" + Utf8(data.cFileName));
            while (FindNextFileW(search.get(), &data));
    }
    const double sampling = Seconds([&] {
        for (const std::string& path : sample) {
            SHFILEINFOW info{};
            SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON);
            IconHandle icon(info.hIcon);
        }
    });
    const double perIcon = sampling / static_cast<double>(std::max<size_t>(1, sample.size()));

    FolderMode = 0;
    TFmMein form(nullptr);
    form.ComboBox1->SetItemIndex(1);
    form.ComboBox2->SetItemIndex(0);
    for (const std::string& root : roots)
        form.FRegistList->Add(root);

    double started = Now();
    form.ClearCatalogue();
    form.BuildCatalogue();
    const double build = WaitForIcons(form, started, true).Seconds;
    const Arrival first = WaitForIcons(form, started);
    const int items = form.FLaunchList->Count();

    // The user deletes the first root.
    form.TreeView1->SetSelected(form.TreeView1->Items()->Root(0));
    started = Now();
    form.DeleteSelectedRoot();
    const double deleteReturned = Now() - started;
    const double rebuild = WaitForIcons(form, started, true).Seconds;
    const Arrival again = WaitForIcons(form, started);

    // The same rebuild in its parts, every icon known now.
    const double clearing = Seconds([&] { form.ClearCatalogue(); });
    const double building = Seconds([&] {
        form.BuildCatalogue();
        WaitForIcons(form, Now(), true);
    });
    WaitForIcons(form, Now());
    const double listings = Seconds([&] {
        for (int i = 0; i < form.FRegistList->Count(); ++i)
            ListLikeTheBuild(form.FRegistList->Strings(i));
    });

    std::printf("\nentries %d, items %d in %d roots\n", entries, items, top);
    std::printf("listing the tree (FindFirstFileW) %.3f s\n", listing);
    std::printf("shell icon lookup, sample of %d paths: %.2f ms a path; for every item %.1f s\n",
                static_cast<int>(sample.size()), 1000 * perIcon, perIcon * items);
    std::printf("first build: ready %.3f s (%.2f x the listing), last icon %.3f s after the "
                "start, longest message while icons arrived %.1f ms\n",
                build, build / listing, first.Seconds, 1000 * first.LongestStep);
    std::printf("rebuild after deleting a root: ready %.3f s, last icon %.3f s after the start, "
                "longest message %.1f ms\n",
                rebuild, again.Seconds, 1000 * again.LongestStep);
    std::printf("rebuild ready / first build ready: %.3f (the delete itself returned after %.3f "
                "s)\n",
                rebuild / build, deleteReturned);
    std::printf("the rebuild in parts (again, every icon known): emptying the catalogue %.3f s, "
                "building it %.3f s, of which listing its folders (sorted, once each) %.3f s "
                "(%.0f %%); the rest is making menu items, tree nodes, images and the launch "
                "table\n",
                clearing, building, listings, 100 * listings / building);
    std::printf("rebuild until its last icon with its folders' listings kept: at best %.3f "
                "x the first build until its last icon\n",
                (again.Seconds - listings) / first.Seconds);
    PrintVerdict("rebuild until its last icon / first build until its last icon",
                 again.Seconds / first.Seconds, 0.1, "x");
    PrintVerdict("longest user-interface step while icons arrive",
                 1000 * std::max(first.LongestStep, again.LongestStep), 50, "ms");
    form.ClearAll();
    return 0;
}
