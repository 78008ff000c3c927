// Component ownership, removal notices and string lists.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
};
using TComponentState = unsigned;

class EComponentError : public Exception {
    using Exception::Exception;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    // Names are unique (ignoring case) among the owner's components.
    void SetName(const std::string& name);
    // A name its maker keeps unique by a numbering of its own (the
    // catalogue's menu items, tens of thousands of them): kept here only,
    // not among the owner's names, so FindComponent does not find it.
    void SetNumberedName(std::string name);

    int ComponentCount() const;
    TComponent* Components(int index) const;
    TComponent* FindComponent(const std::string& name) const;

    TComponentState ComponentState() const { return FComponentState; }
    bool Designing() const { return (FComponentState & csDesigning) != 0; }
    bool Loading() const { return (FComponentState & csLoading) != 0; }
    // Design mode as a form designer would set it; only tests use it.
    void SetDesigning(bool value);

    // Asks this component to tell `other` when it is destroyed (and the
    // other way round), through Notification(.., opRemove).
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    // The two steps of building a component from its stored properties:
    // ReadState runs while csLoading is set, Loaded after every property
    // of the form has been read.
    virtual void ReadState();
    virtual void Loaded();
    // Marks this component and everything it owns as loading, runs
    // `assignStoredProperties`, then calls Loaded on all of them.
    void LoadFromStoredProperties(const std::function<void()>& assignStoredProperties);

    long long Tag = 0;

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    void SetComponentStateFlag(TComponentStateFlag flag, bool on);

private:
    // What only an owner or a watched component needs. Most components
    // (every item of a big menu) own nothing and watch nothing, so it is
    // made on first use.
    struct TLinks;
    TLinks& Links();
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Takes an owned component's name out of the name table.
    void ForgetName(TComponent* component);
    // Names compare ignoring case.
    static std::string NameKey(const std::string& name);
    static std::size_t NameHash(const std::string& name);

    TComponent* FOwner = nullptr;
    // Neighbours among the owner's components, oldest first.
    TComponent* FPrevSibling = nullptr;
    TComponent* FNextSibling = nullptr;
    std::string FName;
    TComponentState FComponentState = 0;
    bool FNameNumbered = false; // set by SetNumberedName: not among the owner's names
    std::unique_ptr<TLinks> FLinks;
};

// An ordered list of texts, each with an optional attached object.
// Each entry's text is held shared and never changes: whoever keeps a copy
// of it (a menu item's hint of a launch table's path) can share its buffer.
class TStringList : public TObject {
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Strings(int index) const;
    const std::string& operator[](int index) const { return Strings(index); }
    std::shared_ptr<const std::string> SharedStrings(int index) const;
    TObject* Objects(int index) const;

    int Add(const std::string& s) { return AddObject(s, nullptr); }
    int AddObject(const std::string& s, TObject* object);
    // Appends a text another holder shares (never null).
    int AddShared(std::shared_ptr<const std::string> s);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    // Takes the entry out at curIndex and inserts it at newIndex.
    void Move(int curIndex, int newIndex);
    void Clear() { FItems.clear(); }
    // Index of the first entry equal to s ignoring case, or -1.
    int IndexOf(const std::string& s) const;
    // Ascending, by the user-locale comparison that ignores case.
    void Sort();
    void Assign(const TStringList& other) { FItems = other.FItems; }
    std::vector<std::string> ToVector() const;

    // List-file form: every line followed by CR LF, in the ANSI code page.
    // A line the code page cannot hold is never written with stand-ins: the
    // file is then not written at all (EFCreateError).
    void SaveToFile(const std::string& fileName) const;
    // Reads a text file in the ANSI code page: it ends at the first NUL,
    // and CR LF, CR and LF each end one line.
    void LoadFromFile(const std::string& fileName);
    void SetText(const std::string& text);
    std::string Text() const;

private:
    struct Item {
        std::shared_ptr<const std::string> text; // never null
        TObject* object;
    };
    void CheckIndex(int index) const;
    std::vector<Item> FItems;
};

class EStringListError : public Exception {
    using Exception::Exception;
};
