// The settings-value reader against a plain model of its grammar, on many
// random texts made of the characters that matter to it.
#include <cstdint>
#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "platform/IniFiles.h"

namespace {

constexpr std::int32_t kDefault = 424242;

std::int32_t Model(std::string text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = "$" + text.substr(2);
    std::smatch m;
    static const std::regex decimal("^ *([+-]?)([0-9]+)$");
    static const std::regex hex("^ *(\\$|x|X|0x|0X)([0-9A-Fa-f]+)$");
    if (std::regex_match(text, m, decimal)) {
        std::string digits = m[2].str();
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        if (digits.size() > 10)
            return kDefault;
        long long value = std::stoll(digits);
        if (m[1].str() == "-")
            value = -value;
        if (value < INT32_MIN || value > INT32_MAX)
            return kDefault;
        return static_cast<std::int32_t>(value);
    }
    if (std::regex_match(text, m, hex)) {
        std::string digits = m[2].str();
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        if (digits.size() > 8)
            return kDefault;
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(std::stoull(digits, nullptr, 16)));
    }
    return kDefault;
}

TEST(SettingsValueModel, RandomTextsReadAsTheModelSays) {
    const std::string alphabet = " +-$xX0123456789aAfFgG\t.";
    std::mt19937 random(8);
    int numbers = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 13);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        // Half the texts start like a number, so that the long digit runs
        // and the range edges are reached often.
        if (round % 2 == 0)
            text = std::string(random() % 3, ' ') + (random() % 2 ? "0x" : "") + text;
        ASSERT_EQ(IniTextToInt(text, kDefault), Model(text)) << "text \"" << text << "\"";
        numbers += Model(text) != kDefault ? 1 : 0;
    }
    // Both outcomes must be well represented for the comparison to mean much.
    EXPECT_GT(numbers, 1000);
    EXPECT_LT(numbers, 19000);
}

TEST(SettingsValueModel, RangeEdgesAgreeWithTheModel) {
    for (const char* text : {"2147483647", "2147483648", "-2147483648", "-2147483649", "$7FFFFFFF",
                             "$80000000", "$FFFFFFFF", "$100000000", "$000000001", "0x0FFFFFFFF",
                             "00000000002147483647", "-0", "+0", "0x", "$", "x", "+", "-"})
        EXPECT_EQ(IniTextToInt(text, kDefault), Model(text)) << text;
}

} // namespace
