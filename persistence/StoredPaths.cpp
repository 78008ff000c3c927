#include "persistence/StoredPaths.h"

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
    // Only a short name made for a long one carries a tilde: other paths
    // are never asked about, so that loading a list touches no volume for
    // them.
    if (stored.find('~') == std::string::npos)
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
    TStringList expanded;
    for (int i = 0; i < list.Count(); ++i)
        expanded.Add(Expand(list[i]));
    list.Assign(expanded);
}
