// What the shell last showed for each path and for each type of document,
// as numbers of the picture store. A path's picture holds while the file's
// last-write time is the one it was fetched at; a type's holds for good.
//
// Paths are kept only while the catalogue holds them: every catalogue has
// a number, a path seen in it is marked with that number, and the paths not
// seen in the newest one are forgotten when its owner says so.
//
// Not locked: its owner locks.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <windows.h>

// Files of these types may each show a picture of their own: the shell
// reads it from the file (programs, icons, cursors) or from what it points
// to (shortcuts). Every other file shows the picture of its type.
bool HasOwnPicture(const std::string& path);
// The type a document's picture is kept under: its extension, lower case
// (empty for a name without one).
std::string DocumentType(const std::string& path);

class TIconCache {
public:
    using SharedText = std::shared_ptr<const std::string>;

    // The picture to show for `path` until the shell has been asked: the
    // path's own last one or, for a file of an ordinary type, its type's;
    // -1 when neither is known. Marks the path as seen in `catalogue`.
    int Guess(const std::string& path, unsigned catalogue);
    // The path's picture, when it was fetched while the file's last write
    // was `written`.
    std::optional<int> Known(const std::string& path, const FILETIME& written) const;
    // Keeps `picture` for the path (shared with whoever else holds it, not
    // copied), as of the file's last write `written` (zero for a path that
    // was missing: it stands in until the path is asked for again).
    void Remember(SharedText path, const FILETIME& written, int picture, unsigned catalogue);
    void Forget(const std::string& path);

    std::optional<int> TypePicture(const std::string& type) const;
    void RememberType(const std::string& type, int picture);

    // Forgets every path not seen in `catalogue`.
    void KeepOnly(unsigned catalogue);
    size_t PathCount() const { return FByPath.size(); }

private:
    struct PathEntry {
        FILETIME Written;
        int Picture;
        unsigned Catalogue; // the last catalogue that held the path
    };
    // Paths kept shared, ordered by their text.
    struct ByText {
        using is_transparent = void;
        static const std::string& Of(const SharedText& text) { return *text; }
        static const std::string& Of(const std::string& text) { return text; }
        template <class A, class B> bool operator()(const A& a, const B& b) const {
            return Of(a) < Of(b);
        }
    };

    std::map<std::string, int> FByType;
    std::map<SharedText, PathEntry, ByText> FByPath;
};
