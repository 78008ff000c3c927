#include "persistence/HotkeyText.h"

#include <array>
#include <cctype>
#include <vector>

namespace {

// Longer than any combination of names below; a longer text is not read
// part by part.
constexpr size_t kLongestText = 64;

struct TNamedKey {
    const char* Name;
    UINT Key;
};

// The keys other than letters, digits and F1-F24, with the names the user
// README lists.
constexpr std::array<TNamedKey, 17> kNamedKeys{{
    {"Space", VK_SPACE},
    {"Enter", VK_RETURN},
    {"Tab", VK_TAB},
    {"Esc", VK_ESCAPE},
    {"Backspace", VK_BACK},
    {"Insert", VK_INSERT},
    {"Delete", VK_DELETE},
    {"Home", VK_HOME},
    {"End", VK_END},
    {"PageUp", VK_PRIOR},
    {"PageDown", VK_NEXT},
    {"Left", VK_LEFT},
    {"Up", VK_UP},
    {"Right", VK_RIGHT},
    {"Down", VK_DOWN},
    {"Pause", VK_PAUSE},
    {"Apps", VK_APPS},
}};

constexpr std::array<TNamedKey, 4> kModifiers{{
    {"Ctrl", MOD_CONTROL},
    {"Alt", MOD_ALT},
    {"Shift", MOD_SHIFT},
    {"Win", MOD_WIN},
}};

bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view TrimBlanks(std::string_view part) {
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t'))
        part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t'))
        part.remove_suffix(1);
    return part;
}

std::optional<UINT> ModifierNamed(std::string_view name) {
    for (const TNamedKey& modifier : kModifiers)
        if (SameAscii(name, modifier.Name))
            return modifier.Key;
    return std::nullopt;
}

std::optional<UINT> KeyNamed(std::string_view name) {
    if (name.size() == 1) {
        const unsigned char c =
            static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return c; // their virtual-key codes are their upper-case characters
        return std::nullopt;
    }
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
        int number = 0;
        for (char digit : name.substr(1)) {
            if (digit < '0' || digit > '9')
                return std::nullopt;
            number = number * 10 + (digit - '0');
        }
        if (name[1] != '0' && number >= 1 && number <= 24)
            return static_cast<UINT>(VK_F1 + number - 1);
        return std::nullopt;
    }
    for (const TNamedKey& key : kNamedKeys)
        if (SameAscii(name, key.Name))
            return key.Key;
    return std::nullopt;
}

std::string KeyName(UINT key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F24)
        return "F" + std::to_string(key - VK_F1 + 1);
    for (const TNamedKey& named : kNamedKeys)
        if (named.Key == key)
            return named.Name;
    return std::string();
}

} // namespace

std::optional<THotkey> ParseHotkey(std::string_view text) {
    if (text.empty() || text.size() > kLongestText)
        return std::nullopt;
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t plus = text.find('+', start);
        parts.push_back(
            TrimBlanks(text.substr(start, plus == std::string_view::npos ? plus : plus - start)));
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }
    THotkey hotkey;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::optional<UINT> modifier = ModifierNamed(parts[i]);
        if (!modifier || (hotkey.Modifiers & *modifier))
            return std::nullopt;
        hotkey.Modifiers |= *modifier;
    }
    if (parts.back().empty())
        return std::nullopt;
    const std::optional<UINT> key = KeyNamed(parts.back());
    if (!key)
        return std::nullopt;
    hotkey.Key = *key;
    return hotkey;
}

std::string HotkeyText(const THotkey& hotkey) {
    const std::string key = KeyName(hotkey.Key);
    if (key.empty())
        return std::string();
    std::string text;
    for (const TNamedKey& modifier : kModifiers)
        if (hotkey.Modifiers & modifier.Key)
            text += std::string(modifier.Name) + "+";
    return text + key;
}

bool TakesOverTyping(const THotkey& hotkey) {
    return (hotkey.Modifiers & (MOD_CONTROL | MOD_ALT | MOD_WIN)) == 0;
}

bool SystemKeepsHotkey(const THotkey& hotkey) {
    static const THotkey kept[] = {
        {MOD_CONTROL | MOD_ALT, VK_DELETE},   // the security screen
        {MOD_CONTROL | MOD_SHIFT, VK_ESCAPE}, // the task manager
        {MOD_CONTROL, VK_ESCAPE},             // the start menu
        {MOD_ALT, VK_TAB},                    // switching windows
        {MOD_ALT | MOD_SHIFT, VK_TAB},
        {MOD_ALT, VK_ESCAPE},
        {MOD_ALT, VK_F4},    // closing the window in front
        {MOD_ALT, VK_SPACE}, // the window's own menu
        {MOD_WIN, 'L'},      // locking the session
        {MOD_WIN, 'D'},
        {MOD_WIN, 'E'},
        {MOD_WIN, 'R'},
        {MOD_WIN, 'X'},
        {MOD_WIN, VK_TAB},
        {MOD_WIN, VK_SPACE}, // the keyboard layout
    };
    for (const THotkey& key : kept)
        if (key == hotkey)
            return true;
    // F12 is kept for debuggers.
    return hotkey.Key == VK_F12 && hotkey.Modifiers == 0;
}
