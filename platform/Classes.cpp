#include "platform/Classes.h"

#include <algorithm>
#include <unordered_map>

#include "platform/FileErrors.h"
#include "platform/Unicode.h"

// ---------------------------------------------------------------- TComponent

struct TComponent::TLinks {
    // The owned components form a list through their sibling links.
    TComponent* First = nullptr;
    TComponent* Last = nullptr;
    int Count = 0;
    // Owned components by the hash of their name's key; the name itself
    // stays in the component only.
    std::unordered_multimap<std::size_t, TComponent*> Names;
    // Kept on both sides: if A lists B, B lists A, so a dying component can erase itself from the
    // other's list.
    std::vector<TComponent*> FreeNotifies;
};

TComponent::TComponent(TComponent* owner) {
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Set before the owned components are deleted, so that their destructors see it on their owner
    // and skip the notice to it.
    FComponentState |= csDestroying;
    if (FLinks) {
        // Tell everyone who asked, then forget them both ways.
        const std::vector<TComponent*> notifies = std::move(FLinks->FreeNotifies);
        // A moved-from vector need not be empty. The loop below runs over the local copy, so a
        // handler that changes this component's list does not disturb it.
        FLinks->FreeNotifies.clear();
        for (TComponent* other : notifies) {
            auto& theirs = other->Links().FreeNotifies;
            theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
            other->Notification(this, opRemove);
        }
        // Owned components go first, newest first.
        while (FLinks->Last)
            delete FLinks->Last; // removes itself from the list
    }
    // The owner is kept in a local because RemoveComponent clears FOwner. When the notice goes
    // out, the component has already left the owner's list and name table.
    if (FOwner) {
        TComponent* owner = FOwner;
        owner->RemoveComponent(this);
        if ((owner->FComponentState & csDestroying) == 0)
            owner->Notification(this, opRemove);
    }
}

TComponent::TLinks& TComponent::Links() {
    if (!FLinks)
        FLinks = std::make_unique<TLinks>();
    return *FLinks;
}

std::string TComponent::NameKey(const std::string& name) {
    return AnsiLowerCase(name);
}

// The table stores the hash alone, so two different names may meet under one key; lookups must
// still compare the names.
std::size_t TComponent::NameHash(const std::string& name) {
    return std::hash<std::string>{}(NameKey(name));
}

void TComponent::SetName(const std::string& name) {
    if (name == FName)
        return;
    if (FOwner) {
        if (!name.empty()) {
            const TComponent* found = FOwner->FindComponent(name);
            if (found && found != this)
                throw EComponentError("A component named " + name + " already exists");
        }
        FOwner->ForgetName(this);
        if (!name.empty())
            FOwner->Links().Names.emplace(NameHash(name), this);
    }
    FName = name;
    FNameNumbered = false;
}

void TComponent::SetNumberedName(std::string name) {
    if (FOwner)
        FOwner->ForgetName(this);
    FName = std::move(name);
    FNameNumbered = true;
}

void TComponent::ForgetName(TComponent* component) {
    if (component->FName.empty() || component->FNameNumbered)
        return;
    auto& names = Links().Names;
    const auto range = names.equal_range(NameHash(component->FName));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == component) {
            names.erase(it);
            return;
        }
}

int TComponent::ComponentCount() const {
    return FLinks ? FLinks->Count : 0;
}

// With 10 components, index 8 takes one step back from the last; index 3 takes three steps forward
// from the first.
TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EComponentError("List index out of bounds (" + IntToStr(index) + ")");
    // From whichever end is nearer: the newest is asked for most.
    if (index >= FLinks->Count / 2) {
        TComponent* c = FLinks->Last;
        for (int i = FLinks->Count - 1; i > index; --i)
            c = c->FPrevSibling;
        return c;
    }
    TComponent* c = FLinks->First;
    for (int i = 0; i < index; ++i)
        c = c->FNextSibling;
    return c;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (!FLinks)
        return nullptr;
    const std::string key = NameKey(name);
    const auto range = FLinks->Names.equal_range(std::hash<std::string>{}(key));
    for (auto it = range.first; it != range.second; ++it)
        if (NameKey(it->second->FName) == key)
            return it->second;
    return nullptr;
}

void TComponent::SetDesigning(bool value) {
    SetComponentStateFlag(csDesigning, value);
}

void TComponent::SetComponentStateFlag(TComponentStateFlag flag, bool on) {
    if (on)
        FComponentState |= flag;
    else
        FComponentState &= ~static_cast<unsigned>(flag);
}

void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this)
        return;
    auto& mine = Links().FreeNotifies;
    if (std::find(mine.begin(), mine.end(), other) == mine.end())
        mine.push_back(other);
    auto& theirs = other->Links().FreeNotifies;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end())
        theirs.push_back(this);
}

// Tests FLinks on both sides instead of calling Links(), so that undoing a request never creates
// the links.
void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other)
        return;
    if (FLinks) {
        auto& mine = FLinks->FreeNotifies;
        mine.erase(std::remove(mine.begin(), mine.end(), other), mine.end());
    }
    if (other->FLinks) {
        auto& theirs = other->FLinks->FreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    }
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::ReadState() {}

// An override has to call this, or Loading() stays true.
void TComponent::Loaded() {
    FComponentState &= ~static_cast<unsigned>(csLoading);
}

// Works in passes, so every listed component has read its state and the properties are assigned
// before the first Loaded runs. The list is taken at the start: this component, then those it owns
// directly, oldest first. One created by the callback is not in it and gets neither the flags nor
// Loaded.
void TComponent::LoadFromStoredProperties(const std::function<void()>& assignStoredProperties) {
    std::vector<TComponent*> all{this};
    for (TComponent* c = FLinks ? FLinks->First : nullptr; c; c = c->FNextSibling)
        all.push_back(c);
    for (TComponent* c : all)
        c->FComponentState |= csLoading | csReading;
    for (TComponent* c : all)
        c->ReadState();
    if (assignStoredProperties)
        assignStoredProperties();
    for (TComponent* c : all)
        c->FComponentState &= ~static_cast<unsigned>(csReading);
    for (TComponent* c : all)
        c->Loaded();
}

// Leaves the name table alone: the constructor calls this while the name is still empty, and
// SetName enters it later.
void TComponent::InsertComponent(TComponent* component) {
    TLinks& links = Links();
    component->FOwner = this;
    component->FPrevSibling = links.Last;
    component->FNextSibling = nullptr;
    (links.Last ? links.Last->FNextSibling : links.First) = component;
    links.Last = component;
    links.Count += 1;
}

void TComponent::RemoveComponent(TComponent* component) {
    ForgetName(component);
    // Taking B out of A, B, C links A to C both ways; at either end the list's First or Last moves
    // instead, and both become null when the list empties.
    TLinks& links = Links();
    (component->FPrevSibling ? component->FPrevSibling->FNextSibling : links.First) =
        component->FNextSibling;
    (component->FNextSibling ? component->FNextSibling->FPrevSibling : links.Last) =
        component->FPrevSibling;
    component->FPrevSibling = component->FNextSibling = nullptr;
    links.Count -= 1;
    component->FOwner = nullptr;
}

// --------------------------------------------------------------- TStringList

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

const std::string& TStringList::Strings(int index) const {
    CheckIndex(index);
    return *FItems[static_cast<size_t>(index)].text;
}

std::shared_ptr<const std::string> TStringList::SharedStrings(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].text;
}

TObject* TStringList::Objects(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].object;
}

// The object is kept as a bare pointer that the list never deletes.
int TStringList::AddObject(const std::string& s, TObject* object) {
    FItems.push_back({std::make_shared<const std::string>(s), object});
    return Count() - 1;
}

// Null is refused here because the other methods dereference an entry's text without a test.
int TStringList::AddShared(std::shared_ptr<const std::string> s) {
    if (!s)
        throw EStringListError("No text to add");
    FItems.push_back({std::move(s), nullptr});
    return Count() - 1;
}

// An index equal to Count() is accepted and appends.
void TStringList::Insert(int index, const std::string& s) {
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    FItems.insert(FItems.begin() + index, Item{std::make_shared<const std::string>(s), nullptr});
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

// newIndex counts in the list without the moved entry: in A, B, C, D, Move(0, 2) leaves B, C, D
// and then gives B, C, A, D. The highest index, 3, puts it at the end.
void TStringList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    Item item = std::move(FItems[static_cast<size_t>(curIndex)]);
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, std::move(item));
}

int TStringList::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(*FItems[static_cast<size_t>(i)].text, s))
            return i;
    return -1;
}

void TStringList::Sort() {
    // Each text goes to UTF-16 once, not at every comparison.
    struct Keyed {
        std::wstring key;
        Item item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(FItems.size());
    // The braces evaluate left to right, so the text is converted before the item is moved away.
    for (Item& item : FItems)
        keyed.push_back({Wide(*item.text), std::move(item)});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return CompareTextW(a.key, b.key) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i)
        FItems[i] = std::move(keyed[i].item);
}

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> result;
    result.reserve(FItems.size());
    for (const Item& item : FItems)
        result.push_back(*item.text);
    return result;
}

// Splits a CR LF b LF LF c into four entries: a, b, an empty one and c. A line end at the very end
// of the text adds no empty entry, since start then equals the size.
void TStringList::SetText(const std::string& raw) {
    FItems.clear();
    const size_t nul = raw.find('\0');
    const std::string text = nul == std::string::npos ? raw : raw.substr(0, nul);
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            FItems.push_back(
                {std::make_shared<const std::string>(text.substr(start, i - start)), nullptr});
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        FItems.push_back({std::make_shared<const std::string>(text.substr(start)), nullptr});
}

// SetText gives the same texts back, provided none of them contains a line end or a NUL; attached
// objects are not part of the text.
std::string TStringList::Text() const {
    std::string text;
    for (const Item& item : FItems) {
        text += *item.text;
        text += "\r\n";
    }
    return text;
}

void TStringList::LoadFromFile(const std::string& fileName) {
    // Lines are cut in the file's own bytes first: a damaged double-byte
    // character before a line end must not swallow the line end.
    SetText(ReadWholeFile(fileName));
    for (Item& item : FItems)
        item.text = std::make_shared<const std::string>(FromAnsi(*item.text));
}

void TStringList::SaveToFile(const std::string& fileName) const {
    // The whole text is converted before the file is touched, so a refusal leaves a file already
    // there as it was.
    const std::string text = Text();
    const std::optional<std::string> bytes = ToAnsi(text);
    // Written with stand-ins, a line would name another path when read.
    if (!bytes)
        throw EFCreateError(fileName);
    WriteWholeFileSafely(fileName, *bytes);
}
