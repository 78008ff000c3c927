// The search window: a small window near the pointer with a field that has
// the keyboard and, below it, the catalogue's entries that match what is
// typed (a standard list-view, so that screen readers read it). It reads
// the catalogue through its search index and follows it while it shows;
// starting an entry is the owner's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "catalogue/SearchMatch.h"
#include "platform/Graphics.h"
#include "platform/Handles.h"

class TSearchWindow {
public:
    // How the owner starts item `item`, as its launcher-menu entry does.
    using TStartItem = std::function<void(int item)>;
    // The image list the items' icons are in (image i of item i).
    using TItemImages = std::function<HIMAGELIST()>;

    // What a row offers besides being started: the shell's own menu (the
    // right button, the context-menu key, Shift+F10), the folder that holds
    // it (Ctrl+Enter) and a start as administrator (Ctrl+Shift+Enter).
    enum class TEntryAction { ShellMenu, OpenHoldingFolder, RunAsAdministrator };
    // How the owner does it for item `item`; `at` is the screen point a menu
    // shows at.
    using TActOnItem = std::function<void(int item, TEntryAction action, POINT at)>;

    TSearchWindow(const TSearchIndex& index, TItemImages images, TStartItem start);
    ~TSearchWindow();
    TSearchWindow(const TSearchWindow&) = delete;
    TSearchWindow& operator=(const TSearchWindow&) = delete;

    // Shows the window near the pointer with nothing typed (the roots), in
    // the foreground, the field with the keyboard.
    void Show();
    // Hides it; `giveBack`: the keyboard goes back to the window the user
    // was in when it opened.
    void Hide(bool giveBack);
    bool Showing() const { return FShowing; }
    // The catalogue changed: the list is made again (soon, once for many
    // changes) keeping what is typed and the highlighted entry.
    void CatalogueChanged();

    void SetOnAction(TActOnItem act) { FAct = std::move(act); }

    // The item index of the highlighted row, or -1.
    int HighlightedItem() const;
    HWND Handle() const { return FWindow.get(); }
    // The window's class, for finding it from outside.
    static const char* const kClassName;

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK FieldProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);
    LRESULT Answer(UINT msg, WPARAM wParam, LPARAM lParam);
    // A key in the field; true when it was the window's and not the field's.
    bool FieldKey(WPARAM key);
    LRESULT Notify(const NMHDR& header);
    void Create();
    // Sizes and places the window for `dpi` on the monitor of `pointer`.
    void Place(POINT pointer, int dpi);
    void LayOut();
    // Makes the rows again from the index; `keepHighlight`: the entry that
    // was highlighted stays highlighted where it is still found.
    void Refresh(bool keepHighlight);
    void Highlight(int row);
    int HighlightedRow() const;
    // The position in the index of the highlighted row's entry, or -1.
    int HighlightedEntry() const;
    void RememberHighlight();
    // Enter or a double click on a row: a folder opens in the list, any
    // other entry starts.
    void Choose(int row);
    void OpenFolder(int position);
    void GoUp();
    void ClearField();
    std::string FieldText() const;
    bool Current() const { return FRowsGeneration == FIndex.Generation(); }
    void FillRowText(NMLVDISPINFOW& info);

    const TSearchIndex& FIndex;
    TItemImages FImages;
    TStartItem FStart;
    TActOnItem FAct;
    // Hands the highlighted row's item to FAct; `at` null: below the row.
    void Act(TEntryAction action, const POINT* at = nullptr);
    WindowHandle FWindow;
    HWND FField = nullptr;
    HWND FList = nullptr;
    TFont FFont;
    int FDpi = 0;
    bool FShowing = false;
    bool FRefreshPosted = false;
    bool FSettingText = false;
    // The window the user was in when it opened.
    HWND FPrevious = nullptr;
    // The rows: positions in the index, made at its generation.
    std::vector<int> FRows;
    std::uint64_t FRowsGeneration = 0;
    // The folder whose entries show (-1: everything), and its path, to
    // find it again when the catalogue is made anew.
    int FFolder = -1;
    std::shared_ptr<const std::string> FFolderPath;
    // The highlighted entry, to find it again.
    std::shared_ptr<const std::string> FHighlightPath;
    std::string FHighlightCaption;
    // Text handed to the list-view, kept until it asks again.
    std::wstring FCellText;
};
