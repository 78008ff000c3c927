#include "persistence/StoredPaths.h"

#include <algorithm>
#include <cctype>

#include <windows.h>

#include "platform/Unicode.h"

namespace {

// GetShortPathNameW / GetLongPathNameW, with the buffer the answer needs.
template <typename F> std::string AskPathForm(F ask, const std::string& path) {
    const std::wstring wide = Wide(path);
    std::wstring result(MAX_PATH, L'\0');
    DWORD n = ask(wide.c_str(), result.data(), static_cast<DWORD>(result.size()));
    if (n > result.size()) {
        result.resize(n);
        n = ask(wide.c_str(), result.data(), static_cast<DWORD>(result.size()));
    }
    if (n == 0 || n > result.size())
        return std::string();
    result.resize(n);
    return Utf8(result);
}

// Whether a component of the path has the shape of a short name: a stem
// of at most eight bytes with a tilde in it, followed by a letter or digit
// ("MLLER~1.TXT", Wine's "MLLER~QW.TXT"), and an extension of at most three.
bool LooksShortened(const std::string& path, size_t tilde) {
    for (; tilde != std::string::npos; tilde = path.find('~', tilde + 1)) {
        const size_t begin = path.find_last_of('\\', tilde) == std::string::npos
                                 ? 0
                                 : path.find_last_of('\\', tilde) + 1;
        const size_t end = std::min(path.find('\\', tilde), path.size());
        const std::string name = path.substr(begin, end - begin);
        const size_t dot = name.find('.');
        const size_t stem = dot == std::string::npos ? name.size() : dot;
        const size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
        const char next = tilde + 1 < path.size() ? path[tilde + 1] : '\0';
        if (stem <= 8 && ext <= 3 && std::isalnum(static_cast<unsigned char>(next)))
            return true;
    }
    return false;
}

} // namespace

EUnstorablePath::EUnstorablePath(const std::string& path)
    : Exception(path + "\r\n\r\nこのパスは登録できません。一覧ファイルに書けない文字を含み、"
                       "このドライブには短い名前 (8.3 形式) もありません。") {}

std::optional<std::string> TStoredPaths::StoredForm(const std::string& path) {
    // A path read as a short form is written back as it was read.
    const auto known = FShortForms.find(path);
    if (known != FShortForms.end())
        return known->second;
    if (FitsAnsi(path))
        return path;
    const std::string shortForm = AskPathForm(GetShortPathNameW, path);
    if (shortForm.empty() || !FitsAnsi(shortForm))
        return std::nullopt;
    FShortForms.emplace(path, shortForm);
    return shortForm;
}

std::string TStoredPaths::RequireStoredForm(const std::string& path) {
    std::optional<std::string> form = StoredForm(path);
    if (!form)
        throw EUnstorablePath(path);
    return *form;
}

std::string TStoredPaths::Expand(const std::string& stored) {
    // Only a short name made for a long one carries a tilde and a digit
    // ("MLLER~1.TXT"): other paths are never asked about, so that loading
    // a list touches no volume for them.
    const size_t tilde = stored.find('~');
    if (tilde == std::string::npos || !LooksShortened(stored, tilde))
        return stored;
    const std::string longForm = AskPathForm(GetLongPathNameW, stored);
    if (longForm.empty() || longForm == stored)
        return stored;
    FShortForms.emplace(longForm, stored);
    return longForm;
}

TStringList TStoredPaths::StoredList(const TStringList& paths) {
    TStringList stored;
    for (int i = 0; i < paths.Count(); ++i)
        stored.Add(RequireStoredForm(paths[i]));
    return stored;
}

void TStoredPaths::ExpandList(TStringList& list) {
    // Most lists hold no short form at all: they are not copied.
    TStringList expanded;
    bool changed = false;
    for (int i = 0; i < list.Count(); ++i) {
        std::string path = Expand(list[i]);
        if (!changed && path == list[i])
            continue;
        if (!changed) {
            for (int kept = 0; kept < i; ++kept)
                expanded.AddShared(list.SharedStrings(kept));
            changed = true;
        }
        expanded.Add(path);
    }
    if (changed)
        list.Assign(expanded);
}
