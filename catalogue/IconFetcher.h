// The small icons of the catalogue's items, fetched from the shell in the
// background. Every item gets its image at once (the picture already
// known for it, or a blank placeholder), so that image i stays the image
// of item i; a worker thread asks the shell for the real pictures and the
// user-interface thread puts them in place, a short slice at a time.
//
// The parts: the icon cache (catalogue/IconCache.h) remembers what each
// path and each type of document showed, the picture store
// (catalogue/IconPictures.h) keeps every picture once, the image filler
// (catalogue/IconImages.h) puts pictures into the list, and the worker
// (catalogue/IconWorker.h) asks the shell. This object ties them together
// for the form.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "catalogue/IconImages.h"
#include "catalogue/IconWorker.h"
#include "platform/UiThread.h"

class TImageList;
class TIconPictures;

class TIconFetcher {
public:
    // `images` must outlive the fetcher. Runs on the user-interface thread.
    explicit TIconFetcher(TImageList* images);
    // Drops what was not applied. Waits a moment at most for a shell call
    // under way: the call finishes on its own later, and its answer goes
    // nowhere.
    ~TIconFetcher();
    TIconFetcher(const TIconFetcher&) = delete;
    TIconFetcher& operator=(const TIconFetcher&) = delete;

    // Takes exactly one image for the next item and asks for its icon. The
    // image joins the list at the next Commit. `attributes`, when the
    // caller knows them from a listing, tell an ordinary document at once:
    // it shows the picture of its type, which the shell is asked for once,
    // without touching the document.
    // The path is shared with whoever else holds it (the launch table):
    // requests and the path cache keep no copy of it.
    void Add(std::shared_ptr<const std::string> path, DWORD attributes = INVALID_FILE_ATTRIBUTES);
    // Puts the images taken since the last call into the list, growing it
    // once: the picture already known for each path, or a blank one.
    void Commit();
    // Commits, then hands the icons asked for so far to the worker; after
    // a Reset, first forgets the paths the new catalogue does not hold.
    // Runs by itself once the message loop is idle after icons were asked
    // for or the list was emptied.
    void Flush();
    // The image list was emptied: everything asked for it is dropped. The
    // new catalogue is what is added before the message loop is next idle.
    void Reset();
    // The same for a catalogue made anew over the images the list holds:
    // the next commit redraws only the images whose picture changed.
    void Recycle();
    // True when every image holds the picture the shell gave for its path
    // and nothing is left to do.
    bool Idle() const;
    // Runs on the user-interface thread after a slice changed images.
    std::function<void()> OnApplied;

    // The longest a slice of applying pictures may take, in milliseconds.
    static constexpr double kSliceMilliseconds = 15;

private:
    // What Reset and Recycle share: requests dropped, the cache to forget
    // the paths the new catalogue does not hold.
    void StartNewCatalogue();
    using SharedText = std::shared_ptr<const std::string>;
    void ScheduleHandOver();
    void CancelHandOver();
    // Asks for a slice on the user-interface thread; false when it cannot.
    bool PostSlice();
    void ApplySlice();

    std::shared_ptr<TIconPictures> FPictures;
    TIconImages FImages;
    // Touched by the user-interface thread only: the requests not yet
    // handed to the worker. A deque, so that a big build's requests never
    // move or wait in a half-used block, and the worker's queue can take
    // them over whole.
    std::deque<TIconWorker::Request> FPending;
    // Since the list was last emptied; the requests share the type's text.
    std::map<std::string, SharedText> FTypesAsked;
    unsigned FCatalogue = 0;     // the worker's number for the list's contents
    TPendingUiWork FHandOver;    // the queued work that hands FPending over
    bool FForgetPending = false; // the list was emptied since the last hand-over
    // Slices posted to the user-interface thread run only while the
    // fetcher lives.
    std::shared_ptr<TIconFetcher*> FSelf;
    std::unique_ptr<TIconWorker> FWorker; // last, so that it stops first
};
