// The main window with its item list: the current group's items shown with the shell's icons
// (the real loader and shell under Wine), missing targets grey, and a tab switch showing the
// other group. Starting writes nothing to the store.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/lang.h"
#include "launcher/mainwnd.h"
#include "launcher_test_util.h"
#include "main_window_test.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

class MainWindowList : public MainWindowTest {
protected:

    TestRegistryKey key;
};

uint32_t ListPixel(MyListControl* list, int x, int y) { return list->bitmap.GetPixel(x, y); }

TEST_F(MainWindowList, ShowsTheGroupWithShellIconsGreyMissingItemsAndFollowsTheTab) {
    const char program[] = "MZ";
    ASSERT_TRUE(dir.WriteBytes(L"tool.exe", program, sizeof(program)));
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"Docs").c_str(), nullptr));
    const std::wstring exe = dir.Path(L"tool.exe"), docs = dir.Path(L"Docs") + L"\\", gone = dir.Path(L"gone.exe");
    key.PutMulti(L"GroupNames", {L"Work", L"Play"});
    key.PutMulti(L"Group0", {BuildItemString({exe, L"", L"", L""}), BuildItemString({docs, L"", L"", L""}),
                             BuildItemString({gone, L"Gone", L"", L""})});
    key.PutMulti(L"Group1", {BuildItemString({exe, L"Other", L"", L""})});
    key.PutDword(L"CurrentGroup", 0);
    const std::vector<std::wstring> valuesBefore = key.ValueNames();

    QuietMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    ASSERT_NE(main.list, nullptr);
    MyListControl* list = main.list;
    ASSERT_EQ(list->entries.size(), 3u);
    EXPECT_EQ(list->entries[2].text.ToStd(), L"Gone");
    // The loader answers through WM_LAUNCHER_ICONS_READY, which the window hands to the list.
    const DWORD start = GetTickCount();
    auto answered = [&] { return list->entries[0].icon && list->entries[1].icon && !list->GetMissingIndices().empty(); };
    while (!answered() && GetTickCount() - start < 10000) PumpMessagesFor(20);
    ASSERT_TRUE(answered());
    EXPECT_EQ(list->GetMissingIndices(), std::vector<int>{2});
    EXPECT_FALSE(list->entries[1].text.IsEmpty());
    PumpMessagesUntilIdle();

    // The picture: icons in their cells, the missing item's name grey.
    const MyListControl::Layout layout = list->GetLayout();
    const ListColours& colours = GetListColours(false);
    const int edge = list->GetIconSize();
    for (int i = 0; i < 2; ++i) {
        const int left = (i % layout.columns) * layout.cellWidth + (layout.cellWidth - edge) / 2;
        const int top = (i / layout.columns) * layout.cellHeight + 11;
        int drawn = 0;
        for (int y = top; y < top + edge; ++y)
            for (int x = left; x < left + edge; ++x) drawn += ListPixel(list, x, y) != (0xFF000000 | colours.background);
        EXPECT_GT(drawn, 0) << "icon " << i;
    }
    int grey = 0;
    const int cellLeft = 2 * layout.cellWidth;
    for (int y = 50; y < layout.cellHeight - 5; ++y)
        for (int x = cellLeft + 5; x < cellLeft + layout.cellWidth - 5; ++x)
            grey += ListPixel(list, x, y) == (0xFF000000 | colours.missingText);
    EXPECT_GT(grey, 0);
    EXPECT_EQ(key.ValueNames(), valuesBefore) << "starting writes nothing";

    // Another tab: the list shows that group, offset and selection reset.
    list->scrollOffset = 30;
    SendMessageW(main.window, WM_LAUNCHER_TAB_SELECTED, 0, 1);
    ASSERT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->entries[0].text.ToStd(), L"Other");
    EXPECT_EQ(list->scrollOffset, 0);
    EXPECT_NE(list->entries[0].icon, nullptr) << "the path's icon is known already";
    EXPECT_EQ(main.state.current, 1u);
    EXPECT_TRUE(main.messages.empty());
}

}  // namespace
