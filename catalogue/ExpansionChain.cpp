/*
 * Keeps a stack of open folders, pushed and popped by scoped Open objects, and reads each one's
 * identity at most once while it is open.
 */
#include "catalogue/ExpansionChain.h"

TExpansionChain::Open::Open(TExpansionChain& chain, const std::string& path, bool throughLink)
    : FChain(chain) {
    OpenFolder folder;
    folder.Path = path;
    folder.ThroughLink = throughLink;
    FChain.FOpen.push_back(std::move(folder));
    if (throughLink)
        ++FChain.FLinks;
}

TExpansionChain::Open::~Open() {
    // The flag is read before the pop; back() is this object's folder only if Open objects end in
    // reverse order.
    if (FChain.FOpen.back().ThroughLink)
        --FChain.FLinks;
    FChain.FOpen.pop_back();
}

bool TExpansionChain::LeadsBack(const FolderEntry& entry) {
    if (!entry.IsLink() && FLinks == 0)
        return false;
    FolderIdentity id;
    if (!GetFolderIdentity(*entry.Path, id))
        return false;
    for (OpenFolder& open : FOpen) {
        if (!open.Read) {
            open.Known = GetFolderIdentity(open.Path, open.Identity);
            open.Read = true;
        }
        if (open.Known && open.Identity == id)
            return true;
    }
    return false;
}
