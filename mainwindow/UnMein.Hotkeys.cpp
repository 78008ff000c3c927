// The global hotkeys of the main window: their settings, their
// registrations, what they do and the page where the user sets them.
#include "platform/IniFiles.h"
#include "platform/Menus.h"
#include "mainwindow/UnMein.h"

namespace {

const char kHotkeySection[] = "Hotkey";
// The keys the user was told another program holds, as the setting said.
const char kToldSection[] = "HotkeyHeld";

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Printable ASCII only: the key names are, and anything else (a stray byte,
// a control character, Japanese text) is no key of this program.
bool PlainText(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

} // namespace

// -------------------------------------------------------------- settings

void TFmMein::ReadHotkeySettings(const TIniFile& ini) {
    const std::map<std::string, TRawIniValue> stored =
        ReadRawIniSection(ini.FileName(), kHotkeySection);
    for (THotkeySetting& setting : FHotkeys) {
        const auto found = stored.find(LowerAscii(setting.Key));
        setting.Stored.reset();
        if (found != stored.end())
            setting.Stored = found->second;
        setting.Text = setting.Stored ? setting.Stored->Text() : setting.DefaultText;
        setting.Named.reset();
        setting.Unreadable = false;
        setting.Changed = false;
        if (!setting.Text.empty()) {
            if (PlainText(setting.Text))
                setting.Named = ParseHotkey(setting.Text);
            setting.Unreadable = !setting.Named;
        }
        setting.ToldHeld.clear();
    }
    for (const auto& [key, told] : ini.ReadSection(kToldSection))
        for (THotkeySetting& setting : FHotkeys)
            if (LowerAscii(key) == LowerAscii(setting.Key))
                setting.ToldHeld = told;
}

void TFmMein::WriteHotkeySettings(TIniFile& ini) {
    const std::map<std::string, TRawIniValue> now =
        ReadRawIniSection(ini.FileName(), kHotkeySection);
    TIniFile::TKeyValues told;
    for (THotkeySetting& setting : FHotkeys) {
        // A key set in the window is written as the program writes keys;
        // any other stays as the user wrote it, and comes back if the
        // file lost it meanwhile (an unreadable one too, when it is text).
        const bool inFile = now.count(LowerAscii(setting.Key)) != 0;
        if (setting.Changed)
            ini.WriteString(kHotkeySection, setting.Key, setting.Text);
        else if (!inFile && PlainText(setting.Text))
            ini.WriteString(kHotkeySection, setting.Key, setting.Text);
        if (!setting.ToldHeld.empty())
            told.emplace_back(setting.Key, setting.ToldHeld);
    }
    ini.WriteSection(kToldSection, told);
}

void TFmMein::RestoreHotkeyBytes(const std::string& settingsFile) {
    std::map<std::string, TRawIniValue> kept;
    for (const THotkeySetting& setting : FHotkeys)
        if (!setting.Changed && setting.Stored)
            kept.emplace(LowerAscii(setting.Key), *setting.Stored);
    if (!kept.empty() && !RestoreRawIniValues(settingsFile, kHotkeySection, kept))
        throw EIniFileException(settingsFile + " に書き込めません");
}

// ---------------------------------------------------------- registrations

TFmMein::THotkeyState TFmMein::HotkeyState(THotkeyUse use) const {
    const THotkeySetting& setting = Setting(use);
    if (setting.Unreadable)
        return THotkeyState::Unreadable;
    if (!setting.Named)
        return THotkeyState::None;
    if (FHotkeyWindow && FHotkeyWindow->Holds(static_cast<int>(use)))
        return THotkeyState::InEffect;
    return setting.Error == kHotkeyHeldElsewhere ? THotkeyState::HeldElsewhere
                                                 : THotkeyState::Refused;
}

std::optional<THotkey> TFmMein::Hotkey(THotkeyUse use) const {
    return Setting(use).Named;
}

void TFmMein::RegisterHotkey(THotkeyUse use) {
    THotkeySetting& setting = Setting(use);
    const int id = static_cast<int>(use);
    setting.Error = 0;
    if (!FHotkeyWindow) {
        // before the start: nothing is registered yet
    } else if (!setting.Named) {
        FHotkeyWindow->Release(id);
    } else {
        setting.Error = FHotkeyWindow->Register(id, setting.Named->Modifiers, setting.Named->Key);
        // In effect again: should another program take it some day, the
        // user hears of it once more.
        if (setting.Error == 0)
            setting.ToldHeld.clear();
    }
    ShowHotkey(use);
}

std::string TFmMein::HeldNotice(THotkeyUse use) const {
    const THotkeySetting& setting = Setting(use);
    return setting.Text + "（" + setting.Purpose + "）は他のプログラムが使っています。";
}

void TFmMein::StartHotkeys() {
    FHotkeyWindow = std::make_unique<THotkeyWindow>();
    FHotkeyWindow->OnHotkey = [this](int id) {
        if (id == static_cast<int>(THotkeyUse::Menu))
            MenuKeyPressed();
        else if (id == static_cast<int>(THotkeyUse::Search))
            ShowSearchWindow();
    };
    std::string held;
    for (THotkeyUse use : {THotkeyUse::Menu, THotkeyUse::Search}) {
        RegisterHotkey(use);
        THotkeySetting& setting = Setting(use);
        if (HotkeyState(use) == THotkeyState::HeldElsewhere && setting.ToldHeld != setting.Text) {
            held += HeldNotice(use) + "\r\n";
            setting.ToldHeld = setting.Text;
        }
    }
    if (!held.empty())
        held += "「キー設定」のタブで別のキーを選んでください。";
    if (FFirstStart) {
        // New icons start hidden behind the taskbar's "^" on newer
        // systems: the user learns once where the program went.
        std::string text = "通知領域のこのアイコンから使います（右クリックでランチャーメニュー）。";
        const THotkeySetting& search = Setting(THotkeyUse::Search);
        const THotkeySetting& menu = Setting(THotkeyUse::Menu);
        if (HotkeyState(THotkeyUse::Menu) == THotkeyState::InEffect)
            text += "\r\n" + menu.Text + " でランチャーメニューを開きます。";
        if (HotkeyState(THotkeyUse::Search) == THotkeyState::InEffect)
            text += "\r\n" + search.Text + " で検索画面を開きます。";
        if (!held.empty())
            text += "\r\n" + held;
        TrayIcon1->ShowBalloon("Dorvane はここにあります", text, false);
        return;
    }
    if (!held.empty() && !TrayIcon1->ShowBalloon("ホットキーを使えません", held, true))
        InformLater(held); // no icon to show it over
}

// ------------------------------------------------------------- the keys

void TFmMein::MenuKeyPressed() {
    // Pressed again while the menu shows: it closes, as a menu key does.
    if (PopupMenuShowing()) {
        EndMenu();
        return;
    }
    POINT pointer{};
    GetCursorPos(&pointer);
    PopupMenu1->PopupFromKeyboard(pointer.x, pointer.y);
}

// ------------------------------------------------------------ the page

void TFmMein::ShowHotkey(THotkeyUse use) {
    THotKey* edit = use == THotkeyUse::Menu ? MenuKeyEdit : SearchKeyEdit;
    TLabel* state = use == THotkeyUse::Menu ? MenuKeyState : SearchKeyState;
    const THotkeySetting& setting = Setting(use);
    if (setting.Named)
        edit->SetHotKey(setting.Named->Modifiers, setting.Named->Key);
    else
        edit->SetHotKey(0, 0);
    // The field cannot show the Windows key: the state names such a key.
    const std::string named =
        setting.Named && (setting.Named->Modifiers & MOD_WIN) ? setting.Text + "：" : "";
    std::string text;
    switch (HotkeyState(use)) {
    case THotkeyState::None:
        text = "キーなし";
        break;
    case THotkeyState::InEffect:
        text = named + "有効";
        break;
    case THotkeyState::HeldElsewhere:
        text = named + "他のプログラムが使用中";
        break;
    case THotkeyState::Unreadable:
        text = "設定値を読めないため無効";
        break;
    case THotkeyState::Refused:
        text = named + "登録できないため無効";
        break;
    }
    state->SetCaption(text);
}

void TFmMein::HotkeyEdited(THotkeyUse use) {
    THotKey* edit = use == THotkeyUse::Menu ? MenuKeyEdit : SearchKeyEdit;
    const UINT key = edit->Key();
    // Only the modifiers so far: the combination is not complete yet, and
    // once they are all up again with no key, the field shows the key in
    // place once more. The field reports a press more than once, and again
    // as the modifiers go up: only the press itself counts, while its key
    // is down, once (the key state's low bit turns at every press).
    const auto down = [](int vk) { return GetKeyState(vk) < 0; };
    const bool modifier = key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
    if (key == 0 || modifier || !down(static_cast<int>(key))) {
        if (!down(VK_SHIFT) && !down(VK_CONTROL) && !down(VK_MENU))
            ShowHotkey(use);
        return;
    }
    const THotkey pressed{edit->Modifiers(), key};
    const TFieldPress press{use, pressed, (GetKeyState(static_cast<int>(key)) & 1) != 0};
    if (FLastPress && *FLastPress == press) {
        ShowHotkey(use);
        return;
    }
    FLastPress = press;
    const std::string text = HotkeyText(pressed);
    THotkeySetting& setting = Setting(use);
    // The key in place pressed again: nothing to do, unless another program
    // held it, which may have let it go since.
    if (setting.Named && *setting.Named == pressed && !setting.Unreadable &&
        HotkeyState(use) != THotkeyState::HeldElsewhere)
        return;
    std::string refusal;
    if (text.empty())
        refusal = "このキーはホットキーに使えません。\r\n"
                  "文字、数字、F1～F24 などのキーを選んでください。";
    else if (TakesOverTyping(pressed))
        refusal = text + " はホットキーに使えません。\r\n"
                         "Ctrl、Alt のどちらかを含む組み合わせを押してください"
                         "（ほかのプログラムでの文字の入力を妨げないためです）。";
    else if (SystemKeepsHotkey(pressed))
        refusal = text + " は Windows が使う組み合わせのため、ホットキーに使えません。";
    else {
        const THotkeySetting& other =
            Setting(use == THotkeyUse::Menu ? THotkeyUse::Search : THotkeyUse::Menu);
        if (other.Named && *other.Named == pressed)
            refusal = text + " は" + other.Purpose + "に使われています。";
    }
    if (!refusal.empty()) {
        ShowHotkey(use); // the field goes back to the key in place
        Inform(refusal);
        return;
    }
    setting.Text = text;
    setting.Named = pressed;
    setting.Unreadable = false;
    setting.Changed = true;
    RegisterHotkey(use);
    if (HotkeyState(use) == THotkeyState::HeldElsewhere)
        Inform(HeldNotice(use) + "\r\n別のキーを選んでください。");
}

void TFmMein::HotkeyCleared(THotkeyUse use) {
    THotkeySetting& setting = Setting(use);
    setting.Text.clear();
    setting.Named.reset();
    setting.Unreadable = false;
    setting.Changed = true;
    RegisterHotkey(use);
}
