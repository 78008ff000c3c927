// Folder listings kept between builds of the catalogue, so that a rebuild
// (a root deleted or moved, a volume arrived) lists only what changed. Only
// listings of folders whose changes are reported are kept: whoever keeps
// one must forget it when its folder changes.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/MyFileOperation.h"

class TListingCache {
public:
    using TListing = std::shared_ptr<const std::vector<FolderEntry>>;

    // The folder's entries, sorted as the catalogue shows them: the kept
    // listing, or one read now (and kept when `keep`).
    TListing Entries(const std::string& folder, bool keep);
    // Forgets the listings of `root` and of every folder below it.
    void ForgetBelow(const std::string& root);
    void Clear() { FListings.clear(); }

private:
    std::unordered_map<std::string, TListing> FListings;
};
