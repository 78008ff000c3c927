#include "catalogue/RootListing.h"

#include "catalogue/ExpansionChain.h"

#include <algorithm>

namespace {

struct TReading {
    TExpansionChain Chain;
    TListingLimits Limits;
    size_t Left = 0; // entries the root may still take
    bool Cut = false;
};

std::shared_ptr<const TListedFolder> ListExpanded(const std::string& path, TReading& reading,
                                                  bool throughLink) {
    auto folder = std::make_shared<TListedFolder>();
    folder->Entries =
        ListFolderEntries(path, std::min(reading.Limits.FolderEntries, reading.Left), &folder->Cut);
    reading.Left -= folder->Entries.size();
    const TExpansionChain::Open open(reading.Chain, path, throughLink);
    for (const FolderEntry& entry : folder->Entries) {
        // Subfolders come first: the expansions stop at the first file.
        if (!entry.IsFolder())
            break;
        // Once the root's entries are used up, the folders left are single
        // entries that open them; this folder shows it is cut.
        if (reading.Left == 0) {
            folder->Cut = true;
            folder->Subfolders.push_back(nullptr);
            continue;
        }
        // A link back to a folder being expanded stays a single entry.
        folder->Subfolders.push_back(reading.Chain.LeadsBack(entry)
                                         ? nullptr
                                         : ListExpanded(*entry.Path, reading, entry.IsLink()));
    }
    reading.Cut = reading.Cut || folder->Cut;
    return folder;
}

bool SameFolder(const TListedFolder* a, const TListedFolder* b) {
    if (!a || !b)
        return a == b;
    if (a->Entries.size() != b->Entries.size() || a->Subfolders.size() != b->Subfolders.size() ||
        a->Cut != b->Cut)
        return false;
    for (size_t i = 0; i < a->Entries.size(); ++i)
        if (a->Entries[i].Attributes != b->Entries[i].Attributes ||
            *a->Entries[i].Path != *b->Entries[i].Path)
            return false;
    for (size_t i = 0; i < a->Subfolders.size(); ++i)
        if (!SameFolder(a->Subfolders[i].get(), b->Subfolders[i].get()))
            return false;
    return true;
}

} // namespace

bool SameListing(const TRootListing& a, const TRootListing& b) {
    return a.Presence == b.Presence && a.Attributes == b.Attributes &&
           SameFolder(a.Contents.get(), b.Contents.get());
}

TRootListing ListRoot(const std::string& path, bool expand, const TListingLimits& limits) {
    TRootListing root;
    root.Presence = ProbePath(path, &root.Attributes);
    if (expand && root.IsFolder()) {
        TReading reading;
        reading.Limits = limits;
        reading.Left = limits.Entries;
        root.Contents = ListExpanded(path, reading, false);
        root.Cut = reading.Cut;
    }
    return root;
}
