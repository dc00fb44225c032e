// The pure steps of the launcher's group and item operations: item identity, the name of a new
// group, the insertion of dropped paths with their duplicate rule, the block move of a
// selection and the current group after a delete. The main window's operations
// (operations.cpp) run them on a copy of the groups before committing it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "launcher/store.h"

// Whether two targets name the same item: CompareStringOrdinal ignoring case.
bool SameTarget(const std::wstring& a, const std::wstring& b);
// Whether group holds an item with the target (SameTarget).
bool GroupHasTarget(const LauncherGroup& group, const std::wstring& target);

// The first of base, base + " 2", base + " 3", ... that equals no group name (case-sensitive);
// base is TEXT_NEW_GROUP.
std::wstring UniqueGroupName(const std::vector<LauncherGroup>& groups);
// The same with a base of the caller's.
std::wstring UniqueGroupName(const std::vector<LauncherGroup>& groups, const std::wstring& base);

// What inserting paths into a group did.
struct PathInsertion {
    std::vector<int> added;                 // indices of the new items, in path order
    std::vector<std::wstring> duplicates;   // paths skipped because the group held them
};
// Inserts one item (target = path) per path at position + the number added so far, so that
// the new items keep the paths' order; a path whose target the group already holds (including
// items added by this call) is skipped. A negative position, or one past the end, appends.
PathInsertion InsertPaths(LauncherGroup& group, const std::vector<std::wstring>& paths, int position);

// Whether moving the selected indices (ascending, valid) as one block to insertion position p
// changes anything: false for an empty selection, p outside 0..count, or a contiguous run
// first..last with first <= p <= last + 1.
bool BlockMoveChanges(const std::vector<int>& selection, int position, size_t count);
// Takes the selected elements out in order and inserts them at p - k (k = selected indices
// below p); returns that index, where the block now starts. The move must change something
// (BlockMoveChanges).
template <typename T>
int MoveBlock(std::vector<T>& elements, const std::vector<int>& selection, int position) {
    std::vector<T> block, rest;
    block.reserve(selection.size());
    rest.reserve(elements.size());
    size_t next = 0;
    int below = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (next < selection.size() && size_t(selection[next]) == i) {
            block.push_back(std::move(elements[i]));
            if (int(i) < position) ++below;
            ++next;
        } else {
            rest.push_back(std::move(elements[i]));
        }
    }
    const int start = position - below;
    rest.insert(rest.begin() + start, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    elements = std::move(rest);
    return start;
}

// The current group after deleting group index of count groups (count > 1, index valid): one to
// the left when the deleted group was left of the current one or the current one was the last,
// else unchanged; limited to 0..count - 2.
size_t CurrentAfterDelete(size_t count, size_t current, size_t index);
