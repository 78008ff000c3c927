#include "persistence/RawIniValues.h"

#include <cctype>
#include <vector>

#include "platform/FileErrors.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string TrimmedBlanks(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The file's bytes; none when it cannot be read (not there, a device).
std::optional<std::string> FileBytes(const std::string& path) {
    try {
        return ReadWholeFile(path);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// One line of the file: where its text begins and ends (the line end not
// included).
struct TLine {
    size_t Begin;
    size_t End;
};

std::vector<TLine> Lines(const std::string& bytes) {
    std::vector<TLine> lines;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        if (end > at && bytes[end - 1] == '\r')
            --end;
        lines.push_back({at, end});
        at = next;
    }
    return lines;
}

// The name of the section a line begins, if it begins one.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string trimmed = TrimmedBlanks(line);
    if (trimmed.empty() || trimmed.front() != '[')
        return std::nullopt;
    const size_t close = trimmed.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return Lower(TrimmedBlanks(trimmed.substr(1, close - 1)));
}

// Each key of the section: its name in lower case and where its value's
// bytes lie in the file. An "=" is never the second byte of a double-byte
// character, so the first one ends the name.
struct TValueAt {
    size_t Begin;
    size_t End;
};

std::map<std::string, TValueAt> ValuesIn(const std::string& bytes, const std::string& section) {
    std::map<std::string, TValueAt> values;
    const std::string wanted = Lower(section);
    bool inside = false;
    for (const TLine& line : Lines(bytes)) {
        const std::string text = bytes.substr(line.Begin, line.End - line.Begin);
        if (const std::optional<std::string> name = SectionName(text)) {
            inside = *name == wanted;
            continue;
        }
        if (!inside)
            continue;
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        values.emplace(Lower(TrimmedBlanks(text.substr(0, equals))),
                       TValueAt{line.Begin + equals + 1, line.End});
    }
    return values;
}

} // namespace

std::string TRawIniValue::Text() const {
    std::string text = TrimmedBlanks(Bytes);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

std::map<std::string, TRawIniValue> ReadRawIniSection(const std::string& path,
                                                      const std::string& section) {
    std::map<std::string, TRawIniValue> values;
    const std::optional<std::string> bytes = FileBytes(path);
    if (!bytes)
        return values;
    for (const auto& [key, at] : ValuesIn(*bytes, section))
        values[key].Bytes = bytes->substr(at.Begin, at.End - at.Begin);
    return values;
}

bool RestoreRawIniValues(const std::string& path, const std::string& section,
                         const std::map<std::string, TRawIniValue>& values) {
    const std::optional<std::string> bytes = FileBytes(path);
    if (!bytes)
        return true; // nothing holds the keys any more
    std::string restored;
    size_t copied = 0;
    bool changed = false;
    // In file order, so that the rest of the file is copied as it stands.
    std::map<size_t, std::pair<TValueAt, const TRawIniValue*>> byPlace;
    for (const auto& [key, at] : ValuesIn(*bytes, section)) {
        const auto wanted = values.find(key);
        if (wanted != values.end() &&
            bytes->compare(at.Begin, at.End - at.Begin, wanted->second.Bytes) != 0)
            byPlace.emplace(at.Begin, std::make_pair(at, &wanted->second));
    }
    for (const auto& [begin, place] : byPlace) {
        restored.append(*bytes, copied, begin - copied);
        restored += place.second->Bytes;
        copied = place.first.End;
        changed = true;
    }
    if (!changed)
        return true;
    restored.append(*bytes, copied, std::string::npos);
    // Never half written: the settings stay as the profile functions left
    // them when the write fails.
    try {
        WriteWholeFileSafely(path, restored);
        return true;
    } catch (const Exception&) {
        return false;
    }
}
