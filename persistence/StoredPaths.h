// The form a path takes in the list and settings files, which stay in the
// ANSI code page so that every version of the program reads them.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

// A path that neither the ANSI code page nor a short name can hold: it
// could not be written to the list file, so it is not registered.
class EUnstorablePath : public Exception {
public:
    explicit EUnstorablePath(const std::string& path);
};

// Paths and the short (8.3) names that stand for them in the files.
// A path the code page holds is stored as it is; any other as its short
// form, which every version can read and this one turns back into the long
// name. A short form seen once is remembered, so that a volume that is gone
// by the time of the save does not lose the entry.
class TStoredPaths {
public:
    // The text to write for `path` (UTF-8, every character in the code
    // page), or nothing when there is none.
    std::optional<std::string> StoredForm(const std::string& path);
    // As StoredForm, but raises EUnstorablePath when there is none.
    std::string RequireStoredForm(const std::string& path);
    // The path a read text names: a short form becomes the long name again
    // (when the volume can tell it), anything else stays.
    std::string Expand(const std::string& stored);

    // The list as the file holds it; raises EUnstorablePath for an entry
    // without a stored form (nothing is written then).
    TStringList StoredList(const TStringList& paths);
    // Every entry of a list read from a file, expanded.
    void ExpandList(TStringList& list);

private:
    std::unordered_map<std::string, std::string> FShortForms;
};
