#include "catalogue/CatalogueSource.h"

#include "platform/UiThread.h"

TCatalogueSource::TCatalogueSource(TArrived arrived, TReader reader)
    : FArrived(std::move(arrived)), FReader(std::move(reader)),
      FSelf(std::make_shared<TCatalogueSource*>(this)), FQueues(VolumeRoot, kReadersPerVolume) {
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
    // Each root has its own queue, and the roots of a volume share a few
    // threads: a root that hangs holds up no other root elsewhere and only
    // one reader of its own volume, and a list of 100,000 roots starts no
    // more threads than that.
    // The reading is compared there with what is shown: a report of a
    // change that changed nothing (a file written over, a watch that
    // started late, a volume still away) costs no remake.
    // Handed over with the others of this turn of the message loop: a build
    // asks for thousands of roots, and the readers already at work are then
    // interrupted once, not once per root.
    if (FHandOver.empty())
        PostToUiThread([self] {
            if (const auto alive = self.lock())
                if (*alive)
                    (*alive)->HandOver();
        });
    FHandOver.emplace_back(key.Root,
                           [self, key, reader = FReader, limits = FLimits, shown = entry.Listing] {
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
    FHandOverKeys.push_back(key);
    entry.InFlight = true;
    ++FReading;
}

void TCatalogueSource::HandOver() {
    std::vector<TKey> keys;
    keys.swap(FHandOverKeys);
    const std::vector<bool> queued = FQueues.RunAll(std::move(FHandOver));
    FHandOver.clear();
    // No thread could take them: they are not being read after all.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (queued[i])
            continue;
        const auto found = FEntries.find(keys[i]);
        if (found != FEntries.end() && found->second.InFlight) {
            found->second.InFlight = false;
            --FReading;
        }
    }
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
