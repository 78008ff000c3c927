#include "catalogue/CatalogueSource.h"

#include "platform/UiThread.h"

TCatalogueSource::TCatalogueSource(TArrived arrived, TReader reader)
    : FArrived(std::move(arrived)), FReader(std::move(reader)),
      FSelf(std::make_shared<TCatalogueSource*>(this)) {
    StartUiThreadQueue();
}

TCatalogueSource::~TCatalogueSource() {
    *FSelf = nullptr;
}

TCatalogueSource::TListing TCatalogueSource::Listing(const std::string& root, bool expand) {
    const TKey key{root, expand};
    TEntry& entry = FEntries[key];
    entry.Used = true;
    if (!entry.Listing) {
        entry.ForBuild = true;
        // Asking again while the first reading is on its way changes nothing.
        if (!entry.InFlight)
            Read(key, entry);
    }
    return entry.Listing;
}

void TCatalogueSource::Reread(const std::string& root, bool forBuild) {
    for (auto& [key, entry] : FEntries)
        if (key.Root == root) {
            entry.ForBuild = entry.ForBuild || forBuild;
            Read(key, entry);
        }
}

void TCatalogueSource::RereadAll() {
    for (auto& [key, entry] : FEntries) {
        entry.ForBuild = true;
        Read(key, entry);
    }
}

void TCatalogueSource::RereadUnless(const std::function<bool(const std::string&)>& followed) {
    for (auto& [key, entry] : FEntries)
        if (entry.Listing && !followed(key.Root)) {
            entry.ForBuild = true;
            Read(key, entry);
        }
}

void TCatalogueSource::ForgetUnused() {
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        // One being read is kept: its answer must find it.
        if (!it->second.Used && !it->second.InFlight) {
            it = FEntries.erase(it);
            continue;
        }
        it->second.Used = false;
        ++it;
    }
}

void TCatalogueSource::Read(const TKey& key, TEntry& entry) {
    if (entry.InFlight) {
        // The reading under way may have missed the change: once more.
        entry.Again = true;
        return;
    }
    const std::weak_ptr<TCatalogueSource*> self = FSelf;
    // Each root has its own thread: a root on a volume that hangs holds up
    // no other root, on its volume or elsewhere.
    // The reading is compared there with what is shown: a report of a
    // change that changed nothing (a file written over, a watch that
    // started late, a volume still away) costs no remake.
    const bool queued = FQueues.Run(
        key.Root, [self, key, reader = FReader, limits = FLimits, shown = entry.Listing] {
            // A reading that fails shows the root as away: it is read again
            // with the next change, never left waiting for an answer.
            TRootListing read;
            try {
                read = reader(key.Root, key.Expand, limits);
            } catch (...) {
                read = TRootListing();
            }
            TListing listing;
            if (!shown || !SameListing(*shown, read))
                listing = std::make_shared<const TRootListing>(std::move(read));
            PostToUiThread([self, key, listing] {
                if (const auto alive = self.lock())
                    if (*alive)
                        (*alive)->Arrive(key, listing);
            });
        });
    if (!queued)
        return;
    entry.InFlight = true;
    ++FReading;
}

void TCatalogueSource::Arrive(const TKey& key, TListing listing) {
    const auto found = FEntries.find(key);
    if (found == FEntries.end())
        return;
    TEntry& entry = found->second;
    entry.InFlight = false;
    --FReading;
    // Null: the reading found what is shown already.
    const bool shown = listing != nullptr;
    if (listing)
        entry.Listing = std::move(listing);
    const bool forBuild = entry.ForBuild;
    entry.ForBuild = false;
    if (entry.Again) {
        entry.Again = false;
        Read(key, entry);
    }
    if (shown && FArrived)
        FArrived(forBuild);
}
