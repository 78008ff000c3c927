#include "platform/Classes.h"

#include <algorithm>

#include "platform/FileErrors.h"

// ---------------------------------------------------------------- TComponent

TComponent::TComponent(TComponent* owner) {
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent() {
    FComponentState |= csDestroying;
    // Tell everyone who asked, then forget them both ways.
    const std::vector<TComponent*> notifies = std::move(FFreeNotifies);
    FFreeNotifies.clear();
    for (TComponent* other : notifies) {
        auto& theirs = other->FFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, opRemove);
    }
    // Owned components go first, newest first.
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        delete last; // removes itself from FComponents
    }
    if (FOwner) {
        TComponent* owner = FOwner;
        owner->RemoveComponent(this);
        if ((owner->FComponentState & csDestroying) == 0)
            owner->Notification(this, opRemove);
    }
}

std::string TComponent::NameKey(const std::string& name) {
    return AnsiLowerCase(name);
}

void TComponent::SetName(const std::string& name) {
    if (name == FName)
        return;
    if (FOwner) {
        const std::string key = NameKey(name);
        if (!name.empty()) {
            auto found = FOwner->FNames.find(key);
            if (found != FOwner->FNames.end() && found->second != this)
                throw EComponentError("A component named " + name + " already exists");
        }
        if (!FName.empty())
            FOwner->FNames.erase(NameKey(FName));
        if (!name.empty())
            FOwner->FNames[key] = this;
    }
    FName = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EComponentError("List index out of bounds (" + IntToStr(index) + ")");
    auto it = FComponents.begin();
    std::advance(it, index);
    return *it;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    auto found = FNames.find(NameKey(name));
    return found == FNames.end() ? nullptr : found->second;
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
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), other) == FFreeNotifies.end())
        FFreeNotifies.push_back(other);
    auto& theirs = other->FFreeNotifies;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end())
        theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other)
        return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), other),
                        FFreeNotifies.end());
    auto& theirs = other->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::ReadState() {}

void TComponent::Loaded() {
    FComponentState &= ~static_cast<unsigned>(csLoading);
}

void TComponent::LoadFromStoredProperties(const std::function<void()>& assignStoredProperties) {
    std::vector<TComponent*> all{this};
    all.insert(all.end(), FComponents.begin(), FComponents.end());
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

void TComponent::InsertComponent(TComponent* component) {
    component->FOwner = this;
    FComponents.push_back(component);
    component->FPositionInOwner = std::prev(FComponents.end());
}

void TComponent::RemoveComponent(TComponent* component) {
    if (!component->FName.empty())
        FNames.erase(NameKey(component->FName));
    FComponents.erase(component->FPositionInOwner);
    component->FOwner = nullptr;
}

// --------------------------------------------------------------- TStringList

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

const std::string& TStringList::Strings(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].text;
}

TObject* TStringList::Objects(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].object;
}

int TStringList::AddObject(const std::string& s, TObject* object) {
    FItems.push_back({s, object});
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& s) {
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    FItems.insert(FItems.begin() + index, Item{s, nullptr});
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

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
        if (SameText(FItems[static_cast<size_t>(i)].text, s))
            return i;
    return -1;
}

void TStringList::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(), [](const Item& a, const Item& b) {
        return AnsiCompareText(a.text, b.text) < 0;
    });
}

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> result;
    result.reserve(FItems.size());
    for (const Item& item : FItems)
        result.push_back(item.text);
    return result;
}

void TStringList::SetText(const std::string& raw) {
    FItems.clear();
    const size_t nul = raw.find('\0');
    const std::string text = nul == std::string::npos ? raw : raw.substr(0, nul);
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            FItems.push_back({text.substr(start, i - start), nullptr});
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        FItems.push_back({text.substr(start), nullptr});
}

std::string TStringList::Text() const {
    std::string text;
    for (const Item& item : FItems) {
        text += item.text;
        text += "\r\n";
    }
    return text;
}

void TStringList::LoadFromFile(const std::string& fileName) {
    SetText(ReadWholeFile(fileName));
}

void TStringList::SaveToFile(const std::string& fileName) const {
    WriteWholeFileSafely(fileName, Text());
}
