// The registry store: item strings, multi-strings, groups, settings and the commit of a
// change, against a key of the test's own.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "launcher/store.h"
#include "launcher_test_util.h"

namespace {

// A one-character string of the item separator, used to build stored item texts.
const std::wstring US(1, LAUNCHER_ITEM_SEPARATOR);

// Copies the UTF-16 code units as raw bytes, embedded NULs included, since the length comes from
// size(); for example L"a\0\0" gives 6 bytes. The copy is skipped for an empty string.
std::vector<uint8_t> Bytes(const std::wstring& text) {
    std::vector<uint8_t> bytes(text.size() * sizeof(wchar_t));
    if (!text.empty()) memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// Packs the four values as 32-bit little-endian numbers, 16 bytes in all. The cast through
// uint32_t gives negatives their two's-complement bytes, so -1 becomes FF FF FF FF and 10 becomes
// 0A 00 00 00.
std::vector<uint8_t> RectBytes(int32_t l, int32_t t, int32_t r, int32_t b) {
    std::vector<uint8_t> bytes;
    for (int32_t v : {l, t, r, b})
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return bytes;
}

LauncherGroup Group(const std::wstring& name, std::vector<LauncherItem> items) { return {name, std::move(items)}; }

// Every value of a key with its type and bytes.
std::vector<std::tuple<std::wstring, DWORD, std::vector<uint8_t>>> Dump(const TestRegistryKey& key) {
    std::vector<std::tuple<std::wstring, DWORD, std::vector<uint8_t>>> values;
    // The values follow ValueNames order, so comparing two dumps compares names, types and bytes
    // all together.
    for (const auto& name : key.ValueNames()) {
        DWORD type = 0;
        std::vector<uint8_t> bytes;
        key.Raw(name.c_str(), type, bytes);
        values.emplace_back(name, type, bytes);
    }
    return values;
}

}  // namespace

// The rows expect the separator to split the text into at most four fields, with anything past the
// fourth dropped and a '|' inside a field left alone. Text with no separator is split at its first
// '|' only, into a path and a name, so "C:\a.exe|Name|More" keeps "Name|More" whole. Plain text is
// taken as the path alone.
TEST(LauncherStore, ItemStringForms) {
    struct Case {
        std::wstring text;
        LauncherItem item;
    } cases[] = {
        {L"C:\\a.exe" + US + L"A" + US + L"-x" + US + L"C:\\w", {L"C:\\a.exe", L"A", L"-x", L"C:\\w"}},
        {L"C:\\a.exe" + US + L"A", {L"C:\\a.exe", L"A", L"", L""}},
        {L"C:\\a|b.exe" + US + L"N|M", {L"C:\\a|b.exe", L"N|M", L"", L""}},
        {L"t" + US + L"n" + US + L"a" + US + L"f" + US + L"dropped", {L"t", L"n", L"a", L"f"}},
        {US + US + US, {L"", L"", L"", L""}},
        {L"C:\\a.exe|Name|More", {L"C:\\a.exe", L"Name|More", L"", L""}},
        {L"|Name", {L"", L"Name", L"", L""}},
        {L"C:\\plain.exe", {L"C:\\plain.exe", L"", L"", L""}},
        {L"", {L"", L"", L"", L""}},
    };
    // The narrowing copy is only there so a failure message can print the text.
    for (const Case& c : cases) EXPECT_EQ(ParseItemString(c.text), c.item) << std::string(c.text.begin(), c.text.end());
}

// Even a fully empty item is built with all three separators, and a '|' in any field survives the
// round trip.
TEST(LauncherStore, BuiltItemStringsHaveThreeSeparatorsAndReadBack) {
    const LauncherItem items[] = {
        {L"C:\\a.exe", L"", L"", L""},
        {L"C:\\a|b.exe", L"x|y", L"--flag \"q\"", L"D:\\"},
        {L"", L"", L"", L""},
    };
    for (const LauncherItem& item : items) {
        const std::wstring text = BuildItemString(item);
        EXPECT_EQ(std::count(text.begin(), text.end(), LAUNCHER_ITEM_SEPARATOR), 3);
        EXPECT_EQ(ParseItemString(text), item);
    }
    EXPECT_EQ(BuildItemString({L"t", L"", L"", L""}), L"t" + US + US + US);
}

TEST(LauncherStore, GroupValueNames) {
    EXPECT_EQ(GroupValueName(0), L"Group0");
    EXPECT_EQ(GroupValueName(12), L"Group12");
    // 4294967296 is 2^32, so this row checks that the index is printed in full and not cut to 32
    // bits.
    EXPECT_EQ(GroupValueName(4294967296ull), L"Group4294967296");
}

// Each string is stored with its NUL, followed by one final NUL, so an empty list is two NULs (4
// bytes). A read replaces the list's earlier contents, as the "stale" entry shows.
TEST(LauncherStore, MultiStringsAreStoredWithTheirFinalNul) {
    struct Case {
        std::vector<std::wstring> list;
        std::wstring stored;
    } cases[] = {
        {{}, std::wstring(2, L'\0')},
        {{L"a"}, std::wstring(L"a\0\0", 3)},
        {{L"a", L"bc"}, std::wstring(L"a\0bc\0\0", 6)},
    };
    for (const Case& c : cases) {
        TestRegistryKey key;
        ASSERT_TRUE(WriteMultiString(key, L"V", c.list));
        DWORD type = 0;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(key.Raw(L"V", type, bytes));
        EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
        EXPECT_EQ(bytes, Bytes(c.stored));
        std::vector<std::wstring> back{L"stale"};
        EXPECT_TRUE(ReadMultiString(key, L"V", back));
        EXPECT_EQ(back, c.list);
    }
}

TEST(LauncherStore, MultiStringReadsStopAtTheFirstEmptyStringAndRefuseOtherValues) {
    TestRegistryKey key;
    const std::wstring gap(L"a\0\0b\0\0", 6);
    // Reading "a\0\0b\0\0" ends at the empty string after "a", so "b" is never returned.
    key.Put(L"Gap", REG_MULTI_SZ, gap.data(), gap.size() * sizeof(wchar_t));
    // Five bytes are not a whole number of UTF-16 units, and such a value is refused.
    const char odd[] = {'a', 0, 0, 0, 0};
    key.Put(L"Odd", REG_MULTI_SZ, odd, sizeof(odd));
    key.PutString(L"Sz", L"text");
    std::vector<std::wstring> list;
    EXPECT_TRUE(ReadMultiString(key, L"Gap", list));
    EXPECT_EQ(list, std::vector<std::wstring>{L"a"});
    EXPECT_FALSE(ReadMultiString(key, L"Odd", list));
    EXPECT_FALSE(ReadMultiString(key, L"Sz", list));
    EXPECT_FALSE(ReadMultiString(key, L"Missing", list));
    // After the refused reads, the list is empty instead of keeping the earlier {"a"}.
    EXPECT_TRUE(list.empty());
}

// The rows expect the following. An empty key gives one group named by the fallback argument, with
// current 0. GroupN values belong to the Nth name in GroupNames, so duplicate names stay apart and
// a missing Group1 gives an empty group. CurrentGroup 7 out of three groups is clamped to 2. A
// CurrentGroup of another type is ignored and gives 0. LauncherItems is read only when GroupNames
// is absent, and an empty GroupNames still wins over it.
TEST(LauncherStore, LoadGroupsForms) {
    const LauncherItem a{L"C:\\a.exe", L"A", L"", L""};
    const LauncherItem b{L"C:\\b.exe", L"", L"", L""};
    struct Case {
        const char* what;
        void (*fill)(TestRegistryKey&);
        std::vector<LauncherGroup> groups;
        size_t current;
    } cases[] = {
        {"empty key", [](TestRegistryKey&) {}, {Group(L"General", {})}, 0},
        {"groups",
         [](TestRegistryKey& k) {
             k.PutMulti(L"GroupNames", {L"One", L"Two", L"One"});
             k.PutMulti(L"Group0", {L"C:\\a.exe|A"});
             k.PutMulti(L"Group2", {L"C:\\b.exe"});
             k.PutDword(L"CurrentGroup", 1);
         },
         {Group(L"One", {a}), Group(L"Two", {}), Group(L"One", {b})}, 1},
        {"current clamped",
         [](TestRegistryKey& k) {
             k.PutMulti(L"GroupNames", {L"x", L"y", L"z"});
             k.PutDword(L"CurrentGroup", 7);
         },
         {Group(L"x", {}), Group(L"y", {}), Group(L"z", {})}, 2},
        {"current of another type",
         [](TestRegistryKey& k) {
             k.PutMulti(L"GroupNames", {L"x", L"y"});
             k.PutString(L"CurrentGroup", L"1");
         },
         {Group(L"x", {}), Group(L"y", {})}, 0},
        {"legacy items",
         [](TestRegistryKey& k) { k.PutMulti(L"LauncherItems", {L"C:\\a.exe|A", L"C:\\b.exe"}); },
         {Group(L"General", {a, b})}, 0},
        {"no names beats legacy items",
         [](TestRegistryKey& k) {
             k.PutMulti(L"GroupNames", {});
             k.PutMulti(L"LauncherItems", {L"C:\\a.exe"});
         },
         {Group(L"General", {})}, 0},
    };
    for (const Case& c : cases) {
        TestRegistryKey key;
        c.fill(key);
        // The stale group and the current value of 99 show that LoadGroups overwrites both instead
        // of merging.
        std::vector<LauncherGroup> groups{Group(L"old", {a})};
        size_t current = 99;
        LoadGroups(key, L"General", groups, current);
        EXPECT_EQ(groups, c.groups) << c.what;
        EXPECT_EQ(current, c.current) << c.what;
    }
}

// Saving, loading and saving again into a second key must give identical values, with a non-Latin
// name and a UNC path included.
TEST(LauncherStore, SavedGroupsRoundTripByteForByte) {
    const std::vector<LauncherGroup> groups = {
        Group(L"General", {{L"C:\\a.exe", L"A", L"-x", L"C:\\w"}, {L"C:\\b|c", L"", L"", L""}}),
        Group(L"Empty", {}),
        Group(L"\x0416\x00E9", {{L"\\\\srv\\share\\d.txt", L"D", L"", L""}}),
    };
    TestRegistryKey first, second;
    ASSERT_TRUE(SaveGroups(first, groups, 2));
    std::vector<LauncherGroup> loaded;
    size_t current = 0;
    LoadGroups(first, L"General", loaded, current);
    EXPECT_EQ(loaded, groups);
    EXPECT_EQ(current, 2u);
    ASSERT_TRUE(SaveGroups(second, loaded, current));
    EXPECT_EQ(Dump(first), Dump(second));

    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(first.Raw(L"Group1", type, bytes));
    EXPECT_EQ(bytes.size(), 4u);   // the empty list: two NULs
    ASSERT_TRUE(first.Raw(L"CurrentGroup", type, bytes));
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 0, 0, 0}));
}

// After a save of three groups, LauncherItems is gone and Group3 is deleted. The clean-up walks
// upward from Group3 and stops at the first name that is absent, so Group5 survives behind the gap
// at Group4.
TEST(LauncherStore, ASuccessfulSaveDeletesLeftovers) {
    TestRegistryKey key;
    key.PutMulti(L"LauncherItems", {L"C:\\a.exe"});
    for (const wchar_t* name : {L"Group0", L"Group1", L"Group2", L"Group3", L"Group5"}) key.PutMulti(name, {L"x"});
    ASSERT_TRUE(SaveGroups(key, {Group(L"a", {}), Group(L"b", {}), Group(L"c", {})}, 0));
    EXPECT_EQ(key.ValueNames(),
              (std::vector<std::wstring>{L"CurrentGroup", L"Group0", L"Group1", L"Group2", L"Group5", L"GroupNames"}))
        << "Group3 goes; the clean-up stops at the absent Group4";
}

// When the second write fails, only Group0 exists, so Group0 is written first. The remaining
// groups, GroupNames and CurrentGroup are not written, and the old LauncherItems stays, because
// the clean-up runs only after a full success.
TEST(LauncherStore, AFailedSaveStopsAtItsFirstFailedWrite) {
    FailingRegistryKey key;
    key.PutMulti(L"LauncherItems", {L"C:\\a.exe"});
    key.failAt = 2;
    EXPECT_FALSE(SaveGroups(key, {Group(L"a", {}), Group(L"b", {}), Group(L"c", {})}, 0));
    EXPECT_EQ(key.ValueNames(), (std::vector<std::wstring>{L"Group0", L"LauncherItems"}));
}

// An empty key makes LoadSettings return false and leaves the defaults: Ctrl+Alt+L, hot corner 1,
// theme 0, every flag off, no language, and the default rectangle.
TEST(LauncherStore, SettingsDefaultsOnAnEmptyKey) {
    TestRegistryKey key;
    LauncherSettings settings;
    EXPECT_FALSE(LoadSettings(key, settings));
    const LauncherSettings defaults;
    EXPECT_EQ(settings.hotKeyModifiers, MOD_ALT | MOD_CONTROL);
    EXPECT_EQ(settings.hotKeyKey, 'L');
    EXPECT_EQ(settings.hotCorner, 1u);
    EXPECT_EQ(settings.themeMode, 0u);
    EXPECT_FALSE(settings.alwaysOnTop || settings.hideAfterLaunch || settings.showWithStartMenu ||
                 settings.trayNoticeShown);
    EXPECT_TRUE(settings.language.empty());
    EXPECT_TRUE(EqualRect(&settings.mainWindowRect, &defaults.mainWindowRect));
    EXPECT_TRUE(key.ValueNames().empty()) << "reading writes nothing";
}

// HotCorner 0 to 4 and ThemeMode 0 to 2 are kept. Values above those ranges fall back to 1 and 0,
// and 0xFFFFFFFF is treated as out of range.
TEST(LauncherStore, SettingsClampsAndFlags) {
    struct Case {
        const wchar_t* name;
        DWORD stored;
        uint32_t LauncherSettings::*field;
        uint32_t expected;
    } cases[] = {
        {L"HotCorner", 9, &LauncherSettings::hotCorner, 1}, {L"HotCorner", 5, &LauncherSettings::hotCorner, 1},
        {L"HotCorner", 4, &LauncherSettings::hotCorner, 4}, {L"HotCorner", 0, &LauncherSettings::hotCorner, 0},
        {L"ThemeMode", 3, &LauncherSettings::themeMode, 0}, {L"ThemeMode", 2, &LauncherSettings::themeMode, 2},
        {L"ThemeMode", 0xFFFFFFFF, &LauncherSettings::themeMode, 0},
    };
    for (const Case& c : cases) {
        TestRegistryKey key;
        key.PutDword(c.name, c.stored);
        LauncherSettings settings;
        // The preset of 77 shows that an out-of-range value is replaced by the default, not
        // skipped over with the old value left in place.
        settings.hotCorner = settings.themeMode = 77;
        LoadSettings(key, settings);
        EXPECT_EQ(settings.*c.field, c.expected) << c.stored;
    }

    TestRegistryKey key;
    // Any nonzero DWORD reads as true; SaveSettings writes it back as 1.
    key.PutDword(L"AlwaysOnTop", 7);
    key.PutDword(L"HideAfterLaunch", 0);
    key.PutString(L"ShowWithStartMenu", L"1");   // another type: missing
    key.PutDword(L"TrayNoticeShown", 1);
    // The high word holds the modifiers and the low word the key: 0x0006'0041 gives modifiers 6
    // and key 0x41, and is stored as the bytes 41 00 06 00.
    key.PutDword(L"HotKey", 0x0006'0041);
    LauncherSettings settings;
    LoadSettings(key, settings);
    EXPECT_TRUE(settings.alwaysOnTop);
    EXPECT_FALSE(settings.hideAfterLaunch);
    EXPECT_FALSE(settings.showWithStartMenu);
    EXPECT_TRUE(settings.trayNoticeShown);
    EXPECT_EQ(settings.hotKeyModifiers, 6);
    EXPECT_EQ(settings.hotKeyKey, 0x41);

    ASSERT_TRUE(SaveSettings(key, settings));
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(key.Raw(L"AlwaysOnTop", type, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0})) << "flags are written as 0 or 1";
    ASSERT_TRUE(key.Raw(L"HotKey", type, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0, 6, 0}));
    EXPECT_FALSE(key.Exists(L"MainWindowRect")) << "an empty rectangle is not written";
    EXPECT_FALSE(key.Exists(L"Language")) << "an empty language is not written";
}

// Language is stored as REG_SZ with its terminating NUL, 7 units for "German". Saving an empty
// language removes the value written before.
TEST(LauncherStore, LanguageValue) {
    TestRegistryKey key;
    LauncherSettings settings;
    settings.language = L"German";
    ASSERT_TRUE(SaveSettings(key, settings));
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(key.Raw(L"Language", type, bytes));
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(bytes, Bytes(std::wstring(L"German\0", 7)));
    LauncherSettings back;
    LoadSettings(key, back);
    EXPECT_EQ(back.language, L"German");

    settings.language.clear();
    ASSERT_TRUE(SaveSettings(key, settings));
    EXPECT_FALSE(key.Exists(L"Language"));

    // A 63-character value is read, but a 64-character one is rejected and leaves the language
    // empty.
    for (size_t length : {63u, 64u}) {
        key.PutString(L"Language", std::wstring(length, L'x'));
        LauncherSettings read;
        LoadSettings(key, read);
        EXPECT_EQ(read.language.size(), length == 63 ? 63u : 0u);
    }
}

// The rows expect a rectangle to be taken only when it is exactly 16 bytes and has left < right
// and top < bottom. A zero width, an inverted height, right below left, or 12 or 20 bytes are all
// refused. LoadSettings returns whether the rectangle was taken, and a refused one leaves the
// all-zero default.
TEST(LauncherStore, MainWindowRectIsSixteenLittleEndianBytes) {
    struct Case {
        std::vector<uint8_t> stored;
        bool taken;
        RECT rect;
    } cases[] = {
        {RectBytes(10, 20, 650, 500), true, {10, 20, 650, 500}},
        {RectBytes(-1200, -5, -100, 400), true, {-1200, -5, -100, 400}},
        {RectBytes(INT_MIN, INT_MIN, INT_MAX, INT_MAX), true, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {RectBytes(100, 0, 100, 50), false, {}},
        {RectBytes(0, 50, 100, 10), false, {}},
        {RectBytes(INT_MAX, 0, INT_MIN, 10), false, {}},
        {std::vector<uint8_t>(12, 1), false, {}},
        {std::vector<uint8_t>(20, 1), false, {}},
    };
    for (const Case& c : cases) {
        TestRegistryKey key;
        key.Put(L"MainWindowRect", REG_BINARY, c.stored.data(), c.stored.size());
        LauncherSettings settings;
        EXPECT_EQ(LoadSettings(key, settings), c.taken);
        EXPECT_TRUE(EqualRect(&settings.mainWindowRect, &c.rect));
        // An accepted rectangle must be saved back as the same 16 bytes.
        if (!c.taken) continue;
        TestRegistryKey again;
        ASSERT_TRUE(SaveSettings(again, settings));
        DWORD type = 0;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(again.Raw(L"MainWindowRect", type, bytes));
        EXPECT_EQ(type, DWORD(REG_BINARY));
        EXPECT_EQ(bytes, c.stored);
    }
}

// The expected names show that the values after the failed write, such as HideAfterLaunch and
// HotKey, are never written, and the call reports false.
TEST(LauncherStore, TheSettingsChainStopsAtItsFirstFailedWrite) {
    FailingRegistryKey key;
    key.failAt = 2;
    LauncherSettings settings;
    settings.language = L"French";
    settings.mainWindowRect = {1, 2, 300, 400};
    EXPECT_FALSE(SaveSettings(key, settings));
    EXPECT_EQ(key.ValueNames(), (std::vector<std::wstring>{L"AlwaysOnTop", L"Language", L"MainWindowRect"}));
}

// The change is tried with the write number n failing, from the first write to one past the last,
// where writes is one value per group plus two more. For example, the two-group change makes 4
// writes, so n runs from 1 to 5 and only n = 5 commits. At every failure the registry must reload
// equal to memory, memory must stay at the earlier groups, and no undo snapshot may be added.
TEST(LauncherStore, ACommitThatFailsAtAnyWriteLeavesTheRegistryEqualToMemory) {
    const std::vector<LauncherGroup> before = {
        Group(L"General", {{L"C:\\a.exe", L"", L"", L""}, {L"C:\\b.exe", L"B", L"", L""}}),
        Group(L"Work", {{L"C:\\w.exe", L"", L"", L""}}),
        Group(L"Games", {}),
    };
    const std::vector<std::vector<LauncherGroup>> changes = {
        {Group(L"General", {{L"C:\\b.exe", L"B", L"", L""}}), Group(L"Work", {})},   // fewer groups
        {before[0], before[1], before[2], Group(L"New", {{L"C:\\n.exe", L"", L"", L""}})},   // more
        {before[1], before[0], before[2]},   // reordered
    };
    for (size_t change = 0; change < changes.size(); ++change) {
        const size_t writes = changes[change].size() + 2;
        for (int n = 1; n <= int(writes) + 1; ++n) {
            FailingRegistryKey key;
            LauncherGroupState state;
            state.groups = before;
            state.current = 2;
            // The starting state is saved before the failure counter is armed, and the count is
            // reset, so n counts only the commit's own writes.
            ASSERT_TRUE(SaveGroups(key, state.groups, state.current));
            key.writes = 0;
            key.failAt = n;
            const bool committed = state.Commit(key, changes[change], 1, true);
            EXPECT_EQ(committed, n > int(writes)) << "change " << change << " failing write " << n;
            std::vector<LauncherGroup> stored;
            size_t current = 0;
            LoadGroups(key, L"General", stored, current);
            EXPECT_EQ(stored, state.groups) << "change " << change << " failing write " << n;
            EXPECT_EQ(current, state.current) << "change " << change << " failing write " << n;
            EXPECT_EQ(state.groups, committed ? changes[change] : before);
            EXPECT_EQ(state.undo.size(), committed ? 1u : 0u);
        }
    }
}

// Each commit pushes the state it replaces: 31 commits push G, then G1 to G30. At the limit the
// oldest entry goes, so G is dropped and the stack runs from G1 to G30.
TEST(LauncherStore, TheUndoStackKeepsThirtySnapshots) {
    TestRegistryKey key;
    LauncherGroupState state;
    state.groups = {Group(L"G", {})};
    for (int i = 1; i <= 31; ++i)
        ASSERT_TRUE(state.Commit(key, {Group(L"G" + std::to_wstring(i), {})}, 0, true));
    ASSERT_EQ(state.undo.size(), LAUNCHER_UNDO_LIMIT);
    EXPECT_EQ(state.undo.front().groups[0].name, L"G1") << "the oldest (G) was dropped";
    EXPECT_EQ(state.undo.back().groups[0].name, L"G30");
    // A commit with false as its last argument still leaves the stack at the limit.
    ASSERT_TRUE(state.Commit(key, state.groups, 0, false));
    EXPECT_EQ(state.undo.size(), LAUNCHER_UNDO_LIMIT);
}
