// Times the search window with the catalogue at its budget (50,000 entries
// of a drive's root: program, system and user folders, English and
// Japanese names): from the call that opens it until it shows with the
// roots listed, and each keystroke, from the character reaching the field
// until the list-view has drawn its new rows, against listing the roots
// again (the field emptied), in the same run.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "bench/BenchSupport.h"
#include "bench/HugeData.h"
#include "launch/ShellLink.h"
#include "mainwindow/SearchWindow.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"
#include "platform/Unicode.h"

namespace {

constexpr long long kDefaultEntries = 100000;
constexpr int kRepeats = 5;
// What users type: English and Japanese names, kana of either kind and
// width, romaji without the input method, several words, nothing found.
const char* const kTyped[] = {"setup",    "memo",        "めも",         "ﾒﾓ",         "shashin",
                              "img_ jpg", "report 2023", "ソフトウェア", "kernel.dll", "xyzzy"};

struct Window {
    HWND Frame = nullptr, Field = nullptr, List = nullptr;
};

int Rows(HWND list) {
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

// One character as the keyboard brings it, and the list drawn after it.
// One character as the keyboard brings it: the time until the list-view
// holds the new rows, and until it has drawn them.
struct Stroke {
    double Listed = 0;
    double Drawn = 0;
};
Stroke Keystroke(const Window& w, wchar_t c) {
    Stroke stroke;
    const double start = Now();
    SendMessageW(w.Field, WM_CHAR, c, 1);
    stroke.Listed = Now() - start;
    UpdateWindow(w.List);
    stroke.Drawn = Now() - start;
    return stroke;
}

void EmptyField(const Window& w) {
    SendMessageW(w.Field, EM_SETSEL, 0, -1);
    SendMessageW(w.Field, WM_CLEAR, 0, 0);
    UpdateWindow(w.List);
}

int Run() {
    const std::vector<std::string> args = Arguments();
    const long long entries =
        args.size() > 1 ? std::max(1000LL, std::atoll(args[1].c_str())) : kDefaultEntries;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    StartComApartment();
    AnswerBoxesInThisProcess();

    const std::string tree = LayoutFolder("tree", entries);
    // Its top folders registered one by one: the roots the list shows first.
    const TempFolder work("dorvane_search_");
    std::string list;
    ForEachEntry(Wide(tree), [&](const WIN32_FIND_DATAW& found) {
        list += tree + "\\" + Utf8(found.cFileName) + "\r\n";
    });
    const std::string listFile = work / "roots.txt";
    {
        const auto bytes = ToAnsi(list);
        if (!bytes)
            throw std::runtime_error("the roots' paths do not fit the ANSI code page");
        FileHandle file(CreateFileW(Wide(listFile).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.get(), bytes->data(), static_cast<DWORD>(bytes->size()),
                                &written, nullptr))
            throw std::runtime_error("cannot write " + listFile);
    }

    FolderMode = 0; // registered folders expand
    TFmMein form(nullptr);
    form.ComboBox1->SetItemIndex(1);
    const double build = Seconds([&] {
        form.LoadRegistList(listFile);
        PumpUntil([&] { return form.CatalogueSettled(); }, 600);
    });
    // The index is made when it is first asked for, from the menu: what
    // the first press of the search key costs beyond making the window.
    const TSearchIndex* made = nullptr;
    const double folding = Seconds([&] { made = &form.SearchIndex(); });
    const TSearchIndex& index = *made;
    const size_t held = index.Count();
    std::printf("catalogue of %s entries (%s on disk) built in %.2f s\n",
                Thousands(static_cast<long long>(held)).c_str(), Thousands(entries).c_str(), build);
    std::printf("the search index made at the first search (every caption folded): %.1f ms, "
                "%.3f of the build\n",
                folding * 1000, folding / build);

    // Opening: the first time makes the window; then as the hotkey opens
    // it again and again.
    std::vector<double> opens;
    Window w;
    for (int run = 0; run <= kRepeats; ++run) {
        const double start = Now();
        form.ShowSearchWindow();
        w.Frame = form.SearchWindow()->Handle();
        w.Field = FindWindowExW(w.Frame, nullptr, L"Edit", nullptr);
        w.List = FindWindowExW(w.Frame, nullptr, WC_LISTVIEWW, nullptr);
        UpdateWindow(w.Frame);
        UpdateWindow(w.List);
        const double shown = Now() - start;
        if (!IsWindowVisible(w.Frame))
            throw std::runtime_error("the search window did not show");
        opens.push_back(shown);
        PumpUntil(nullptr, 0.05);
        if (run < kRepeats)
            form.ShowSearchWindow(); // the hotkey again: hidden
        PumpUntil(nullptr, 0.02);
    }
    const int roots = Rows(w.List);
    std::printf("\n== Opening (from the call until the roots are drawn; %d roots)\n", roots);
    std::printf("first %.1f ms (with the index made before it: %.1f ms), then%s ms\n",
                opens[0] * 1000, (folding + opens[0]) * 1000,
                FormatRuns(std::vector<double>(opens.begin() + 1, opens.end()), 1000, 1).c_str());

    // The baseline: the roots listed again, the field emptied by Backspace.
    std::vector<double> rootRuns;
    for (int run = 0; run < 2 * kRepeats; ++run) {
        Keystroke(w, L'x');
        rootRuns.push_back(Keystroke(w, L'\b').Drawn);
    }
    const double rootsTime = Median(rootRuns);
    std::printf("\n== Listing the roots again (Backspace to an empty field): median %.2f ms\n",
                rootsTime * 1000);

    std::printf("\n== Keystrokes over %s entries (ms each, median of %d runs per key)\n",
                Thousands(static_cast<long long>(held)).c_str(), kRepeats);
    std::vector<double> all, listed;
    for (const char* typed : kTyped) {
        const std::wstring keys = Wide(typed);
        std::vector<std::vector<double>> perKey(keys.size());
        int found = 0;
        for (int run = 0; run < kRepeats; ++run) {
            EmptyField(w);
            for (size_t k = 0; k < keys.size(); ++k) {
                const Stroke stroke = Keystroke(w, keys[k]);
                perKey[k].push_back(stroke.Drawn);
                listed.push_back(stroke.Listed);
            }
            found = Rows(w.List);
        }
        std::vector<double> medians;
        for (const auto& runs : perKey) {
            medians.push_back(Median(runs));
            all.insert(all.end(), runs.begin(), runs.end());
        }
        std::printf("%-14s %6d found:%s\n", typed, found, FormatRuns(medians, 1000, 2).c_str());
    }
    EmptyField(w);
    const double worst = Worst(all);
    const double median = Median(all);
    std::printf("\nevery keystroke: median %.2f ms (%.1f times listing the roots), worst %.2f ms "
                "(%.1f times); of it the rows found and handed to the list-view: median %.2f ms, "
                "worst %.2f ms, the rest is drawing\n",
                median * 1000, median / rootsTime, worst * 1000, worst / rootsTime,
                Median(listed) * 1000, Worst(listed) * 1000);

    // The matching alone, without the window: every beginning of each text
    // over the whole catalogue.
    std::vector<double> matching;
    for (const char* typed : kTyped) {
        const std::wstring keys = Wide(typed);
        for (size_t length = 1; length <= keys.size(); ++length) {
            const std::string text = Utf8(keys.substr(0, length));
            for (int run = 0; run < kRepeats; ++run)
                matching.push_back(Seconds([&] { index.Find(TSearchQuery(text), -1); }));
        }
    }
    std::printf("the matching alone (every beginning of each text, the whole catalogue): median "
                "%.2f ms, worst %.2f ms\n",
                Median(matching) * 1000, Worst(matching) * 1000);

    std::printf("\n== Verdicts\n");
    PrintVerdict("window shown after the call (worst of the repeated openings)",
                 Worst(std::vector<double>(opens.begin() + 1, opens.end())) * 1000, 100, "ms");
    PrintVerdict("window shown after the call, first opening (the index made, then the window)",
                 (folding + opens[0]) * 1000, 100, "ms");
    PrintVerdict("a keystroke's new list drawn (worst)", worst * 1000, 16, "ms");
    form.ShowSearchWindow();
    form.ClearAll();
    return 0;
}

} // namespace

int main() {
    return RunBenchmark("bench_search", Run);
}
