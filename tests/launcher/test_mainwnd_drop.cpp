// Files dropped on the main window through its drop target: the list region inserts at the
// marker, another tab appends without switching, the add area, the rest of the window and a
// disabled window refuse; duplicates are skipped and selected.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/lang.h"
#include "drop_test_util.h"
#include "launcher/mainwnd.h"
#include "launcher_test_util.h"
#include "main_window_test.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// Item targets: a, b and c seed group 0 and d seeds group 1, while e and f are in no group, so
// dropping them adds new items.
const std::wstring kA = L"C:\\Tools\\a.exe", kB = L"C:\\Tools\\b.exe", kC = L"C:\\Tools\\c.exe",
                   kD = L"D:\\Games\\d.exe", kE = L"C:\\Tools\\e.exe", kF = L"C:\\Tools\\f.exe";

// Each test starts from two stored groups, "Work" with a, b and c and "Play" with d, with group 0
// current.
class MainWindowDrop : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        key.PutMulti(L"GroupNames", {L"Work", L"Play"});
        // Each stored item is its target followed by three \x1F characters, the same form the
        // first drop test expects to be written back.
        key.PutMulti(L"Group0", {kA + L"\x1F\x1F\x1F", kB + L"\x1F\x1F\x1F", kC + L"\x1F\x1F\x1F"});
        key.PutMulti(L"Group1", {kD + L"\x1F\x1F\x1F"});
        key.PutDword(L"CurrentGroup", 0);
        // The window is built only after the key holds the groups, so it reads them when it
        // starts.
        main = std::make_unique<QuietMainWnd>(dir.Folder(), key);
        ASSERT_TRUE(main->Create(false));
        PumpMessagesUntilIdle();
        ASSERT_NE(main->list, nullptr);
        ASSERT_NE(main->tabBar, nullptr);
        // Tab rectangles are computed here so TabPoint can aim at them.
        main->tabBar->Layout();
        ASSERT_EQ(main->tabBar->tabs.size(), 2u);
    }
    void TearDown() override {
        // The window goes first, so it is destroyed before the base fixture's teardown runs.
        main.reset();
        MainWindowTest::TearDown();
    }

    // A window client point as the screen point OLE hands the drop target.
    POINTL Screen(LONG x, LONG y) {
        POINT point{x, y};
        ClientToScreen(main->window, &point);
        return POINTL{point.x, point.y};
    }
    // x and y are offsets from the list's top-left corner, and the list rectangle is in window
    // client coordinates.
    POINTL ListPoint(LONG x, LONG y) { return Screen(main->list->rect.left + x, main->list->rect.top + y); }
    // r is relative to the tab bar, and its centre is returned in screen coordinates.
    POINTL TabPoint(const RECT& r) {
        const RECT& bar = main->tabBar->rect;
        return Screen(bar.left + (r.left + r.right) / 2, bar.top + (r.top + r.bottom) / 2);
    }
    // DragEnter, DragOver and Drop at one point with copy and link allowed; the drop's effect.
    DWORD DropAt(FakeData& data, POINTL point, DWORD* overEffect = nullptr) {
        // Each call overwrites effect with its answer, so the allowed effects are set again before
        // every call.
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
        main->dropTarget.DragEnter(&data, MK_LBUTTON, point, &effect);
        effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
        main->dropTarget.DragOver(MK_LBUTTON, point, &effect);
        if (overEffect) *overEffect = effect;
        effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
        EXPECT_EQ(main->dropTarget.Drop(&data, 0, point, &effect), S_OK);
        return effect;
    }

    TestRegistryKey key;
    std::unique_ptr<QuietMainWnd> main;
};

TEST_F(MainWindowDrop, OverTheListTheFilesGoInAtTheMarker) {
    // Between items 0 and 1 (the left half of cell 1): e is new, the other spelling of a is
    // skipped; both become the selection.
    const int cellWidth = main->list->GetLayout().cellWidth;
    // cellWidth + 3 is just inside the left half of cell 1, so the marker goes before item 1
    // rather than after it.
    const POINTL point = ListPoint(cellWidth + 3, 20);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    // The second path differs from a only in letter case, so it counts as a duplicate and is not
    // added.
    FakeData files(FileListBytes({kE, L"c:\\tools\\A.EXE"}));
    main->dropTarget.DragEnter(&files, MK_LBUTTON, point, &effect);
    // Of copy and link, the target picks copy.
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(main->list->dropIndex, 1);
    EXPECT_EQ(main->tabBar->dropIndex, TABBAR_NONE);
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(main->dropTarget.Drop(&files, 0, point, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    // e goes in at the marker, index 1, and a is not added a second time.
    EXPECT_EQ(Targets(*main, 0), (std::vector<std::wstring>{kA, kE, kB, kC}));
    // Both the new e and the existing a it matched are selected.
    EXPECT_EQ(main->list->GetSelectedIndices(), (std::vector<int>{0, 1}));
    EXPECT_EQ(main->list->dropIndex, -1);
    // A single drop makes one undo snapshot, however many files it carries.
    EXPECT_EQ(main->state.undo.size(), 1u);
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(key.Raw(L"Group0", type, bytes));
    // The group is written back as REG_MULTI_SZ in the new order: each string ends in a null, and
    // one more null ends the list.
    const std::wstring stored = kA + L"\x1F\x1F\x1F" + L'\0' + kE + L"\x1F\x1F\x1F" + L'\0' + kB + L"\x1F\x1F\x1F" +
                                L'\0' + kC + L"\x1F\x1F\x1F" + L'\0' + L'\0';
    EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
    EXPECT_EQ(bytes, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(stored.data()),
                                          reinterpret_cast<const uint8_t*>(stored.data() + stored.size())));

    // Empty space below the last item appends; a drop of only duplicates adds nothing, makes no
    // snapshot and selects the existing item.
    FakeData more(FileListBytes({kF}));
    // Five pixels above the list's bottom edge is empty space below the last item, so f is
    // appended at the end.
    EXPECT_EQ(DropAt(more, ListPoint(5, main->list->rect.bottom - main->list->rect.top - 5)), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(Targets(*main, 0), (std::vector<std::wstring>{kA, kE, kB, kC, kF}));
    FakeData again(FileListBytes({L"C:\\TOOLS\\B.exe"}));
    EXPECT_EQ(DropAt(again, ListPoint(5, 5)), DWORD(DROPEFFECT_COPY));
    // The count is still 2, from the first drop and the f drop, because a drop that adds nothing
    // makes no snapshot.
    EXPECT_EQ(main->state.undo.size(), 2u);
    // After e was inserted, b sits at index 2.
    EXPECT_EQ(main->list->GetSelectedIndices(), (std::vector<int>{2}));
    // No message was shown for any of these drops.
    EXPECT_TRUE(main->messages.empty());
}

TEST_F(MainWindowDrop, OnAnotherTabTheFilesAreAppendedWithoutSwitching) {
    const POINTL point = TabPoint(main->tabBar->tabs[1].rect);
    // The second file repeats d in another case, so only f is new to group 1.
    FakeData files(FileListBytes({kF, L"d:\\games\\D.exe"}));
    DWORD over = 0;
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    main->dropTarget.DragEnter(&files, MK_LBUTTON, point, &effect);
    // Over a tab, the tab is highlighted and the list shows no marker.
    EXPECT_EQ(main->tabBar->dropIndex, 1);
    EXPECT_EQ(main->list->dropIndex, -1);
    EXPECT_EQ(DropAt(files, point, &over), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(over, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(Targets(*main, 1), (std::vector<std::wstring>{kD, kF}));
    EXPECT_EQ(Targets(*main, 0), (std::vector<std::wstring>{kA, kB, kC}));
    // Dropping on tab 1 leaves group 0 current.
    EXPECT_EQ(main->state.current, 0u);
    EXPECT_EQ(main->tabBar->dropIndex, TABBAR_NONE);
    // The current tab takes a drop as well, at the end.
    FakeData one(FileListBytes({kE}));
    // The current tab's own tab appends at the end; it does not use a list marker.
    EXPECT_EQ(DropAt(one, TabPoint(main->tabBar->tabs[0].rect)), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(Targets(*main, 0), (std::vector<std::wstring>{kA, kB, kC, kE}));
}

TEST_F(MainWindowDrop, TheAddAreaTheRestOfTheWindowAndADisabledWindowRefuse) {
    const RECT& bar = main->tabBar->rect;
    RECT client{};
    GetClientRect(main->window, &client);
    const struct {
        const char* name;
        POINTL point;
    } cases[] = {
        {"add area", TabPoint(main->tabBar->addRect)},
        {"title bar beside the tabs", Screen(bar.right + 4, (bar.top + bar.bottom) / 2)},
        {"outside the window", Screen(client.right + 40, client.bottom + 40)},
    };
    // No case below may add an undo step.
    const size_t undo = main->state.undo.size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeData files(FileListBytes({kF}));
        DWORD over = 0;
        EXPECT_EQ(DropAt(files, c.point, &over), DWORD(DROPEFFECT_NONE));
        EXPECT_EQ(over, DWORD(DROPEFFECT_NONE));
        EXPECT_EQ(main->tabBar->dropIndex, TABBAR_NONE);
        EXPECT_EQ(main->list->dropIndex, -1);
    }
    // A disabled window refuses even over the list, where the drop would otherwise be taken.
    EnableWindow(main->window, FALSE);
    FakeData files(FileListBytes({kF}));
    EXPECT_EQ(DropAt(files, ListPoint(5, 5)), DWORD(DROPEFFECT_NONE));
    // The window is enabled again before the rest of the test uses it.
    EnableWindow(main->window, TRUE);
    EXPECT_EQ(main->state.undo.size(), undo);
    EXPECT_EQ(Targets(*main, 0), (std::vector<std::wstring>{kA, kB, kC}));
    EXPECT_EQ(Targets(*main, 1), (std::vector<std::wstring>{kD}));

    // Leaving takes the marker and the highlight away.
    DWORD effect = DROPEFFECT_COPY;
    // The list's first cell puts the marker at 0.
    main->dropTarget.DragEnter(&files, 0, ListPoint(5, 5), &effect);
    EXPECT_EQ(main->list->dropIndex, 0);
    effect = DROPEFFECT_COPY;
    // Moving onto tab 1 moves the feedback from the list marker to the tab highlight.
    main->dropTarget.DragOver(0, TabPoint(main->tabBar->tabs[1].rect), &effect);
    EXPECT_EQ(main->list->dropIndex, -1);
    EXPECT_EQ(main->tabBar->dropIndex, 1);
    main->dropTarget.DragLeave();
    EXPECT_EQ(main->tabBar->dropIndex, TABBAR_NONE);
}

}  // namespace
