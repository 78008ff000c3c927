// The small icons of the catalogue's items, fetched from the shell in the
// background. Every item gets its image at once (the picture already
// known for it, or a blank placeholder), so that image i stays the image
// of item i; a worker thread asks the shell for the real pictures and the
// user-interface thread puts them in place, a short slice at a time.
//
// Pictures are kept for the life of the fetcher: documents of an ordinary
// type share one picture per extension, everything else is remembered by
// path and last-write time, so a rebuild of unchanged paths asks the shell
// nothing. Identical pictures are stored once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Handles.h"

class TImageList;

class TIconFetcher {
public:
    // `images` must outlive the fetcher. Runs on the user-interface thread.
    explicit TIconFetcher(TImageList* images);
    // Stops the worker (waiting for a shell call under way) and drops what
    // was not applied.
    ~TIconFetcher();
    TIconFetcher(const TIconFetcher&) = delete;
    TIconFetcher& operator=(const TIconFetcher&) = delete;

    // Takes exactly one image for the next item and asks for its icon. The
    // image joins the list at the next Commit. `attributes`, when the
    // caller knows them from a listing, tell an ordinary document at once:
    // it shows the picture of its type, and the worker is asked only once
    // for each type.
    // The path is shared with whoever else holds it (the launch table):
    // requests and the path cache keep no copy of it.
    void Add(std::shared_ptr<const std::string> path, DWORD attributes = INVALID_FILE_ATTRIBUTES);
    // Puts the images taken since the last call into the list, growing it
    // once: the picture already known for each path, or a blank one.
    void Commit();
    // Commits, then hands the icons asked for so far to the worker. Runs by
    // itself once the message loop is idle after icons were asked for.
    void Flush();
    // The image list was emptied: everything asked for it is dropped.
    void Reset();
    // True when every image holds the picture the shell gave for its path.
    bool Idle() const;
    // Runs on the user-interface thread after a slice changed images.
    std::function<void()> OnApplied;

    // The longest a slice of applying pictures may take, in milliseconds.
    static constexpr double kSliceMilliseconds = 15;

private:
    // A picture of the list's size is kept as its pixels alone and drawn
    // from them: no bitmaps wait around for it, so thousands of pictures
    // hold no GDI objects.
    struct Picture {
        // The colour pixels at 32 bits and the mask at 1 bit, bottom-up,
        // each after its width and height: to draw the picture and to find
        // an identical one.
        std::vector<std::uint8_t> Bits;
        IconHandle Icon;       // a picture of another size draws from its icon
        bool HasAlpha = false; // drawn through its alpha channel
    };
    enum class PictureKind {
        Plain, // a copy inside the list draws the same
        Alpha, // a copy would lose the alpha channel
        Icon,
    };
    struct Bitmaps {
        GdiObjectHandle Color;
        GdiObjectHandle Mask;
    };
    using SharedText = std::shared_ptr<const std::string>;
    struct Request {
        int Index;
        SharedText Path; // or, for a document of a type asked for, the type
        bool TypeOnly = false;
    };
    struct Result {
        int Index;
        int Picture; // -1: the blank image
    };
    struct PathEntry {
        FILETIME Written;
        int Picture;
    };
    // Paths kept shared, ordered by their text.
    struct ByText {
        using is_transparent = void;
        static const std::string& Of(const SharedText& text) { return *text; }
        static const std::string& Of(const std::string& text) { return text; }
        template <class A, class B> bool operator()(const A& a, const B& b) const {
            return Of(a) < Of(b);
        }
    };

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void WorkerMain();
    void Work();
    int Resolve(const SharedText& path);
    int ResolveType(const std::string& type) const;
    int Fetch(const std::string& path);
    int Store(IconHandle icon);
    // The picture the last fetch left for this path, or -1; locked.
    int Guess(const std::string& path) const;
    void ApplySlice();
    PictureKind Kind(int picture) const;
    HICON IconOf(int picture) const;
    // The pictures (none of them Icon) side by side, with their masks.
    Bitmaps DrawStrip(const int* pictures, size_t count) const;
    // Appends the images of staged[begin, end), all drawn in strips, a
    // strip at a time (one by one where the list refuses a strip).
    void AddStrips(const std::vector<int>& staged, size_t begin, size_t end);
    // One strip; false when the list refused it.
    bool AddStrip(const std::vector<int>& staged, size_t begin, size_t end);
    // Appends staged[begin, end) by growing the list once and drawing or
    // copying each.
    void AddOneByOne(const std::vector<int>& staged, size_t begin, size_t end);
    void AppendImage(int picture);
    // Makes image `index` show `picture` (-1: blank), copying it from an
    // image that already shows it where that draws the same; false when the
    // list refused.
    bool Show(int index, int picture);
    void PostResultsReady();

    TImageList* FImages;
    WindowHandle FWindow;
    int FWidth;
    int FHeight;
    // Touched by the user-interface thread only: what each image shows
    // (-1 blank) and the requests not yet handed to the worker.
    std::vector<int> FShown;
    // A deque, so that a big build's requests never move or wait in a
    // half-used block, and the worker's queue can take them over whole.
    std::deque<Request> FPending;
    std::vector<int> FStaged; // pictures of the images not yet in the list
    // Since the list was last emptied; the requests share the type's text.
    std::map<std::string, SharedText> FTypesAsked;
    // An image showing each copyable picture (-1: blank), if it still does.
    std::map<int, int> FShownAt;
    bool FHandOverScheduled = false; // a timer hands FPending over

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<Request> FQueue;
    std::deque<Result> FResults;
    unsigned FGeneration = 0;
    bool FBusy = false; // the worker is resolving a request
    bool FResultsPosted = false;
    bool FStop = false;
    std::deque<Picture> FPictures; // never shrinks while the fetcher lives
    std::multimap<std::uint32_t, int> FPictureByHash;
    std::map<std::string, int> FByType;
    std::map<SharedText, PathEntry, ByText> FByPath;

    std::thread FWorker;
};
