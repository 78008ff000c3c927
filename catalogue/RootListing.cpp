#include "catalogue/RootListing.h"

#include "catalogue/ExpansionChain.h"

namespace {

std::shared_ptr<const TListedFolder> ListExpanded(const std::string& path, TExpansionChain& chain,
                                                  bool throughLink) {
    auto folder = std::make_shared<TListedFolder>();
    folder->Entries = ListFolderEntries(path);
    const TExpansionChain::Open open(chain, path, throughLink);
    for (const FolderEntry& entry : folder->Entries) {
        // Subfolders come first: the expansions stop at the first file.
        if (!entry.IsFolder())
            break;
        // A link back to a folder being expanded stays a single entry.
        folder->Subfolders.push_back(
            chain.LeadsBack(entry) ? nullptr : ListExpanded(*entry.Path, chain, entry.IsLink()));
    }
    return folder;
}

bool SameFolder(const TListedFolder* a, const TListedFolder* b) {
    if (!a || !b)
        return a == b;
    if (a->Entries.size() != b->Entries.size() || a->Subfolders.size() != b->Subfolders.size())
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

TRootListing ListRoot(const std::string& path, bool expand) {
    TRootListing root;
    root.Presence = ProbePath(path, &root.Attributes);
    if (expand && root.IsFolder()) {
        TExpansionChain chain;
        root.Contents = ListExpanded(path, chain, false);
    }
    return root;
}
