#include "catalogue/IconFetcher.h"

#include "catalogue/IconCache.h"
#include "catalogue/IconPictures.h"
#include "platform/ImgList.h"
#include "platform/UiThread.h"

TIconFetcher::TIconFetcher(TImageList* images)
    : FPictures(std::make_shared<TIconPictures>(images->Width(), images->Height())),
      FImages(images, FPictures), FSelf(std::make_shared<TIconFetcher*>(this)) {
    StartUiThreadQueue();
    // The worker tells of results from its own thread, never once its
    // destruction has begun (which comes first in the fetcher's); the slice
    // runs on the user-interface thread, and only while the fetcher lives.
    FWorker = std::make_unique<TIconWorker>(FPictures, [this] { return PostSlice(); });
}

TIconFetcher::~TIconFetcher() {
    *FSelf = nullptr;
    CancelHandOver();
    FWorker.reset();
}

// ---------------------------------------------------- user-interface thread

void TIconFetcher::Add(SharedText shared, DWORD attributes) {
    const std::string& path = *shared;
    const int index = FImages.NextIndex();
    const bool document = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !HasOwnPicture(path);
    const std::string type = document ? DocumentType(path) : std::string();
    const unsigned catalogue = FCatalogue;
    int picture = -1;
    bool settled = false;
    FWorker->WithCache([&](TIconCache& cache) {
        if (document) {
            const auto known = cache.TypePicture(type);
            settled = known.has_value();
            if (settled)
                picture = *known;
        }
        if (!settled)
            picture = cache.Guess(path, catalogue);
    });
    // The picture last seen for the path stands in until the worker has
    // checked it; anything else starts blank.
    FImages.Stage(picture);
    if (settled)
        return;
    // A document is asked for by its type alone, which its type's other
    // documents share: no request keeps a copy of a path.
    if (document) {
        auto asked = FTypesAsked.find(type);
        if (asked == FTypesAsked.end())
            asked = FTypesAsked.emplace(type, std::make_shared<const std::string>(type)).first;
        FPending.push_back({index, asked->second, true});
    } else {
        FPending.push_back({index, std::move(shared), false});
    }
    ScheduleHandOver();
}

void TIconFetcher::Commit() {
    FImages.Commit();
}

void TIconFetcher::Flush() {
    Commit();
    if (FForgetPending) {
        FForgetPending = false;
        FWorker->WithCache([this](TIconCache& cache) { cache.KeepOnly(FCatalogue); });
    }
    if (!FPending.empty())
        FWorker->Hand(FPending);
}

void TIconFetcher::Reset() {
    StartNewCatalogue();
    FImages.Reset();
}

void TIconFetcher::Recycle() {
    StartNewCatalogue();
    FImages.Recycle();
}

void TIconFetcher::StartNewCatalogue() {
    FCatalogue = FWorker->NewCatalogue();
    FPending.clear();
    FTypesAsked.clear();
    FForgetPending = true;
    ScheduleHandOver();
}

bool TIconFetcher::Idle() const {
    return !FImages.HasStaged() && FPending.empty() && !FForgetPending && FWorker->Idle();
}

// Requests are handed over once the message loop has nothing else to do (a
// timer's message comes after every other): the first request wakes the
// shell's whole icon machinery, which would otherwise slow down the end of
// the build, of the start-up (the splash going) or of a rebuild.
void TIconFetcher::ScheduleHandOver() {
    if (!FHandOver.Pending())
        FHandOver.PostAfter(0, [this] { Flush(); });
}

void TIconFetcher::CancelHandOver() {
    FHandOver.Cancel();
}

bool TIconFetcher::PostSlice() {
    const std::weak_ptr<TIconFetcher*> self = FSelf;
    return PostToUiThread([self] {
        const auto alive = self.lock();
        if (alive && *alive)
            (*alive)->ApplySlice();
    });
}

void TIconFetcher::ApplySlice() {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const double limit = kSliceMilliseconds / 1000.0 * static_cast<double>(frequency.QuadPart);
    bool changed = false;
    for (;;) {
        // A few at a time, so that the clock is read often.
        const std::vector<TIconWorker::Result> batch = FWorker->TakeResults(8);
        if (batch.empty())
            break; // the worker announces the next result again
        for (const TIconWorker::Result& r : batch)
            changed = FImages.Apply(r.Index, r.Picture) || changed;
        QueryPerformanceCounter(&now);
        // The rest comes after whatever else is waiting in the queue (or
        // now, when nothing could run it later).
        if (static_cast<double>(now.QuadPart - start.QuadPart) >= limit && PostSlice())
            break;
    }
    if (changed && OnApplied)
        OnApplied();
}
