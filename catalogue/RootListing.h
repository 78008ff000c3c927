// What the catalogue shows of one registered path, read in one go off the
// user-interface thread: whether its volume has it, and for a folder that
// expands, its listing at every depth. The user-interface thread makes
// menu, tree, images and launch table from it without asking any volume.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/MyFileOperation.h"

// How much one reading may hold: a registered drive root or a share of a
// million files must not fill the memory, and a folder's menu must open
// quickly. Entries counts every entry at every depth of the root.
struct TListingLimits {
    size_t Entries = std::numeric_limits<size_t>::max();
    size_t FolderEntries = std::numeric_limits<size_t>::max();
};

// One expanded folder: its sorted listing (subfolders first), and for each
// of the leading folder entries the expansion of that subfolder, null
// where the subfolder is not expanded (a link back to a folder above it,
// or one met once the root's entries were used up).
struct TListedFolder {
    std::vector<FolderEntry> Entries;
    std::vector<std::shared_ptr<const TListedFolder>> Subfolders;
    // Entries were left out, or subfolders left unexpanded, for the limits.
    bool Cut = false;
    // The expansion of Entries[i]; null for a file or a folder kept whole.
    const TListedFolder* Expansion(size_t i) const {
        return i < Subfolders.size() ? Subfolders[i].get() : nullptr;
    }
};

struct TRootListing {
    TPathPresence Presence = TPathPresence::Unreachable;
    DWORD Attributes = INVALID_FILE_ATTRIBUTES;
    // Set for a present folder that expands (its listing may be empty).
    std::shared_ptr<const TListedFolder> Contents;
    // Some folder of the listing was cut for the limits.
    bool Cut = false;
    bool IsFolder() const {
        return Presence == TPathPresence::Present && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
};

// Whether two readings show the same: presence, attributes and every entry
// at every depth.
bool SameListing(const TRootListing& a, const TRootListing& b);

// Asks the path's volume about it and, when it is a folder and `expand`,
// lists it at every depth as the catalogue shows it, within the limits:
// the first entries in the listing's order, depth first. Calls on the
// volume only: run it on a worker.
TRootListing ListRoot(const std::string& path, bool expand, const TListingLimits& limits = {});
