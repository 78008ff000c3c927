/*
 * Makes, once, a folder tree with an exact number of entries for the huge-catalogue benchmark and
 * hands back its Windows path. LayoutFolder compares a marker file beside the data with the stamp
 * it expects; on a mismatch it deletes the marker, makes the entries and writes the marker last,
 * so an interrupted making is taken up again by the next run. Both layouts create their files
 * through ParallelFor, with one Maker shared by the threads to count and report. The tree layout
 * is first planned in memory on one thread from a seeded generator, and only then made level by
 * level. In either case a walk counts what is really there.
 */
#include "bench/HugeData.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "bench/BenchSupport.h"
#include "platform/Handles.h"
#include "platform/Unicode.h"

namespace {

constexpr long long kProgressEvery = 100000;
constexpr int kMakerThreads = 4;
constexpr int kLayoutVersion = 1; // in the marker: a changed generator makes its data anew

// Wine's ntdll exports wine_get_version and the one in Windows does not, so finding the export
// tells the two apart.
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The path the data is made through. Wine looks every new name up in its
// folder without regard to case, reading the whole folder each time, which
// makes a million files in one folder take days; its Unix namespace takes
// names as they are.
std::wstring MakingPath(const std::string& unixOrWindowsPath) {
    std::string path = unixOrWindowsPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (!unixOrWindowsPath.empty() && unixOrWindowsPath[0] == '/' && UnderWine())
        return L"\\\\?\\unix" + Wide(path);
    return L"\\\\?\\" + Wide(WindowsPathOf(unixOrWindowsPath));
}

// Runs `work(i)` for every i below `count` on a few threads: Wine's server
// answers them one at a time, but each call's own part runs beside it.
void ParallelFor(long long count, const std::function<void(long long)>& work) {
    // The next index not yet taken, shared by the threads. Taking one is a single atomic step, so
    // no index is worked on twice, and a slow item holds up only its own thread.
    std::atomic<long long> next{0};
    std::mutex failed;
    std::string failure;
    std::vector<std::thread> threads;
    for (int t = 0; t < kMakerThreads; ++t)
        threads.emplace_back([&] {
            // Each thread leaves on its first index at or past `count`, so `next` may end a little
            // above it. With a count of 0 the threads finish at once.
            for (long long i; (i = next++) < count;) {
                try {
                    work(i);
                } catch (const std::exception& e) {
                    // An exception leaving a thread's function would end the process, so it is
                    // kept as text for the calling thread. The first failure wins; later ones are
                    // dropped.
                    const std::lock_guard<std::mutex> lock(failed);
                    if (failure.empty())
                        failure = e.what();
                    // Moves the counter to the end so that the other threads stop after the item
                    // they are on.
                    next = count;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Read without the lock: the joins above have ended every thread that could write it.
    if (!failure.empty())
        throw std::runtime_error(failure);
}

// Counts what is made, new or found from an earlier, interrupted making.
class Maker {
public:
    // `total` must be the number of Folder and File calls to come, or the last progress line will
    // not appear at the end.
    explicit Maker(long long total) : FTotal(total), FStart(Now()) {}

    void Folder(const std::wstring& path) {
        // A folder already there counts as made. CreateDirectoryW does not make missing parents,
        // so the caller has to have made the level above.
        if (!CreateDirectoryW(path.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS)
                throw std::runtime_error("cannot create the folder " + Utf8(path) + " (error " +
                                         std::to_string(error) + ")");
        }
        Made();
    }
    void File(const std::wstring& path) {
        // CREATE_NEW leaves an existing file as it is and fails with ERROR_FILE_EXISTS, which
        // counts as made below. New files stay empty: only the entries matter.
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS)
                throw std::runtime_error("cannot create the file " + Utf8(path) + " (error " +
                                         std::to_string(error) + ")");
        } else {
            CloseHandle(file);
        }
        Made();
    }
    double Elapsed() const { return Now() - FStart; }

private:
    void Made() {
        // Each thread gets a different value from the increment, so a given progress step is
        // printed by one thread only. The lock is taken after counting, so two lines may still
        // come out in the wrong order.
        const long long made = ++FMade;
        if (made % kProgressEvery == 0 || made == FTotal) {
            const std::lock_guard<std::mutex> lock(FPrint);
            std::printf("  %s of %s entries, %.1f s\n", Thousands(made).c_str(),
                        Thousands(FTotal).c_str(), Elapsed());
            std::fflush(stdout);
        }
    }

    long long FTotal;
    double FStart;
    std::atomic<long long> FMade{0};
    std::mutex FPrint;
};

const wchar_t* const kFlatExtensions[] = {L".txt", L".exe", L".dll", L".jpg",
                                          L".lnk", L".ini", L".pdf", L".xlsx"};

// Names depend on the index alone, so a repeated making meets the same files: index 10 gives
// \file0000010.dll, as 10 % 8 is 2.
void MakeFlat(const std::wstring& root, long long entries) {
    Maker maker(entries);
    // The result is not checked: the root may be there from an earlier making, and if it could not
    // be made, the first file in it fails with an error. The root is not one of the counted
    // entries.
    CreateDirectoryW(root.c_str(), nullptr);
    ParallelFor(entries, [&](long long i) {
        wchar_t name[48];
        std::swprintf(name, 48, L"\\file%07lld", i);
        maker.File(root + name + kFlatExtensions[i % std::size(kFlatExtensions)]);
    });
    std::printf("  made in %.1f s\n", maker.Elapsed());
}

// A drive's root, generated from a fixed seed so that every run lists the
// same tree.
class DriveTree {
public:
    // All random draws happen here, on one thread. Make only reads the plan, so the order in which
    // its threads run cannot change the tree.
    explicit DriveTree(long long entries) { Plan(entries); }

    void Make(const std::wstring& root) const {
        Maker maker(static_cast<long long>(FFolders.size() + FFiles.size()));
        CreateDirectoryW(root.c_str(), nullptr);
        // A level's folders once the level above is in place.
        for (int depth = 1; depth <= kDeepest; ++depth) {
            // Folders of one level do not depend on each other, so they can be made in any order,
            // but the whole level must be done before the next one starts.
            std::vector<size_t> level;
            for (size_t i = 0; i < FFolders.size(); ++i)
                if (FFolders[i].Depth == depth)
                    level.push_back(i);
            ParallelFor(static_cast<long long>(level.size()), [&](long long i) {
                maker.Folder(root + L"\\" + FFolders[level[static_cast<size_t>(i)]].Path);
            });
        }
        // Files come last, when all their folders exist.
        ParallelFor(static_cast<long long>(FFiles.size()), [&](long long i) {
            const FileEntry& file = FFiles[static_cast<size_t>(i)];
            const Kind& kind = kKinds[file.Kind];
            // The number is unique within its folder and no stem ends in a digit, so two files
            // cannot get the same name whatever stem and extension were drawn.
            maker.File(root + L"\\" + FFolders[file.Folder].Path + L"\\" + kind.Stems[file.Stem] +
                       std::to_wstring(file.Number) + kind.Extensions[file.Extension]);
        });
        std::printf("  made in %.1f s\n", maker.Elapsed());
    }

    size_t Folders() const { return FFolders.size(); }
    size_t Files() const { return FFiles.size(); }

private:
    // Make creates folders down to this depth only, so no branch may be planned deeper; Fill draws
    // branch depths of 3 to 5.
    static constexpr int kDeepest = 5;
    static constexpr long long kSmallFolder = 60; // entries; below this a folder holds only files

    struct Kind {
        std::vector<const wchar_t*> Names;      // its folders' names just below a top folder
        std::vector<const wchar_t*> InnerNames; // deeper
        std::vector<const wchar_t*> Stems;
        // Drawn evenly by position, so a repeated extension is likelier: .dll is three of the
        // first kind's nine.
        std::vector<const wchar_t*> Extensions;
    };
    // Japanese names among them; 表 and ソ end in a backslash's byte in
    // code page 932.
    inline static const Kind kKinds[] = {
        {{L"Contoso", L"Fabrikam", L"Northwind", L"Tailspin Toys", L"Litware", L"Adventure Works",
          L"Proseware", L"Wingtip", L"Common Files", L"ソフトウェア"},
         {L"bin", L"lib", L"plugins", L"resources", L"locales", L"ja-JP", L"data", L"x64", L"help",
          L"themes"},
         {L"app", L"core", L"helper", L"setup", L"update", L"plugin", L"resource", L"readme"},
         {L".exe", L".dll", L".dll", L".dll", L".ini", L".txt", L".lnk", L".dat", L".xml"}},
        {{L"System32", L"SysWOW64", L"WinSxS", L"Fonts", L"INF", L"Logs", L"Help", L"Installer",
          L"assembly", L"servicing"},
         {L"drivers", L"en-US", L"ja-JP", L"catroot", L"config", L"Tasks", L"spool", L"wbem",
          L"Microsoft.NET", L"Temp"},
         {L"kernel", L"shell", L"driver", L"setup", L"net", L"font", L"service", L"system"},
         {L".dll", L".dll", L".exe", L".sys", L".ini", L".log", L".txt", L".xml", L".mui"}},
        {{L"Public", L"taro", L"hanako", L"Default", L"admin", L"guest"},
         {L"Documents", L"Pictures", L"Desktop", L"Downloads", L"Music", L"AppData",
          L"ドキュメント", L"写真", L"表計算", L"2023", L"仕事", L"Projects"},
         {L"IMG_", L"memo", L"report", L"photo", L"メモ", L"報告書", L"表紙", L"ソース", L"notes"},
         {L".txt", L".jpg", L".jpg", L".png", L".lnk", L".docx", L".xlsx", L".pdf", L".mp3",
          L".zip"}},
        {{L"Package Cache", L"Microsoft", L"Adobe", L"Temp", L"Logs", L"設定"},
         {L"cache", L"state", L"packages", L"updates", L"backup", L"old"},
         {L"cache", L"log", L"state", L"config", L"package"},
         {L".dat", L".log", L".ini", L".xml", L".tmp", L".cab"}},
    };
    // `Kind` is an index into kKinds. The weights are relative; the five add up to 100.
    struct Top {
        const wchar_t* Name;
        unsigned char Kind;
        int Weight;
    };
    inline static const Top kTops[] = {{L"Program Files", 0, 28},
                                       {L"Program Files (x86)", 0, 14},
                                       {L"Windows", 1, 30},
                                       {L"Users", 2, 22},
                                       {L"ProgramData", 3, 6}};

    struct FolderEntry {
        std::wstring Path; // below the root
        int Depth;         // 1: a top folder
    };
    // Compact: a million of them are held at once.
    struct FileEntry {
        // An index into FFolders. The stem and extension are indexes into the lists of the file's
        // kind, and the name is put together only when the file is made.
        unsigned Folder;
        unsigned Number;
        unsigned char Kind, Stem, Extension;
    };

    // A number from 0 to n - 1; n must not be 0. The standard fixes what mt19937 yields but not
    // what its distributions do with it, so the plain remainder keeps the draws the same across
    // libraries.
    unsigned Below(size_t n) { return static_cast<unsigned>(FRandom() % n); }

    // Splits `total` into `parts` shares of very different sizes.
    std::vector<long long> Shares(long long total, int parts) {
        std::vector<double> weights;
        double sum = 0;
        for (int i = 0; i < parts; ++i) {
            // Cubing pushes most weights towards the floor of 0.02 while a few come near 1: u of
            // 0, 0.5 and 0.9 give 0.02, 0.145 and 0.749. With a total of 10 these become shares of
            // 0, 1 and 8.
            const double u = Below(1000) / 1000.0;
            weights.push_back(0.02 + u * u * u);
            sum += weights.back();
        }
        std::vector<long long> shares;
        long long given = 0;
        for (double w : weights) {
            shares.push_back(static_cast<long long>(total * (w / sum)));
            given += shares.back();
        }
        // Rounding down leaves a few entries over; they go out one each from the front, so the
        // shares add up to `total`. The 0, 1, 8 above becomes 1, 1, 8.
        for (int i = 0; given < total; i = (i + 1) % parts, ++given)
            shares[static_cast<size_t>(i)] += 1;
        return shares;
    }

    // Returns an index, not a reference, because FFolders moves its elements as it grows during
    // Fill's recursion.
    unsigned AddFolder(const std::wstring& path, int depth) {
        FFolders.push_back({path, depth});
        return static_cast<unsigned>(FFolders.size() - 1);
    }

    // Exactly `budget` entries below the folder.
    void Fill(unsigned folder, unsigned char kind, int maxDepth, long long budget) {
        // A folder with no budget stays empty; its own entry was already counted by the caller.
        if (budget <= 0)
            return;
        const int depth = FFolders[folder].Depth;
        const int levelsLeft = maxDepth - depth;
        long long files = budget;
        // One folder in eight gets 1000 to 4999 files, the others 3 to 42, capped by the budget.
        // At the deepest level, or with 60 entries or fewer, the whole budget stays files.
        if (levelsLeft > 0 && budget > kSmallFolder)
            files = std::min<long long>(budget, Below(8) == 0 ? 1000 + Below(4000) : 3 + Below(40));
        // The braces make the stem's draw come before the extension's on every compiler, which
        // plain function arguments would not.
        for (long long n = 0; n < files; ++n)
            FFiles.push_back({folder, static_cast<unsigned>(n), kind,
                              static_cast<unsigned char>(Below(kKinds[kind].Stems.size())),
                              static_cast<unsigned char>(Below(kKinds[kind].Extensions.size()))});
        // Something is left only if the branch above was taken, so levelsLeft is at least 1 in the
        // division below.
        const long long rest = budget - files;
        if (rest <= 0)
            return;
        // Enough subfolders that the deepest hold tens of entries.
        const double spread = std::pow(rest / 40.0, 1.0 / levelsLeft) * (0.5 + Below(100) / 100.0);
        // From 1 to 40 subfolders and no more than `rest`, since each is itself an entry. A budget
        // of 1000 at depth 1 with 20 files leaves 980; (980 / 40) to the power 1/4 is about 2.2,
        // so with a factor of 1 there are 2 subfolders sharing 978, and 20 + 2 + 978 is 1000
        // again.
        const int parts =
            static_cast<int>(std::min<long long>(rest, std::clamp(std::lround(spread), 1L, 40L)));
        const std::vector<long long> shares = Shares(rest - parts, parts);
        const auto& names = depth == 1 ? kKinds[kind].Names : kKinds[kind].InnerNames;
        // A random start in the list varies the names between folders; going on from there in
        // order keeps siblings distinct. A second lap adds " 2", a third " 3".
        const size_t first = Below(names.size());
        for (int i = 0; i < parts; ++i) {
            std::wstring name = names[(first + static_cast<size_t>(i)) % names.size()];
            if (static_cast<size_t>(i) >= names.size())
                name += L" " + std::to_wstring(i / names.size() + 1);
            const unsigned sub = AddFolder(FFolders[folder].Path + L"\\" + name, depth + 1);
            // Each branch below a top folder has a depth of its own.
            Fill(sub, kind, depth == 1 ? 3 + static_cast<int>(Below(3)) : maxDepth,
                 shares[static_cast<size_t>(i)]);
        }
    }

    // `entries` must be at least 1, as the first top folder takes the remainder. Below five
    // entries, only that many top folders are planned, all empty.
    void Plan(long long entries) {
        const long long tops = std::min<long long>(entries, std::size(kTops));
        std::vector<long long> shares(static_cast<size_t>(tops), 0);
        long long weights = 0;
        for (long long t = 0; t < tops; ++t)
            weights += kTops[t].Weight;
        long long given = 0;
        for (long long t = 0; t < tops; ++t) {
            // The top folders are entries too, so they come off first. For 1,000,000 entries,
            // 999,995 are shared: Program Files gets 279,998, and the 3 lost to rounding in all
            // raise it to 280,001.
            shares[static_cast<size_t>(t)] = (entries - tops) * kTops[t].Weight / weights;
            given += shares[static_cast<size_t>(t)];
        }
        shares[0] += entries - tops - given;
        for (long long t = 0; t < tops; ++t)
            Fill(AddFolder(kTops[t].Name, 1), kTops[t].Kind, kDeepest,
                 shares[static_cast<size_t>(t)]);
    }

    // Any draw added, removed or moved changes the whole tree after it, and with it the names a
    // resumed making expects to find.
    std::mt19937 FRandom{20240917u};
    std::vector<FolderEntry> FFolders;
    std::vector<FileEntry> FFiles;
};

struct WalkCount {
    long long Folders = 0;
    long long Files = 0;
};

// Every entry below a folder, read as the program reads it.
void Walk(const std::wstring& folder, WalkCount& count) {
    // The starting folder itself is not counted, which matches `entries`.
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            count.Folders += 1;
            Walk(folder + L"\\" + entry.cFileName, count);
        } else {
            count.Files += 1;
        }
    });
}

} // namespace

std::string Thousands(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    // Works from the right, so a comma put in does not shift the places still to come: 1234567
    // becomes 1234,567, then 1,234,567. The sign is added afterwards so that it is not grouped as
    // a digit.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

// A layout's folder, made unless a complete one is there; returns its
// Windows path, the one the program is given.
std::string LayoutFolder(const std::string& layout, long long entries) {
    const std::string dataUnix = std::string(DORVANE_BENCH_DIR) + "/huge-data";
    const std::string name = layout + "-" + std::to_string(entries);
    const std::string folder = WindowsPathOf(dataUnix + "/" + name);
    // Beside the folder, not in it, so that the marker is not counted as an entry.
    const std::string marker = WindowsPathOf(dataUnix + "/" + name + ".complete");
    const std::string stamp = "layout " + layout + " version " + std::to_string(kLayoutVersion) +
                              " entries " + std::to_string(entries) + "\r\n";
    CreateFolders(WindowsPathOf(dataUnix));
    std::string found;
    {
        // The block closes the handle before the marker is deleted below; held open without
        // FILE_SHARE_DELETE, it would block that. A marker that cannot be opened or read leaves
        // `found` empty, and the data is made.
        const FileHandle file(CreateFileW(Wide(marker).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        char text[256] = {};
        DWORD got = 0;
        if (file && ReadFile(file.get(), text, sizeof text - 1, &got, nullptr))
            found.assign(text, got);
    }
    if (found == stamp) {
        std::printf("%s: %s entries, made earlier, in %s\n", layout.c_str(),
                    Thousands(entries).c_str(), folder.c_str());
    } else {
        // Goes before the first entry is made: if the making is cut short, no marker claims the
        // data is complete.
        DeleteFileW(Wide(marker).c_str());
        std::printf("%s: making %s entries in %s\n", layout.c_str(), Thousands(entries).c_str(),
                    folder.c_str());
        std::fflush(stdout);
        const std::wstring root = MakingPath(dataUnix + "/" + name);
        if (layout == "flat") {
            MakeFlat(root, entries);
        } else {
            const DriveTree tree(entries);
            std::printf("  %s folders and %s files\n", Thousands(tree.Folders()).c_str(),
                        Thousands(tree.Files()).c_str());
            tree.Make(root);
        }
        // Reached only when the making threw nothing.
        WriteFileBytes(marker, stamp);
    }
    // Also fills the file system's caches, so that the first start does not
    // pay for them alone.
    WalkCount count;
    const double walked = Seconds([&] { Walk(Wide(folder), count); });
    std::printf("  walked in this process: %s folders, %s files in %.1f s\n",
                Thousands(count.Folders).c_str(), Thousands(count.Files).c_str(), walked);
    // A wrong count is only reported; the folder is still returned and used.
    if (count.Folders + count.Files != entries)
        std::printf("  warning: %s entries found, not %s (remove %s to make them anew)\n",
                    Thousands(count.Folders + count.Files).c_str(), Thousands(entries).c_str(),
                    marker.c_str());
    std::fflush(stdout);
    return folder;
}
