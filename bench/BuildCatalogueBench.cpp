// Times BuildCatalogue on a generated tree of about 10,000 files in about
// 1,000 folders (three levels), registered as one expanded root, against
// the work no launcher can skip: enumerating the same tree with
// FindFirstFileA and fetching each entry's small icon with SHGetFileInfoA.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "BenchSupport.h"
#include "Handles.h"
#include "ShellLink.h"
#include "UnGlobal.h"
#include "UnMein.h"

namespace {

// The baseline: every entry found and its small icon fetched.
int EnumerateWithIcons(const std::string& folder) {
    int count = 0;
    WIN32_FIND_DATAA data;
    FindHandle search(FindFirstFileA((folder + "\\*.*").c_str(), &data));
    if (!search)
        return 0;
    do {
        if (data.cFileName[0] == '.')
            continue;
        const std::string full = folder + "\\" + data.cFileName;
        SHFILEINFOA info{};
        SHGetFileInfoA(full.c_str(), 0, &info, sizeof info,
                       SHGFI_ICON | SHGFI_SMALLICON | SHGFI_ATTRIBUTES);
        IconHandle icon(info.hIcon);
        ++count;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            count += EnumerateWithIcons(full);
    } while (FindNextFileA(search.get(), &data));
    return count;
}

} // namespace

// Optional argument: the number of top-level folders (10 gives the full
// tree; smaller values give a quicker, smaller run).
int main(int argc, char** argv) {
    const int top = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    StartComApartment(); // the main thread is in an apartment, as in the program
    const TempFolder folder("dorvane_bench_");
    const std::string root = folder / "tree";
    std::printf("generating the tree in %s\n", root.c_str());
    MakeTree(root, top);

    FolderMode = 0;
    TFmMein form(nullptr);
    form.ComboBox1->SetItemIndex(1);
    form.ComboBox2->SetItemIndex(0);
    form.FRegistList->Add(root);

    // Warm both paths once (file cache, shell icon cache), then take the
    // better of two runs of each. Under Wine the shell's icon lookup
    // dominates both, at a few milliseconds per entry.
    int entries = EnumerateWithIcons(root);
    form.ClearCatalogue();
    form.BuildCatalogue();
    double baseline = 1e9, build = 1e9;
    for (int run = 0; run < 2; ++run) {
        baseline = std::min(baseline, Seconds([&] { entries = EnumerateWithIcons(root); }));
        form.ClearCatalogue();
        build = std::min(build, Seconds([&] { form.BuildCatalogue(); }));
    }
    std::printf("entries %d, items %d\n", entries, form.FNextIndex);
    std::printf("baseline (FindFirstFileA + SHGetFileInfoA) %.3f s\n", baseline);
    std::printf("BuildCatalogue %.3f s\n", build);
    std::printf("ratio %.3f\n", build / baseline);
    form.ClearAll();
    return 0;
}
