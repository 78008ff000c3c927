#include "catalogue/IconWorker.h"

#include <objbase.h>
#include <shellapi.h>

#include <condition_variable>
#include <mutex>

#include "catalogue/IconPictures.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"
#include "platform/Unicode.h"

struct TIconWorker::Shared {
    Shared(std::shared_ptr<TIconPictures> pictures, std::function<bool()> resultsReady)
        : Pictures(std::move(pictures)), ResultsReady(std::move(resultsReady)) {}
    const std::shared_ptr<TIconPictures> Pictures;
    const std::function<bool()> ResultsReady;

    mutable std::mutex Lock;
    std::condition_variable Wake; // work arrived, or the end
    std::deque<Request> Queue;
    std::deque<Result> Results;
    TIconCache Cache;
    unsigned Catalogue = 0;
    bool Busy = false; // a request is being resolved
    bool Announced = false;
    bool Stop = false;
};

namespace {

// The shell's small icon for a name; none when it gives nothing.
IconHandle ShellIcon(const std::wstring& name, DWORD attributes, UINT flags) {
    SHFILEINFOW info{};
    // A failed call may leave a handle that is not the caller's: taken only
    // from a call that succeeded.
    if (!SHGetFileInfoW(name.c_str(), attributes, &info, sizeof info,
                        SHGFI_ICON | SHGFI_SMALLICON | flags) ||
        !info.hIcon)
        return IconHandle();
    return IconHandle(info.hIcon);
}

// The picture of a type of document, asked for as if a file of that type
// existed: the document itself is not touched, so one that is gone still
// shows its type, and one on a slow volume costs nothing there.
IconHandle TypeIcon(const std::string& type) {
    return ShellIcon(L"file" + Wide(type), FILE_ATTRIBUTE_NORMAL, SHGFI_USEFILEATTRIBUTES);
}

} // namespace

TIconWorker::TIconWorker(std::shared_ptr<TIconPictures> pictures,
                         std::function<bool()> resultsReady)
    : FShared(std::make_shared<Shared>(std::move(pictures), std::move(resultsReady))) {
    // The thread holds what it shares for as long as it runs.
    FThread = StartThread([shared = FShared] { Run(shared); });
    if (!FThread)
        throw Exception("CreateThread failed (" + IntToStr(static_cast<int>(GetLastError())) + ")");
}

TIconWorker::~TIconWorker() {
    try {
        const std::lock_guard<std::mutex> lock(FShared->Lock);
        FShared->Stop = true;
        FShared->Queue.clear();
        FShared->Results.clear();
    } catch (...) {
    }
    FShared->Wake.notify_all();
    // A shell call under way is not waited for without end: a volume that
    // does not answer would hold the program's close. A thread still
    // running then goes on alone, with what it shares.
    WaitForSingleObject(FThread.get(), kStopWaitMilliseconds);
}

void TIconWorker::Hand(std::deque<Request>& requests) {
    {
        const std::lock_guard<std::mutex> lock(FShared->Lock);
        if (FShared->Queue.empty())
            FShared->Queue.swap(requests);
        else
            for (Request& r : requests)
                FShared->Queue.push_back(std::move(r));
    }
    requests.clear();
    FShared->Wake.notify_one();
}

std::vector<TIconWorker::Result> TIconWorker::TakeResults(size_t most) {
    std::vector<Result> taken;
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    while (!FShared->Results.empty() && taken.size() < most) {
        taken.push_back(FShared->Results.front());
        FShared->Results.pop_front();
    }
    if (taken.empty())
        FShared->Announced = false;
    return taken;
}

unsigned TIconWorker::NewCatalogue() {
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    FShared->Queue.clear();
    FShared->Results.clear();
    return ++FShared->Catalogue;
}

bool TIconWorker::Idle() const {
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    return FShared->Queue.empty() && !FShared->Busy && FShared->Results.empty();
}

void TIconWorker::WithCache(const std::function<void(TIconCache&)>& use) const {
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    use(FShared->Cache);
}

// ------------------------------------------------------------ worker thread

void TIconWorker::Run(const std::shared_ptr<Shared>& shared) {
    // No exception may leave a thread procedure.
    try {
        // The shell's icon lookup needs COM on the calling thread.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        try {
            Work(*shared);
        } catch (...) {
        }
        if (SUCCEEDED(com))
            CoUninitialize();
    } catch (...) {
    }
}

void TIconWorker::Work(Shared& shared) {
    for (;;) {
        Request request;
        unsigned catalogue = 0;
        {
            std::unique_lock<std::mutex> lock(shared.Lock);
            shared.Wake.wait(lock, [&shared] { return shared.Stop || !shared.Queue.empty(); });
            if (shared.Stop)
                return;
            request = std::move(shared.Queue.front());
            shared.Queue.pop_front();
            catalogue = shared.Catalogue;
            shared.Busy = true;
        }
        int picture = -1;
        try {
            picture = request.Type ? ResolveType(shared, *request.Text)
                                   : ResolvePath(shared, request.Text, catalogue);
        } catch (...) {
            picture = -1;
        }
        const std::lock_guard<std::mutex> lock(shared.Lock);
        shared.Busy = false;
        // Work for an image list emptied meanwhile is dropped, and a worker
        // being destroyed tells nobody anything.
        if (catalogue != shared.Catalogue || shared.Stop)
            continue;
        shared.Results.push_back({request.Index, picture});
        if (!shared.Announced)
            shared.Announced = shared.ResultsReady();
    }
}

int TIconWorker::ResolveType(Shared& shared, const std::string& type) {
    {
        const std::lock_guard<std::mutex> lock(shared.Lock);
        if (const auto known = shared.Cache.TypePicture(type))
            return *known;
    }
    const int picture = shared.Pictures->Store(TypeIcon(type));
    // A type the shell gives nothing for is asked again with its next
    // document.
    if (picture >= 0) {
        const std::lock_guard<std::mutex> lock(shared.Lock);
        shared.Cache.RememberType(type, picture);
    }
    return picture;
}

int TIconWorker::ResolvePath(Shared& shared, const SharedText& text, unsigned catalogue) {
    const std::string& path = *text;
    // Kept only for the catalogue still being shown: the cache holds no
    // path that left it.
    const auto remember = [&](const FILETIME& written, int picture) {
        const std::lock_guard<std::mutex> lock(shared.Lock);
        if (catalogue == shared.Catalogue)
            shared.Cache.Remember(text, written, picture, catalogue);
    };
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
        // Whatever the shell says of a missing path: asked again next time,
        // but the answer stands in for it meanwhile.
        const int picture = shared.Pictures->Store(ShellIcon(Wide(path), 0, 0));
        remember(FILETIME{0, 0}, picture);
        return picture;
    }
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!folder && !HasOwnPicture(path)) {
        {
            // It may have been missing before, or something else.
            const std::lock_guard<std::mutex> lock(shared.Lock);
            shared.Cache.Forget(path);
        }
        return ResolveType(shared, DocumentType(path));
    }
    {
        const std::lock_guard<std::mutex> lock(shared.Lock);
        if (const auto known = shared.Cache.Known(path, data.ftLastWriteTime))
            return *known;
    }
    const int picture = shared.Pictures->Store(ShellIcon(Wide(path), 0, 0));
    remember(data.ftLastWriteTime, picture);
    return picture;
}
