// Finding entries by typed text, without any window: what folds, how romaji
// typed without the input method reads, several words, and the order of
// what is found.
#include <gtest/gtest.h>

#include "catalogue/SearchMatch.h"
#include "support/TestSupport.h"

namespace {

struct MatchCase {
    const char* caption;
    const char* typed;
    bool found;
};

bool Finds(const char* typed, const char* caption) {
    return TSearchQuery(typed).Matches(FoldForSearch(caption));
}

void CheckCases(const std::vector<MatchCase>& cases) {
    for (const MatchCase& c : cases)
        EXPECT_EQ(Finds(c.typed, c.caption), c.found)
            << "typed " << Printable(c.typed) << " against " << Printable(c.caption);
}

TEST(SearchMatch, CaseWidthsAndKana) {
    CheckCases({
        {"ReadMe.TXT", "readme", true},
        {"readme.txt", "README", true},
        {"ＡＢＣ資料.doc", "abc", true},
        {"abc資料.doc", "ＡＢＣ", true},
        {"報告０１２.xls", "012", true},
        {"報告012.xls", "０１２", true},
        {"ｿﾌﾄｳｪｱ", "ソフト", true},
        {"ソフトウェア", "ｿﾌﾄｳｪｱ", true},
        {"ファイル.txt", "ふぁいる", true},
        {"ふぁいる.txt", "ファイル", true},
        // Half-width voicing marks join the kana before them.
        {"ｶﾞｲﾄﾞ.pdf", "ガイド", true},
        {"ガイド.pdf", "ｶﾞｲﾄﾞ", true},
        {"ﾊﾟﾝﾌﾚｯﾄ", "ぱんふれっと", true},
        {"ｳﾞｧｲｵﾘﾝ", "ヴァイオリン", true},
        // So do the combining marks of decomposed names.
        {"\xe3\x81\x8b\xe3\x82\x99\xe3\x81\x84\xe3\x81\x8f", "がいく", true},
        {"Ωmega Ärger", "ωmega ärger", true},
        // Unlike kana stay apart.
        {"ガイド.pdf", "カイト", false},
        {"ファイル.txt", "ふあいる", false},
        {"ソフト", "ｿﾌﾄﾞ", false},
        {"ﾃｽﾄ", "test", false},
    });
}

TEST(SearchMatch, RomajiTypedWithoutTheInputMethod) {
    CheckCases({
        {"ファイル一覧.txt", "fairu", true},
        // Hepburn, Kunrei and what input methods accept besides.
        {"しゃしん", "shashin", true},
        {"しゃしん", "syasin", true},
        {"ちず", "chizu", true},
        {"ちず", "tizu", true},
        {"つくえ", "tsukue", true},
        {"つくえ", "tukue", true},
        {"ふね", "fune", true},
        {"ふね", "hune", true},
        {"じかん", "jikan", true},
        {"じかん", "zikan", true},
        {"じゃま", "jama", true},
        {"じゃま", "zyama", true},
        {"じゃま", "jyama", true},
        {"ちゃいろ", "cyairo", true},
        {"ティッシュ", "thisshu", true},
        {"ディスク", "dhisuku", true},
        // Small kana with x or l, a doubled consonant, ん and ー.
        {"ぁぃぅ", "xalilu", true},
        {"ァイル", "xairu", true},
        {"きって", "kitte", true},
        {"マッチ", "matchi", true},
        {"こんにちは", "konnnichiha", true},
        {"こんにちは", "konnichiha", true},
        {"げんいん", "gen'in", true},
        {"げんいん", "gennin", true},
        {"おんな", "onna", true},
        {"さんぽ", "sanpo", true},
        {"サーバー", "sa-ba-", true},
        {"ヴァイオリン", "vaiorin", true},
        // What romaji stands for must be there.
        {"しゃしん", "shasen", false},
        {"つくえ", "tsukuo", false},
        {"きて", "kitte", false},
        {"げにん", "gen'in", false},
        // Letters that no kana is typed with read as themselves only.
        {"readme.txt", "readme", true},
        {"れあdめ", "readme", false},
    });
}

// While a syllable is being typed its first letters already narrow: "fair"
// finds ファイル (ふぁい and then a kana of the r row), not ファイト.
TEST(SearchMatch, ASyllableStillBeingTyped) {
    CheckCases({
        {"ファイル", "fair", true},
        {"ファイト", "fair", false},
        {"ファイル", "fai", true},
        {"きょう", "ky", true},
        {"かこう", "ky", false},
        {"しゃしん", "sh", true},
        {"すし", "sush", true},
        {"ほんだな", "hon", true},
        {"ほのお", "hon", true},
        {"ほか", "hon", false},
        {"きって", "kit", true},
        {"きっぷ", "kip", true},
        {"きもの", "kit", false},
        // One letter alone is no syllable yet: it stands for itself.
        {"かさ", "k", false},
    });
}

TEST(SearchMatch, EveryWordSomewhereInTheCaption) {
    CheckCases({
        {"2024 年次 報告書.pdf", "報告 2024", true},
        {"2024 年次 報告書.pdf",
         "報告\xe3\x80\x80"
         "2024",
         true}, // ideographic space
        {"2024 年次 報告書.pdf", "  報告   pdf  ", true},
        {"2024 年次 報告書.pdf", "報告 2023", false},
        {"Setup ツール", "tsu-ru setup", true},
        {"Setup ツール", "tsu-ru update", false},
        {"anything", "", true},
        {"anything", "   ", true},
    });
}

// A 10,000-character paste, control characters, emoji, a lone surrogate
// and ill-formed bytes: a sensible answer, never a crash.
TEST(SearchMatch, BadInput) {
    const std::string longText(10000, 'a');
    EXPECT_FALSE(Finds(longText.c_str(), "aaaa"));
    EXPECT_TRUE(Finds(longText.c_str(), longText.c_str()));
    const std::string longRomaji = [] {
        std::string text;
        while (text.size() < 10000)
            text += "onnanna";
        return text;
    }();
    EXPECT_FALSE(Finds(longRomaji.c_str(), "おんな"));
    EXPECT_TRUE(Finds("memo\tplan\r\n", "plan memo"));
    EXPECT_TRUE(Finds("\x01\x02\x7f", "whatever"));
    EXPECT_TRUE(Finds("\xf0\x9f\x93\x81", "写真 \xf0\x9f\x93\x81.jpg"));
    EXPECT_FALSE(Finds("\xf0\x9f\x93\x81", "写真.jpg"));
    // A lone surrogate as Windows hands it over becomes U+FFFD, and ill-
    // formed bytes do too: they find only names that hold one.
    EXPECT_FALSE(Finds("\xed\xa0\x80", "写真.jpg"));
    EXPECT_TRUE(Finds("\xed\xa0\x80", "bad \xef\xbf\xbd name"));
    EXPECT_FALSE(Finds("\xff\xfe", "plain"));
    EXPECT_EQ(FoldForSearch("\xe3\x81"), u"\uFFFD");
}

TEST(SearchMatch, ReadingsOfAmbiguousN) {
    const auto readings = ReadRomaji(u"onna");
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_TRUE(readings[0].Kana == u"おんな" || readings[1].Kana == u"おんな");
    EXPECT_TRUE(readings[0].Kana == u"おんあ" || readings[1].Kana == u"おんあ");
    EXPECT_TRUE(ReadRomaji(u"123").empty());
    EXPECT_TRUE(ReadRomaji(u"qxz").empty());
    const auto unfinished = ReadRomaji(u"kan");
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_TRUE(unfinished[0].Kana == u"か");
    EXPECT_NE(unfinished[0].Next.find(u'ん'), std::u16string::npos);
    EXPECT_NE(unfinished[0].Next.find(u'な'), std::u16string::npos);
}

// ------------------------------------------------------------------ index

class SearchIndexTest : public ::testing::Test {
protected:
    void Add(int item, int parent, bool folder, const std::string& caption) {
        index.Add(item, parent, folder, std::make_shared<const std::string>("C:\\x\\" + caption),
                  caption);
    }
    std::vector<std::string> Captions(const std::vector<int>& positions) {
        std::vector<std::string> captions;
        for (int at : positions)
            captions.push_back(index.Entry(at).Caption);
        return captions;
    }
    TSearchIndex index;
};

TEST_F(SearchIndexTest, BeginningsFirstThenCatalogueOrderThenStarts) {
    Add(0, -1, false, "マイ ファイル");
    Add(1, -1, true, "資料");
    Add(2, 1, true, "ファイル集");
    Add(3, 2, false, "古いファイル");
    Add(4, 2, false, "ファイル一覧");
    Add(5, 1, false, "その他");
    Add(6, -1, false, "ファイラー");
    using Names = std::vector<std::string>;
    EXPECT_EQ(Captions(index.Children(-1)), (Names{"マイ ファイル", "資料", "ファイラー"}));
    EXPECT_EQ(Captions(index.Children(index.PositionOfItem(1))), (Names{"ファイル集", "その他"}));
    EXPECT_EQ(Captions(index.Find(TSearchQuery("fairu"), -1)),
              (Names{"ファイル集", "ファイル一覧", "マイ ファイル", "古いファイル"}));
    EXPECT_EQ(Captions(index.Find(TSearchQuery("fair"), -1)),
              (Names{"ファイル集", "ファイル一覧", "ファイラー", "マイ ファイル", "古いファイル"}));
    EXPECT_EQ(Captions(index.Find(TSearchQuery("ふぁい"), index.PositionOfItem(1))),
              (Names{"ファイル集", "ファイル一覧", "古いファイル"}));
    EXPECT_TRUE(index.Find(TSearchQuery("zzz"), -1).empty());

    index.NoteStart("C:\\x\\古いファイル");
    index.NoteStart("C:\\x\\ファイル一覧");
    index.NoteStart("C:\\x\\ファイル一覧");
    EXPECT_EQ(Captions(index.Find(TSearchQuery("fairu"), -1)),
              (Names{"ファイル一覧", "ファイル集", "古いファイル", "マイ ファイル"}));
    // The counts outlive a rebuild.
    index.Clear();
    EXPECT_EQ(index.Count(), 0u);
    Add(0, -1, false, "ファイル集");
    Add(1, -1, false, "ファイル一覧");
    EXPECT_EQ(Captions(index.Find(TSearchQuery("fa"), -1)), (Names{"ファイル一覧", "ファイル集"}));
}

} // namespace
