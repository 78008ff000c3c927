// The folders open in one expansion of a registered folder, from the root
// down, so that a folder link back to one of them is kept as a single
// entry instead of being expanded for ever.
//
// Opening a folder to read its identity costs far more than listing it, so
// identities are read only when a link could be involved: a subfolder
// reached from its parent through ordinary entries lies below every open
// folder and cannot be one of them. Only when the entry itself, or a folder
// on the way down to it, is a link are the identities compared.
#pragma once

#include <string>
#include <vector>

#include "catalogue/MyFileOperation.h"

class TExpansionChain {
public:
    // Marks a folder as open while it is expanded.
    class Open {
    public:
        // `throughLink`: the folder was reached through a link entry.
        Open(TExpansionChain& chain, const std::string& path, bool throughLink);
        ~Open();
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;

    private:
        TExpansionChain& FChain;
    };

    // Whether the subfolder `entry` of the innermost open folder is one of
    // the open folders. A folder whose identity cannot be read counts as
    // none of them.
    bool LeadsBack(const FolderEntry& entry);

private:
    struct OpenFolder {
        std::string Path;
        bool ThroughLink = false;
        bool Read = false;  // identity asked for
        bool Known = false; // and given
        FolderIdentity Identity;
    };
    std::vector<OpenFolder> FOpen;
    int FLinks = 0; // open folders reached through a link
};
