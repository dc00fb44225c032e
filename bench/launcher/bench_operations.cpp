// The cost of committed changes: one CommitChange (every group saved, then the undo snapshot) on
// a store of 20 groups of 150 items, over writing the same bytes as one registry value in the
// same run; a drop of 1,000 new paths onto a group of 1,000 items (each path tested against every
// item), over copying the group vector that every operation copies anyway; and the private
// memory that 30 commits (a full undo stack) add. Run it under Wine (tools/wine-run.sh); no
// display needed. The store is a key of its own under HKEY_CURRENT_USER, deleted at the end.
//   ops_bench
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/skin/bench_util.h"
#include "launcher/operations.h"
#include "launcher/store.h"

namespace {

constexpr int kGroups = 20;
constexpr int kItemsPerGroup = 150;
constexpr int kCommits = 30;
constexpr int kDropItems = 1000;
constexpr int kDropPaths = 1000;
constexpr int kDropRounds = 5;

std::wstring ItemPath(int group, int item) {
    return L"C:\\Program Files\\Vendor " + std::to_wstring(group) + L"\\Tool " + std::to_wstring(item) +
           L"\\bin\\tool" + std::to_wstring(item) + L".exe";
}

std::vector<LauncherGroup> MakeGroups() {
    std::vector<LauncherGroup> groups;
    for (int g = 0; g < kGroups; ++g) {
        LauncherGroup group{L"Group " + std::to_wstring(g), {}};
        for (int i = 0; i < kItemsPerGroup; ++i)
            group.items.push_back({ItemPath(g, i), i % 3 ? L"" : L"Tool " + std::to_wstring(i), i % 5 ? L"" : L"--quiet",
                                   L""});
        groups.push_back(std::move(group));
    }
    return groups;
}

// The bytes SaveGroups writes for the group values, as one block.
std::vector<uint8_t> StoredBytes(const std::vector<LauncherGroup>& groups) {
    std::wstring data;
    for (const LauncherGroup& group : groups) {
        for (const LauncherItem& item : group.items) data += BuildItemString(item) + L'\0';
        data += L'\0';
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    return std::vector<uint8_t>(bytes, bytes + data.size() * sizeof(wchar_t));
}

SIZE_T PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    // Wine leaves PrivateUsage at 0; its commit charge is PagefileUsage, as on Windows.
    return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

}  // namespace

int wmain() {
    const std::wstring subKey = L"Software\\TovikdockBench\\" + std::to_wstring(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, subKey.c_str());
    LauncherRegistry key(HKEY_CURRENT_USER, subKey);

    // --- One committed change, side by side with one value of the same bytes -------------------
    const SIZE_T memoryBefore = PrivateBytes();
    LauncherGroupState state;
    state.groups = MakeGroups();
    if (!SaveGroups(key, state.groups, 0)) {
        printf("the store cannot be written\n");
        return 1;
    }
    const std::vector<uint8_t> block = StoredBytes(state.groups);
    std::vector<double> commits, singles;
    for (int round = 0; round < kCommits; ++round) {
        std::vector<LauncherGroup> next = state.groups;
        next[size_t(round % kGroups)].items[0].name = L"Renamed " + std::to_wstring(round);
        double start = Now();
        if (!state.Commit(key, std::move(next), 0, true)) {
            printf("commit %d failed\n", round);
            return 1;
        }
        commits.push_back(Now() - start);
        start = Now();
        key.Write(L"OneValue", REG_BINARY, block.data(), DWORD(block.size()));
        singles.push_back(Now() - start);
    }
    const SIZE_T memoryAfter = PrivateBytes();
    const double commitMs = Median(commits) * 1000.0, singleMs = Median(singles) * 1000.0;
    printf("CommitChange on %d groups of %d items (%zu bytes of group values), median of %d commits\n", kGroups,
           kItemsPerGroup, block.size(), kCommits);
    printf("  commit %8.3f ms | one value of the same bytes %8.3f ms | ratio %.1f\n", commitMs, singleMs,
           commitMs / singleMs);
    printf("  private memory added by the groups and %zu undo snapshots: %.1f MiB (%.1f MiB of item text "
           "per copy of the groups)\n",
           state.undo.size(), double(memoryAfter - memoryBefore) / 1048576.0, double(block.size()) / 1048576.0);

    // --- A drop of new paths onto a large group --------------------------------------------------
    LauncherGroup big{L"Big", {}};
    for (int i = 0; i < kDropItems; ++i) big.items.push_back({ItemPath(0, i), L"", L"", L""});
    std::vector<std::wstring> paths;
    for (int i = 0; i < kDropPaths; ++i) paths.push_back(ItemPath(1, i));
    std::vector<double> drops, copies;
    size_t added = 0;
    for (int round = 0; round < kDropRounds; ++round) {
        double start = Now();
        LauncherGroup copy = big;
        copies.push_back(Now() - start);
        start = Now();
        added = InsertPaths(copy, paths, -1).added.size();
        drops.push_back(Now() - start);
    }
    const double dropMs = Median(drops) * 1000.0, copyMs = Median(copies) * 1000.0;
    printf("Drop of %d new paths onto a group of %d items (%zu added), median of %d\n", kDropPaths, kDropItems, added,
           kDropRounds);
    printf("  duplicate test and insert %8.3f ms | copy of the group %8.3f ms | ratio %.1f\n", dropMs, copyMs,
           dropMs / copyMs);

    RegDeleteTreeW(HKEY_CURRENT_USER, subKey.c_str());
    return 0;
}
