// The item list's model, selection, layout, hit test, scrolling and icon results, on a list
// loaded by a small skin into a hidden window; the list's loader has a state without a worker,
// so that requests wait in its queue and tests hand it results themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "itemlist_test_util.h"
#include "launcher/itemlist.h"
#include "tests/support/test_window.h"

namespace {

// Each case pairs an input path with the text ItemTextFromPath should give. One trailing separator
// is dropped before the last component is taken, and drive roots and UNC shares come out bare:
// "\\server\share\" gives "share".
TEST(ItemListText, LastComponentOfThePath) {
    struct Case {
        const wchar_t* path;
        const wchar_t* text;
    } cases[] = {
        {L"C:\\Tools\\app.exe", L"app.exe"},
        {L"D:\\Photos\\", L"Photos"},
        {L"C:\\", L"C:"},
        {L"\\\\server\\share\\", L"share"},
        {L"\\\\server\\share", L"share"},
        {L"C:/Games//Doom//", L""},          // only a single trailing separator is ignored
        {L"C:\\a\\b\\\\", L""},            // runs of separators at the end: "\\" left -> whole path
        {L"app.exe", L"app.exe"},
        {L"\\", L"\\"},
        {L"\\\\", L"\\\\"},
        {L"x\\", L"x"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        // An empty text in the table means the whole path is expected back. The cases with runs of
        // trailing separators are written that way, so "C:\a\b\\" must return itself unchanged.
        const std::wstring expected = *c.text ? c.text : c.path;
        // The path's length is streamed as the failure label so that a failing row can be told
        // apart.
        EXPECT_EQ(ItemTextFromPath(c.path), expected) << std::wstring(c.path).size();
    }
}

// The factory hands its new control to the caller through the slot pointer and declines a second
// one while the slot is filled. A fresh control has focus, anchor, hover, drop index and
// thumb-drag offset all at -1, the value the list uses for none.
TEST(ItemListFactory, OneListPerHost) {
    MyListControl* slot = nullptr;
    XSkinSettings settings;
    AControlBase* first = MyListControl::CreateInstance(&slot, &settings);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(slot, first);
    // The slot still points at the first control, so this call must return nullptr.
    EXPECT_EQ(MyListControl::CreateInstance(&slot, &settings), nullptr);
    EXPECT_EQ(slot->focus, -1);
    EXPECT_EQ(slot->anchor, -1);
    EXPECT_EQ(slot->hoverIndex, -1);
    EXPECT_EQ(slot->dropIndex, -1);
    EXPECT_EQ(slot->thumbDragOffset, -1);
    delete first;
    EXPECT_EQ(slot, nullptr) << "the control clears the host's slot when it goes";
}

// Each case loads a list at a DPI, in the light or dark look, with extra attributes on its
// element. The icon size scales 32 pixels at 96 DPI by dpi / 96, so 144 DPI gives 48 and 120 gives
// 40. The expected colours show that Color and ColorD leave the background at 0xFFFFFF in the
// light look and 0x202020 in the dark one.
TEST(ItemListAttributes, EnableLookAndIconSize) {
    struct Case {
        int dpi;
        bool dark;
        const char* attributes;
        int enabled;
        uint32_t colour;
        int iconSize;
    } cases[] = {
        {96, false, " Color=\"#FF0000\"", 1, 0xFFFFFF, 32},
        {96, true, " Color=\"#FF0000\" ColorD=\"#00FF00\"", 1, 0x202020, 32},
        {144, false, " Enable=\"false\"", 0, 0xFFFFFF, 48},
        {120, true, "", 1, 0x202020, 40},
    };
    for (const Case& c : cases) {
        ListSkin skin(c.dpi, c.dark, c.attributes);
        ASSERT_TRUE(skin.ok);
        EXPECT_EQ(skin.list->enabled, c.enabled) << c.attributes;
        // Only the low 24 bits are compared, so the top byte of the stored colour plays no part.
        EXPECT_EQ(uint32_t(skin.list->color) & 0xFFFFFF, c.colour);
        EXPECT_EQ(skin.list->iconSize, c.iconSize);
        // GetIconSize and the iconSize field must agree after loading.
        EXPECT_EQ(skin.list->GetIconSize(), c.iconSize);
        // Whatever the attributes, loading must give the list a text object and a drawing role,
        // and the list must accept focus.
        EXPECT_FALSE(skin.list->drawsNothing);
        EXPECT_NE(skin.list->text, nullptr);
        EXPECT_EQ(skin.list->CanFocus(), 1);
    }
}

// Both elements write into one slot, so the second creation returns nullptr, as OneListPerHost
// shows, and the whole skin load must then fail.
TEST(ItemListSkin, ASecondListFailsTheLoad) {
    LoadEnglishTexts();
    SkinFolder folder;
    folder.Write(L"skin.xml", SkinDocument("<MyList Name=\"a\"/><MyList Name=\"b\"/>\n"));
    LoadedSkin loaded;
    MyListControl* list = nullptr;
    // The factory writes each list it makes through &list, the slot both elements share.
    loaded.skin.RegisterControlFactory(L"MyList", MyListControl::CreateInstance, &list);
    EXPECT_FALSE(loaded.Load(folder.Path()));
}

// At 96 DPI a cell is 100 x 94 (150 x 141 at 144 DPI, 200 x 188 at 192 DPI). The column count is
// the content width over the cell width, at least one. A bar of 12, 18 or 24 pixels appears only
// when the rows are taller than the control. For 250 x 300 with 7 items, two columns give four
// rows totalling 376 pixels, more than 300. The bar therefore takes 12, leaving 238 for two
// columns and a maximum scroll of 376 - 300 = 76.
TEST(ItemListLayout, GridByControlSizeCountAndDpi) {
    struct Case {
        int dpi, width, height, count;
        // visibleRows is the control height over the cell height, at least one. maxScroll is the
        // rows' total height less the control height, never below zero.
        int cellWidth, cellHeight, scrollBar, contentWidth, columns, visibleRows, maxScroll;
    } cases[] = {
        {96, 400, 300, 0, 100, 94, 0, 400, 4, 3, 0},
        {96, 150, 300, 1, 100, 94, 0, 150, 1, 3, 0},
        {96, 199, 300, 1, 100, 94, 0, 199, 1, 3, 0},
        {96, 200, 300, 1, 100, 94, 0, 200, 2, 3, 0},
        {96, 250, 300, 7, 100, 94, 12, 238, 2, 3, 76},
        {96, 210, 300, 7, 100, 94, 12, 198, 1, 3, 358},
        {96, 250, 376, 7, 100, 94, 0, 250, 2, 4, 0},      // exactly four rows high: no bar
        {96, 250, 375, 7, 100, 94, 12, 238, 2, 3, 1},
        {96, 50, 50, 3, 100, 94, 12, 38, 1, 1, 232},      // narrower than a cell: one column
        {96, 10, 40, 1, 100, 94, 12, 0, 1, 1, 54},        // the bar leaves no content
        {144, 450, 300, 0, 150, 141, 0, 450, 3, 2, 0},
        {144, 300, 200, 5, 150, 141, 18, 282, 1, 1, 505},
        {192, 800, 600, 200, 200, 188, 24, 776, 3, 3, 11996},
    };
    // At 210 wide the bar leaves 198, one column, so 7 rows of 94 give 658 - 300 = 358. At 192
    // DPI, 776 / 200 gives 3 columns; 200 items make 67 rows of 188, which is 12596, and 12596 -
    // 600 = 11996.
    for (const Case& c : cases) {
        ListSkin skin(c.dpi);
        ASSERT_TRUE(skin.ok);
        skin.list->ShowItems(NumberedItems(c.count));
        skin.Resize(c.width, c.height);
        const MyListControl::Layout layout = skin.list->GetLayout();
        // The label names the case in each failure message.
        const std::string label = std::to_string(c.dpi) + " " + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + " n=" + std::to_string(c.count);
        EXPECT_EQ(layout.cellWidth, c.cellWidth) << label;
        EXPECT_EQ(layout.cellHeight, c.cellHeight) << label;
        EXPECT_EQ(layout.scrollBarWidth, c.scrollBar) << label;
        // The content's right edge is compared with the width left beside the bar, and its bottom
        // with the full control height, since the bar takes no height.
        EXPECT_EQ(layout.content.right, c.contentWidth) << label;
        EXPECT_EQ(layout.content.bottom, c.height) << label;
        EXPECT_EQ(layout.columns, c.columns) << label;
        EXPECT_EQ(layout.visibleRows, c.visibleRows) << label;
        EXPECT_EQ(layout.maxScroll, c.maxScroll) << label;
    }
}

// A point in control coordinates plus the scroll offset is mapped to a cell. A point beyond the
// last column, on the bar, outside the control, or on a cell with no item gives -1.
TEST(ItemListLayout, HitTest) {
    ListSkin skin;
    ASSERT_TRUE(skin.ok);
    skin.Resize(250, 300);
    // The layout is taken while the list has no entries, so no point inside the control may hit
    // anything.
    const MyListControl::Layout empty = skin.list->GetLayout();
    for (POINT p : {POINT{0, 0}, POINT{120, 40}, POINT{249, 299}})
        EXPECT_EQ(skin.list->ItemFromPoint(p, empty), -1) << "an empty list has no items";

    skin.list->ShowItems(NumberedItems(7));   // 2 columns, content 238 wide, maximum scroll 76
    struct Case {
        int offset;
        POINT point;
        int index;
    } cases[] = {
        {0, {0, 0}, 0},       {0, {99, 93}, 0},    {0, {100, 0}, 1},   {0, {199, 93}, 1},
        {0, {237, 93}, -1},   // a third column does not fit
        {0, {238, 0}, -1},    {0, {249, 10}, -1},  {0, {0, 94}, 2},    {0, {50, 299}, 6},
        {0, {150, 299}, -1},  {0, {-1, 10}, -1},   {0, {10, -1}, -1},  {0, {10, 300}, -1},
        {76, {0, 0}, 0},      {76, {0, 18}, 2},    {76, {150, 205}, 5}, {76, {10, 206}, 6},
        {1000, {0, 18}, 2},   {-50, {0, 93}, 0},   // offsets outside 0..76 count clamped
    };
    for (const Case& c : cases) {
        // The offset is set directly, not through ScrollTo, so any clamping seen here is done by
        // ItemFromPoint. At offset 76 the point (0, 18) lies 94 pixels down the content, the top
        // of row 1, which is item 2. The point (150, 205) reaches 281, row 2, column 1, which is
        // item 5.
        skin.list->scrollOffset = c.offset;
        EXPECT_EQ(skin.list->ItemFromPoint(c.point, skin.list->GetLayout()), c.index)
            << c.offset << " " << c.point.x << "," << c.point.y;
    }
}

// The thumb's height is the control height squared over the content height, at least 24 pixels and
// at most the control's height; its top moves over the remaining travel in proportion to the
// offset. With 1000 items in two columns the content is 500 rows of 94, or 47000 pixels, so 300 *
// 300 / 47000 falls under the minimum and the thumb is 24 high, leaving 276 of travel. Half the
// maximum scroll, 23350, then puts its top at 138.
TEST(ItemListLayout, ThumbRectangle) {
    struct Case {
        int dpi, width, height, count, offset;
        RECT thumb;
    } cases[] = {
        {96, 250, 300, 7, 0, {238, 0, 250, 239}},          // 300 * 300 / 376 = 239.36
        {96, 250, 300, 7, 76, {238, 61, 250, 300}},
        {96, 250, 300, 7, 38, {238, 31, 250, 270}},         // 38 * 61 / 76 = 30.5: away from zero
        {96, 250, 300, 7, 500, {238, 61, 250, 300}},        // offsets clamp to the maximum
        {96, 250, 300, 1000, 0, {238, 0, 250, 24}},         // at least 24 pixels
        {96, 250, 300, 1000, 46700, {238, 276, 250, 300}},
        {96, 250, 300, 1000, 23350, {238, 138, 250, 162}},
        {96, 250, 10, 7, 100, {238, 0, 250, 10}},           // a short control: the whole height
        {144, 300, 200, 5, 505, {282, 143, 300, 200}},      // 200 * 200 / 705 = 56.7: 57
    };
    for (const Case& c : cases) {
        ListSkin skin(c.dpi);
        ASSERT_TRUE(skin.ok);
        skin.list->ShowItems(NumberedItems(c.count));
        skin.Resize(c.width, c.height);
        // The offset goes in directly, so the clamp to the maximum happens inside GetThumbRect.
        skin.list->scrollOffset = c.offset;
        const RECT thumb = skin.list->GetThumbRect(skin.list->GetLayout());
        EXPECT_TRUE(EqualRect(&thumb, &c.thumb))
            << c.count << "@" << c.offset << ": " << thumb.left << "," << thumb.top << "," << thumb.right << ","
            << thumb.bottom;
    }
}

// The text rectangle sits in the cell below its icon; at 96 DPI cell 0 spans x 5 to 95 and y 50 to
// 89. Index 3 lies one column right and one row down, adding 100 and 94, and an offset of 50 lifts
// it by 50. At 144 DPI a 250-wide control holds one column beside the 18-pixel bar, so index 1
// sits in row 1, 141 lower than index 0.
TEST(ItemListLayout, ItemTextRectangleInWindowCoordinates) {
    // The expected rectangle is grown on each side by twice the system's border height before the
    // comparison.
    const int grow = 2 * GetSystemMetrics(SM_CYBORDER);
    struct Case {
        int dpi, index, offset;
        RECT expected;   // before growing and moving by the control's corner (10, 20)
    } cases[] = {
        {96, 0, 0, {5, 50, 95, 89}},
        {96, 3, 0, {105, 144, 195, 183}},
        {96, 3, 50, {105, 94, 195, 133}},
        {96, 6, 500, {5, 256, 95, 295}},                     // the offset clamps to 76
        {144, 1, 0, {7, 216, 143, 275}},                     // one column at 144 DPI
    };
    for (const Case& c : cases) {
        ListSkin skin(c.dpi);
        ASSERT_TRUE(skin.ok);
        skin.list->ShowItems(NumberedItems(7));
        // The control sits at (10, 20) in its window, and the result must include that corner.
        skin.Resize(250, 300, 10, 20);
        skin.list->scrollOffset = c.offset;
        const RECT r = skin.list->GetItemTextRect(c.index);
        // Grow outward, then shift by the control's corner to reach window coordinates.
        const RECT expected{c.expected.left - grow + 10, c.expected.top - grow + 20, c.expected.right + grow + 10,
                            c.expected.bottom + grow + 20};
        EXPECT_TRUE(EqualRect(&r, &expected))
            << c.dpi << " #" << c.index << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// Without animation, ScrollTo sets both target and offset at once, clamped to 0..76, and starts no
// timer. The hover index is dropped only when the offset actually changes. In the last case 76 is
// already shown, so hover 3 survives.
TEST(ItemListScroll, ScrollToClampsAndAnimatesThroughTheTimer) {
    ListSkin skin;
    ASSERT_TRUE(skin.ok);
    skin.list->ShowItems(NumberedItems(7));
    skin.Resize(250, 300);   // maximum scroll 76
    struct Case {
        int offset;
        int target;
    } cases[] = {{40, 40}, {-5, 0}, {500, 76}, {76, 76}};
    for (const Case& c : cases) {
        skin.list->hoverIndex = 3;
        // The offset before each call carries over from the previous case, so the cases run as a
        // chain: 0 to 40, 40 to 0, 0 to 76, then 76 to 76.
        const int before = skin.list->scrollOffset;
        skin.list->ScrollTo(c.offset, false);
        EXPECT_EQ(skin.list->scrollTarget, c.target);
        EXPECT_EQ(skin.list->scrollOffset, c.target);
        EXPECT_EQ(skin.list->hoverIndex, before == c.target ? 3 : -1) << "hover clears only on a move";
        EXPECT_FALSE(skin.list->timerRunning);
    }

    // Animated: the target moves, the offset waits for the timer.
    skin.list->ScrollTo(0, true);
    EXPECT_EQ(skin.list->scrollTarget, 0);
    EXPECT_EQ(skin.list->scrollOffset, 76);
    EXPECT_TRUE(skin.list->timerRunning);
    // Exactly one control timer is registered with the skin's time manager for the animation.
    EXPECT_EQ(skin.loaded.skin.timeMan.controlTimers.size(), 1u);
    // While it runs, another scroll only moves the target.
    skin.list->ScrollTo(10, true);
    EXPECT_EQ(skin.list->scrollTarget, 10);
    // A second animated scroll while the timer runs registers no further timer.
    EXPECT_EQ(skin.loaded.skin.timeMan.controlTimers.size(), 1u);
    // An animated scroll to where the view is starts nothing.
    ListSkin still;
    ASSERT_TRUE(still.ok);
    still.list->ShowItems(NumberedItems(7));
    still.Resize(250, 300);
    // A new list shows offset 0, and -3 clamps to 0, so the target equals the offset and no timer
    // starts.
    still.list->ScrollTo(-3, true);
    EXPECT_FALSE(still.list->timerRunning);
}

// ScrollTargetForIndex keeps the given target when the item's row lies wholly within the 300
// visible pixels below it. Otherwise it returns the row's top when the row starts above the view,
// or the row's bottom less 300 when it ends below. For item 1 from target 50, row 0 starts at 0,
// above 50, so the target becomes 0.
TEST(ItemListScroll, EntryScrolledIntoView) {
    ListSkin skin;
    ASSERT_TRUE(skin.ok);
    skin.list->ShowItems(NumberedItems(7));
    skin.Resize(250, 300);   // rows at 0, 94, 188, 282; maximum scroll 76
    struct Case {
        int index, target, expected;
    } cases[] = {
        {0, 0, 0}, {2, 0, 0}, {5, 0, 0},     // rows 0 to 2 end at 282 <= 300
        {6, 0, 76}, {6, 30, 76},             // row 3 ends at 376: 376 - 300
        {0, 76, 0}, {2, 76, 76}, {3, 76, 76}, {1, 50, 0},
        {6, 76, 76},
    };
    for (const Case& c : cases)
        EXPECT_EQ(skin.list->ScrollTargetForIndex(c.index, c.target, skin.list->GetLayout()), c.expected)
            << c.index << " from " << c.target;
    // SetSelection scrolls its first index into view with animation.
    skin.list->SetSelection({6, 4});
    EXPECT_EQ(skin.list->focus, 4);
    EXPECT_EQ(skin.list->anchor, 4);
    EXPECT_EQ(skin.list->scrollTarget, 0);
    // Item 6 needs 76 of scroll; the animated scroll moves only the target and leaves the offset
    // for the timer.
    skin.list->SetSelection({6});
    EXPECT_EQ(skin.list->scrollTarget, 76);
    EXPECT_EQ(skin.list->scrollOffset, 0);
    EXPECT_TRUE(skin.list->timerRunning);
    EXPECT_EQ(skin.list->GetSelectedIndices(), std::vector<int>{6});
    skin.list->SetSelection({});
    EXPECT_EQ(skin.list->focus, -1);
    EXPECT_EQ(skin.list->anchor, 6) << "an empty selection leaves the anchor";
    EXPECT_TRUE(skin.list->GetSelectedIndices().empty());
}

// ShowItems replaces the entries and resets focus, anchor, hover, offset and target. Each entry's
// text is the item's name when it has one, and otherwise the last component of its target path.
TEST(ItemListModel, ShowItemsBuildsEntriesAndRequestsIcons) {
    ListSkin skin;
    ASSERT_TRUE(skin.ok);
    std::vector<LauncherItem> items = ItemsOf({L"C:\\A\\one.exe", L"D:\\Docs\\", L"C:\\A\\one.exe", L"C:\\"});
    items[1].name = L"My documents";
    // Non-default values are planted first so that the reset can be seen.
    skin.list->focus = skin.list->anchor = skin.list->hoverIndex = 2;
    skin.list->scrollOffset = skin.list->scrollTarget = 40;
    skin.list->ShowItems(items);
    ASSERT_EQ(skin.list->entries.size(), 4u);
    const wchar_t* texts[] = {L"one.exe", L"My documents", L"one.exe", L"C:"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(skin.list->entries[i].text.ToStd(), texts[i]);
        EXPECT_EQ(skin.list->entries[i].path, items[i].target);
        EXPECT_EQ(skin.list->entries[i].customName, i == 1);
        EXPECT_FALSE(skin.list->entries[i].selected || skin.list->entries[i].missing || skin.list->entries[i].icon);
    }
    EXPECT_EQ(skin.list->focus, -1);
    EXPECT_EQ(skin.list->anchor, -1);
    EXPECT_EQ(skin.list->hoverIndex, -1);
    EXPECT_EQ(skin.list->scrollOffset, 0);
    EXPECT_EQ(skin.list->scrollTarget, 0);
    // One request per entry without a known icon (the loader keeps one per path while queued).
    EXPECT_EQ(skin.Queue(), (std::vector<std::wstring>{L"C:\\A\\one.exe 32", L"D:\\Docs\\ 32", L"C:\\A\\one.exe 32",
                                                        L"C:\\ 32"}));

    // Paths with an icon in the map borrow it without a request.
    HICON icon = MakeIcon(32, 0x0000FF);
    skin.list->iconMap[L"C:\\A\\one.exe"] = icon;
    // The queue is emptied first so that only the next ShowItems is counted. Both one.exe entries
    // then borrow the mapped icon, and only the other two paths are queued.
    skin.ClearQueue();
    skin.list->ShowItems(items);
    EXPECT_EQ(skin.list->entries[0].icon, icon);
    EXPECT_EQ(skin.list->entries[2].icon, icon);
    EXPECT_EQ(skin.Queue(), (std::vector<std::wstring>{L"D:\\Docs\\ 32", L"C:\\ 32"}));
    // RequestIcons asks for every distinct path again, in entry order.
    skin.ClearQueue();
    // Each duplicate path is asked for once, and a path that already has a mapped icon is asked
    // for too.
    skin.list->RequestIcons();
    EXPECT_EQ(skin.Queue(), (std::vector<std::wstring>{L"C:\\A\\one.exe 32", L"D:\\Docs\\ 32", L"C:\\ 32"}));
}

// Entries are inserted, updated and removed by index while focus, anchor, hover and scroll stay
// consistent. Each new or changed entry that needs an icon or a name queues a request, given as
// the path followed by the icon size.
TEST(ItemListModel, InsertUpdateRemove) {
    ListSkin skin;
    ASSERT_TRUE(skin.ok);
    skin.list->ShowItems(NumberedItems(5));
    skin.ClearQueue();

    // Insert: focus and anchor at or after the index move on.
    skin.list->focus = 2;
    skin.list->anchor = 1;
    // Focus 2 is at the insertion index and moves to 3; anchor 1 lies before it and stays.
    skin.list->InsertEntry(2, LauncherItem{L"E:\\new.exe", L"", L"", L""});
    EXPECT_EQ(skin.list->entries[2].text.ToStd(), L"new.exe");
    EXPECT_EQ(skin.list->focus, 3);
    EXPECT_EQ(skin.list->anchor, 1);
    // Index 6 equals the current size, so the entry is appended, and its name gives the text.
    skin.list->InsertEntry(6, LauncherItem{L"E:\\last.exe", L"Last", L"", L""});
    EXPECT_EQ(skin.list->entries.size(), 7u);
    EXPECT_EQ(skin.list->entries[6].text.ToStd(), L"Last");
    EXPECT_EQ(skin.Queue(), (std::vector<std::wstring>{L"E:\\new.exe 32", L"E:\\last.exe 32"}));

    // Update keeps only the selected flag; an unnamed item asks again for its display name.
    skin.ClearQueue();
    skin.list->entries[2].selected = true;
    skin.list->entries[2].missing = true;
    skin.list->iconMap[L"E:\\new.exe"] = MakeIcon(32, 0x00FF00);
    // The item's name is empty, so the entry falls back to its path's text. It queues a request
    // even though its icon comes from the map.
    skin.list->UpdateEntry(2, LauncherItem{L"E:\\new.exe", L"", L"-x", L""});
    EXPECT_TRUE(skin.list->entries[2].selected);
    EXPECT_FALSE(skin.list->entries[2].missing);
    EXPECT_EQ(skin.list->entries[2].icon, skin.list->iconMap[L"E:\\new.exe"]);
    EXPECT_EQ(skin.Queue(), std::vector<std::wstring>{L"E:\\new.exe 32"});
    skin.ClearQueue();
    // A named item whose icon is mapped queues nothing.
    skin.list->UpdateEntry(2, LauncherItem{L"E:\\new.exe", L"Named", L"", L""});
    EXPECT_EQ(skin.list->entries[2].text.ToStd(), L"Named");
    EXPECT_TRUE(skin.Queue().empty()) << "a named item with a known icon asks for nothing";

    // Remove: any order, focus and anchor limited to the last entry, the offset clamped.
    skin.Resize(250, 188);
    skin.list->focus = 6;
    skin.list->anchor = 3;
    skin.list->hoverIndex = 1;
    skin.list->scrollOffset = skin.list->scrollTarget = 188;   // 7 items: 4 rows, maximum 188
    // Before removal the entries are app0, app1, new.exe, app2, app3, app4 and Last. Removing 0, 6
    // and 3 leaves app1, new.exe, app3 and app4, and focus 6 and anchor 3 both end on index 3.
    skin.list->RemoveEntries({0, 6, 3});
    ASSERT_EQ(skin.list->entries.size(), 4u);
    EXPECT_EQ(skin.list->entries[0].path, L"C:\\Apps\\app1.exe");
    EXPECT_EQ(skin.list->entries[1].path, L"E:\\new.exe");
    EXPECT_EQ(skin.list->entries[2].path, L"C:\\Apps\\app3.exe");
    EXPECT_EQ(skin.list->focus, 3);
    EXPECT_EQ(skin.list->anchor, 3);
    EXPECT_EQ(skin.list->hoverIndex, -1);
    EXPECT_EQ(skin.list->scrollOffset, 0) << "two rows fit: the maximum scroll is 0";
    EXPECT_EQ(skin.list->scrollTarget, 0);
    // Removing every index, in any order, empties the list and returns focus and anchor to -1.
    skin.list->RemoveEntries({3, 0, 1, 2});
    EXPECT_TRUE(skin.list->entries.empty());
    EXPECT_EQ(skin.list->focus, -1);
    EXPECT_EQ(skin.list->anchor, -1);
}

// SelectOnly selects one index and moves focus there but leaves the anchor. SelectRange selects an
// inclusive range given in either order without moving focus. SelectOnly(-1) clears both the
// selection and the focus. Both index getters report ascending order.
TEST(ItemListModel, Selection) {
    ListSkin skin;
    ASSERT_TRUE(skin.ok);
    skin.list->ShowItems(NumberedItems(6));
    skin.list->anchor = 4;
    skin.list->SelectOnly(2);
    EXPECT_EQ(skin.list->GetSelectedIndices(), std::vector<int>{2});
    EXPECT_EQ(skin.list->focus, 2);
    EXPECT_EQ(skin.list->anchor, 4);
    skin.list->SelectRange(4, 1);
    EXPECT_EQ(skin.list->GetSelectedIndices(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(skin.list->focus, 2);
    skin.list->SelectOnly(-1);
    EXPECT_TRUE(skin.list->GetSelectedIndices().empty());
    EXPECT_EQ(skin.list->focus, -1);
    skin.list->SelectAll();
    EXPECT_EQ(skin.list->GetSelectedIndices(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    skin.list->entries[1].missing = skin.list->entries[5].missing = true;
    EXPECT_EQ(skin.list->GetMissingIndices(), (std::vector<int>{1, 5}));
}

// --- Icon results ---------------------------------------------------------------------------

TEST(ItemListIcons, TakeIconResultsFollowsItsFourSteps) {
    // The entries hold one.exe twice, the second named by the user, plus two.lnk and gone.txt. The
    // results cover a wrong size, a good icon, an empty display name, a missing target, a path
    // with no entry and a path that differs only in case.
    ListSkin skin;
    ASSERT_TRUE(skin.ok);
    std::vector<LauncherItem> items = ItemsOf({L"C:\\A\\one.exe", L"C:\\A\\two.lnk", L"C:\\A\\one.exe", L"C:\\gone.txt"});
    items[2].name = L"Mine";
    skin.list->ShowItems(items);

    HICON wrongSize = MakeIcon(48, 0x0000FF);
    HICON one = MakeIcon(32, 0x00FF00);
    HICON two = MakeIcon(32, 0xFF0000);
    HICON elsewhere = MakeIcon(32, 0x808080);
    std::vector<IconLoader::Result> results;
    {
        // MakeResult's arguments read as path, size, icon, display name and whether the target
        // exists, as the expectations below use them.
        results.push_back(MakeResult(L"C:\\A\\one.exe", 48, wrongSize, L"Wrong", true));
        results.push_back(MakeResult(L"C:\\A\\one.exe", 32, one, L"One App", true));
        results.push_back(MakeResult(L"C:\\A\\two.lnk", 32, two, L"", true));
        results.push_back(MakeResult(L"C:\\gone.txt", 32, nullptr, L"", false));
        results.push_back(MakeResult(L"C:\\other.exe", 32, elsewhere, L"Other", true));
        results.push_back(MakeResult(L"c:\\a\\ONE.exe", 32, nullptr, L"Case", false));   // exact paths only
    }
    skin.list->ApplyIconResults(results);

    // 1. The wrong size is discarded with its icon.
    EXPECT_FALSE(IconAlive(wrongSize));
    // 2. Equal paths share one icon; display names only for unnamed entries.
    const auto& entries = skin.list->entries;
    EXPECT_EQ(entries[0].icon, one);
    EXPECT_EQ(entries[2].icon, one);
    EXPECT_EQ(entries[0].text.ToStd(), L"One App");
    EXPECT_EQ(entries[2].text.ToStd(), L"Mine");
    EXPECT_EQ(entries[1].icon, two);
    EXPECT_EQ(entries[1].text.ToStd(), L"two.lnk") << "an empty display name keeps the text";
    // gone.txt got no icon and its result says the target is missing, so only entry 3 is flagged.
    EXPECT_EQ(entries[3].icon, nullptr);
    EXPECT_EQ(skin.list->GetMissingIndices(), std::vector<int>{3});
    // 3. The map holds every icon by path, also one that no entry shows.
    EXPECT_EQ(skin.list->iconMap.size(), 3u);
    // The map's three keys are one.exe, two.lnk and other.exe. gone.txt and the mixed-case path
    // came without icons, so neither adds a key.
    EXPECT_EQ(skin.list->iconMap[L"C:\\A\\one.exe"], one);
    EXPECT_EQ(skin.list->iconMap[L"C:\\other.exe"], elsewhere);
    EXPECT_TRUE(IconAlive(one) && IconAlive(elsewhere));

    // After a regroup the map still has the icon; a newer one for the path replaces the old.
    skin.list->ShowItems(ItemsOf({L"C:\\other.exe"}));
    EXPECT_EQ(skin.list->entries[0].icon, elsewhere);
    EXPECT_EQ(skin.list->entries[0].text.ToStd(), L"other.exe") << "a rebuilt entry starts from its path";
    HICON newer = MakeIcon(32, 0x404040);
    std::vector<IconLoader::Result> more;
    // A second icon for other.exe destroys the icon it replaces and goes to the entry, and the
    // result's flag marks the entry missing.
    more.push_back(MakeResult(L"C:\\other.exe", 32, newer, L"", false));
    skin.list->ApplyIconResults(more);
    EXPECT_FALSE(IconAlive(elsewhere));
    EXPECT_EQ(skin.list->entries[0].icon, newer);
    EXPECT_TRUE(skin.list->entries[0].missing);

    // The control destroys the map's icons when it goes.
    skin.loaded.skin.Clear(false);
    EXPECT_FALSE(IconAlive(one));
    EXPECT_FALSE(IconAlive(two));
    EXPECT_FALSE(IconAlive(newer));
}

// ShowItems gives a rebuilt entry its mapped icon without queuing a request and starts it as not
// missing. Only RequestIcons asks the loader again, so only that request's result can set the flag
// again.
TEST(ItemListIcons, MissingFlagComesBackOnlyWithANewRequest) {
    ListSkin skin;
    ASSERT_TRUE(skin.ok);
    skin.list->ShowItems(ItemsOf({L"C:\\gone.exe"}));
    std::vector<IconLoader::Result> results;
    results.push_back(MakeResult(L"C:\\gone.exe", 32, MakeIcon(32, 0x00FFFF), L"", false));
    skin.list->ApplyIconResults(results);
    EXPECT_TRUE(skin.list->entries[0].missing);
    skin.ClearQueue();
    skin.list->ShowItems(ItemsOf({L"C:\\gone.exe"}));
    EXPECT_FALSE(skin.list->entries[0].missing);
    EXPECT_NE(skin.list->entries[0].icon, nullptr);
    EXPECT_TRUE(skin.Queue().empty());
    skin.list->RequestIcons();
    EXPECT_EQ(skin.Queue(), std::vector<std::wstring>{L"C:\\gone.exe 32"});
}

// With the skin's dpiChange setting on, a change to 144 DPI must do several things. It must empty
// the icon map and destroy its icons, clear the entries' icons and queue every path again at 48
// pixels. The cells must grow to 150 wide.
TEST(ItemListIcons, ADpiChangeFlushesTheIconsAndAsksAgain) {
    ListSkin skin;
    ASSERT_TRUE(skin.ok);
    skin.loaded.skin.skinSettings.dpiChange = true;
    skin.Resize(400, 300);
    skin.list->ShowItems(ItemsOf({L"C:\\A\\one.exe", L"C:\\A\\two.exe"}));
    HICON icon = MakeIcon(32, 0x00FF00);
    std::vector<IconLoader::Result> results;
    results.push_back(MakeResult(L"C:\\A\\one.exe", 32, icon, L"", true));
    skin.list->ApplyIconResults(results);
    skin.ClearQueue();

    // Wine never sends WM_DPICHANGED: the test does, with the suggested rectangle.
    RECT window{};
    GetWindowRect(skin.loaded.host, &window);
    // Both DPI values go in wParam's words, and lParam points at the window's current rectangle as
    // the suggested one.
    SendMessageW(skin.loaded.host, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&window));
    skin.list->DrawContent(false);
    EXPECT_EQ(skin.list->GetIconSize(), 48);
    EXPECT_EQ(skin.list->iconSize, 48);
    EXPECT_TRUE(skin.list->iconMap.empty());
    EXPECT_FALSE(IconAlive(icon));
    EXPECT_EQ(skin.list->entries[0].icon, nullptr);
    EXPECT_EQ(skin.Queue(), (std::vector<std::wstring>{L"C:\\A\\one.exe 48", L"C:\\A\\two.exe 48"}));
    EXPECT_EQ(skin.list->GetLayout().cellWidth, 150);
}

// A shell that knows every path but "gone" ones, names one path and draws plain icons.
class PlainShell : public IconShell {
public:
    // Paths containing "gone" do not exist, and only named.exe has a shell display name.
    // IconLocation and ExtractIcon always fail, while the image-list route always succeeds, so
    // among these calls only ImageListIcon ever yields an icon.
    bool Exists(const std::wstring& path) override { return path.find(L"gone") == std::wstring::npos; }
    bool DisplayName(const std::wstring& path, std::wstring& name) override {
        if (path != L"C:\\A\\named.exe") return false;
        name = L"Shell Name";
        return true;
    }
    bool IconLocation(const std::wstring&, std::wstring&, int&) override { return false; }
    HICON ExtractIcon(const std::wstring&, int, int) override { return nullptr; }
    bool SystemIconIndex(const std::wstring&, bool, int& index) override {
        index = 1;
        return true;
    }
    HICON ImageListIcon(int, int size) override { return MakeIcon(size, 0x00FF00); }
};

// The list starts its loader's worker with the shell above. The test then collects results by
// pumping messages and calling TakeIconResults until every entry has an icon or five seconds pass.
TEST(ItemListIcons, TheLoadersResultsReachTheEntries) {
    LoadEnglishTexts();
    PlainShell shell;   // outlives the list's worker
    SkinFolder folder;
    folder.Write(L"skin.xml", SkinDocument("<MyList Name=\"list\" Align=\"client\"/>\n"));
    LoadedSkin loaded;
    MyListControl* list = nullptr;
    loaded.skin.RegisterControlFactory(L"MyList", MyListControl::CreateInstance, &list);
    ASSERT_TRUE(loaded.Load(folder.Path()));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->loader.Start(loaded.host, &shell));
    list->SetRect(RECT{0, 0, 400, 300});
    std::vector<LauncherItem> items = ItemsOf({L"C:\\A\\named.exe", L"C:\\A\\gone.doc", L"C:\\A\\named.exe"});
    items[2].name = L"Mine";
    list->ShowItems(items);
    const DWORD start = GetTickCount();
    auto done = [&] { return list->entries[0].icon && list->entries[1].icon && list->entries[2].icon; };
    // GetTickCount differences stay right across a wrap, because the subtraction is unsigned.
    while (!done() && GetTickCount() - start < 5000) {
        PumpMessagesFor(10);
        list->TakeIconResults();
    }
    ASSERT_TRUE(done());
    // Both entries for named.exe show one icon, and the shell's display name goes only to the
    // unnamed one. gone.doc gets an icon but is flagged missing, and the map holds one icon per
    // distinct path.
    EXPECT_EQ(list->entries[0].icon, list->entries[2].icon);
    EXPECT_EQ(list->entries[0].text.ToStd(), L"Shell Name");
    EXPECT_EQ(list->entries[2].text.ToStd(), L"Mine");
    EXPECT_EQ(list->GetMissingIndices(), std::vector<int>{1});
    EXPECT_EQ(list->iconMap.size(), 2u);
    // Clearing the skin destroys the list, and the map's icons with it, while shell is still
    // alive.
    loaded.skin.Clear(false);
}

}  // namespace
