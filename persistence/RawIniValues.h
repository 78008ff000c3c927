// Values of one settings-file section as bytes, exactly as the file holds
// them. The profile functions hand a value over in UTF-16 and write the
// whole file again in the code page at every write: a value that is no text
// of the code page (a stray byte, a broken double-byte character) would come
// back changed, and one of more than 2047 bytes cut. Values the program
// only keeps for the user are read and put back through these instead.
#pragma once

#include <map>
#include <optional>
#include <string>

// A key's value: the bytes after "=" up to the end of its line.
struct TRawIniValue {
    std::string Bytes;
    // The value as the profile functions read it: without the blanks
    // around it and one pair of quotes.
    std::string Text() const;
};

// The section's keys (names in lower case, as the file's names match
// without regard to case) with their values; the first of a key written
// twice counts, as for the profile functions. Empty when there is no file
// or no such section.
std::map<std::string, TRawIniValue> ReadRawIniSection(const std::string& path,
                                                      const std::string& section);

// Puts each of `values` back into the section where the file now holds the
// key with other bytes; a key the file no longer holds stays out. The
// file is written only when something changed. False when it cannot be.
bool RestoreRawIniValues(const std::string& path, const std::string& section,
                         const std::map<std::string, TRawIniValue>& values);
