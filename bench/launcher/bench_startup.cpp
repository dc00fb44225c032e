// Launcher start-up: from CreateProcessW to the first painted frame (the window visible and
// the skin's title-bar colour on the screen), median of 20 warm runs, with 0 and with 200
// items in the registry; the process's private memory one second later; each run ended by
// WM_CLOSE with exit code 0 checked (and the working set, where PrivateUsage is not given). The same, side by side, for a trivial program with one
// 640 x 480 window filled in WM_PAINT. Needs a display (tools/wine-session.sh).
//   launcher_bench <folder of Tovikdock.exe and skin.zip> <trivial.exe>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 20;
constexpr int kWarmUp = 2;
constexpr DWORD kFrameTimeoutMs = 30000;
constexpr COLORREF kTitleBar = RGB(0x2B, 0x57, 0x97);   // the default skin's, and the trivial fill

struct Target {
    std::wstring commandLine;
    const wchar_t* windowClass;
    // The screen point whose colour tells that the first frame is painted.
    POINT (*probe)(const RECT& window);
};

struct Run {
    double ms = -1;
    double privateMb = -1;
    double workingSetMb = -1;
    bool ok = false;
};

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 24 && std::abs(GetGValue(a) - GetGValue(b)) <= 24 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 24;
}

Run Measure(const Target& target) {
    Run run;
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    std::wstring line = target.commandLine;
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return run;
    HDC screen = GetDC(nullptr);
    HWND window = nullptr;
    for (;;) {
        QueryPerformanceCounter(&now);
        const double ms = double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
        if (ms > kFrameTimeoutMs) break;
        if (!window) window = FindWindowW(target.windowClass, nullptr);
        if (window && IsWindowVisible(window)) {
            RECT rect{};
            GetWindowRect(window, &rect);
            const POINT p = target.probe(rect);
            if (Near(GetPixel(screen, p.x, p.y), kTitleBar)) {
                run.ms = ms;
                break;
            }
        }
        Sleep(1);
    }
    ReleaseDC(nullptr, screen);
    Sleep(1000);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(process.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
    {
        run.privateMb = double(counters.PrivateUsage) / (1024.0 * 1024.0);
        run.workingSetMb = double(counters.WorkingSetSize) / (1024.0 * 1024.0);
    }
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 1;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.ok = run.ms >= 0 && code == 0;
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Result {
    double ms, mb, workingSetMb;
    int failed;
};

Result Series(const Target& target) {
    std::vector<double> times, memory, workingSet;
    int failed = 0;
    for (int i = 0; i < kWarmUp + kRuns; ++i) {
        const Run run = Measure(target);
        if (!run.ok) ++failed;
        if (i < kWarmUp || !run.ok) continue;
        times.push_back(run.ms);
        memory.push_back(run.privateMb);
        workingSet.push_back(run.workingSetMb);
    }
    return {Median(times), Median(memory), Median(workingSet), failed};
}

void SeedItems(int count) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tovikdock");
    if (count == 0) return;
    std::wstring names = std::wstring(L"General") + L'\0' + L'\0';
    std::wstring items;
    for (int i = 0; i < count; ++i)
        items += L"C:\\Programs\\Tool" + std::to_wstring(i) + L"\\tool.exe" + L'\x1F' + L"Tool " +
                 std::to_wstring(i) + L'\x1F' + L'\x1F' + L'\0';
    items += L'\0';
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tovikdock", L"GroupNames", REG_MULTI_SZ, names.data(),
                    DWORD(names.size() * sizeof(wchar_t)));
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tovikdock", L"Group0", REG_MULTI_SZ, items.data(),
                    DWORD(items.size() * sizeof(wchar_t)));
}

POINT LauncherProbe(const RECT& r) { return {r.right - 120, r.top + 4}; }
POINT TrivialProbe(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fputs("usage: launcher_bench <folder of Tovikdock.exe> <trivial.exe>\n", stderr);
        return 2;
    }
    const Target launcher{L"\"" + std::wstring(argv[1]) + L"\\Tovikdock.exe\"", L"TovikdockClass", LauncherProbe};
    const Target trivial{L"\"" + std::wstring(argv[2]) + L"\"", L"TovikTrivialClass", TrivialProbe};

    printf("start to first painted frame, median of %d warm runs; private memory 1 s later\n", kRuns);
    int failures = 0;
    for (int items : {0, 200}) {
        SeedItems(items);
        const Result ours = Series(launcher);
        const Result reference = Series(trivial);
        failures += ours.failed + reference.failed;
        printf("%3d items: launcher %7.1f ms | trivial %7.1f ms | ratio %.2f\n", items, ours.ms, reference.ms,
               ours.ms / reference.ms);
        // Wine answers PrivateUsage of another process with 0; the working set is given beside it.
        printf("           private %6.1f MB / %6.1f MB, working set %6.1f MB / %6.1f MB | ratio %.2f (working set)\n",
               ours.mb, reference.mb, ours.workingSetMb, reference.workingSetMb,
               ours.workingSetMb / reference.workingSetMb);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tovikdock");
    if (failures) printf("%d run(s) failed: no frame within %u ms or an exit code other than 0\n", failures,
                         unsigned(kFrameTimeoutMs));
    return failures ? 1 : 0;
}
