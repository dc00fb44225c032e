// The main window's group and item operations with undo: each one's effect on the groups, the
// list and the undo stack, the stored values byte for byte after it, and a refused save that
// leaves memory, views, undo stack and store as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/lang.h"
#include "launcher/mainwnd.h"
#include "launcher/operations.h"
#include "launcher_test_util.h"
#include "main_window_test.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// A main window whose message boxes answer as the test says and whose rename editor and
// options dialog are the test's.
class OpsMainWnd : public QuietMainWnd {
public:
    // The base window's message boxes are answered with Yes unless a test sets answer to IDNO, so
    // confirmations such as the one for removing two or more items go ahead by default.
    OpsMainWnd(const std::wstring& folder, LauncherRegistry& key) : QuietMainWnd(folder, key) {
        answer = IDYES;
    }
    // Records where and with what text and line mode the window would open its rename editor,
    // counts the openings, and returns editorOpens; a false return stands for an editor that
    // cannot open, which the rename test expects to leave no rename state behind.
    bool OpenRenameEditor(const RECT& rect, const std::wstring& text, HFONT font, bool multiLine) override {
        editorRect = rect;
        editorText = text;
        editorMultiLine = multiLine;
        ++editorOpenings;
        return editorOpens;
    }
    // ApplyRename reads this as the editor's final text, so tests set renameResult before
    // applying.
    std::wstring RenameResult() override { return renameResult; }
    // Keeps the name the window offers in dialogName, which shows whether a derived name was
    // offered, then writes the test's values into all three in/out fields; returning optionsOk
    // false acts as a cancelled dialog.
    bool RunItemOptionsDialog(std::wstring& name, std::wstring& arguments, std::wstring& startFolder) override {
        dialogName = name;
        name = optionsName;
        arguments = optionsArguments;
        startFolder = optionsFolder;
        return optionsOk;
    }

    // Defaults that let every operation succeed: the editor opens and the options dialog is
    // confirmed.
    bool editorOpens = true;
    // Counts editor openings; the posted-message test uses it to show that no out-of-range value
    // opened an editor.
    int editorOpenings = 0;
    RECT editorRect{};
    std::wstring editorText;
    bool editorMultiLine = false;
    std::wstring renameResult;
    bool optionsOk = true;
    std::wstring dialogName, optionsName, optionsArguments, optionsFolder;
};

using StoreDump = std::map<std::wstring, std::pair<DWORD, std::vector<uint8_t>>>;

// Reads every value in the key with its raw type and bytes; dump[name] inserts an empty entry that
// Raw then fills. Because the map is keyed by name, two dumps compare equal regardless of
// enumeration order.
StoreDump Dump(const TestRegistryKey& key) {
    StoreDump dump;
    for (const std::wstring& name : key.ValueNames()) key.Raw(name.c_str(), dump[name].first, dump[name].second);
    return dump;
}

// The bytes of a REG_MULTI_SZ value holding strings.
std::vector<uint8_t> MultiBytes(const std::vector<std::wstring>& strings) {
    // Each string is followed by one NUL and the block by a final NUL, so {L"ab"} gives a, b, NUL,
    // NUL: four wchar_t, eight bytes.
    std::wstring data;
    for (const std::wstring& text : strings) data += text + L'\0';
    data += L'\0';
    // An empty list gets a second NUL, giving two wide NULs (four zero bytes), which is what the
    // tests expect for a group with no items.
    if (strings.empty()) data += L'\0';
    // The bytes are the wchar_t code units as stored in memory, data.size() times sizeof(wchar_t)
    // of them, so they compare directly with the raw value bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    return std::vector<uint8_t>(bytes, bytes + data.size() * sizeof(wchar_t));
}

// A stored group: its name and item strings.
struct StoredGroup {
    std::wstring name;
    std::vector<std::wstring> items;
};

// The store holds exactly these groups (no value past the last) with current.
void ExpectStore(const TestRegistryKey& key, const std::vector<StoredGroup>& groups, DWORD current) {
    // ASSERT failures here return only from this helper; the calling test keeps running and
    // reports the failure.
    const StoreDump dump = Dump(key);
    std::vector<std::wstring> names;
    for (size_t i = 0; i < groups.size(); ++i) {
        names.push_back(groups[i].name);
        auto value = dump.find(GroupValueName(i));
        ASSERT_NE(value, dump.end()) << i;
        EXPECT_EQ(value->second.first, DWORD(REG_MULTI_SZ));
        EXPECT_EQ(value->second.second, MultiBytes(groups[i].items)) << "Group" << i;
    }
    // Checks that the value one past the last group is absent, so a delete must remove the value
    // left behind by the old last group, not just rewrite the others.
    EXPECT_EQ(dump.count(GroupValueName(groups.size())), 0u);
    ASSERT_EQ(dump.count(L"GroupNames"), 1u);
    EXPECT_EQ(dump.at(L"GroupNames").second, MultiBytes(names));
    ASSERT_EQ(dump.count(L"CurrentGroup"), 1u);
    EXPECT_EQ(dump.at(L"CurrentGroup").first, DWORD(REG_DWORD));
    // CurrentGroup is compared as four little-endian bytes; for current 3 that is {3, 0, 0, 0}.
    EXPECT_EQ(dump.at(L"CurrentGroup").second,
              (std::vector<uint8_t>{uint8_t(current), uint8_t(current >> 8), uint8_t(current >> 16), uint8_t(current >> 24)}));
}

// The item string of a target with no other fields: exactly three U+001F.
std::wstring Plain(const std::wstring& target) { return target + L"\x1F\x1F\x1F"; }

// Used to show that the list mirrors the current group's targets in the same order.
std::vector<std::wstring> EntryPaths(const MyListControl* list) {
    std::vector<std::wstring> paths;
    for (const MyListControl::Entry& entry : list->entries) paths.push_back(entry.path);
    return paths;
}

// Each test gets a fresh in-memory key; the folder passed to the window comes from
// MainWindowTest's dir.
class LauncherOperations : public MainWindowTest {
protected:
    // Seeds the store with groups of plain items and current.
    template <typename Key>
    void Seed(Key& key, const std::vector<StoredGroup>& groups, DWORD current) {
        // A template so the same seeding works for TestRegistryKey and FailingRegistryKey. It
        // writes one multi-string per group, then GroupNames, then CurrentGroup.
        std::vector<std::wstring> names;
        for (size_t i = 0; i < groups.size(); ++i) {
            names.push_back(groups[i].name);
            key.PutMulti(GroupValueName(i).c_str(), groups[i].items);
        }
        key.PutMulti(L"GroupNames", names);
        key.PutDword(L"CurrentGroup", current);
    }

    TestRegistryKey key;
};

// Distinct targets; tests write other letter-case spellings of these paths to check that
// duplicates are found ignoring case.
const std::wstring kA = L"C:\\Tools\\a.exe", kB = L"C:\\Tools\\b.exe", kC = L"C:\\Tools\\c.exe",
                   kD = L"C:\\Tools\\d.exe", kE = L"C:\\Tools\\e.exe", kF = L"C:\\Tools\\f.exe",
                   kG = L"C:\\Tools\\g.exe";

}  // namespace

// An unused base name is returned as is. Matching is case-sensitive, since "new group" does not
// block "New group". Numbering starts at 2 and takes the lowest free number, so {"New group", "New
// group 3"} gives "New group 2".
TEST(LauncherOperationSteps, UniqueGroupNameCountsFromTwoAndComparesCase) {
    struct Case {
        std::vector<std::wstring> names;
        const wchar_t* expected;
    } cases[] = {
        {{}, L"New group"},
        {{L"General"}, L"New group"},
        {{L"new group"}, L"New group"},
        {{L"New group"}, L"New group 2"},
        {{L"New group", L"New group 2"}, L"New group 3"},
        {{L"New group 2", L"New group"}, L"New group 3"},
        {{L"New group", L"New group 3"}, L"New group 2"},
        {{L"New group", L"New group 2", L"New group 3", L"New group 4"}, L"New group 5"},
    };
    for (const Case& c : cases) {
        std::vector<LauncherGroup> groups;
        for (const std::wstring& name : c.names) groups.push_back({name, {}});
        EXPECT_EQ(UniqueGroupName(groups, L"New group"), c.expected) << c.names.size();
    }
}

// Positions are insertion points between the 8 original elements, from 0 to 8. For block {3,4,5},
// points 3 to 6 leave the order as it is, so nothing changes. Point 7 moves element 6 ahead of the
// block. For the split selection {1,5} at point 3, both are lifted out and placed together before
// element 3.
TEST(LauncherOperationSteps, BlockMovesAndTheCurrentGroupAfterADelete) {
    struct Move {
        std::vector<int> selection;
        int position;
        bool changes;
        std::vector<int> after;   // element order after the move
    } moves[] = {
        {{3, 4, 5}, 4, false, {}},
        {{3, 4, 5}, 6, false, {}},
        {{3, 4, 5}, 3, false, {}},
        {{3, 4, 5}, 0, true, {3, 4, 5, 0, 1, 2, 6, 7}},
        {{3, 4, 5}, 2, true, {0, 1, 3, 4, 5, 2, 6, 7}},
        {{3, 4, 5}, 7, true, {0, 1, 2, 6, 3, 4, 5, 7}},
        {{3, 4, 5}, 8, true, {0, 1, 2, 6, 7, 3, 4, 5}},
        {{1, 5}, 3, true, {0, 2, 1, 5, 3, 4, 6, 7}},
        {{1, 5}, 5, true, {0, 2, 3, 4, 1, 5, 6, 7}},
        {{0}, 9, false, {}},
        {{0}, -1, false, {}},
        {{}, 2, false, {}},
    };
    // Only moves that report a change are applied. The returned start must index the block's first
    // element in the new order.
    for (const Move& m : moves) {
        EXPECT_EQ(BlockMoveChanges(m.selection, m.position, 8), m.changes) << m.position;
        if (!m.changes) continue;
        std::vector<int> elements{0, 1, 2, 3, 4, 5, 6, 7};
        const int start = MoveBlock(elements, m.selection, m.position);
        EXPECT_EQ(elements, m.after) << m.position;
        EXPECT_EQ(elements[size_t(start)], m.selection.front()) << m.position;
    }

    // Fields: number of groups, current index, deleted index, expected current index afterwards.
    struct Delete {
        size_t count, current, index, expected;
    } deletes[] = {
        {3, 2, 2, 1},   // the last tab while current: its left neighbour
        {3, 2, 0, 1},   // left of the current one: the same group stays current
        {3, 0, 0, 0},   // the first while current: the next one, now first
        {3, 1, 1, 1},   // the middle while current: the one to its right
        {3, 0, 2, 0},   // right of the current one
        {2, 1, 1, 0},
        {2, 0, 1, 0},
    };
    for (const Delete& d : deletes)
        EXPECT_EQ(CurrentAfterDelete(d.count, d.current, d.index), d.expected) << d.current << " " << d.index;
}

// AddFiles takes paths, a group index and an insertion position, where -1 appends.
TEST_F(LauncherOperations, AddFilesSkipsDuplicatesIgnoringCaseAndSelectsNewAndExisting) {
    Seed(key, {{L"Work", {Plain(kA), Plain(kB)}}, {L"Play", {}}}, 0);
    OpsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));

    // Only a duplicate (other letter case): nothing stored, no snapshot, the existing item selected.
    const StoreDump seeded = Dump(key);
    // Only a case variant of kA: the group is unchanged, no undo snapshot is taken, no value is
    // rewritten, and the existing item 0 is selected.
    main.AddFiles({L"c:\\TOOLS\\A.EXE"}, 0, -1);
    EXPECT_TRUE(main.state.undo.empty());
    EXPECT_EQ(main.list->GetSelectedIndices(), (std::vector<int>{0}));
    EXPECT_EQ(Dump(key), seeded);

    // Three paths at position 1, one of them a duplicate and one repeated: two new items in path
    // order, selected with the existing one.
    main.AddFiles({kC, L"C:\\tools\\B.exe", kD, L"c:\\tools\\C.EXE"}, 0, 1);
    EXPECT_EQ(Targets(main, 0), (std::vector<std::wstring>{kA, kC, kD, kB}));
    EXPECT_EQ(EntryPaths(main.list), Targets(main, 0));
    EXPECT_EQ(main.list->GetSelectedIndices(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(main.state.undo.size(), 1u);
    ExpectStore(key, {{L"Work", {Plain(kA), Plain(kC), Plain(kD), Plain(kB)}}, {L"Play", {}}}, 0);

    // Into another group: appended there, the list keeps its entries and selection.
    main.AddFiles({kE}, 1, -1);
    EXPECT_EQ(Targets(main, 1), (std::vector<std::wstring>{kE}));
    EXPECT_EQ(main.list->entries.size(), 4u);
    EXPECT_EQ(main.list->GetSelectedIndices(), (std::vector<int>{1, 2, 3}));
    ExpectStore(key, {{L"Work", {Plain(kA), Plain(kC), Plain(kD), Plain(kB)}}, {L"Play", {Plain(kE)}}}, 0);

    // A position past the end appends; an invalid group does nothing.
    main.AddFiles({kF}, 0, 99);
    EXPECT_EQ(Targets(main, 0).back(), kF);
    // There are only two groups, so group 2 and group -1 are rejected. The three snapshots come
    // from the three successful adds.
    main.AddFiles({kG}, 2, 0);
    main.AddFiles({kG}, -1, 0);
    EXPECT_EQ(main.state.undo.size(), 3u);
}

TEST_F(LauncherOperations, RemovingTwoOrMoreAsksAndUndoReselectsTheRestoredItems) {
    Seed(key, {{L"Work", {Plain(kA), Plain(kB), Plain(kC), Plain(kD)}}}, 0);
    OpsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));

    // Removing a single item asks nothing.
    main.RemoveItems({3});
    EXPECT_TRUE(main.messages.empty());
    ExpectStore(key, {{L"Work", {Plain(kA), Plain(kB), Plain(kC)}}}, 0);

    // With the answer No, the two items stay and only the earlier removal's snapshot exists.
    main.answer = IDNO;
    main.RemoveItems({0, 2});
    ASSERT_EQ(main.messages.size(), 1u);
    EXPECT_EQ(main.messages[0],
              L"Remove the 2 selected items from the list? The files are not deleted, and Ctrl+Z undoes this.");
    EXPECT_EQ(main.boxFlags[0], UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(Targets(main, 0).size(), 3u);
    EXPECT_EQ(main.state.undo.size(), 1u);

    // Invalid index lists: nothing, not even a question.
    for (const std::vector<int>& indices : std::vector<std::vector<int>>{{}, {3}, {-1, 0}, {0, 7}}) {
        main.RemoveItems(indices);
        EXPECT_EQ(main.messages.size(), 1u);
    }

    main.answer = IDYES;
    // Duplicates are counted once, so the question names 3 items and all three go.
    main.RemoveItems({2, 0, 1, 0});   // repeated index counted once
    EXPECT_EQ(main.messages.back(),
              L"Remove the 3 selected items from the list? The files are not deleted, and Ctrl+Z undoes this.");
    EXPECT_TRUE(Targets(main, 0).empty());
    EXPECT_TRUE(main.list->entries.empty());
    ExpectStore(key, {{L"Work", {}}}, 0);
    // An emptied group is still stored, as the four zero bytes of an empty multi-string.
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(key.Raw(L"Group0", type, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));

    // Each undo restores the items its snapshot held and selects the ones that came back: all
    // three first, then kD at index 3.
    main.Undo();
    EXPECT_EQ(Targets(main, 0), (std::vector<std::wstring>{kA, kB, kC}));
    EXPECT_EQ(main.list->GetSelectedIndices(), (std::vector<int>{0, 1, 2}));
    ExpectStore(key, {{L"Work", {Plain(kA), Plain(kB), Plain(kC)}}}, 0);
    main.Undo();
    EXPECT_EQ(main.list->GetSelectedIndices(), (std::vector<int>{3}));
    ExpectStore(key, {{L"Work", {Plain(kA), Plain(kB), Plain(kC), Plain(kD)}}}, 0);
    EXPECT_TRUE(main.state.undo.empty());
    // Undo with no snapshots changes nothing.
    main.Undo();   // an empty stack: nothing
    EXPECT_EQ(Targets(main, 0).size(), 4u);
}

TEST_F(LauncherOperations, UndoKeepsThirtySnapshotsAndATabSwitchAddsNone) {
    Seed(key, {{L"One", {}}, {L"Two", {}}}, 0);
    OpsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    // Thirty-one adds, each with its own snapshot, but the stack keeps only 30, so the snapshot
    // taken before the first add is dropped.
    for (int i = 0; i < 31; ++i) main.AddFiles({L"C:\\p" + std::to_wstring(i) + L".exe"}, 0, -1);
    EXPECT_EQ(main.state.undo.size(), 30u);

    // A tab switch commits without a snapshot; undo then restores the index of its snapshot.
    SendMessageW(main.window, WM_LAUNCHER_TAB_SELECTED, 0, 1);
    EXPECT_EQ(main.state.current, 1u);
    EXPECT_EQ(main.state.undo.size(), 30u);
    // The snapshot carries current index 0. The group current just before the undo was 1, so
    // nothing is reselected.
    main.Undo();
    EXPECT_EQ(main.state.current, 0u);
    EXPECT_EQ(main.list->GetSelectedIndices(), std::vector<int>{});   // another group was current
    // The remaining 29 undos empty the stack. The first add's snapshot is gone, so p0 stays, in
    // memory and in the store.
    for (int i = 0; i < 29; ++i) main.Undo();
    EXPECT_TRUE(main.state.undo.empty());
    // The first change is out of reach: one item stays.
    EXPECT_EQ(Targets(main, 0), (std::vector<std::wstring>{L"C:\\p0.exe"}));
    ExpectStore(key, {{L"One", {Plain(L"C:\\p0.exe")}}, {L"Two", {}}}, 0);
}

TEST_F(LauncherOperations, MovingItemsToAGroupKeepsOneCopyPerTarget) {
    Seed(key, {{L"Work", {Plain(kA), Plain(kB), Plain(kC)}}, {L"Play", {Plain(L"c:\\tools\\B.EXE")}}}, 0);
    OpsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));

    // Each of these is rejected before any change, so no snapshot is taken: moving to the group
    // already shown, to a missing group, an empty index list, and only invalid indices.
    main.MoveItemsToGroup({0, 1}, 0);    // the current group
    main.MoveItemsToGroup({0, 1}, 2);    // no such group
    main.MoveItemsToGroup({}, 1);
    main.MoveItemsToGroup({5}, 1);       // no valid item
    EXPECT_TRUE(main.state.undo.empty());

    // Both items leave Work. Play already holds a case variant of kB, so only kC is appended there
    // and Play keeps its own spelling.
    main.MoveItemsToGroup({2, 1}, 1);
    EXPECT_EQ(Targets(main, 0), (std::vector<std::wstring>{kA}));
    EXPECT_EQ(Targets(main, 1), (std::vector<std::wstring>{L"c:\\tools\\B.EXE", kC}));
    EXPECT_EQ(EntryPaths(main.list), Targets(main, 0));
    ExpectStore(key, {{L"Work", {Plain(kA)}}, {L"Play", {Plain(L"c:\\tools\\B.EXE"), Plain(kC)}}}, 0);
}

TEST_F(LauncherOperations, ABlockMoveRearrangesItemsAndSelectsTheBlock) {
    std::vector<std::wstring> stored;
    std::vector<LauncherItem> seeded;
    for (int i = 0; i < 8; ++i) stored.push_back(Plain(L"C:\\i" + std::to_wstring(i) + L".exe"));
    Seed(key, {{L"Work", stored}}, 0);
    OpsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    main.list->SetSelection({3, 4, 5});
    // With {3,4,5} selected, positions 4, 6 and 3 leave the order unchanged and -1 and 9 are
    // outside 0 to 8, so none of them takes a snapshot.
    for (int position : {4, 6, 3, -1, 9}) main.MoveItems(position);
    EXPECT_TRUE(main.state.undo.empty());

    // After the move the block is selected at its new place, with focus and anchor on its first
    // item.
    main.MoveItems(0);
    const std::vector<std::wstring> expected{L"C:\\i3.exe", L"C:\\i4.exe", L"C:\\i5.exe", L"C:\\i0.exe",
                                             L"C:\\i1.exe", L"C:\\i2.exe", L"C:\\i6.exe", L"C:\\i7.exe"};
    EXPECT_EQ(Targets(main, 0), expected);
    EXPECT_EQ(EntryPaths(main.list), expected);
    EXPECT_EQ(main.list->GetSelectedIndices(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(main.list->focus, 0);
    EXPECT_EQ(main.list->anchor, 0);
    std::vector<std::wstring> strings;
    for (const std::wstring& target : expected) strings.push_back(Plain(target));
    ExpectStore(key, {{L"Work", strings}}, 0);
}

TEST_F(LauncherOperations, GroupsAreCreatedDeletedAndMovedWithTheirIndexRules) {
    // The seeded names use "New group" and "New group 2", so the next unique name is "New group
    // 3". CurrentGroup starts at 2.
    Seed(key, {{L"New group", {Plain(kA)}}, {L"New group 2", {}}, {L"Other", {Plain(kB)}}}, 2);
    OpsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));

    // The new group is appended, made current and stored as an empty multi-string.
    main.NewGroup();
    ASSERT_EQ(main.state.groups.size(), 4u);
    EXPECT_EQ(main.state.groups[3].name, L"New group 3");
    EXPECT_EQ(main.state.current, 3u);
    ExpectStore(key, {{L"New group", {Plain(kA)}}, {L"New group 2", {}}, {L"Other", {Plain(kB)}}, {L"New group 3", {}}},
                3);
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(key.Raw(L"Group3", type, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
    // The new group's tab is renamed at once: a single-line editor over the tab, inside the bar.
    EXPECT_EQ(main.renameKind, 2);
    EXPECT_EQ(main.renameIndex, 3);
    EXPECT_EQ(main.editorText, L"New group 3");
    EXPECT_FALSE(main.editorMultiLine);
    const RECT bar = main.tabBar->rect, tab = main.tabBar->tabs[3].rect;
    EXPECT_EQ(main.editorRect.left, bar.left + tab.left + 2);
    EXPECT_EQ(main.editorRect.right, bar.left + tab.right - 2);
    EXPECT_GE(main.editorRect.top, bar.top - 4);
    EXPECT_LE(main.editorRect.bottom, bar.bottom + 4);
    EXPECT_LT(main.editorRect.top, main.editorRect.bottom);
    main.renameResult = L"Mine";
    // Applying the rename changes the group, its tab and the stored GroupNames, while CurrentGroup
    // stays 3.
    main.ApplyRename(true);
    EXPECT_EQ(main.state.groups[3].name, L"Mine");
    EXPECT_EQ(main.tabBar->TabNames().back(), L"Mine");
    ExpectStore(key, {{L"New group", {Plain(kA)}}, {L"New group 2", {}}, {L"Other", {Plain(kB)}}, {L"Mine", {}}}, 3);
    // Tab 4 does not exist, so no rename starts.
    main.StartGroupRename(4);
    EXPECT_EQ(main.renameKind, 0);

    // Deleting the last tab while it is current: its left neighbour; the value behind goes.
    main.DeleteGroup(3);
    EXPECT_EQ(main.state.current, 2u);
    ExpectStore(key, {{L"New group", {Plain(kA)}}, {L"New group 2", {}}, {L"Other", {Plain(kB)}}}, 2);
    // Left of the current one: the same group stays current.
    main.DeleteGroup(0);
    EXPECT_EQ(main.state.current, 1u);
    EXPECT_EQ(main.state.groups[main.state.current].name, L"Other");
    ExpectStore(key, {{L"New group 2", {}}, {L"Other", {Plain(kB)}}}, 1);
    EXPECT_EQ(EntryPaths(main.list), (std::vector<std::wstring>{kB}));

    // Moving: the current index follows the group that was current.
    main.MoveGroup(1, -1);
    EXPECT_EQ(main.state.current, 0u);
    ExpectStore(key, {{L"Other", {Plain(kB)}}, {L"New group 2", {}}}, 0);
    main.MoveGroup(1, -1);
    EXPECT_EQ(main.state.current, 1u);
    ExpectStore(key, {{L"New group 2", {}}, {L"Other", {Plain(kB)}}}, 1);
    const size_t snapshots = main.state.undo.size();
    // None of these can move: the last group to the right, the first to the left, index 2 when
    // there are two groups, index -1, and step 2. Together with deleting groups 2 and -1, none
    // takes a snapshot.
    for (auto [index, direction] : std::vector<std::pair<int, int>>{{1, 1}, {0, -1}, {2, -1}, {-1, 1}, {0, 2}})
        main.MoveGroup(index, direction);
    main.DeleteGroup(2);
    main.DeleteGroup(-1);
    EXPECT_EQ(main.state.undo.size(), snapshots);

    // The last group is never deleted.
    main.DeleteGroup(0);
    EXPECT_EQ(main.state.groups.size(), 1u);
    main.DeleteGroup(0);
    EXPECT_EQ(main.state.groups.size(), 1u);
    ExpectStore(key, {{L"Other", {Plain(kB)}}}, 0);
}

TEST_F(LauncherOperations, RenamesApplyOnlyToTheirTargetAndOnlyWhenTheTextChanged) {
    // Item strings hold target, name, arguments and start folder, separated by U+001F; kB carries
    // the name "Bee".
    Seed(key, {{L"Work", {Plain(kA), kB + L"\x1F" L"Bee\x1F\x1F"}}, {L"Play", {}}}, 0);
    OpsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));

    // Index 5 is past the two items, so no editor opens.
    main.StartItemRename(5);
    EXPECT_EQ(main.editorOpenings, 0);
    // Kind 1 is the item rename: a multi-line editor over the item's text rect, showing the stored
    // name, with the list in renaming mode and only that item selected.
    main.StartItemRename(1);
    EXPECT_EQ(main.renameKind, 1);
    EXPECT_TRUE(main.editorMultiLine);
    EXPECT_EQ(main.editorText, L"Bee");
    EXPECT_TRUE(main.list->renaming);
    EXPECT_EQ(main.list->GetSelectedIndices(), (std::vector<int>{1}));
    const RECT textRect = main.list->GetItemTextRect(1);
    EXPECT_TRUE(EqualRect(&main.editorRect, &textRect));

    // The same text: nothing stored, no snapshot.
    main.renameResult = L"Bee";
    main.ApplyRename(true);
    EXPECT_EQ(main.renameKind, 0);
    EXPECT_FALSE(main.list->renaming);
    EXPECT_TRUE(main.state.undo.empty());

    // Cancelled: nothing.
    main.StartItemRename(0);
    main.renameResult = L"Ay";
    // Passing false cancels, even though the text differs.
    main.ApplyRename(false);
    EXPECT_TRUE(main.state.undo.empty());

    // The item at the index changed since the edit began: nothing.
    main.StartItemRename(0);
    // Changing the target between start and apply makes the apply a no-op; the target is put back
    // afterwards.
    main.state.groups[0].items[0].target = kC;
    main.ApplyRename(true);
    EXPECT_TRUE(main.state.undo.empty());
    main.state.groups[0].items[0].target = kA;

    main.StartItemRename(0);
    // renameResult is still "Ay", so this apply renames item 0 in memory, in the list text and in
    // the store.
    main.ApplyRename(true);
    EXPECT_EQ(main.state.groups[0].items[0].name, L"Ay");
    EXPECT_EQ(main.list->entries[0].text.ToStd(), L"Ay");
    ExpectStore(key, {{L"Work", {kA + L"\x1F" L"Ay\x1F\x1F", kB + L"\x1F" L"Bee\x1F\x1F"}}, {L"Play", {}}}, 0);

    // An editor that cannot open leaves no rename behind.
    main.editorOpens = false;
    // With the editor refusing to open, StartItemRename leaves renameKind at 0 and the list out of
    // renaming mode.
    main.StartItemRename(0);
    EXPECT_EQ(main.renameKind, 0);
    EXPECT_FALSE(main.list->renaming);

    // Groups: renamed when the text differs in any way, by index.
    main.renameKind = 2;
    main.renameIndex = 1;
    main.renameResult = L"Play";
    main.ApplyRename(true);
    EXPECT_EQ(main.state.undo.size(), 1u);
    main.renameKind = 2;
    // A change of letter case alone counts as a change: the group is renamed and a second snapshot
    // is taken.
    main.renameResult = L"play";
    main.ApplyRename(true);
    EXPECT_EQ(main.state.groups[1].name, L"play");
    ExpectStore(key, {{L"Work", {kA + L"\x1F" L"Ay\x1F\x1F", kB + L"\x1F" L"Bee\x1F\x1F"}}, {L"play", {}}}, 0);
    main.renameKind = 2;
    // Index 2 has no group, so the snapshot count stays 2.
    main.renameIndex = 2;
    main.renameResult = L"Gone";
    main.ApplyRename(true);
    EXPECT_EQ(main.state.undo.size(), 2u);
}

TEST_F(LauncherOperations, ItemOptionsKeepADerivedNameUnlessItWasChanged) {
    Seed(key, {{L"Work", {Plain(kA)}}}, 0);
    OpsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    // The dialog is offered "a.exe", derived from the target. Returning that same name leaves the
    // stored name field empty, while the arguments and folder are stored.
    main.optionsName = L"a.exe";
    main.optionsArguments = L"/x";
    main.optionsFolder = L"D:\\";
    main.ShowItemOptions(0);
    EXPECT_EQ(main.dialogName, L"a.exe");
    ExpectStore(key, {{L"Work", {kA + L"\x1F\x1F/x\x1F" L"D:\\"}}}, 0);
    // A name that differs from the derived one is stored and shown in the list.
    main.optionsName = L"Tool";
    main.ShowItemOptions(0);
    ExpectStore(key, {{L"Work", {kA + L"\x1F" L"Tool\x1F/x\x1F" L"D:\\"}}}, 0);
    EXPECT_EQ(main.list->entries[0].text.ToStd(), L"Tool");
    // A cancelled dialog and index 1, past the only item, each change nothing, leaving the two
    // snapshots from the confirmed dialogs.
    main.optionsOk = false;
    main.optionsName = L"Other";
    main.ShowItemOptions(0);
    main.ShowItemOptions(1);
    EXPECT_EQ(main.state.undo.size(), 2u);
}

// Every operation whose save is refused, at each write it makes, leaves memory, list, undo
// stack and store as they were, and says so once.
TEST_F(LauncherOperations, ARefusedSaveLeavesEverythingAsItWas) {
    using Operation = void (*)(OpsMainWnd&);
    // Each operation changes something in the seeded state: the preset rename and options values
    // differ from the stored ones, and the undo case has the add snapshot from setup.
    const std::pair<const char*, Operation> operations[] = {
        {"add", [](OpsMainWnd& m) { m.AddFiles({L"C:\\new.exe"}, 0, 0); }},
        {"remove", [](OpsMainWnd& m) { m.RemoveItems({0, 1}); }},
        {"to group", [](OpsMainWnd& m) { m.MoveItemsToGroup({1}, 1); }},
        {"move", [](OpsMainWnd& m) {
             m.list->SetSelection({0});
             m.MoveItems(2);
         }},
        {"options", [](OpsMainWnd& m) { m.ShowItemOptions(0); }},
        {"rename item", [](OpsMainWnd& m) {
             m.StartItemRename(0);
             m.ApplyRename(true);
         }},
        {"rename group", [](OpsMainWnd& m) {
             m.renameKind = 2;
             m.renameIndex = 1;
             m.ApplyRename(true);
         }},
        {"new group", [](OpsMainWnd& m) { m.NewGroup(); }},
        {"delete group", [](OpsMainWnd& m) { m.DeleteGroup(0); }},
        {"move group", [](OpsMainWnd& m) { m.MoveGroup(0, 1); }},
        {"undo", [](OpsMainWnd& m) { m.Undo(); }},
    };
    // For each operation, every write position from 1 to 5 is refused in turn, each time against a
    // freshly seeded key and window.
    for (const auto& [label, operation] : operations) {
        // Two groups write five values: Group0, Group1, GroupNames, CurrentGroup; a third group one more.
        for (int failAt = 1; failAt <= 5; ++failAt) {
            FailingRegistryKey failing;
            Seed(failing, {{L"Work", {Plain(kA), Plain(kB), Plain(kC)}}, {L"Play", {Plain(kD)}}}, 0);
            OpsMainWnd main(dir.Folder(), failing);
            ASSERT_TRUE(main.Create(true));
            // Adds kE to Play before the counter is reset, so undo has a snapshot to restore and
            // the setup's writes are not counted.
            main.AddFiles({kE}, 1, -1);   // one snapshot for the undo case
            // Preset texts that differ from the stored names, so the renames and the options
            // dialog make real changes.
            main.renameResult = L"Renamed";
            main.optionsName = L"Named";
            main.list->SetSelection({2});
            // Everything an operation could touch is captured here, to be compared after the
            // refused save.
            const StoreDump before = Dump(failing);
            const std::vector<LauncherGroup> groups = main.state.groups;
            const size_t undoSize = main.state.undo.size();
            const std::vector<std::wstring> paths = EntryPaths(main.list);
            const std::vector<int> selection = main.list->GetSelectedIndices();
            const std::vector<std::wstring> tabs = main.tabBar->TabNames();

            // The write counter restarts here, so failAt counts only the operation's own writes.
            failing.writes = 0;
            failing.failAt = failAt;
            operation(main);
            SCOPED_TRACE(std::string(label) + " fails at write " + std::to_string(failAt));
            // If the operation made fewer than failAt writes, nothing was refused and that run is
            // skipped.
            const bool failed = failing.writes >= failAt;
            if (!failed) continue;   // the operation wrote fewer values
            EXPECT_EQ(main.state.groups, groups);
            EXPECT_EQ(main.state.current, 0u);
            EXPECT_EQ(main.state.undo.size(), undoSize);
            EXPECT_EQ(EntryPaths(main.list), paths);
            EXPECT_EQ(main.tabBar->TabNames(), tabs);
            // "move" and "rename item" set the selection themselves before saving, so their
            // selection is not compared.
            if (std::string(label) != "move" && std::string(label) != "rename item") {
                EXPECT_EQ(main.list->GetSelectedIndices(), selection);
            }
            EXPECT_EQ(Dump(failing), before);
            // Removing two items asks first, so the question comes before the single failure
            // message.
            ASSERT_EQ(main.messages.size(), std::string(label) == "remove" ? 2u : 1u);
            EXPECT_EQ(main.messages.back(), L"Could not save launcher items.");
        }
    }
}

TEST_F(LauncherOperations, AnUndoWhoseSaveFailsKeepsItsSnapshotForTheNextTry) {
    FailingRegistryKey failing;
    Seed(failing, {{L"Work", {Plain(kA)}}, {L"Play", {}}}, 0);
    OpsMainWnd main(dir.Folder(), failing);
    ASSERT_TRUE(main.Create(true));
    // The delete succeeds because no failure is armed yet. Work's value is removed and Play
    // becomes the only group.
    main.DeleteGroup(0);
    ExpectStore(failing, {{L"Play", {}}}, 0);

    failing.writes = 0;
    // The undo's second write is refused: the snapshot stays on the stack, memory keeps one group,
    // and the store still holds only Play.
    failing.failAt = 2;
    main.Undo();
    EXPECT_EQ(main.state.undo.size(), 1u);
    EXPECT_EQ(main.state.groups.size(), 1u);
    ExpectStore(failing, {{L"Play", {}}}, 0);

    // With failAt left as it was, the retry succeeds, uses up the kept snapshot and stores both
    // groups again.
    main.Undo();
    EXPECT_TRUE(main.state.undo.empty());
    ExpectStore(failing, {{L"Work", {Plain(kA)}}, {L"Play", {}}}, 0);
    EXPECT_EQ(EntryPaths(main.list), (std::vector<std::wstring>{kA}));
    // The same index is current again: the items that came back are selected.
    EXPECT_EQ(main.list->GetSelectedIndices(), std::vector<int>{0});
}

// Any process can post the launcher's messages: values out of range change nothing.
TEST_F(LauncherOperations, PostedOutOfRangeValuesChangeNothing) {
    // Two items in Work and an empty Play, so valid indices are 0 and 1 for items and 0 and 1 for
    // groups.
    Seed(key, {{L"Work", {Plain(kA), Plain(kB)}}, {L"Play", {}}}, 0);
    OpsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    main.list->SetSelection({0});
    const StoreDump before = Dump(key);
    // Values below zero, past the end, or beyond 32 bits. Where LPARAM is 64 bits, (1 << 32) + 1
    // has low 32 bits equal to 1, a valid item index, so a handler that kept only the low half
    // would start a rename. EDIT_DONE arrives with no edit active.
    const struct {
        UINT message;
        LPARAM lParam;
    } posts[] = {
        {WM_LAUNCHER_MOVE_ITEMS, -1},         {WM_LAUNCHER_MOVE_ITEMS, 3},
        {WM_LAUNCHER_MOVE_ITEMS, LPARAM(1) << 40},
        {WM_LAUNCHER_RENAME_ITEM, 2},         {WM_LAUNCHER_RENAME_ITEM, -5},
        {WM_LAUNCHER_RENAME_ITEM, (LPARAM(1) << 32) + 1},
        {WM_LAUNCHER_RENAME_GROUP, 2},        {WM_LAUNCHER_RENAME_GROUP, -1},
        {WM_LAUNCHER_OPEN_ITEMS, 7},          {WM_LAUNCHER_OPEN_ITEMS, LPARAM(1) << 33},
        {WM_LAUNCHER_TAB_SELECTED, 9},        {WM_LAUNCHER_DROP_ON_TAB, MAKELPARAM(30000, 30000)},
        {WM_LAUNCHER_EDIT_DONE, 0},
    };
    // Each value is posted with wParam 1 and the queue is pumped until idle, so the handler has
    // run before the checks.
    for (const auto& post : posts) {
        PostMessageW(main.window, post.message, 1, post.lParam);
        PumpMessagesUntilIdle(200);
        // The message is printed as its offset from WM_APP to identify which post failed.
        EXPECT_EQ(main.editorOpenings, 0) << post.message - WM_APP;
        EXPECT_EQ(main.renameKind, 0) << post.message - WM_APP;
    }
    // After all the posts, no snapshot, store change or message box may exist.
    EXPECT_TRUE(main.state.undo.empty());
    EXPECT_EQ(Dump(key), before);
    EXPECT_TRUE(main.messages.empty());
}
