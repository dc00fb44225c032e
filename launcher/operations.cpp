/*
 * Changes the launcher's groups and items. Each operation copies state.groups, edits the copy and
 * hands it to CommitChange together with the index of the group to make current. Only when that
 * succeeds does it update the list control or call RefreshViews. The free functions hold the
 * target comparison, insertion, block-move and index arithmetic. Renaming is split in two:
 * StartItemRename or StartGroupRename open renameEditor and record renameKind, renameIndex and
 * renameTarget, and ApplyRename later reads the editor's result against that record.
 */
#include "launcher/operations.h"

#include <algorithm>
#include <climits>

#include "common/lang.h"
#include "common/dpi.h"
#include "launcher/mainwnd.h"
#include "skin/controls/controltext.h"

namespace {

std::wstring LanguageText(const wchar_t* key) {
    const wchar_t* text = XLangManager::Instance().GetText(key, L"TEXT");
    return text ? text : L"";
}

// The item targets of a group, in order.
std::vector<std::wstring> Targets(const LauncherGroup& group) {
    std::vector<std::wstring> targets;
    targets.reserve(group.items.size());
    for (const LauncherItem& item : group.items) targets.push_back(item.target);
    return targets;
}

bool ContainsTarget(const std::vector<std::wstring>& targets, const std::wstring& target) {
    for (const std::wstring& other : targets)
        if (SameTarget(other, target)) return true;
    return false;
}

bool ValidIndex(int index, size_t count) { return index >= 0 && size_t(index) < count; }

}  // namespace

bool SameTarget(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;   // ordinal upper-casing keeps every length
    // CompareStringOrdinal takes int lengths, so longer strings fall back to an exact,
    // case-sensitive comparison.
    if (a.size() > size_t(INT_MAX)) return a == b;
    // TRUE ignores case, so "C:\App.exe" and "c:\app.EXE" count as the same target.
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

bool GroupHasTarget(const LauncherGroup& group, const std::wstring& target) {
    for (const LauncherItem& item : group.items)
        if (SameTarget(item.target, target)) return true;
    return false;
}

std::wstring UniqueGroupName(const std::vector<LauncherGroup>& groups) {
    return UniqueGroupName(groups, LanguageText(L"TEXT_NEW_GROUP"));
}

// Group names are compared exactly, unlike targets. With "New group" and "New group 2" taken, the
// result is "New group 3".
std::wstring UniqueGroupName(const std::vector<LauncherGroup>& groups, const std::wstring& base) {
    auto taken = [&groups](const std::wstring& name) {
        return std::any_of(groups.begin(), groups.end(), [&name](const LauncherGroup& g) { return g.name == name; });
    };
    if (!taken(base)) return base;
    // More groups than candidates cannot be taken, so the loop ends by count + 2.
    for (size_t number = 2;; ++number) {
        std::wstring candidate = base + L" " + std::to_wstring(number);
        if (!taken(candidate)) return candidate;
    }
}

// A negative or too-large position appends at the end. New paths go in one after another from the
// start position, in input order. Each path is checked against the group as it grows, so a path
// repeated in the input counts as a duplicate after its first copy. Example: 3 items, position 1,
// paths A and B with B present: A lands at 1, added is {1}, duplicates is {B}.
PathInsertion InsertPaths(LauncherGroup& group, const std::vector<std::wstring>& paths, int position) {
    PathInsertion result;
    const size_t count = group.items.size();
    const size_t start = position < 0 || size_t(position) > count ? count : size_t(position);
    for (const std::wstring& path : paths) {
        if (GroupHasTarget(group, path)) {
            result.duplicates.push_back(path);
            continue;
        }
        const size_t at = start + result.added.size();
        group.items.insert(group.items.begin() + at, LauncherItem{path, L"", L"", L""});
        result.added.push_back(int(at));
    }
    return result;
}

// Expects the selection in ascending order. A contiguous block dropped inside itself or at either
// of its edges stays where it is. Selection {2,3}: positions 2, 3 and 4 give false, 5 gives true.
// A gapped selection such as {2,4} always changes.
bool BlockMoveChanges(const std::vector<int>& selection, int position, size_t count) {
    if (selection.empty() || position < 0 || size_t(position) > count) return false;
    const int first = selection.front(), last = selection.back();
    const bool contiguous = size_t(last - first) + 1 == selection.size();
    return !(contiguous && first <= position && position <= last + 1);
}

// Takes the group count before the delete. Deleting a group before the current one, or deleting
// the current one when it is last, moves the index one left. The result is clamped to the new last
// index, count - 2. Count 4: current 3 with index 3 gives 2, current 2 with index 0 gives 1,
// current 1 with index 2 stays 1.
size_t CurrentAfterDelete(size_t count, size_t current, size_t index) {
    int64_t next = int64_t(current);
    if (index < current || current + 1 == count) --next;
    return size_t(std::clamp<int64_t>(next, 0, int64_t(count) - 2));
}

// --- The main window's operations ---------------------------------------------------------------

void CMainWnd::Undo() {
    if (state.undo.empty()) return;
    UndoSnapshot snapshot = std::move(state.undo.back());
    state.undo.pop_back();
    // The targets seen before the undo let the items it brings back be selected afterwards. This
    // happens only when the current group stays the same.
    const std::vector<std::wstring> before = Targets(state.groups[state.current]);
    const size_t beforeIndex = state.current;
    if (!CommitChange(snapshot.groups, snapshot.current, false)) {
        // The snapshot is the only copy of that state: keep it for the next try.
        state.undo.push_back(std::move(snapshot));
        return;
    }
    RefreshViews();
    if (state.current != beforeIndex || !list) return;
    std::vector<int> restored;
    const std::vector<LauncherItem>& items = state.groups[state.current].items;
    for (size_t i = 0; i < items.size(); ++i)
        if (!ContainsTarget(before, items[i].target)) restored.push_back(int(i));
    list->SetSelection(restored);
}

void CMainWnd::AddFiles(const std::vector<std::wstring>& paths, int group, int position) {
    // When every path is a duplicate, nothing is committed, but the existing matches are still
    // selected below.
    if (!ValidIndex(group, state.groups.size())) return;
    std::vector<LauncherGroup> next = state.groups;
    const PathInsertion insertion = InsertPaths(next[size_t(group)], paths, position);
    if (!insertion.added.empty() && !CommitChange(std::move(next), state.current, true)) return;
    // The list shows only the current group, so a drop on another tab's group changes no entries.
    if (size_t(group) != state.current || !list) return;
    const std::vector<LauncherItem>& items = state.groups[state.current].items;
    for (int index : insertion.added) list->InsertEntry(index, items[size_t(index)]);
    std::vector<int> selection = insertion.added;
    for (size_t i = 0; i < items.size(); ++i)
        if (ContainsTarget(insertion.duplicates, items[i].target)) selection.push_back(int(i));
    // The selection is the new indices plus every item matching a duplicate, sorted with repeats
    // removed.
    std::sort(selection.begin(), selection.end());
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    list->SetSelection(selection);
}

void CMainWnd::RemoveItems(std::vector<int> indices) {
    // Sorted descending with repeats removed, so each erase leaves the lower indices still valid.
    // The front is then the largest index and the back the smallest, and together they bound-check
    // the whole set.
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    const std::vector<LauncherItem>& items = state.groups[state.current].items;
    if (indices.empty() || !ValidIndex(indices.front(), items.size()) || indices.back() < 0) return;
    // Removing two or more items asks for confirmation first. A single item goes without asking.
    if (indices.size() >= 2) {
        const std::wstring count = std::to_wstring(indices.size());
        const std::wstring question = GetTextWithArg(L"TEXT_REMOVE_ITEMS_CONFIRM", count.c_str()).ToStd();
        if (ShowMessage(window, question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    std::vector<LauncherGroup> next = state.groups;
    std::vector<LauncherItem>& nextItems = next[state.current].items;
    for (int index : indices) nextItems.erase(nextItems.begin() + index);
    if (CommitChange(std::move(next), state.current, true) && list) list->RemoveEntries(indices);
}

void CMainWnd::MoveItemsToGroup(const std::vector<int>& indices, int group) {
    if (indices.empty() || !ValidIndex(group, state.groups.size()) || size_t(group) == state.current) return;
    std::vector<LauncherGroup> next = state.groups;
    std::vector<LauncherItem>& source = next[state.current].items;
    LauncherGroup& target = next[size_t(group)];
    std::vector<int> moved;
    for (int index : indices) {
        if (!ValidIndex(index, source.size())) continue;
        // An item whose target already exists in the destination is not copied, but it still
        // leaves the source, which merges it into the existing one.
        if (!GroupHasTarget(target, source[size_t(index)].target)) target.items.push_back(source[size_t(index)]);
        moved.push_back(index);
    }
    if (moved.empty()) return;
    std::sort(moved.begin(), moved.end(), std::greater<int>());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    for (int index : moved) source.erase(source.begin() + index);
    if (CommitChange(std::move(next), state.current, true) && list) list->RemoveEntries(moved);
}

void CMainWnd::MoveItems(int position) {
    if (!list) return;
    const std::vector<int> selection = list->GetSelectedIndices();
    const size_t count = state.groups[state.current].items.size();
    // The list entries must match the group's items one to one, because MoveBlock is applied to
    // both in the same way.
    if (list->entries.size() != count || !BlockMoveChanges(selection, position, count)) return;
    std::vector<LauncherGroup> next = state.groups;
    // MoveBlock returns where the block starts after the move. The selection, focus and anchor are
    // then set around that block.
    const int start = MoveBlock(next[state.current].items, selection, position);
    if (!CommitChange(std::move(next), state.current, true)) return;
    MoveBlock(list->entries, selection, position);
    for (size_t i = 0; i < list->entries.size(); ++i)
        list->entries[i].selected = int(i) >= start && i < size_t(start) + selection.size();
    list->focus = list->anchor = start;
    list->hoverIndex = -1;
    list->Repaint();
}

void CMainWnd::ShowItemOptions(int index) {
    const std::vector<LauncherItem>& items = state.groups[state.current].items;
    if (!ValidIndex(index, items.size())) return;
    const LauncherItem& item = items[size_t(index)];
    // Uses the text the list shows, or else the item's name, or else text taken from its path.
    const std::wstring shown = list && size_t(index) < list->entries.size() ? list->entries[size_t(index)].text.ToStd()
                               : item.name.empty()                           ? ItemTextFromPath(item.target)
                                                                             : item.name;
    std::wstring name = shown, arguments = item.arguments, startFolder = item.startFolder;
    if (!RunItemOptionsDialog(name, arguments, startFolder)) return;
    std::vector<LauncherGroup> next = state.groups;
    LauncherItem& changed = next[state.current].items[size_t(index)];
    // The name is stored only when the user changed it, so an unnamed item keeps showing text from
    // its path.
    if (name != shown) changed.name = name;
    changed.arguments = arguments;
    changed.startFolder = startFolder;
    if (CommitChange(std::move(next), state.current, true) && list && size_t(index) < list->entries.size())
        list->UpdateEntry(index, state.groups[state.current].items[size_t(index)]);
}

void CMainWnd::StartItemRename(int index) {
    const std::vector<LauncherItem>& items = state.groups[state.current].items;
    if (!list || !ValidIndex(index, items.size()) || size_t(index) >= list->entries.size()) return;
    list->SetSelection({index});
    list->SetRenaming(true);
    // renameKind 1 marks an item rename, 2 a group rename and 0 none. renameTarget lets
    // ApplyRename refuse when another item has moved to that index in the meantime.
    renameKind = 1;
    renameIndex = index;
    renameTarget = items[size_t(index)].target;
    HFONT font = list->text ? list->text->GetHFont() : nullptr;
    if (!OpenRenameEditor(list->GetItemTextRect(index), list->entries[size_t(index)].text.ToStd(), font, true)) {
        renameKind = 0;
        list->SetRenaming(false);
    }
}

void CMainWnd::StartGroupRename(int index) {
    if (!ValidIndex(index, state.groups.size())) return;
    renameKind = 2;
    renameIndex = index;
    renameEditor.Finish(false);
    RECT rect{};
    HFONT font = nullptr;
    // When the tab rectangle cannot be found or the editor fails to open, renameKind goes back to
    // 0, so a later ApplyRename does nothing.
    if (!tabBar || !GroupRenameRect(size_t(index), rect, font) ||
        !OpenRenameEditor(rect, state.groups[size_t(index)].name, font, false))
        renameKind = 0;
}

void CMainWnd::ApplyRename(bool commit) {
    const int kind = renameKind;
    // The kind is cleared before anything can return early, so each started rename is applied at
    // most once.
    renameKind = 0;
    if (list) {
        list->SetRenaming(false);
        skin.SetFocus(list);
    }
    if (!commit) return;
    const std::wstring text = RenameResult();
    // An empty result, or one equal to the current text, commits nothing.
    if (text.empty()) return;
    if (kind == 2) {
        if (!ValidIndex(renameIndex, state.groups.size()) || state.groups[size_t(renameIndex)].name == text) return;
        std::vector<LauncherGroup> next = state.groups;
        next[size_t(renameIndex)].name = text;
        if (CommitChange(std::move(next), state.current, true)) RefreshViews();
    } else if (kind == 1) {
        const std::vector<LauncherItem>& items = state.groups[state.current].items;
        if (!list || !ValidIndex(renameIndex, items.size()) || size_t(renameIndex) >= list->entries.size()) return;
        if (items[size_t(renameIndex)].target != renameTarget) return;
        if (list->entries[size_t(renameIndex)].text.ToStd() == text) return;
        std::vector<LauncherGroup> next = state.groups;
        next[state.current].items[size_t(renameIndex)].name = text;
        if (CommitChange(std::move(next), state.current, true))
            list->UpdateEntry(renameIndex, state.groups[state.current].items[size_t(renameIndex)]);
    }
}

void CMainWnd::NewGroup() {
    std::vector<LauncherGroup> next = state.groups;
    // The new group is committed as the current one, then its tab is opened for renaming.
    next.push_back({UniqueGroupName(state.groups), {}});
    const size_t index = next.size() - 1;
    if (!CommitChange(std::move(next), index, true)) return;
    RefreshViews();
    StartGroupRename(int(index));
}

void CMainWnd::DeleteGroup(int index) {
    const size_t count = state.groups.size();
    // At least one group always remains.
    if (count < 2 || !ValidIndex(index, count)) return;
    std::vector<LauncherGroup> next = state.groups;
    next.erase(next.begin() + index);
    if (CommitChange(std::move(next), CurrentAfterDelete(count, state.current, size_t(index)), true)) RefreshViews();
}

void CMainWnd::MoveGroup(int index, int direction) {
    const size_t count = state.groups.size();
    if ((direction != -1 && direction != 1) || !ValidIndex(index, count) || !ValidIndex(index + direction, count))
        return;
    const size_t a = size_t(index), b = size_t(index + direction);
    std::vector<LauncherGroup> next = state.groups;
    std::swap(next[a], next[b]);
    // The current index follows the group that moved: with groups 1 and 2 swapped, current 1
    // becomes 2.
    size_t current = state.current;
    if (current == a)
        current = b;
    else if (current == b)
        current = a;
    if (CommitChange(std::move(next), current, true)) RefreshViews();
}


bool CMainWnd::OpenRenameEditor(const RECT& rect, const std::wstring& text, HFONT font, bool multiLine) {
    return renameEditor.Create(window, rect, XString(text), font, multiLine);
}

std::wstring CMainWnd::RenameResult() { return renameEditor.result.ToStd(); }

bool CMainWnd::GroupRenameRect(size_t index, RECT& rect, HFONT& font) {
    if (!tabBar) return false;
    // Layout runs first so that the tab rectangles are up to date before they are read.
    tabBar->Layout();
    if (index >= tabBar->tabs.size()) return false;
    const RECT& tab = tabBar->tabs[index].rect;
    if (tab.right <= tab.left || tab.bottom <= tab.top) return false;
    const int dpi = tabBar->settings && tabBar->settings->dpi ? tabBar->settings->dpi : XDpi::Instance().systemDpi;
    font = tabBar->text ? tabBar->text->GetHFont() : nullptr;
    TEXTMETRICW metrics{};
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    // The tab font is selected into the screen DC only for measuring, then restored before the DC
    // is released.
    HGDIOBJ old = font ? SelectObject(screen, font) : nullptr;
    const bool measured = GetTextMetricsW(screen, &metrics) != FALSE;
    if (old) SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    if (!measured) return false;
    // Spacings scale from 96 dpi: at 144 dpi s2 = 3 and s3 = 4. The edit box is centred on the
    // text height and grows by two border widths above and below. Tab height 30 at 96 dpi with h =
    // 16 and b = 1 gives v = 5 and a box from 3 to 23.
    const int s2 = 2 * dpi / 96, s3 = 3 * dpi / 96, h = metrics.tmHeight, b = GetSystemMetrics(SM_CYBORDER);
    const int v = (tab.bottom - tab.top - s3 - h) / 2;
    rect = {tab.left + s2, v - 2 * b, tab.right - s2, v + 2 * b + h};
    // The tab rectangle is relative to the tab bar, so it is shifted by the bar's position. A
    // right-to-left bar measures x from the skin's right edge.
    const int dx = tabBar->settings && tabBar->settings->rightToLeft
                       ? (skin.rect.right - skin.rect.left) - tabBar->rect.left
                       : tabBar->rect.left;
    OffsetRect(&rect, dx, tabBar->rect.top);
    return true;
}
