#include "catalogue/ListingCache.h"

TListingCache::TListing TListingCache::Entries(const std::string& folder, bool keep) {
    const auto kept = FListings.find(folder);
    if (kept != FListings.end())
        return kept->second;
    auto listing = std::make_shared<const std::vector<FolderEntry>>(ListFolderEntries(folder));
    if (keep)
        FListings.emplace(folder, listing);
    return listing;
}

void TListingCache::ForgetBelow(const std::string& root) {
    const std::string base = RemoveSlash(root);
    // Paths below the root are spelt as the walk from the root made them:
    // the root's own text, a backslash, and the rest. Case is ignored, as
    // the file system ignores it.
    const std::string lowerBase = AnsiLowerCase(base);
    for (auto it = FListings.begin(); it != FListings.end();) {
        const std::string& path = it->first;
        const bool below =
            path.size() >= base.size() && AnsiLowerCase(path.substr(0, base.size())) == lowerBase &&
            (path.size() == base.size() || path[base.size()] == '\\' || base.back() == '\\');
        it = below ? FListings.erase(it) : std::next(it);
    }
}
