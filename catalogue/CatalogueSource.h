// The catalogue's listings, read off the user-interface thread and kept
// per registered path: the form asks for a root's listing and shows what it
// gets, and hears when a listing arrives or changes. Nothing here waits on
// a volume: a root on a sleeping NAS has no listing until its reading ends,
// while every other root shows at once.
//
// Made, asked and destroyed on the user-interface thread; listings arrive
// there through the user-interface queue.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/RootListing.h"
#include "catalogue/WorkQueues.h"

class TCatalogueSource {
public:
    using TListing = std::shared_ptr<const TRootListing>;
    // A listing arrived that differs from what was shown. `forBuild`: a
    // build waits for it (it showed the root as still being read); false
    // when only a change of the file system asked for it.
    using TArrived = std::function<void(bool forBuild)>;
    // How listings are read; ListRoot unless a benchmark or test measures
    // the source apart from the file system.
    using TReader = std::function<TRootListing(const std::string& root, bool expand,
                                               const TListingLimits& limits)>;

    explicit TCatalogueSource(TArrived arrived, TReader reader = ListRoot);
    // Returns at once; readings under way end on their own.
    ~TCatalogueSource();
    TCatalogueSource(const TCatalogueSource&) = delete;
    TCatalogueSource& operator=(const TCatalogueSource&) = delete;

    // The root's listing as last read (`expand`: folders are listed at
    // every depth), or null while its first reading is on its way, which
    // this starts when needed.
    TListing Listing(const std::string& root, bool expand);
    // Something below `root` changed (or its volume may have come): it is
    // read again, and what was read before stays shown until then.
    // `forBuild`: its arrival is announced as one a build waits for.
    void Reread(const std::string& root, bool forBuild = false);
    // Every root is read again ("再構築"), the old listings shown meanwhile.
    // Arrivals are announced as ones a build waits for, as are those of:
    void RereadAll();
    // The roots for which `followed` is false are read again: a build shows
    // them as they were and learns of any change when the reading ends.
    void RereadUnless(const std::function<bool(const std::string& root)>& followed);
    // Forgets the listings of roots not asked for since the last call.
    void ForgetUnused();
    // What readings started from now on may hold; kept listings stay.
    void SetLimits(const TListingLimits& limits) { FLimits = limits; }
    // Whether a reading is under way.
    bool Reading() const { return FReading > 0; }

private:
    struct TKey {
        std::string Root;
        bool Expand;
        bool operator<(const TKey& o) const {
            return Expand != o.Expand ? Expand < o.Expand : Root < o.Root;
        }
    };
    struct TEntry {
        TListing Listing;
        bool InFlight = false;
        bool Again = false;    // changed again while being read
        bool ForBuild = false; // a build showed it as being read
        bool Used = true;
    };
    void Read(const TKey& key, TEntry& entry);
    // `listing` null: the reading found what was shown.
    void Arrive(const TKey& key, TListing listing);
    // Hands the readings asked for since the last call to the queues.
    void HandOver();

    TArrived FArrived;
    TReader FReader;
    TListingLimits FLimits;
    // Threads reading the roots of one volume at once.
    static constexpr size_t kReadersPerVolume = 8;
    std::map<TKey, TEntry> FEntries;
    // Readings asked for and not yet handed to the queues.
    std::vector<std::pair<std::string, std::function<void()>>> FHandOver;
    std::vector<TKey> FHandOverKeys;
    int FReading = 0;
    // Answers to a source that is gone are dropped.
    std::shared_ptr<TCatalogueSource*> FSelf;
    TWorkQueues FQueues;
};
