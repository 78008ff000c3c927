// Settings files in the Windows INI form, on the system's profile functions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Classes.h"

// "%s に書き込めません": the platform refused a write to the file.
class EIniFileException : public Exception {
    using Exception::Exception;
};

// Reads a settings integer: blanks (0x20) at the start, then a signed
// decimal number in the 32-bit range, or a hexadecimal prefix ("$", "x",
// "X", "0x", "0X") and up to eight significant hexadecimal digits taken as
// a 32-bit pattern; nothing may follow the digits. Any other text gives
// `defaultValue`.
std::int32_t IniTextToInt(const std::string& text, std::int32_t defaultValue);

class TIniFile : public TObject {
public:
    // `fileName` must be a full path: the profile functions put a bare name
    // in the Windows folder.
    explicit TIniFile(std::string fileName);
    // Hands the file to the disk, so that it is complete once the object goes.
    ~TIniFile() override;
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return FFileName; }

    // At most 2047 bytes of a value are read.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) const;
    // Read as an integer with 1 or 0 as default; every value but 0 is true.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    using TKeyValues = std::vector<std::pair<std::string, std::string>>;
    // The section's keys and values in file order, read in one pass: a
    // section of 100,000 keys costs no more than one read of the file. A
    // value loses one pair of quotes around it, as ReadString gives it.
    TKeyValues ReadSection(const std::string& section) const;

    // Each write raises EIniFileException when the platform refuses it.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Decimal, with "-" when negative.
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    // "1" or "0".
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // Removes the section with every key in it; one that is not there
    // leaves the file as it is.
    void EraseSection(const std::string& section);
    // The section holds these keys and nothing else afterwards, written in
    // one go; none at all removes it.
    void WriteSection(const std::string& section, const TKeyValues& values);

private:
    std::string FFileName;
    bool FWritten = false; // a write may have left the cache to flush
};
