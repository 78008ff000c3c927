/*
 * Reads another process's tree view by sending it tree-view messages with a time limit. Plain
 * queries carry their answer in the message result; reading an item needs a structure and text
 * buffer inside the other process, so it is written there, filled by the control and copied back.
 * Walks over roots and children build on these two steps, and a timeout ends a walk early, as if
 * no item followed.
 */
#include "bench/RemoteTree.h"

#include <stdexcept>

#include "platform/Unicode.h"

namespace {

constexpr DWORD kAnswerWaitMs = 1000;
// A message that timed out may still be answered into its slot: the slots
// are used in turn.
struct SlotLayout {
    // Sixteen slots of 4096 bytes make 65536; the text takes 1024 * 2 bytes from offset 256 and so
    // ends at 2304, inside its slot.
    size_t Count = 16;
    size_t Size = 4096;
    size_t TextOffset = 256;
};
constexpr SlotLayout kSlot;
constexpr int kTextChars = 1024;

} // namespace

RemoteTree::RemoteTree(HANDLE process, HWND tree)
    : FProcess(process), FTree(tree),
      FMemory(static_cast<char*>(VirtualAllocEx(process, nullptr, kSlot.Count * kSlot.Size,
                                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {
    if (!FMemory)
        throw std::runtime_error("VirtualAllocEx failed");
}

// The process handle is borrowed: it must stay open until here, and is not closed.
RemoteTree::~RemoteTree() {
    VirtualFreeEx(FProcess, FMemory, 0, MEM_RELEASE);
}

std::optional<UINT_PTR> RemoteTree::Send(UINT message, WPARAM w, LPARAM l, DWORD timeoutMs) const {
    DWORD_PTR result = 0;
    // Zero here means failure or timeout, kept apart from an answer that is itself zero.
    if (!SendMessageTimeoutW(FTree, message, w, l, SMTO_NORMAL, timeoutMs, &result))
        return std::nullopt;
    return result;
}

std::optional<UINT_PTR> RemoteTree::Count() const {
    return Send(TVM_GETCOUNT, 0, 0, kAnswerWaitMs);
}

HTREEITEM RemoteTree::Next(HTREEITEM item, WPARAM relation) const {
    return reinterpret_cast<HTREEITEM>(
        Send(TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item), kAnswerWaitMs).value_or(0));
}

std::optional<RemoteTree::Item> RemoteTree::Read(HTREEITEM item) {
    char* slot = FMemory + (FNextSlot++ % kSlot.Count) * kSlot.Size;
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = reinterpret_cast<wchar_t*>(slot + kSlot.TextOffset);
    tv.cchTextMax = kTextChars;
    if (!WriteProcessMemory(FProcess, slot, &tv, sizeof tv, nullptr))
        return std::nullopt;
    const std::optional<UINT_PTR> got =
        Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(slot), kAnswerWaitMs);
    // The extra zeroed element keeps the text terminated even when all 1024 characters are filled.
    wchar_t text[kTextChars + 1] = {};
    if (!got || !*got || !ReadProcessMemory(FProcess, slot, &tv, sizeof tv, nullptr) ||
        !ReadProcessMemory(FProcess, slot + kSlot.TextOffset, text, kTextChars * sizeof(wchar_t),
                           nullptr))
        return std::nullopt;
    return Item{Utf8(text), tv.cChildren > 0};
}

std::vector<RemoteTree::Root> RemoteTree::Roots(size_t most) {
    std::vector<Root> roots;
    for (HTREEITEM item = Next(nullptr, TVGN_ROOT); item && roots.size() < most;
         item = Next(item, TVGN_NEXT))
        roots.push_back({item, Read(item).value_or(Item{})});
    return roots;
}

bool RemoteTree::Open(HTREEITEM item, DWORD timeoutMs) const {
    return Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item), timeoutMs).has_value();
}

// A child that cannot be read still counts as one, but nothing below it is counted.
int RemoteTree::CountBelow(HTREEITEM item) {
    Open(item, kAnswerWaitMs);
    int count = 0;
    for (HTREEITEM child = Next(item, TVGN_CHILD); child; child = Next(child, TVGN_NEXT)) {
        count += 1;
        const std::optional<Item> shown = Read(child);
        if (shown && shown->HasChildren)
            count += CountBelow(child);
    }
    return count;
}

bool ShowsListing(const RemoteTree::Item& shown) {
    return shown.HasChildren && shown.Text.find(kReadingMark) == std::string::npos;
}

// The text must equal the path exactly, so a root with the reading mark after it does not match.
bool ListedRoot(const std::vector<RemoteTree::Root>& roots, const std::string& path) {
    for (const RemoteTree::Root& root : roots)
        if (root.Shown.Text == path && root.Shown.HasChildren)
            return true;
    return false;
}
