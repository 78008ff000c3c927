/*
 * Finds catalogue entries by typed text, both as typed and as the kana it spells when read as
 * romaji. Captions and queries go through the same folding, so that case, character width and
 * katakana against hiragana make no difference. A query becomes a list of words, each with its
 * typed form and its readings, and an entry matches when every word is found in one of its forms.
 * The index keeps entries depth first, so a folder's contents are one unbroken run of positions;
 * entries must therefore be added parent first, and a folder's contents before whatever follows
 * it.
 */
#include "catalogue/SearchMatch.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace {

// ------------------------------------------------------------------ folding

constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kDakuten = 0x309B;    // ゛
constexpr char16_t kHandakuten = 0x309C; // ゜

// One character of UTF-8 from `at`, which moves past it.
char32_t NextCodePoint(std::string_view text, size_t& at) {
    // Needs at < text.size(). The byte is taken as unsigned because a signed char of 0x80 or more
    // would be negative and pass for ASCII below.
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    int more = 0;
    char32_t cp = 0;
    // The smallest value a sequence of this length may carry. The bytes C0 AF decode to 0x2F,
    // which is below 0x80, and so give the replacement character.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        // A stray continuation byte or an impossible lead uses up one byte only, and decoding
        // resumes at the next.
        return kReplacement;
    }
    for (int i = 0; i < more; ++i) {
        // The byte that breaks a sequence is not consumed: E3 41 gives a replacement character and
        // then "A".
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return kReplacement;
        // For E3 81 82 the value goes from 0x3 to 0xC1 to 0x3042, which is あ.
        cp = (cp << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    // Overlong forms, surrogates written as UTF-8 and values past Unicode.
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return kReplacement;
    return cp;
}

// Half-width katakana and signs (U+FF61 to U+FF9F) as their full-width forms.
const char16_t kFullWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1,   0x30A3,     0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4,   0x30A6,     0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9,   0x30BB,     0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,   0x30CE,     0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2,   0x30E4,     0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, kDakuten, kHandakuten};

// The hiragana that a voicing mark after `kana` makes, or 0.
char16_t Voiced(char16_t kana, char16_t mark) {
    const bool semi = mark == kHandakuten;
    switch (kana) {
    case 0x306F: // は ひ ふ へ ほ: both marks
    case 0x3072:
    case 0x3075:
    case 0x3078:
    case 0x307B:
        // Unicode places these in threes, plain, voiced and semi-voiced: は is 0x306F, ば 0x3070 and
        // ぱ 0x3071.
        return static_cast<char16_t>(kana + (semi ? 2 : 1));
    case 0x3046: // う
        return semi ? 0 : 0x3094;
    case 0x309D: // ゝ
        return semi ? 0 : 0x309E;
    default:
        break;
    }
    // か to ぢ take the mark on every other character, つ て と after them.
    const bool kaToTi = kana >= 0x304B && kana <= 0x3061 && (kana - 0x304B) % 2 == 0;
    // Small っ at 0x3063 breaks the rhythm of every other character, so these three are tested by
    // value.
    const bool tuToTo = kana == 0x3064 || kana == 0x3066 || kana == 0x3068;
    return !semi && (kaToTi || tuToTo) ? static_cast<char16_t>(kana + 1) : 0;
}

void Append(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    // Past 0xFFFF a character takes a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D
    // and 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Needs folded text, in which the full-width space has already become an ordinary one.
bool IsSeparator(char16_t c) {
    return c <= 0x20 || c == 0x7F;
}

// ------------------------------------------------------------------- romaji

struct TSyllable {
    const char* Romaji;
    // Must not be empty, since NextKana reads its first character unchecked.
    const char16_t* Kana;
};

// What the input methods accept, Hepburn and Kunrei alike, and the small
// kana typed with x or l.
const TSyllable kSyllables[] = {
    {"a", u"あ"},     {"i", u"い"},     {"u", u"う"},     {"e", u"え"},     {"o", u"お"},
    {"ka", u"か"},    {"ki", u"き"},    {"ku", u"く"},    {"ke", u"け"},    {"ko", u"こ"},
    {"ca", u"か"},    {"cu", u"く"},    {"co", u"こ"},    {"qa", u"くぁ"},  {"qi", u"くぃ"},
    {"qe", u"くぇ"},  {"qo", u"くぉ"},  {"kya", u"きゃ"}, {"kyi", u"きぃ"}, {"kyu", u"きゅ"},
    {"kye", u"きぇ"}, {"kyo", u"きょ"}, {"ga", u"が"},    {"gi", u"ぎ"},    {"gu", u"ぐ"},
    {"ge", u"げ"},    {"go", u"ご"},    {"gya", u"ぎゃ"}, {"gyi", u"ぎぃ"}, {"gyu", u"ぎゅ"},
    {"gye", u"ぎぇ"}, {"gyo", u"ぎょ"}, {"sa", u"さ"},    {"si", u"し"},    {"shi", u"し"},
    {"ci", u"し"},    {"su", u"す"},    {"se", u"せ"},    {"ce", u"せ"},    {"so", u"そ"},
    {"sha", u"しゃ"}, {"shu", u"しゅ"}, {"she", u"しぇ"}, {"sho", u"しょ"}, {"sya", u"しゃ"},
    {"syi", u"しぃ"}, {"syu", u"しゅ"}, {"sye", u"しぇ"}, {"syo", u"しょ"}, {"za", u"ざ"},
    {"zi", u"じ"},    {"ji", u"じ"},    {"zu", u"ず"},    {"ze", u"ぜ"},    {"zo", u"ぞ"},
    {"ja", u"じゃ"},  {"ju", u"じゅ"},  {"je", u"じぇ"},  {"jo", u"じょ"},  {"zya", u"じゃ"},
    {"zyi", u"じぃ"}, {"zyu", u"じゅ"}, {"zye", u"じぇ"}, {"zyo", u"じょ"}, {"jya", u"じゃ"},
    {"jyi", u"じぃ"}, {"jyu", u"じゅ"}, {"jye", u"じぇ"}, {"jyo", u"じょ"}, {"ta", u"た"},
    {"ti", u"ち"},    {"chi", u"ち"},   {"tu", u"つ"},    {"tsu", u"つ"},   {"te", u"て"},
    {"to", u"と"},    {"cha", u"ちゃ"}, {"chu", u"ちゅ"}, {"che", u"ちぇ"}, {"cho", u"ちょ"},
    {"tya", u"ちゃ"}, {"tyi", u"ちぃ"}, {"tyu", u"ちゅ"}, {"tye", u"ちぇ"}, {"tyo", u"ちょ"},
    {"cya", u"ちゃ"}, {"cyi", u"ちぃ"}, {"cyu", u"ちゅ"}, {"cye", u"ちぇ"}, {"cyo", u"ちょ"},
    {"tsa", u"つぁ"}, {"tsi", u"つぃ"}, {"tse", u"つぇ"}, {"tso", u"つぉ"}, {"tha", u"てゃ"},
    {"thi", u"てぃ"}, {"thu", u"てゅ"}, {"the", u"てぇ"}, {"tho", u"てょ"}, {"twu", u"とぅ"},
    {"da", u"だ"},    {"di", u"ぢ"},    {"du", u"づ"},    {"de", u"で"},    {"do", u"ど"},
    {"dya", u"ぢゃ"}, {"dyi", u"ぢぃ"}, {"dyu", u"ぢゅ"}, {"dye", u"ぢぇ"}, {"dyo", u"ぢょ"},
    {"dha", u"でゃ"}, {"dhi", u"でぃ"}, {"dhu", u"でゅ"}, {"dhe", u"でぇ"}, {"dho", u"でょ"},
    {"dwu", u"どぅ"}, {"na", u"な"},    {"ni", u"に"},    {"nu", u"ぬ"},    {"ne", u"ね"},
    {"no", u"の"},    {"nya", u"にゃ"}, {"nyi", u"にぃ"}, {"nyu", u"にゅ"}, {"nye", u"にぇ"},
    {"nyo", u"にょ"}, {"ha", u"は"},    {"hi", u"ひ"},    {"hu", u"ふ"},    {"fu", u"ふ"},
    {"he", u"へ"},    {"ho", u"ほ"},    {"hya", u"ひゃ"}, {"hyi", u"ひぃ"}, {"hyu", u"ひゅ"},
    {"hye", u"ひぇ"}, {"hyo", u"ひょ"}, {"fa", u"ふぁ"},  {"fi", u"ふぃ"},  {"fe", u"ふぇ"},
    {"fo", u"ふぉ"},  {"fya", u"ふゃ"}, {"fyu", u"ふゅ"}, {"fyo", u"ふょ"}, {"ba", u"ば"},
    {"bi", u"び"},    {"bu", u"ぶ"},    {"be", u"べ"},    {"bo", u"ぼ"},    {"bya", u"びゃ"},
    {"byi", u"びぃ"}, {"byu", u"びゅ"}, {"bye", u"びぇ"}, {"byo", u"びょ"}, {"va", u"ゔぁ"},
    {"vi", u"ゔぃ"},  {"vu", u"ゔ"},    {"ve", u"ゔぇ"},  {"vo", u"ゔぉ"},  {"pa", u"ぱ"},
    {"pi", u"ぴ"},    {"pu", u"ぷ"},    {"pe", u"ぺ"},    {"po", u"ぽ"},    {"pya", u"ぴゃ"},
    {"pyi", u"ぴぃ"}, {"pyu", u"ぴゅ"}, {"pye", u"ぴぇ"}, {"pyo", u"ぴょ"}, {"ma", u"ま"},
    {"mi", u"み"},    {"mu", u"む"},    {"me", u"め"},    {"mo", u"も"},    {"mya", u"みゃ"},
    {"myi", u"みぃ"}, {"myu", u"みゅ"}, {"mye", u"みぇ"}, {"myo", u"みょ"}, {"ya", u"や"},
    {"yu", u"ゆ"},    {"ye", u"いぇ"},  {"yo", u"よ"},    {"ra", u"ら"},    {"ri", u"り"},
    {"ru", u"る"},    {"re", u"れ"},    {"ro", u"ろ"},    {"rya", u"りゃ"}, {"ryi", u"りぃ"},
    {"ryu", u"りゅ"}, {"rye", u"りぇ"}, {"ryo", u"りょ"}, {"wa", u"わ"},    {"wi", u"うぃ"},
    {"we", u"うぇ"},  {"wo", u"を"},    {"wha", u"うぁ"}, {"whi", u"うぃ"}, {"whe", u"うぇ"},
    {"who", u"うぉ"}, {"xa", u"ぁ"},    {"xi", u"ぃ"},    {"xu", u"ぅ"},    {"xe", u"ぇ"},
    {"xo", u"ぉ"},    {"la", u"ぁ"},    {"li", u"ぃ"},    {"lu", u"ぅ"},    {"le", u"ぇ"},
    {"lo", u"ぉ"},    {"xya", u"ゃ"},   {"xyu", u"ゅ"},   {"xyo", u"ょ"},   {"lya", u"ゃ"},
    {"lyu", u"ゅ"},   {"lyo", u"ょ"},   {"xtu", u"っ"},   {"xtsu", u"っ"},  {"ltu", u"っ"},
    {"ltsu", u"っ"},  {"xwa", u"ゎ"},   {"lwa", u"ゎ"},   {"xka", u"ゕ"},   {"xke", u"ゖ"},
    {"lka", u"ゕ"},   {"lke", u"ゖ"},   {"xn", u"ん"},    {"n'", u"ん"},
};
// Must follow the table: longer spellings would never be tried, and a leftover of this length or
// more is not taken for an unfinished syllable.
constexpr size_t kLongestSyllable = 4;

bool IsVowel(char16_t c) {
    return c == u'a' || c == u'i' || c == u'u' || c == u'e' || c == u'o';
}
// Small ASCII letters suffice, as folding has already lowered capitals and narrowed full-width
// letters.
bool IsLetter(char16_t c) {
    return c >= u'a' && c <= u'z';
}

// The syllable spelt by `text` exactly, or null.
const TSyllable* SyllableOf(std::u16string_view text) {
    for (const TSyllable& s : kSyllables) {
        const std::string_view romaji(s.Romaji);
        // The sizes are compared first because std::equal reads as many characters of `text` as
        // the spelling has.
        if (romaji.size() == text.size() &&
            std::equal(romaji.begin(), romaji.end(), text.begin(),
                       [](char a, char16_t b) { return static_cast<char16_t>(a) == b; }))
            return &s;
    }
    return nullptr;
}

// The kana a syllable begun with `start` may begin with: its first kana,
// and っ when the consonant may still be doubled.
std::u16string NextKana(std::u16string_view start) {
    // "k" gives か き く け こ and っ, while "ky" gives only き, the first kana of each spelling it
    // begins.
    std::u16string next;
    auto add = [&next](char16_t kana) {
        if (next.find(kana) == std::u16string::npos)
            next.push_back(kana);
    };
    for (const TSyllable& s : kSyllables) {
        const std::string_view romaji(s.Romaji);
        if (romaji.size() <= start.size() ||
            !std::equal(start.begin(), start.end(), romaji.begin(),
                        [](char16_t a, char b) { return a == static_cast<char16_t>(b); }))
            continue;
        add(s.Kana[0]);
    }
    // A lone n may go on as ん and not as っ, because the walk reads "nn" as ん.
    if (start.size() == 1 && start[0] == u'n')
        add(u'ん');
    else if (start.size() == 1 && !IsVowel(start[0]) && !next.empty())
        add(u'っ');
    return next;
}

// Reads one word from left to right into kana. A walk adds a reading when it reaches the end of
// the word or an unfinished syllable there, and adds none when it meets letters that spell
// nothing.
struct TRomajiWalk {
    std::u16string_view Word;
    size_t Most;
    std::vector<TRomajiReading>* Readings;
    // Readings begun besides the first: a word of many "nn" must not make
    // a walk for each.
    size_t* Branches;

    // `kana` is a copy, so a branch can extend it without disturbing the walk that began it. The
    // order of the rules matters: "nn" has to be caught before the doubled consonants, or it would
    // become っ.
    void From(size_t at, std::u16string kana) const {
        while (at < Word.size()) {
            if (Readings->size() >= Most)
                return;
            const char16_t c = Word[at];
            if (c == u'-') {
                kana.push_back(u'ー');
                ++at;
                continue;
            }
            if (!IsLetter(c) && c != u'\'') {
                kana.push_back(c); // digits and signs stand as they are
                ++at;
                continue;
            }
            // 0 stands for the end of the word and fits none of the rules below that look at the
            // next letter.
            const char16_t after = at + 1 < Word.size() ? Word[at + 1] : 0;
            if (c == u'n' && after == u'n') {
                // "nn" is ん; before a vowel an input method may also have
                // read the first n alone as ん and the second as な...
                if (at + 2 < Word.size() && (IsVowel(Word[at + 2]) || Word[at + 2] == u'y') &&
                    *Branches + 1 < Most) {
                    *Branches += 1;
                    // "onna" becomes おんな on this branch and おんあ on the walk that continues below.
                    // The branch is counted before it starts, so branches begun inside it share
                    // the same limit.
                    From(at + 1, kana + u'ん');
                }
                kana.push_back(u'ん');
                at += 2;
                continue;
            }
            // n before a consonant other than y is ん.
            if (c == u'n' && after && IsLetter(after) && !IsVowel(after) && after != u'y') {
                // Only the n is used up: "kanji" goes on with "ji" and becomes かんじ.
                kana.push_back(u'ん');
                ++at;
                continue;
            }
            // A doubled consonant is っ ("tch" too, as Hepburn spells it).
            if (IsLetter(c) && !IsVowel(c) && (after == c || (c == u't' && after == u'c'))) {
                // One letter is passed and the other begins the syllable: "kitte" becomes きって, and
                // "matcha" まっちゃ.
                kana.push_back(u'っ');
                ++at;
                continue;
            }
            const TSyllable* syllable = nullptr;
            size_t length = std::min(kLongestSyllable, Word.size() - at);
            for (; length > 0; --length)
                if ((syllable = SyllableOf(Word.substr(at, length))))
                    break;
            if (!syllable) {
                // The end of the word may be a syllable not yet complete.
                const std::u16string_view rest = Word.substr(at);
                // "kak" leaves "k" and gives か with かきくけこっ as what may follow, so results already
                // come while a syllable is being typed. "strong" stops at its first letter with
                // six letters left and gives no reading.
                const bool atEnd = rest.size() < kLongestSyllable &&
                                   std::all_of(rest.begin(), rest.end(), IsLetter);
                std::u16string next = atEnd ? NextKana(rest) : std::u16string();
                if (!next.empty())
                    Readings->push_back({true, std::move(kana), std::move(next)});
                return;
            }
            kana += syllable->Kana;
            at += length;
        }
        // The whole word was spelt out, so Next stays empty and puts no condition on what follows.
        Readings->push_back({true, std::move(kana), std::u16string()});
    }
};

} // namespace

// The steps feed one another and must keep their order: half-width ｶ becomes カ, then か, and a
// following ﾞ becomes the spacing mark that turns it into が. The result can be shorter than the
// text, so positions in it are not positions in the caption.
std::u16string FoldForSearch(std::string_view text) {
    std::u16string out;
    // Enough for any text, since UTF-16 never needs more units than UTF-8 needs bytes.
    out.reserve(text.size());
    bool otherLetters = false;
    for (size_t at = 0; at < text.size();) {
        char32_t cp = NextCodePoint(text, at);
        if (cp >= 0xFF01 && cp <= 0xFF5E)
            cp -= 0xFEE0; // full-width ASCII
        else if (cp == 0x3000)
            cp = u' ';
        else if (cp >= 0xFF61 && cp <= 0xFF9F)
            cp = kFullWidthKana[cp - 0xFF61];
        if (cp >= u'A' && cp <= u'Z')
            cp += u'a' - u'A';
        if ((cp >= 0x30A1 && cp <= 0x30F6) || cp == 0x30FD || cp == 0x30FE)
            cp -= 0x60;                   // katakana as hiragana
        if (cp == 0x3099 || cp == 0x309A) // combining marks as the spacing ones
            cp += 2;
        // A mark joins the kana before it, so that カ plus a mark equals the single character ガ.
        // Where that kana takes no such mark, or nothing precedes, the mark stays as a character
        // of its own.
        if (cp == kDakuten || cp == kHandakuten) {
            if (!out.empty())
                if (const char16_t voiced = Voiced(out.back(), static_cast<char16_t>(cp))) {
                    out.back() = voiced;
                    continue;
                }
        }
        // Accented Latin, Greek and Cyrillic lie in this range. Text without any such character
        // skips the system call below, ASCII being lowered already.
        if (cp >= 0x80 && cp < 0x3000)
            otherLetters = true;
        Append(out, cp);
    }
    // Other scripts' small letters, as the system knows them.
    if (otherLetters && !out.empty() && out.size() <= static_cast<size_t>(INT_MAX))
        CharLowerBuffW(reinterpret_cast<wchar_t*>(&out[0]), static_cast<DWORD>(out.size()));
    return out;
}

// Expects folded text. A word without a single ASCII letter has no readings, and its typed form
// alone is searched.
std::vector<TRomajiReading> ReadRomaji(std::u16string_view word, size_t most) {
    std::vector<TRomajiReading> readings;
    if (std::none_of(word.begin(), word.end(), IsLetter) || most == 0)
        return readings;
    size_t branches = 0;
    TRomajiWalk{word, most, &readings, &branches}.From(0, std::u16string());
    // A reading that is nothing but what was typed adds nothing, nor one
    // letter that may begin any of a row's kana.
    readings.erase(std::remove_if(readings.begin(), readings.end(),
                                  [word](const TRomajiReading& r) {
                                      // "k" alone would find nearly every caption with a kana of
                                      // its row and is dropped; "ky" also has no finished kana but
                                      // stays, and looks for き.
                                      if (r.Kana.empty())
                                          return r.Next.empty() || word.size() < 2;
                                      return r.Next.empty() && r.Kana == word;
                                  }),
                   readings.end());
    return readings;
}

// ------------------------------------------------------------------- query

TSearchQuery::TSearchQuery(std::string_view text) {
    const std::u16string folded = FoldForSearch(text);
    for (size_t at = 0; at < folded.size();) {
        while (at < folded.size() && IsSeparator(folded[at]))
            ++at;
        size_t end = at;
        while (end < folded.size() && !IsSeparator(folded[end]))
            ++end;
        // Only separators were left. An empty word must not be stored, as it would be found in
        // every caption.
        if (end == at)
            break;
        const std::u16string_view typed(folded.data() + at, end - at);
        // The typed form has an empty Next, so it matches whatever follows it; the romaji readings
        // are added after it.
        TWord word{{std::u16string(typed), std::u16string()}};
        for (TRomajiReading& reading : ReadRomaji(typed))
            word.push_back({std::move(reading.Kana), std::move(reading.Next)});
        FWords.push_back(std::move(word));
        at = end;
    }
}

// `at` must not lie past the end of `folded`, or compare throws. With a Next, the character after
// the text must exist and be one of those listed: か followed by き passes for "kak", か followed by
// さ or by nothing does not.
bool TSearchQuery::FoundAt(const TForm& form, std::u16string_view folded, size_t at) {
    if (folded.compare(at, form.Text.size(), form.Text) != 0)
        return false;
    if (form.Next.empty())
        return true;
    const size_t after = at + form.Text.size();
    return after < folded.size() && form.Next.find(folded[after]) != std::u16string::npos;
}

bool TSearchQuery::Found(const TWord& word, std::u16string_view folded) {
    for (const TForm& form : word) {
        if (form.Text.size() > folded.size())
            continue;
        // A later place may succeed where the first fails: "kak" in かさかき fails at 0, where さ
        // follows, and is found at 2. A form with empty text is tried at every position, its Next
        // alone deciding.
        for (size_t at = folded.find(form.Text); at != std::u16string_view::npos;
             at = folded.find(form.Text, at + 1)) {
            if (FoundAt(form, folded, at))
                return true;
            if (form.Next.empty())
                break;
        }
    }
    return false;
}

// The words may stand in any order and may overlap. A query without words matches every entry.
bool TSearchQuery::Matches(std::u16string_view folded) const {
    for (const TWord& word : FWords)
        if (!Found(word, folded))
            return false;
    return true;
}

// Only the first word is looked at, and the result merely ranks entries that Matches has accepted.
bool TSearchQuery::Begins(std::u16string_view folded) const {
    if (FWords.empty())
        return false;
    for (const TForm& form : FWords.front())
        if (FoundAt(form, folded, 0))
            return true;
    return false;
}

// ------------------------------------------------------------------- index

void TSearchIndex::Clear() {
    // FStarts is left alone, so the start counts outlive a rebuilding of the catalogue.
    FEntries.clear();
    FFolded.clear();
    FPositionOfItem.clear();
    ++FGeneration;
}

void TSearchIndex::Add(int item, int parentItem, bool folder,
                       std::shared_ptr<const std::string> path, std::string caption) {
    TEntry entry;
    entry.Item = item;
    // The parent must have been added before; an unknown one gives -1 and makes this a top-level
    // entry.
    entry.Parent = PositionOfItem(parentItem);
    entry.Folder = folder;
    entry.Path = std::move(path);
    // Folded before the caption is moved into the entry.
    const std::u16string folded = FoldForSearch(caption);
    entry.Caption = std::move(caption);
    // An offset rather than a pointer, because FFolded may move as it grows.
    entry.FoldedAt = static_cast<std::uint32_t>(FFolded.size());
    entry.FoldedLength = static_cast<std::uint32_t>(folded.size());
    FFolded += folded;
    const int position = static_cast<int>(FEntries.size());
    // End is one past the last entry inside. With a folder at 0, a subfolder at 1 and a file in
    // that at 2, adding the file raises all three Ends to 3.
    entry.End = position + 1;
    // The catalogue is made depth first: the folders it is in end after it.
    for (int up = entry.Parent; up >= 0; up = FEntries[static_cast<size_t>(up)].Parent)
        FEntries[static_cast<size_t>(up)].End = position + 1;
    FEntries.push_back(std::move(entry));
    // An entry with a negative item is still searched, but cannot be looked up or named as a
    // parent. Gaps between item numbers hold -1, and an item added twice leads to its later
    // position.
    if (item >= 0) {
        if (static_cast<size_t>(item) >= FPositionOfItem.size())
            FPositionOfItem.resize(static_cast<size_t>(item) + 1, -1);
        FPositionOfItem[static_cast<size_t>(item)] = position;
    }
    ++FGeneration;
}

int TSearchIndex::PositionOfItem(int item) const {
    if (item < 0 || static_cast<size_t>(item) >= FPositionOfItem.size())
        return -1;
    return FPositionOfItem[static_cast<size_t>(item)];
}

// The view holds only until the next Add or Clear, which may move or empty FFolded.
std::u16string_view TSearchIndex::Folded(int position) const {
    const TEntry& entry = Entry(position);
    return std::u16string_view(FFolded.data() + entry.FoldedAt, entry.FoldedLength);
}

std::vector<int> TSearchIndex::Children(int folder) const {
    std::vector<int> children;
    // A negative folder stands for the whole catalogue. For a file or an empty folder, first
    // equals end and the result is empty.
    const int first = folder < 0 ? 0 : folder + 1;
    const int end = folder < 0 ? static_cast<int>(FEntries.size()) : Entry(folder).End;
    for (int at = first; at < end;) {
        children.push_back(at);
        at = Entry(at).End; // past what is inside it
    }
    return children;
}

// Searches the folder at every depth and returns positions: entries that begin with the first word
// come before those that merely contain the words.
std::vector<int> TSearchIndex::Find(const TSearchQuery& query, int folder) const {
    std::vector<int> beginning, within;
    const int first = folder < 0 ? 0 : folder + 1;
    const int end = folder < 0 ? static_cast<int>(FEntries.size()) : Entry(folder).End;
    for (int at = first; at < end; ++at) {
        const std::u16string_view folded = Folded(at);
        if (!query.Matches(folded))
            continue;
        (query.Begins(folded) ? beginning : within).push_back(at);
    }
    // What was started more often goes first within each part; the counts
    // are looked up once per entry found, not at each comparison.
    if (!FStarts.empty()) {
        for (std::vector<int>* part : {&beginning, &within}) {
            std::vector<std::pair<unsigned, int>> counted;
            counted.reserve(part->size());
            for (int at : *part)
                counted.emplace_back(Entry(at).Path ? Starts(*Entry(at).Path) : 0u, at);
            // The sort must be stable to keep catalogue order among equal counts: positions 4, 7,
            // 9 and 12 with counts 0, 3, 0 and 5 come out as 12, 7, 4, 9.
            std::stable_sort(counted.begin(), counted.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            for (size_t i = 0; i < counted.size(); ++i)
                (*part)[i] = counted[i].second;
        }
    }
    beginning.insert(beginning.end(), within.begin(), within.end());
    return beginning;
}

// The path need not be in the index. FGeneration stays as it is, although the order Find returns
// may change.
void TSearchIndex::NoteStart(const std::string& path) {
    FStarts[path] += 1;
}

// Uses find and not the brackets, so that asking about a path never started adds no entry for it.
unsigned TSearchIndex::Starts(const std::string& path) const {
    const auto found = FStarts.find(path);
    return found == FStarts.end() ? 0 : found->second;
}
