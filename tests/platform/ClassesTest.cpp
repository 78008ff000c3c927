/*
 * Checks the parts of the platform layer that own and store things: components with their owners,
 * names and removal notices, the string list and its file, and menu items. An owner holds its
 * components in order and frees them, while a component deleted on its own leaves its owner, so
 * tests delete or rename something and then ask the owner what is left. The list file tests work
 * with raw bytes in code page 932 and check that a failed save keeps the old file.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Classes.h"
#include "platform/FileErrors.h"
#include "platform/Handles.h"
#include "platform/Menus.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"

namespace {

// Records what the component calls, with the loading state at that moment. ReadState logs before
// the base class runs and Loaded after it, so the second entry shows that the base has ended the
// loading state.
class Probe : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<TComponent*> removed;
    std::vector<std::string> calls;
    void ReadState() override {
        calls.push_back(Loading() ? "ReadState loading" : "ReadState");
        TComponent::ReadState();
    }
    void Loaded() override {
        TComponent::Loaded();
        calls.push_back(Loading() ? "Loaded loading" : "Loaded");
    }

protected:
    void Notification(TComponent* c, TOperation op) override {
        if (op == opRemove)
            removed.push_back(c);
    }
};

TEST(Component, OwnerFreesOwnedComponentsAndNamesAreUnique) {
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* a = new TComponent(owner.get());
    a->SetName("mn0");
    auto* b = new TComponent(owner.get());
    // Names are compared without regard to case among the components of one owner. The refused
    // name leaves b usable, and it takes mn1 next.
    EXPECT_THROW(b->SetName("MN0"), EComponentError);
    b->SetName("mn1");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("mn1"), b);
    delete a;
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->FindComponent("mn0"), nullptr);
    b->SetName("mn0");
    EXPECT_EQ(owner->FindComponent("mn0"), b);
}

TEST(Component, ANumberedNameIsKeptButNotAmongTheOwnersNames) {
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* item = new TComponent(owner.get());
    item->SetNumberedName("smn12");
    EXPECT_EQ(item->Name(), "smn12");
    EXPECT_EQ(owner->FindComponent("smn12"), nullptr);
    // A name of the owner's given after it is found; a numbered one in its
    // place takes it out again.
    item->SetName("Named");
    EXPECT_EQ(owner->FindComponent("named"), item);
    item->SetNumberedName("mn3");
    EXPECT_EQ(item->Name(), "mn3");
    EXPECT_EQ(owner->FindComponent("Named"), nullptr);
    auto* other = new TComponent(owner.get());
    other->SetName("Named");
    EXPECT_EQ(owner->FindComponent("Named"), other) << "the name is free again";
    // This component once held the name but gave it up by taking mn3, so its end must not remove
    // the entry that now belongs to the other one.
    delete item;
    EXPECT_EQ(owner->FindComponent("Named"), other);
    EXPECT_EQ(owner->ComponentCount(), 1);
}

TEST(Component, OwnedComponentsKeepTheirOrderThroughRemovals) {
    auto owner = std::make_unique<TComponent>(nullptr);
    std::vector<TComponent*> made;
    for (int i = 0; i < 7; ++i) {
        made.push_back(new TComponent(owner.get()));
        made.back()->SetName("smn" + std::to_string(i));
    }
    // The first, a middle one and the last go.
    for (int gone : {0, 3, 6}) {
        delete made[static_cast<size_t>(gone)];
        // Null marks keep the positions valid for the rest of the loop; the erase afterwards
        // leaves 1, 2, 4 and 5, so made[2] is smn4.
        made[static_cast<size_t>(gone)] = nullptr;
    }
    made.erase(std::remove(made.begin(), made.end(), nullptr), made.end());
    ASSERT_EQ(owner->ComponentCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(owner->Components(i), made[static_cast<size_t>(i)]) << i;
    EXPECT_THROW(owner->Components(4), EComponentError);
    EXPECT_EQ(owner->FindComponent("SMN3"), nullptr);
    EXPECT_EQ(owner->FindComponent("Smn4"), made[2]);
    // A freed name can be taken again, and a renamed component is found
    // only by its new name.
    made[0]->SetName("smn3");
    EXPECT_EQ(owner->FindComponent("smn3"), made[0]);
    EXPECT_EQ(owner->FindComponent("smn1"), nullptr);
    auto* newest = new TComponent(owner.get());
    EXPECT_EQ(owner->Components(4), newest);
}

TEST(Component, FreeNotificationReportsRemovalBothWays) {
    Probe watcher(nullptr);
    auto* watched = new TComponent(nullptr);
    watched->FreeNotification(&watcher);
    delete watched;
    ASSERT_EQ(watcher.removed.size(), 1u);
    EXPECT_EQ(watcher.removed[0], watched);

    // The watcher going first must not leave a dangling reference behind.
    auto other = std::make_unique<TComponent>(nullptr);
    auto gone = std::make_unique<Probe>(nullptr);
    other->FreeNotification(gone.get());
    gone.reset();
    other.reset();
}

TEST(Component, LoadingStatesAroundStoredProperties) {
    Probe form(nullptr);
    auto* child = new Probe(&form);
    bool sawLoading = false;
    // Loading the form puts what it owns into the loading state too: the child sees it during the
    // callback and has left it by the time Loaded is logged.
    form.LoadFromStoredProperties([&] { sawLoading = child->Loading(); });
    EXPECT_TRUE(sawLoading);
    EXPECT_FALSE(child->Loading());
    EXPECT_EQ(child->calls, (std::vector<std::string>{"ReadState loading", "Loaded"}));
}

TEST(StringList, EditingAndSorting) {
    TStringList list;
    for (const char* s : {"b", "A", "c", "a2"})
        list.Add(s);
    // The target index counts after the removal: taking b out of b, A, c, a2 leaves A, c, a2, and
    // position 2 then lies between c and a2.
    list.Move(0, 2);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"A", "c", "b", "a2"}));
    list.Move(3, 0);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a2", "A", "c", "b"}));
    list.Sort();
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"A", "a2", "b", "c"}));
    list.Delete(1);
    EXPECT_EQ(list.Count(), 3);
    // The search ignores case: A, b, c are left and B finds b at 1. Index 3 equals the count and
    // is the first one refused.
    EXPECT_EQ(list.IndexOf("B"), 1);
    EXPECT_THROW(list.Strings(3), EStringListError);
    EXPECT_THROW(list.Move(0, 3), EStringListError);
}

struct TextCase {
    std::string bytes;
    std::vector<std::string> lines;
};

class ListFileReading : public ::testing::TestWithParam<TextCase> {};

TEST_P(ListFileReading, LineEndsAndNul) {
    TempFolder temp;
    const std::string path = temp.File("list.dvn", GetParam().bytes);
    TStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(list.ToVector(), GetParam().lines);
}

// CR LF is one line end, while a lone CR or LF is one each, so LF CR makes an empty line between.
// An end after the last line adds no line. Reading stops at a zero byte; that case gives its
// length, 9, because the text would otherwise end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Forms, ListFileReading,
    ::testing::Values(TextCase{"a\r\nb", {"a", "b"}}, TextCase{"a\nb\n", {"a", "b"}},
                      TextCase{"a\n\rb", {"a", "", "b"}}, TextCase{"a\r\r\nb", {"a", "", "b"}},
                      TextCase{"", {}}, TextCase{"\r\n", {""}},
                      TextCase{std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
                      TextCase{"a\rb\r", {"a", "b"}},
                      // Code page 932 bytes, read as the texts they are.
                      TextCase{"C:\\\x95\x5C\r\n\x83\x5C\\b", {"C:\\表", "ソ\\b"}}));

TEST(ListFile, WritesCrLfAfterEveryLineAndNothingForAnEmptyList) {
    TempFolder temp;
    TStringList list;
    list.SaveToFile(temp / "empty.dvn");
    EXPECT_EQ(ReadFileBytes(temp / "empty.dvn"), "");
    list.Add("C:\\a");
    list.Add("表");
    list.SaveToFile(temp / "two.dvn");
    // The list file stays in code page 932: 表 is 0x95 0x5C there.
    EXPECT_EQ(ReadFileBytes(temp / "two.dvn"), "C:\\a\r\n\x95\x5C\r\n");
}

TEST(ListFile, FailedWritesLeaveTheOldFileWhole) {
    TempFolder temp;
    const std::string path = temp.File("keep.dvn", "old\r\n");
    TStringList list;
    list.Add("new");
    {
        // A file held open without sharing cannot be replaced.
        FileHandle lock(
            CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(static_cast<bool>(lock));
        try {
            list.SaveToFile(path);
            FAIL() << "the write should have failed";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message, "ファイル " + path + " を作成できません");
        }
    }
    // The inner block has closed the handle by now; under its lock the file could not be opened
    // for this comparison.
    EXPECT_EQ(ReadFileBytes(path), "old\r\n");
    const std::string missing = temp / "nofolder\\x.dvn";
    EXPECT_THROW(list.SaveToFile(missing), EFCreateError);
    // A line code page 932 cannot hold: the file is not written at all
    // rather than written with a stand-in that would name another path.
    TStringList foreign;
    // The first line could be written, so this shows that one bad line stops the whole save.
    foreign.Add("C:\\a");
    foreign.Add("C:\\한국어");
    EXPECT_THROW(foreign.SaveToFile(path), EFCreateError);
    EXPECT_EQ(ReadFileBytes(path), "old\r\n");
    // No temporary file is left behind.
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileW(Wide(temp / "*.tmp").c_str(), &data));
    EXPECT_FALSE(static_cast<bool>(search));
}

TEST(ListFile, UnreadableFileRaisesOpenError) {
    TempFolder temp;
    TStringList list;
    try {
        list.LoadFromFile(temp / "none.dvn");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "ファイル " + (temp / "none.dvn") + " は開けません");
    }
}

TEST(MenuItem, ClearFreesChildrenAndTheirOwnersForgetThem) {
    TComponent form(nullptr);
    // The menu lives on the stack and is declared after its owner, so it is destroyed first and
    // leaves the owner's list before the owner frees what it still holds.
    TPopupMenu menu(&form);
    auto* head = new TMenuItem(&form);
    head->SetName("mn0");
    menu.Items()->Add(head);
    auto* child = new TMenuItem(&form);
    child->SetName("smn1");
    head->Add(child);
    const auto generation = menu.Generation();
    // Clearing frees head and, through it, child, although the form owns both; each leaves the
    // form's list and names as it goes. The higher generation lets a holder of the old number see
    // that the items changed.
    menu.Items()->Clear();
    EXPECT_GT(menu.Generation(), generation);
    EXPECT_EQ(menu.Items()->Count(), 0);
    EXPECT_EQ(form.FindComponent("mn0"), nullptr);
    EXPECT_EQ(form.FindComponent("smn1"), nullptr);
    EXPECT_EQ(form.ComponentCount(), 1); // the menu itself
}

} // namespace
