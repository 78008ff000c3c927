// Finding catalogue entries by what the user types, without any window:
// the folding that makes ＡＢＣ, ｱｲｳ, アイウ and あいう the same text, the
// reading of romaji typed without the input method as kana, and an index of
// the catalogue's captions folded once, searched at every keystroke.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The text as searches compare it (UTF-8 in): letters in small case,
// full-width letters, digits and signs as their ASCII forms, half-width
// katakana as full-width ones with their voicing marks joined to them,
// katakana as hiragana, the ideographic space as a space. Ill-formed bytes
// become U+FFFD.
std::u16string FoldForSearch(std::string_view text);

// Kana for romaji as input methods read it (already folded: small ASCII
// letters), and what the romaji left over at its end may still become.
struct TRomajiReading {
    // False when the text holds letters that no kana is typed with.
    bool Ok = false;
    // The kana of the complete syllables; other characters as they are.
    std::u16string Kana;
    // The kana that the unfinished syllable at the end ("k", "sh", "ky")
    // may begin with; empty when the text ends on a whole syllable.
    std::u16string Next;
};
// Every reading of `word` (an "nn" before a vowel reads either way: おんな
// and おんあ for "onna"), at most `most` of them, the input methods' own
// reading first. None when the word is no romaji.
std::vector<TRomajiReading> ReadRomaji(std::u16string_view word, size_t most = 8);

// What the user typed, split into words at spaces (and control
// characters), each word with the ways it can be found: as typed, and as
// the kana its romaji stands for.
class TSearchQuery {
public:
    explicit TSearchQuery(std::string_view text);
    // Nothing but spaces typed.
    bool Empty() const { return FWords.empty(); }
    // Every word is found in the folded caption.
    bool Matches(std::u16string_view folded) const;
    // The folded caption begins with the first word.
    bool Begins(std::u16string_view folded) const;

private:
    struct TForm {
        std::u16string Text;
        std::u16string Next; // one of these must follow Text (see TRomajiReading)
    };
    using TWord = std::vector<TForm>;
    static bool FoundAt(const TForm& form, std::u16string_view folded, size_t at);
    static bool Found(const TWord& word, std::u16string_view folded);
    std::vector<TWord> FWords;
};

// The catalogue's entries as the search sees them: in the catalogue's
// order (depth first), each with its item index, the folder entry it is
// in, and its caption folded once when it is added.
class TSearchIndex {
public:
    struct TEntry {
        int Item = -1;
        int Parent = -1;     // position of the folder entry it is in; -1 at the top level
        int End = 0;         // position after the last entry inside it (folders)
        bool Folder = false; // an expanded folder: it holds entries, launches nothing
        std::shared_ptr<const std::string> Path;
        std::string Caption;
        std::uint32_t FoldedAt = 0;
        std::uint32_t FoldedLength = 0;
    };

    void Clear();
    // Appends an entry; `parentItem` is the item index of the folder entry
    // it is in (added before it), -1 at the top level.
    void Add(int item, int parentItem, bool folder, std::shared_ptr<const std::string> path,
             std::string caption);

    size_t Count() const { return FEntries.size(); }
    const TEntry& Entry(int position) const { return FEntries[static_cast<size_t>(position)]; }
    // The position of the entry of item `item`, or -1.
    int PositionOfItem(int item) const;
    std::u16string_view Folded(int position) const;
    // Counts every change, so that a list made from the index knows when
    // it has to be made again.
    std::uint64_t Generation() const { return FGeneration; }

    // The entries right inside the folder entry at `folder` (-1: the top
    // level), in order.
    std::vector<int> Children(int folder) const;
    // The entries inside `folder` (-1: everywhere), at any depth, that
    // match: those whose caption begins with the text first, then the
    // more often started, then in the catalogue's order.
    std::vector<int> Find(const TSearchQuery& query, int folder) const;

    // One more start of `path`, for the ranking (kept over rebuilds, for
    // the program's run).
    void NoteStart(const std::string& path);
    unsigned Starts(const std::string& path) const;

private:
    std::vector<TEntry> FEntries;
    std::u16string FFolded; // every folded caption, one after another
    std::vector<int> FPositionOfItem;
    std::unordered_map<std::string, unsigned> FStarts;
    std::uint64_t FGeneration = 0;
};
