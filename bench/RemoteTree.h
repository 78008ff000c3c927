// A started program's tree view read from outside, through memory the
// benchmark allocates in the other process. Every message has a time limit:
// a program that freezes holds the benchmark no longer than that, and an
// answer that comes later lands in a slot no longer read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

// kReadingMark: what a root that is still being read shows after its path.
#include "catalogue/CatalogueModel.h"

class RemoteTree {
public:
    RemoteTree(HANDLE process, HWND tree);
    ~RemoteTree();
    RemoteTree(const RemoteTree&) = delete;
    RemoteTree& operator=(const RemoteTree&) = delete;

    struct Item {
        std::string Text;
        bool HasChildren = false; // shown with a button; its nodes are made when it opens
    };
    struct Root {
        HTREEITEM Handle = nullptr;
        Item Shown;
    };

    // The items the control has made.
    std::optional<UINT_PTR> Count() const;
    // TVM_GETNEXTITEM; null for none, or when it did not answer.
    HTREEITEM Next(HTREEITEM item, WPARAM relation) const;
    std::optional<Item> Read(HTREEITEM item);
    // The roots and what they show (an item that did not answer shows "").
    std::vector<Root> Roots(size_t most = 1000);
    // Opens an item as its button does; false when that took longer than
    // `timeoutMs`.
    bool Open(HTREEITEM item, DWORD timeoutMs) const;
    // The nodes below an item at every depth; opens those that have any,
    // as a click on their buttons would (the program makes a node's
    // children when it opens).
    int CountBelow(HTREEITEM item);

private:
    std::optional<UINT_PTR> Send(UINT message, WPARAM w, LPARAM l, DWORD timeoutMs) const;

    HANDLE FProcess;
    HWND FTree;
    char* FMemory;
    size_t FNextSlot = 0;
};

// A root whose listing is in: it has a button and no longer says it is
// being read.
bool ShowsListing(const RemoteTree::Item& shown);
// `path` is a root of `roots`, with its listing in.
bool ListedRoot(const std::vector<RemoteTree::Root>& roots, const std::string& path);
