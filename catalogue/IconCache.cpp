/*
 * Answers picture lookups from two maps, one by path and one by document type. Guess falls back
 * from the first to the second and marks a kept path as seen, while Known also demands an equal
 * write time. KeepOnly relies on those marks, so it has to follow the lookups of its catalogue.
 */
#include "catalogue/IconCache.h"

#include "platform/SysUtils.h"

bool HasOwnPicture(const std::string& path) {
    const std::string ext = DocumentType(path);
    static const char* const kOwn[] = {".exe", ".lnk", ".ico", ".cur", ".ani", ".url", ".pif",
                                       ".scr", ".cpl", ".dll", ".msc", ".icl", ".ocx"};
    for (const char* own : kOwn)
        if (ext == own)
            return true;
    return false;
}

std::string DocumentType(const std::string& path) {
    return AnsiLowerCase(ExtractFileExt(path));
}

int TIconCache::Guess(const std::string& path, unsigned catalogue) {
    // The path's own last picture first: folders and missing paths are
    // kept by path too.
    const auto known = FByPath.find(path);
    if (known != FByPath.end()) {
        // Without this mark KeepOnly would drop a path that is still in use.
        known->second.Catalogue = catalogue;
        return known->second.Picture;
    }
    // An .exe not kept by path gives -1, not another program's picture; a .txt gets the one
    // remembered for .txt.
    if (!HasOwnPicture(path)) {
        const auto type = FByType.find(DocumentType(path));
        if (type != FByType.end())
            return type->second;
    }
    return -1;
}

std::optional<int> TIconCache::Known(const std::string& path, const FILETIME& written) const {
    const auto known = FByPath.find(path);
    // Any difference is a miss, so a file replaced by an older copy misses too.
    if (known == FByPath.end() || CompareFileTime(&known->second.Written, &written) != 0)
        return std::nullopt;
    return known->second.Picture;
}

void TIconCache::Remember(SharedText path, const FILETIME& written, int picture,
                          unsigned catalogue) {
    // For a path already kept, only the value changes: the map keeps its first key pointer.
    FByPath[std::move(path)] = {written, picture, catalogue};
}

void TIconCache::Forget(const std::string& path) {
    const auto known = FByPath.find(path);
    if (known != FByPath.end())
        FByPath.erase(known);
}

std::optional<int> TIconCache::TypePicture(const std::string& type) const {
    const auto known = FByType.find(type);
    if (known == FByType.end())
        return std::nullopt;
    return known->second;
}

void TIconCache::RememberType(const std::string& type, int picture) {
    FByType[type] = picture;
}

void TIconCache::KeepOnly(unsigned catalogue) {
    for (auto it = FByPath.begin(); it != FByPath.end();)
        it = it->second.Catalogue == catalogue ? std::next(it) : FByPath.erase(it);
}
