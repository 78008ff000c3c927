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
//   - where the rebuild's time goes: emptying the catalogue and building it
//     again from the listings it keeps (the registered folders are watched,
//     so nothing is listed), beside what listing the folders afresh costs
//     (what 再構築 does, and what the kept listings save);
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
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
        ++count;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            count += List(folder + L"\\" + entry.cFileName);
    });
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
    arrival.LongestStep = PumpUntil(
        [&] { return form.CatalogueSettled() && (listingsOnly || form.IconsComplete()); });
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

// What no launcher can skip: listing the tree, warm (the build finds the
// file cache warm too).
struct Listing {
    int Entries = 0;
    double Seconds = 1e9;
};

Listing ListTheTree(const std::string& tree) {
    const std::wstring wide = Wide(tree);
    Listing listing;
    listing.Entries = List(wide);
    for (int run = 0; run < 2; ++run)
        listing.Seconds = std::min(listing.Seconds, Seconds([&] { listing.Entries = List(wide); }));
    return listing;
}

struct ShellSample {
    int Paths = 0;
    double PerIcon = 0; // seconds
};

// What waiting for the shell would cost: a sample of paths of every kind,
// in a separate pass so that the build finds nothing cached.
ShellSample SampleTheShell(const std::string& root) {
    std::vector<std::string> sample;
    for (int b = 0; b < 10; ++b) {
        const std::string leaf = root + "\\sub" + std::to_string(b) + "\\leaf0";
        ForEachEntry(Wide(leaf), [&](const WIN32_FIND_DATAW& entry) {
            sample.push_back(leaf + "\\" + Utf8(entry.cFileName));
        });
    }
    const double sampling = Seconds([&] {
        for (const std::string& path : sample) {
            SHFILEINFOW info{};
            SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON);
            IconHandle icon(info.hIcon);
        }
    });
    const int paths = static_cast<int>(sample.size());
    return {paths, sampling / std::max(1, paths)};
}

struct Builds {
    int Items = 0;
    double Build = 0; // the first build until every listing is shown
    Arrival First;
    double DeleteReturned = 0;
    double Rebuild = 0; // after deleting a root, until every listing is shown
    Arrival Again;
    // The same rebuild in its parts, every icon known.
    double Clearing = 0;
    double Building = 0;
    double Listings = 0; // listing the registered folders afresh
};

// The first build is the load of the list of `roots`.
void MeasureBuilds(TFmMein& form, const TStringList& roots, Builds& b) {
    double started = Now();
    form.UseRegistList(roots);
    b.Build = WaitForIcons(form, started, true).Seconds;
    b.First = WaitForIcons(form, started);
    b.Items = form.LaunchList().Count();

    // The user deletes the first root.
    form.TreeView1->SetSelected(form.TreeView1->Items()->Root(0));
    started = Now();
    form.DeleteSelectedRoot();
    b.DeleteReturned = Now() - started;
    b.Rebuild = WaitForIcons(form, started, true).Seconds;
    b.Again = WaitForIcons(form, started);

    b.Clearing = Seconds([&] { form.ClearCatalogue(); });
    b.Building = Seconds([&] {
        form.BuildCatalogue();
        WaitForIcons(form, Now(), true);
    });
    WaitForIcons(form, Now());
    b.Listings = Seconds([&] {
        for (int i = 0; i < form.RegistList().Count(); ++i)
            ListLikeTheBuild(form.RegistList().Strings(i));
    });
}

void PrintBuilds(const Listing& listing, const ShellSample& shell, const Builds& b, int top) {
    std::printf("\nentries %d, items %d in %d roots\n", listing.Entries, b.Items, top);
    std::printf("listing the tree (FindFirstFileW) %.3f s\n", listing.Seconds);
    std::printf("shell icon lookup, sample of %d paths: %.2f ms a path; for every item %.1f s\n",
                shell.Paths, 1000 * shell.PerIcon, shell.PerIcon * b.Items);
    std::printf("first build: ready %.3f s (%.2f x the listing), last icon %.3f s after the "
                "start, longest message while icons arrived %.1f ms\n",
                b.Build, b.Build / listing.Seconds, b.First.Seconds, 1000 * b.First.LongestStep);
    std::printf("rebuild after deleting a root: ready %.3f s, last icon %.3f s after the start, "
                "longest message %.1f ms\n",
                b.Rebuild, b.Again.Seconds, 1000 * b.Again.LongestStep);
    std::printf("rebuild ready / first build ready: %.3f (the delete itself returned after %.3f "
                "s)\n",
                b.Rebuild / b.Build, b.DeleteReturned);
    std::printf("the rebuild in parts (again, every icon known): emptying the catalogue %.3f s, "
                "building it %.3f s from the listings it keeps (its folders are watched: nothing "
                "is listed; making menu items, tree nodes, images and the launch table)\n",
                b.Clearing, b.Building);
    std::printf("listing its folders afresh (sorted, once each, as 再構築 does) %.3f s: %.2f x "
                "the rebuild until ready, what the kept listings save\n",
                b.Listings, b.Listings / b.Rebuild);
    PrintVerdict("rebuild until its last icon / first build until its last icon",
                 b.Again.Seconds / b.First.Seconds, 0.1, "x");
    PrintVerdict("longest user-interface step while icons arrive",
                 1000 * std::max(b.First.LongestStep, b.Again.LongestStep), 50, "ms");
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
    const Listing listing = ListTheTree(folder / "tree");
    const ShellSample shell = SampleTheShell(roots.back());

    FolderMode = 0;
    TFmMein form(nullptr);
    form.ComboBox1->SetItemIndex(1);
    form.ComboBox2->SetItemIndex(0);
    TStringList list;
    for (const std::string& root : roots)
        list.Add(root);
    Builds builds;
    MeasureBuilds(form, list, builds);
    PrintBuilds(listing, shell, builds, top);
    form.ClearAll();
    return 0;
}
