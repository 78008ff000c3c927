/*
 * Checks the conversion between hotkey text and a THotkey, which holds MOD_ flags and a
 * virtual-key code. A table drives ParseHotkey through accepted and refused spellings, then
 * HotkeyText is checked by feeding its output back to ParseHotkey. TakesOverTyping is tried with
 * one letter key, so only the modifiers decide.
 */
#include <gtest/gtest.h>

#include "persistence/HotkeyText.h"

namespace {

struct ReadCase {
    const char* Text;
    // When false, Modifiers and Key are not compared; those rows just fill them with 0.
    bool Readable;
    UINT Modifiers;
    // Virtual-key codes of letters and digits equal their uppercase ASCII codes, so "Ctrl+q"
    // expects 'Q'.
    UINT Key;
};

TEST(HotkeyText, ReadsWhatUsersWriteAndNothingElse) {
    const ReadCase cases[] = {
        {"Ctrl+Alt+Space", true, MOD_CONTROL | MOD_ALT, VK_SPACE},
        {"ctrl + alt + space", true, MOD_CONTROL | MOD_ALT, VK_SPACE},
        {"Win+Shift+F24", true, MOD_WIN | MOD_SHIFT, VK_F24},
        {"Alt+F1", true, MOD_ALT, VK_F1},
        {"Ctrl+F", true, MOD_CONTROL, 'F'},
        {"Ctrl+q", true, MOD_CONTROL, 'Q'},
        {"Ctrl+Alt+0", true, MOD_CONTROL | MOD_ALT, '0'},
        {"Ctrl+PageDown", true, MOD_CONTROL, VK_NEXT},
        {"F5", true, 0, VK_F5},
        {"", false, 0, 0},
        {"+", false, 0, 0},
        {"Ctrl+", false, 0, 0},
        {"+Space", false, 0, 0},
        {"Ctrl++Space", false, 0, 0},
        {"Ctrl", false, 0, 0},
        {"Ctrl+Ctrl+A", false, 0, 0},
        {"Space+Ctrl", false, 0, 0},
        {"Ctrl+Alt+Spacebar", false, 0, 0},
        {"Ctrl+F0", false, 0, 0},
        {"Ctrl+F25", false, 0, 0},
        {"Ctrl+F01", false, 0, 0},
        {"Ctrl+\xE3\x81\x82", false, 0, 0}, // a kana
        {"Ctrl+\x82\xA0", false, 0, 0},     // a code page 932 byte pair
        {"Ctrl+A+B", false, 0, 0},
    };
    for (const ReadCase& c : cases) {
        const std::optional<THotkey> read = ParseHotkey(c.Text);
        // A mismatch here ends the whole test, leaving later rows unchecked.
        ASSERT_EQ(read.has_value(), c.Readable) << c.Text;
        if (read) {
            EXPECT_EQ(read->Modifiers, c.Modifiers) << c.Text;
            EXPECT_EQ(read->Key, c.Key) << c.Text;
        }
    }
}

TEST(HotkeyText, AVeryLongTextIsNotRead) {
    EXPECT_FALSE(ParseHotkey(std::string(10000, 'A')));
    // 5 + 9995 + 1 = 10001 characters; spaces after a plus are accepted in short text.
    EXPECT_FALSE(ParseHotkey("Ctrl+" + std::string(9995, ' ') + "A"));
}

TEST(HotkeyText, WhatIsWrittenReadsBackAsTheSameKey) {
    const THotkey keys[] = {{MOD_CONTROL | MOD_ALT, VK_SPACE},
                            {MOD_WIN, 'D'},
                            {MOD_SHIFT | MOD_CONTROL, VK_F12},
                            {MOD_ALT, VK_DOWN},
                            {0, VK_PAUSE}};
    for (const THotkey& key : keys) {
        const std::string text = HotkeyText(key);
        ASSERT_FALSE(text.empty());
        // An empty optional equals no THotkey, so unreadable text fails here without being
        // dereferenced.
        EXPECT_EQ(ParseHotkey(text), key) << text;
    }
    // OR-ing loses the order of the flags; the text has its own fixed order.
    EXPECT_EQ(HotkeyText({MOD_SHIFT | MOD_WIN | MOD_ALT | MOD_CONTROL, 'K'}),
              "Ctrl+Alt+Shift+Win+K");
    EXPECT_EQ(HotkeyText({MOD_CONTROL, VK_OEM_1}), "") << "a key without a name here";
}

TEST(HotkeyText, OnlyCtrlAltOrWinKeepOrdinaryTypingFree) {
    EXPECT_TRUE(TakesOverTyping({0, 'A'}));
    // Shift with a letter still types a capital.
    EXPECT_TRUE(TakesOverTyping({MOD_SHIFT, 'A'}));
    EXPECT_FALSE(TakesOverTyping({MOD_CONTROL, 'A'}));
    EXPECT_FALSE(TakesOverTyping({MOD_ALT | MOD_SHIFT, 'A'}));
    EXPECT_FALSE(TakesOverTyping({MOD_WIN, 'A'}));
}

} // namespace
