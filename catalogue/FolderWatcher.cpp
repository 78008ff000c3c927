#include "catalogue/FolderWatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/Handles.h"
#include "platform/Threads.h"
#include "platform/UiThread.h"
#include "platform/Unicode.h"

// One change handle per root (FindFirstChangeNotificationW over its
// subtree) rather than ReadDirectoryChangesW: the catalogue asks which root
// changed, not which file, so there is no buffer to size or to overflow in
// a storm and no overlapped read to keep alive; the handles themselves are
// waited on, 63 to a thread beside the thread's wake event.

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr DWORD kChangeFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES;
constexpr size_t kRootsPerThread = MAXIMUM_WAIT_OBJECTS - 1;
constexpr milliseconds kOpenWait{50};
// A change is reported this long after it was first seen, so that the
// changes right behind it go in the same report. While changes keep coming
// right after each report, the wait doubles, up to kLongestGather.
constexpr milliseconds kFirstGather{100};
constexpr milliseconds kLongestGather{500};
// The destructor waits this long at most for the threads to close their
// handles (a folder with an open change handle cannot be deleted).
constexpr DWORD kStopWaitMs = 60;
constexpr SIZE_T kThreadStack = 256 * 1024;

struct ChangeHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static void Close(HANDLE h) { FindCloseChangeNotification(h); }
};
using ChangeHandle = UniqueHandle<HANDLE, ChangeHandleTraits>;

struct TWatchGroup;

struct TWatchedRoot {
    std::wstring Key;  // what roots are compared by
    std::wstring Path; // what is opened
    // Under the state's lock:
    std::string Name; // as the caller spells it
    bool Wanted = true;
    bool Opening = false;
    bool Armed = false;
    bool Late = false;    // Watch stopped waiting for the opening
    bool Pending = false; // a report waits on the user-interface thread
    TWatchGroup* Group = nullptr;
    // Set by the opener before the root joins a group; then the group
    // thread's alone:
    ChangeHandle Change;
    bool Gathering = false;
    TClock::time_point Due;
    TClock::time_point LastReport;
    milliseconds Gather = kFirstGather;
};
using TRootPtr = std::shared_ptr<TWatchedRoot>;

struct TWatchGroup {
    KernelHandle Wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)}; // members changed, or stop
    KernelHandle Thread;
    // Under the state's lock:
    std::vector<TRootPtr> Members;
    bool Ended = false;
};

} // namespace

struct TFolderWatchState {
    // The user-interface thread's alone:
    TFolderWatcher::TChanged OnChange;
    bool Alive = true;

    std::mutex Lock;
    std::condition_variable Opened;   // a root's opening ended
    std::condition_variable OpenWork; // a root joined an opener's queue, or stop
    // Under Lock:
    bool Stopped = false;
    std::map<std::wstring, TRootPtr> Roots;
    std::vector<std::shared_ptr<TWatchGroup>> Groups;
    // The roots waiting to be opened, by volume; an entry while the
    // volume's opener runs. An opener lives as long as the watcher: a
    // thread's pending requests end with it, and the first request of a
    // change handle (made by the thread that opens it) would end in a false
    // report.
    std::map<std::wstring, std::deque<TRootPtr>> OpenQueues;
};

namespace {

using TStatePtr = std::shared_ptr<TFolderWatchState>;

bool RunningOnWine() {
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

std::wstring FoldedKey(const std::string& root) {
    std::wstring key = WithoutTrailingSeparators(Wide(root));
    std::replace(key.begin(), key.end(), L'/', L'\\');
    if (!key.empty())
        CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

std::wstring OpenPath(const std::string& root) {
    std::wstring path = WithoutTrailingSeparators(Wide(root));
    // "C:" alone names the drive's current folder, not its root.
    if (path.size() == 2 && path[1] == L':')
        path += L'\\';
    return path;
}

// "C:" or "\\SERVER\SHARE": roots on one volume are opened one after the
// other, so that a volume that hangs holds up only its own roots. A relative
// or rooted path ("..\runs", "\tmp") is on the current folder's volume: all
// of them share one opener, however many the list holds.
std::wstring VolumeOf(const std::wstring& key) {
    if (key.size() >= 2 && key[1] == L':')
        return key.substr(0, 2);
    if (key.rfind(L"\\\\", 0) == 0) {
        const size_t server = key.find(L'\\', 2);
        if (server == std::wstring::npos)
            return key;
        return key.substr(0, key.find(L'\\', server + 1));
    }
    return std::wstring();
}

// On the user-interface thread.
void Deliver(const TStatePtr& state, const TRootPtr& root) {
    if (!state->Alive)
        return;
    std::string name;
    {
        const std::lock_guard<std::mutex> lock(state->Lock);
        root->Pending = false;
        if (!root->Wanted)
            return;
        name = root->Name;
    }
    // A copy: the call may end the watcher.
    const TFolderWatcher::TChanged onChange = state->OnChange;
    if (onChange)
        onChange(name);
}

// Hands a report to the user-interface thread unless one is on its way.
void Report(const TStatePtr& state, const TRootPtr& root) {
    {
        const std::lock_guard<std::mutex> lock(state->Lock);
        if (state->Stopped || !root->Wanted || root->Pending)
            return;
        root->Pending = true;
    }
    bool posted = false;
    try {
        posted = PostToUiThread([state, root] { Deliver(state, root); });
    } catch (...) {
    }
    if (!posted) {
        const std::lock_guard<std::mutex> lock(state->Lock);
        root->Pending = false;
    }
}

// ------------------------------------------------------------------ groups

// The root's watch ended (its folder went, or its volume): it is reported
// once more, so that the caller reads it anew, and is no longer watched.
void Lose(const TStatePtr& state, TWatchGroup& group, const TRootPtr& root) {
    root->Gathering = false;
    {
        const std::lock_guard<std::mutex> lock(state->Lock);
        root->Armed = false;
        root->Group = nullptr;
        auto& members = group.Members;
        members.erase(std::remove(members.begin(), members.end(), root), members.end());
    }
    root->Change.reset();
    Report(state, root);
}

void Changed(const TStatePtr& state, TWatchGroup& group, const TRootPtr& root) {
    bool pending = false;
    {
        const std::lock_guard<std::mutex> lock(state->Lock);
        pending = root->Pending;
    }
    if (pending) {
        // The report on its way is delivered after this change: it covers it.
        if (!FindNextChangeNotification(root->Change.get()))
            Lose(state, group, root);
        return;
    }
    const auto now = TClock::now();
    root->Gather = now - root->LastReport < kLongestGather
                       ? std::min(root->Gather * 2, kLongestGather)
                       : kFirstGather;
    root->Gathering = true;
    root->Due = now + root->Gather;
}

void Gathered(const TStatePtr& state, TWatchGroup& group, const TRootPtr& root) {
    root->Gathering = false;
    // Armed again before the report goes: a change made while it is on its
    // way is seen.
    if (!FindNextChangeNotification(root->Change.get())) {
        Lose(state, group, root);
        return;
    }
    root->LastReport = TClock::now();
    Report(state, root);
}

// Takes the group's members as they are now; closes the handles of those
// no longer wanted (the one thread waiting on them is this one). False
// when the watcher stops.
bool TakeMembers(const TStatePtr& state, TWatchGroup& group, std::vector<TRootPtr>& members) {
    std::vector<TRootPtr> dropped;
    bool stop = false;
    {
        const std::lock_guard<std::mutex> lock(state->Lock);
        stop = state->Stopped;
        auto& all = group.Members;
        const auto gone = std::stable_partition(
            all.begin(), all.end(), [stop](const TRootPtr& root) { return root->Wanted && !stop; });
        dropped.assign(gone, all.end());
        all.erase(gone, all.end());
        members = all;
        if (stop)
            group.Ended = true;
    }
    for (const auto& root : dropped)
        root->Change.reset();
    return !stop;
}

void WatchGroup(const TStatePtr& state, TWatchGroup& group) {
    std::vector<TRootPtr> members;
    std::vector<TRootPtr> waiting;
    std::vector<HANDLE> handles;
    while (TakeMembers(state, group, members)) {
        // Roots gathering changes are not waited on: their handles stay
        // signalled until the report goes.
        handles.assign(1, group.Wake.get());
        waiting.clear();
        DWORD timeout = INFINITE;
        const auto now = TClock::now();
        for (const auto& root : members) {
            if (root->Gathering) {
                const auto left =
                    std::chrono::duration_cast<milliseconds>(root->Due - now).count() + 1;
                timeout = std::min<DWORD>(timeout, left > 0 ? static_cast<DWORD>(left) : 0);
            } else {
                handles.push_back(root->Change.get());
                waiting.push_back(root);
            }
        }
        const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                    handles.data(), FALSE, timeout);
        if (result == WAIT_FAILED)
            throw std::runtime_error("the wait for folder changes failed");
        const size_t first = result - WAIT_OBJECT_0;
        if (result != WAIT_TIMEOUT && first > 0 && first < handles.size()) {
            // The wait names the first signalled handle only: the others are
            // taken too, so that one busy folder hides none behind it.
            for (size_t i = first; i < handles.size(); ++i)
                if (i == first || WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0)
                    Changed(state, group, waiting[i - 1]);
        }
        const auto then = TClock::now();
        for (const auto& root : members)
            if (root->Gathering && root->Due <= then)
                Gathered(state, group, root);
    }
}

void RunGroup(const TStatePtr& state, TWatchGroup& group) {
    try {
        WatchGroup(state, group);
        return;
    } catch (...) {
    }
    // The thread cannot go on: its roots are no longer watched, and the
    // caller reads them anew.
    std::vector<TRootPtr> lost;
    {
        const std::lock_guard<std::mutex> lock(state->Lock);
        group.Ended = true;
        lost.swap(group.Members);
        for (const auto& root : lost) {
            root->Armed = false;
            root->Group = nullptr;
        }
    }
    for (const auto& root : lost) {
        root->Change.reset();
        Report(state, root);
    }
}

// A group with room for one more root, its thread started; null when the
// system refuses a thread. Under the state's lock.
TWatchGroup* RoomFor(const TStatePtr& state) {
    for (const auto& group : state->Groups)
        if (!group->Ended && group->Members.size() < kRootsPerThread)
            return group.get();
    auto group = std::make_shared<TWatchGroup>();
    if (!group->Wake)
        return nullptr;
    group->Thread = StartThread([state, group] { RunGroup(state, *group); }, kThreadStack);
    if (!group->Thread)
        return nullptr;
    state->Groups.push_back(group);
    return group.get();
}

// ----------------------------------------------------------------- openers

// Wine watches a subtree only in the folders that were opened (by any
// program) while the watch was on, and in folders made later; listing every
// folder once opens them all. It also keeps what it knew of a folder two or
// more levels below a watch that ended (by its inode number, which a new
// folder may get), and then never joins that folder to a new watch: a watch
// of the folder's own, opened and closed, makes it forget. Windows needs
// none of this.
void OpenEveryFolderBelow(const TStatePtr& state, const TWatchedRoot& root) {
    constexpr int kDeepest = 32;    // a link to a parent folder repeats forever
    constexpr size_t kMost = 20000; // folders listed at most
    std::vector<std::pair<std::wstring, int>> todo{{root.Path, 0}};
    for (size_t listed = 0; !todo.empty() && listed < kMost; ++listed) {
        {
            const std::lock_guard<std::mutex> lock(state->Lock);
            if (state->Stopped || !root.Wanted)
                return;
        }
        std::wstring folder = std::move(todo.back().first);
        const int depth = todo.back().second;
        todo.pop_back();
        if (depth > 0)
            ChangeHandle(FindFirstChangeNotificationW(folder.c_str(), FALSE, kChangeFilter))
                .reset();
        if (folder.back() != L'\\')
            folder += L'\\';
        WIN32_FIND_DATAW data;
        const FindHandle find(FindFirstFileW((folder + L"*").c_str(), &data));
        if (!find)
            continue;
        do {
            const std::wstring name = data.cFileName;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && name != L"." &&
                name != L".." && depth < kDeepest)
                todo.emplace_back(folder + name, depth + 1);
        } while (FindNextFileW(find.get(), &data));
    }
}

// The opening of one root ended, with a change handle or without.
void Settle(const TStatePtr& state, const TRootPtr& root, ChangeHandle change) {
    bool late = false;
    {
        const std::lock_guard<std::mutex> lock(state->Lock);
        root->Opening = false;
        state->Opened.notify_all();
        if (change && root->Wanted && !state->Stopped) {
            if (TWatchGroup* group = RoomFor(state)) {
                root->Change = std::move(change);
                root->Armed = true;
                root->Group = group;
                group->Members.push_back(root);
                SetEvent(group->Wake.get());
                late = root->Late;
            }
        }
    }
    // A handle not taken closes here, outside the lock.
    change.reset();
    if (late)
        Report(state, root);
}

void OpenVolume(const TStatePtr& state, const std::wstring& volume) {
    for (;;) {
        TRootPtr root;
        {
            std::unique_lock<std::mutex> lock(state->Lock);
            auto& queue = state->OpenQueues[volume];
            state->OpenWork.wait(lock, [&] { return state->Stopped || !queue.empty(); });
            if (state->Stopped)
                return;
            root = queue.front();
            queue.pop_front();
            if (!root->Wanted) {
                root->Opening = false;
                continue;
            }
        }
        ChangeHandle change(FindFirstChangeNotificationW(root->Path.c_str(), TRUE, kChangeFilter));
        if (change && RunningOnWine())
            OpenEveryFolderBelow(state, *root);
        Settle(state, root, std::move(change));
    }
}

void RunOpener(const TStatePtr& state, const std::wstring& volume) {
    try {
        OpenVolume(state, volume);
    } catch (...) {
    }
    // What is left of the queue is not watched (a later Watch tries again
    // with a new opener).
    const std::lock_guard<std::mutex> lock(state->Lock);
    for (const auto& left : state->OpenQueues[volume])
        left->Opening = false;
    state->OpenQueues.erase(volume);
    state->Opened.notify_all();
}

// Queues a root for its volume's opener, starting the opener when there is
// none. Under the state's lock.
bool QueueOpening(const TStatePtr& state, const TRootPtr& root) {
    const std::wstring volume = VolumeOf(root->Key);
    const auto queue = state->OpenQueues.find(volume);
    if (queue != state->OpenQueues.end()) {
        queue->second.push_back(root);
        state->OpenWork.notify_all();
        return true;
    }
    state->OpenQueues[volume].push_back(root);
    if (StartThread([state, volume] { RunOpener(state, volume); }, kThreadStack))
        return true;
    state->OpenQueues.erase(volume);
    return false;
}

} // namespace

TFolderWatcher::TFolderWatcher(TChanged onChange) : FState(std::make_shared<TFolderWatchState>()) {
    FState->OnChange = std::move(onChange);
    StartUiThreadQueue();
}

TFolderWatcher::~TFolderWatcher() {
    FState->Alive = false;
    FState->OnChange = nullptr;
    std::vector<HANDLE> threads;
    {
        const std::lock_guard<std::mutex> lock(FState->Lock);
        FState->Stopped = true;
        FState->OpenWork.notify_all();
        for (const auto& group : FState->Groups) {
            if (group->Ended)
                continue;
            SetEvent(group->Wake.get());
            threads.push_back(group->Thread.get());
        }
    }
    // The handles are kept by the groups, which the threads keep alive.
    const DWORD start = GetTickCount();
    for (size_t i = 0; i < threads.size(); i += MAXIMUM_WAIT_OBJECTS) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= kStopWaitMs)
            break;
        const size_t count = std::min<size_t>(threads.size() - i, MAXIMUM_WAIT_OBJECTS);
        WaitForMultipleObjects(static_cast<DWORD>(count), threads.data() + i, TRUE,
                               kStopWaitMs - spent);
    }
}

void TFolderWatcher::Watch(const std::vector<std::string>& roots) {
    // Folded key -> the spelling asked for (the first, when a root is named twice).
    std::map<std::wstring, const std::string*> asked;
    for (const auto& root : roots) {
        std::wstring key = FoldedKey(root);
        if (!key.empty())
            asked.emplace(std::move(key), &root);
    }
    std::vector<TRootPtr> opening;
    std::unique_lock<std::mutex> lock(FState->Lock);
    auto& watched = FState->Roots;
    for (auto it = watched.begin(); it != watched.end();) {
        if (asked.count(it->first)) {
            ++it;
            continue;
        }
        TWatchedRoot& root = *it->second;
        root.Wanted = false;
        root.Armed = false;
        if (root.Group)
            SetEvent(root.Group->Wake.get());
        it = watched.erase(it);
    }
    for (const auto& [key, name] : asked) {
        TRootPtr& root = watched[key];
        if (root && (root->Armed || root->Opening)) {
            root->Name = *name;
            continue;
        }
        // New, or not watched before (missing, or its watch ended): opened
        // anew.
        root = std::make_shared<TWatchedRoot>();
        root->Key = key;
        root->Path = OpenPath(*name);
        root->Name = *name;
        root->Opening = QueueOpening(FState, root);
        if (root->Opening)
            opening.push_back(root);
    }
    FState->Opened.wait_for(lock, kOpenWait, [&opening] {
        return std::none_of(opening.begin(), opening.end(),
                            [](const TRootPtr& root) { return root->Opening; });
    });
    for (const auto& root : opening)
        if (root->Opening)
            root->Late = true;
}

bool TFolderWatcher::Watching(const std::string& root) const {
    const std::lock_guard<std::mutex> lock(FState->Lock);
    const auto it = FState->Roots.find(FoldedKey(root));
    return it != FState->Roots.end() && it->second->Armed;
}
