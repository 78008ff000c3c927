// The thread that asks the shell for pictures, one request after another,
// below normal priority, and keeps what it learns in the icon cache.
//
// What the thread uses (queue, results, cache, pictures) is shared with it:
// the worker object can go while a shell call is still under way; the
// thread then finishes that call on its own, drops its result and ends,
// touching nothing but what it shares.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/IconCache.h"
#include "platform/Handles.h"

class TIconPictures;

class TIconWorker {
public:
    using SharedText = std::shared_ptr<const std::string>;
    struct Request {
        int Index;
        SharedText Text; // the path, or for a document the type
        bool Type = false;
    };
    struct Result {
        int Index;
        int Picture; // -1: the blank image
    };
    // The longest the destructor waits for a shell call under way.
    static constexpr DWORD kStopWaitMilliseconds = 250;

    // `resultsReady` runs on the worker's thread when a result waits that
    // was not announced; it answers whether it could tell anyone. It never
    // runs once the worker is being destroyed.
    TIconWorker(std::shared_ptr<TIconPictures> pictures, std::function<bool()> resultsReady);
    ~TIconWorker();
    TIconWorker(const TIconWorker&) = delete;
    TIconWorker& operator=(const TIconWorker&) = delete;

    // Takes the requests over (for the current catalogue), in their order.
    void Hand(std::deque<Request>& requests);
    // Up to `most` results, oldest first. Finding none, the next result is
    // announced again.
    std::vector<Result> TakeResults(size_t most);
    // A new catalogue: requests and results of the old one are dropped, and
    // so is the answer to a request under way. Gives the new one's number
    // (the first catalogue is 0).
    unsigned NewCatalogue();
    // Nothing asked for and nothing to take.
    bool Idle() const;
    // Runs `use` on the icon cache, locked against the worker's thread.
    void WithCache(const std::function<void(TIconCache&)>& use) const;

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);
    static void Work(Shared& shared);
    // The picture for the request, from the cache or the shell.
    static int ResolveType(Shared& shared, const std::string& type);
    static int ResolvePath(Shared& shared, const SharedText& path, unsigned catalogue);

    std::shared_ptr<Shared> FShared;
    KernelHandle FThread;
};
