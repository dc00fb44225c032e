// The item list's model, selection, layout, scrolling and icon results.
#include "launcher/itemlist.h"

#include <algorithm>
#include <climits>

#include "common/dpi.h"
#include "skin/attrparse.h"
#include "skin/controls/controltext.h"
#include "skin/skin.h"

namespace {

// Both backslash and slash separate path components.
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Clamps in 64 bits, then narrows; every caller passes bounds that fit in an int.
int ClampInt(int64_t value, int64_t low, int64_t high) {
    return int(std::max(low, std::min(value, high)));
}

// a * b / c to the nearest integer, halves away from zero, for a, b >= 0 and c > 0.
int64_t RoundedMulDiv(int64_t a, int64_t b, int64_t c) { return (2 * a * b + c) / (2 * c); }

}  // namespace

std::wstring ItemTextFromPath(const std::wstring& path) {
    std::wstring text = path;
    if (path.size() >= 2) {
        for (size_t i = path.size() - 1; i-- > 0;) {
            if (!IsSeparator(path[i])) continue;
            if (i + 1 < path.size()) text = path.substr(i + 1);
            break;
        }
    }
    while (!text.empty() && IsSeparator(text.back())) text.pop_back();
    return text.empty() ? path : text;
}

MyListControl::MyListControl(XSkinSettings* settings, MyListControl** slot)
    : XStatic(settings), slot(slot) {}

MyListControl::~MyListControl() {
    // Stopped before the map's icons are destroyed, so no more results arrive for them; entries
    // only borrow icons, so the map alone destroys them.
    loader.Stop();
    for (auto& node : iconMap)
        if (node.second) DestroyIcon(node.second);
    iconMap.clear();
    // Clears the host's slot so the factory can make a new control later.
    if (slot && *slot == this) *slot = nullptr;
}

AControlBase* MyListControl::CreateInstance(void* hostSlot, XSkinSettings* settings) {
    auto** slot = static_cast<MyListControl**>(hostSlot);
    // A null slot, or one that already holds a control, makes nothing.
    if (!slot || *slot) return nullptr;
    *slot = new MyListControl(settings, slot);
    return *slot;
}

bool MyListControl::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!XStatic::LoadAttributes(element, alignSpec)) return false;
    XString value;
    enabled = GetAttr(element, L"Enable", value) ? ParseBoolAttr(value.GetString()) : 1;
    drawsNothing = false;
    textOnly = false;
    opaque = true;
    color = int32_t(GetListColours(Dark()).background);
    iconSize = GetIconSize();
    // The text part is made only on the first load and kept on later ones.
    if (!text) {
        text = new XControlText(settings);
        if (!text->LoadAttributes(this, element, settings ? settings->fontEngine : 0)) return false;
    }
    return true;
}

// The skin's DPI, then the system DPI, then XDPI_BASE when neither is positive.
int MyListControl::GetDpi() const {
    if (settings && settings->dpi > 0) return settings->dpi;
    const int system = XDpi::Instance().systemDpi;
    return system > 0 ? system : XDPI_BASE;
}

int MyListControl::Scale(int value) const { return DpiScale(value, GetDpi()); }

int MyListControl::GetIconSize() const { return Scale(LIST_ICON_SIZE); }

// Example at 96 DPI: 430 x 200 with 10 entries gives 4 columns and 3 rows of 94 = 282 > 200, so a
// 12-pixel bar, content width 418, still 4 columns, 2 visible rows, maxScroll 82. No entries gives
// 0 rows and maxScroll 0. The bar is chosen from the column count without it; 64-bit math keeps
// large counts from overflowing.
MyListControl::Layout MyListControl::GetLayout() const {
    Layout layout;
    const int64_t width = std::max<int64_t>(0, int64_t(rect.right) - rect.left);
    const int64_t height = std::max<int64_t>(0, int64_t(rect.bottom) - rect.top);
    layout.cellWidth = std::max(1, Scale(LIST_CELL_WIDTH));
    layout.cellHeight = std::max(1, Scale(LIST_CELL_HEIGHT));
    const int64_t count = int64_t(entries.size());
    const int64_t columnsWithoutBar = std::max<int64_t>(1, width / layout.cellWidth);
    const int64_t rowsWithoutBar = (count + columnsWithoutBar - 1) / columnsWithoutBar;
    layout.scrollBarWidth = height < layout.cellHeight * rowsWithoutBar ? Scale(LIST_SCROLLBAR_WIDTH) : 0;
    const int64_t contentWidth = std::max<int64_t>(0, width - layout.scrollBarWidth);
    layout.content = RECT{0, 0, LONG(contentWidth), LONG(height)};
    layout.columns = int(std::max<int64_t>(1, contentWidth / layout.cellWidth));
    layout.visibleRows = int(std::max<int64_t>(1, height / layout.cellHeight));
    const int64_t rows = (count + layout.columns - 1) / layout.columns;
    layout.maxScroll = ClampInt(layout.cellHeight * rows - height, 0, INT_MAX);
    return layout;
}

// Points outside the content, including on the scroll bar, give -1.
int MyListControl::ItemFromPoint(POINT point, const Layout& layout) const {
    if (point.x < layout.content.left || point.x >= layout.content.right || point.y < layout.content.top ||
        point.y >= layout.content.bottom)
        return -1;
    const int column = point.x / layout.cellWidth;
    // The strip right of the last full column holds no entry.
    if (column >= layout.columns) return -1;
    const int64_t row = (int64_t(point.y) + ClampInt(scrollOffset, 0, layout.maxScroll)) / layout.cellHeight;
    const int64_t index = row * layout.columns + column;
    // Points past the last entry of the last row give -1.
    return index < int64_t(entries.size()) ? int(index) : -1;
}

// Thumb length is h * h / (maxScroll + h), rounded, at least the scaled minimum but never taller
// than the track. Example h = 200, maxScroll = 82: length 142; at offset 41 the top is 41 * 58 /
// 82 = 29. The thumb lies at the content's right edge with the bar's width, so it is zero wide
// without a bar.
RECT MyListControl::GetThumbRect(const Layout& layout) const {
    const int64_t h = layout.content.bottom;
    const int64_t maxScroll = layout.maxScroll;
    int64_t length = maxScroll + h > 0 ? RoundedMulDiv(h, h, maxScroll + h) : 0;
    length = std::max<int64_t>(length, std::min<int64_t>(Scale(LIST_MIN_THUMB), h));
    int64_t top = 0;
    if (h - length >= 1 && maxScroll >= 1)
        top = RoundedMulDiv(ClampInt(scrollOffset, 0, maxScroll), h - length, maxScroll);
    const LONG left = layout.content.right;
    return RECT{left, LONG(top), LONG(left + layout.scrollBarWidth), LONG(top + length)};
}

POINT MyListControl::WindowOffset() const {
    POINT offset{rect.left, rect.top};
    if (settings && settings->rightToLeft && skin) offset.x = (skin->rect.right - skin->rect.left) - rect.left;
    return offset;
}

RECT MyListControl::GetItemTextRect(int index) const {
    const Layout layout = GetLayout();
    const int margin = Scale(LIST_CELL_MARGIN);
    const int64_t row = index / layout.columns, column = index % layout.columns;
    const int64_t s = ClampInt(scrollOffset, 0, layout.maxScroll);
    const int64_t cellLeft = column * layout.cellWidth, cellTop = row * layout.cellHeight;
    // Grown on every side by twice the border height.
    const int grow = 2 * GetSystemMetrics(SM_CYBORDER);
    const POINT offset = WindowOffset();
    // The scroll offset shifts only the vertical edges; every edge is clamped into the int range.
    return RECT{ClampInt(cellLeft + margin - grow + offset.x, INT_MIN, INT_MAX),
                ClampInt(cellTop + Scale(LIST_TEXT_TOP) - s - grow + offset.y, INT_MIN, INT_MAX),
                ClampInt(cellLeft + layout.cellWidth - margin + grow + offset.x, INT_MIN, INT_MAX),
                ClampInt(cellTop + layout.cellHeight - s - margin + grow + offset.y, INT_MIN, INT_MAX)};
}

void MyListControl::Repaint() {
    DrawContent(false);
    Invalidate();
}

void MyListControl::ScrollTo(int offset, bool animate) {
    const Layout layout = GetLayout();
    // The target is always clamped to 0..maxScroll.
    scrollTarget = ClampInt(offset, 0, layout.maxScroll);
    if (!animate) {
        if (scrollTarget != scrollOffset) {
            scrollOffset = scrollTarget;
            // A jump moves other entries under the mouse, so the old hover no longer holds.
            hoverIndex = -1;
            Repaint();
        }
        return;
    }
    // Only the target is set; a running timer moves toward the new value.
    if (scrollTarget == scrollOffset || timerRunning) return;
    StartAnimationTimer();
}

// Example: cellHeight 94, 4 columns, index 9 is in row 2 at 188; from t = 0 with a 200-pixel view,
// 0 + 200 < 282, so the target is 82. A row above t aligns to the top; a row already in view keeps
// t.
int MyListControl::ScrollTargetForIndex(int index, int t, const Layout& layout) const {
    const int64_t rowTop = int64_t(layout.cellHeight) * (index / layout.columns);
    const int64_t height = layout.content.bottom;
    int64_t target = t;
    if (rowTop < t)
        target = rowTop;
    else if (t + height < rowTop + layout.cellHeight)
        target = rowTop + layout.cellHeight - height;
    return ClampInt(target, 0, layout.maxScroll);
}

void MyListControl::ScrollIntoView(int index) {
    // Built on the target, not the current offset, so repeated moves during an animation add up.
    ScrollTo(ScrollTargetForIndex(index, scrollTarget, GetLayout()), true);
}

MyListControl::Entry MyListControl::MakeEntry(const LauncherItem& item) const {
    Entry entry;
    entry.path = item.target;
    entry.customName = !item.name.empty();
    entry.text = XString(entry.customName ? item.name : ItemTextFromPath(item.target));
    return entry;
}

void MyListControl::AttachIcon(Entry& entry) {
    const auto found = iconMap.find(entry.path);
    if (found != iconMap.end())
        entry.icon = found->second;
    else
        RequestIcon(entry.path, iconSize);
}

void MyListControl::ShowItems(const std::vector<LauncherItem>& items) {
    CancelGesture();
    entries.clear();
    entries.reserve(items.size());
    for (const LauncherItem& item : items) {
        // The icon is attached after the push, to the entry as it sits in the vector.
        entries.push_back(MakeEntry(item));
        AttachIcon(entries.back());
    }
    focus = anchor = hoverIndex = -1;
    scrollOffset = scrollTarget = 0;
    Repaint();
}

// Index runs 0..size; focus and anchor move with the entries they pointed at.
void MyListControl::InsertEntry(int index, const LauncherItem& item) {
    Entry entry = MakeEntry(item);
    AttachIcon(entry);
    entries.insert(entries.begin() + index, std::move(entry));
    if (focus >= index) ++focus;
    if (anchor >= index) ++anchor;
}

void MyListControl::UpdateEntry(int index, const LauncherItem& item) {
    Entry entry = MakeEntry(item);
    entry.selected = entries[size_t(index)].selected;
    AttachIcon(entry);
    // Without a custom name the text comes from the path, so a new request brings back the display
    // name, which only results carry, even when the map already had the icon.
    if (!entry.customName) RequestIcon(entry.path, iconSize);
    entries[size_t(index)] = std::move(entry);
    Repaint();
}

void MyListControl::RemoveEntries(std::vector<int> indices) {
    // Erasing from the highest index down keeps the lower indices valid; the indices must be in
    // range and distinct.
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    for (int index : indices) entries.erase(entries.begin() + index);
    const int last = int(entries.size()) - 1;
    // Focus and anchor are clamped to the new last entry, not remapped.
    focus = entries.empty() ? -1 : std::min(focus, last);
    anchor = entries.empty() ? -1 : std::min(anchor, last);
    hoverIndex = -1;
    // Fewer rows can lower maxScroll, so offset and target are clamped to it.
    const int clamped = ClampInt(scrollOffset, 0, GetLayout().maxScroll);
    scrollTarget = clamped;
    scrollOffset = clamped;
    Repaint();
}

std::vector<int> MyListControl::GetSelectedIndices() const {
    std::vector<int> indices;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].selected) indices.push_back(int(i));
    return indices;
}

std::vector<int> MyListControl::GetMissingIndices() const {
    std::vector<int> indices;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].missing) indices.push_back(int(i));
    return indices;
}

void MyListControl::SelectOnly(int index) {
    for (Entry& entry : entries) entry.selected = false;
    // -1 clears the selection and the focus; the anchor is left as it was.
    if (index >= 0) entries[size_t(index)].selected = true;
    focus = index;
}

void MyListControl::SelectRange(int a, int b) {
    const int low = std::min(a, b), high = std::max(a, b);
    // Inclusive of both ends, in either order; focus and anchor are not changed.
    for (size_t i = 0; i < entries.size(); ++i) entries[i].selected = int(i) >= low && int(i) <= high;
}

void MyListControl::SelectAll() {
    for (Entry& entry : entries) entry.selected = true;
    Repaint();
}

void MyListControl::SetSelection(const std::vector<int>& indices) {
    for (Entry& entry : entries) entry.selected = false;
    for (int index : indices) entries[size_t(index)].selected = true;
    focus = -1;
    // An empty list clears the focus but leaves the anchor; otherwise both go to the lowest index.
    if (!indices.empty()) {
        focus = anchor = *std::min_element(indices.begin(), indices.end());
        ScrollIntoView(focus);
    }
    Repaint();
}

void MyListControl::RequestIcons() {
    // Pointers into entries stay valid because the loop does not change the vector.
    std::vector<const std::wstring*> asked;
    for (const Entry& entry : entries) {
        bool seen = false;
        for (const std::wstring* path : asked) seen = seen || *path == entry.path;
        if (seen) continue;
        asked.push_back(&entry.path);
        RequestIcon(entry.path, iconSize);
    }
}

void MyListControl::RequestIcon(const std::wstring& path, int size) { loader.Enqueue(path, size); }

void MyListControl::TakeIconResults() {
    std::vector<IconLoader::Result> taken = loader.TakeResults();
    ApplyIconResults(taken);
}

void MyListControl::ApplyIconResults(std::vector<IconLoader::Result>& results) {
    if (results.empty()) return;
    const int current = GetIconSize();
    for (IconLoader::Result& result : results) {
        // The current size is measured again, so a result asked for at an earlier size is
        // destroyed.
        if (result.size != current) {
            if (result.icon) DestroyIcon(result.icon);
            result.icon = nullptr;
            continue;
        }
        for (Entry& entry : entries) {
            if (entry.path != result.path) continue;
            // A result without an icon keeps the entry's earlier icon but still sets the missing
            // flag and the name.
            if (result.icon) entry.icon = result.icon;
            entry.missing = !result.exists;
            if (!entry.customName && !result.displayName.empty()) entry.text = XString(result.displayName);
        }
        if (result.icon) {
            HICON& held = iconMap[result.path];
            // Every entry of this path was just moved to the new icon, so destroying the old one
            // leaves none pointing at it.
            if (held && held != result.icon) DestroyIcon(held);
            held = result.icon;
            // Nulled so the result's destructor does not destroy the icon the map now owns.
            result.icon = nullptr;
        }
    }
    Repaint();
}

void MyListControl::FlushIcons() {
    // Entries let go first, so none borrows an icon destroyed before new results arrive.
    for (Entry& entry : entries) entry.icon = nullptr;
    for (auto& node : iconMap)
        if (node.second) DestroyIcon(node.second);
    iconMap.clear();
    RequestIcons();
}
