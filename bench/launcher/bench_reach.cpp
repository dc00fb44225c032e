// Reaching the hidden launcher:
//  1. From the hot key (Ctrl+Alt+L typed with SendInput) to the hidden window shown and its
//     title bar painted on the screen, median of 20 (after 2 warm-up rounds), beside ShowWindow
//     of the trivial program's hidden window to its first paint, in the same run.
//  2. The UI thread's CPU time over an idle period (60 s unless given) with the hot corner's
//     100 ms poll running, beside the same period with a 100 ms timer whose handler is empty.
// Needs a display; run it inside tools/wine-session.sh:
//   launcher_reach_bench <folder of Tovikdock.exe and skin.zip> <trivial.exe> [idle seconds]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/mainwnd.h"
#include "launcher/regkey.h"

namespace {

constexpr int kRuns = 20;
constexpr int kWarmUp = 2;
constexpr double kTimeoutMs = 10000;
constexpr COLORREF kTitleBar = RGB(0x2B, 0x57, 0x97);   // the default skin's, and the trivial fill
constexpr UINT_PTR kEmptyTimer = 77;

double Now() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 24 && std::abs(GetGValue(a) - GetGValue(b)) <= 24 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 24;
}

// Waits until the window's probe pixel shows (or, with painted false, no longer shows) the
// title-bar colour; the time it took in ms, or -1.
double WaitForProbe(HWND window, POINT (*probe)(const RECT&), bool painted, double start) {
    HDC screen = GetDC(nullptr);
    double result = -1;
    while (Now() - start < kTimeoutMs) {
        RECT rect{};
        GetWindowRect(window, &rect);
        const POINT p = probe(rect);
        const bool shows = IsWindowVisible(window) && Near(GetPixel(screen, p.x, p.y), kTitleBar);
        if (shows == painted && (painted || !IsWindowVisible(window))) {
            result = Now() - start;
            break;
        }
        Sleep(1);
    }
    ReleaseDC(nullptr, screen);
    return result;
}

POINT LauncherProbe(const RECT& r) { return {r.right - 120, r.top + 4}; }
POINT TrivialProbe(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void TypeHotKey() {
    INPUT inputs[6] = {};
    const WORD keys[3] = {VK_CONTROL, VK_MENU, 'L'};
    for (int i = 0; i < 3; ++i) {
        inputs[i].type = inputs[5 - i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = inputs[5 - i].ki.wVk = keys[i];
        inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    SendInput(6, inputs, sizeof(INPUT));
}

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Process {
    PROCESS_INFORMATION info{};
    HWND window = nullptr;
    bool Start(std::wstring line, const wchar_t* windowClass) {
        STARTUPINFOW startup{sizeof(startup)};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
            return false;
        const double start = Now();
        while (!window && Now() - start < kTimeoutMs) {
            window = FindWindowW(windowClass, nullptr);
            Sleep(5);
        }
        return window != nullptr;
    }
    DWORD Stop() {
        DWORD code = 1;
        if (!info.hProcess) return code;
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0)
            GetExitCodeProcess(info.hProcess, &code);
        else
            TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return code;
    }
};

// Rounds of show-and-hide: show is the timed step, hide puts the window back.
double ShowSeries(HWND window, POINT (*probe)(const RECT&), void (*show)(HWND), void (*hide)(HWND), int& failed) {
    std::vector<double> times;
    for (int i = 0; i < kWarmUp + kRuns; ++i) {
        hide(window);
        if (WaitForProbe(window, probe, false, Now()) < 0) {
            ++failed;
            continue;
        }
        Sleep(50);
        const double start = Now();
        show(window);
        const double ms = WaitForProbe(window, probe, true, start);
        if (ms < 0) ++failed;
        if (i >= kWarmUp && ms >= 0) times.push_back(ms);
    }
    return Median(times);
}

double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ms = [](const FILETIME& t) { return double((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

// Dispatches this thread's messages for seconds; the thread's CPU time spent meanwhile, in ms.
double IdleCpu(double seconds, int& ticks, HWND counted) {
    const double start = Now(), cpu = ThreadCpuMs();
    while (Now() - start < seconds * 1000.0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.hwnd == counted) ++ticks;
            DispatchMessageW(&msg);
        }
    }
    return ThreadCpuMs() - cpu;
}

LRESULT CALLBACK EmptyTimerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kEmptyTimer) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fputs("usage: launcher_reach_bench <folder of Tovikdock.exe> <trivial.exe> [idle seconds]\n", stderr);
        return 2;
    }
    const double idleSeconds = argc >= 4 ? _wtof(argv[3]) : 60.0;
    int failed = 0;

    // 1. Hot key to painted window, beside ShowWindow of the trivial program.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tovikdock");
    Process launcher, trivial;
    if (!launcher.Start(L"\"" + std::wstring(argv[1]) + L"\\Tovikdock.exe\" /tray", L"TovikdockClass") ||
        !trivial.Start(L"\"" + std::wstring(argv[2]) + L"\"", L"TovikTrivialClass")) {
        fputs("a program did not start\n", stderr);
        launcher.Stop();
        trivial.Stop();
        return 1;
    }
    const double ours = ShowSeries(
        launcher.window, LauncherProbe, [](HWND) { TypeHotKey(); },
        [](HWND window) {
            if (IsWindowVisible(window)) PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        },
        failed);
    const double reference = ShowSeries(
        trivial.window, TrivialProbe, [](HWND window) { ShowWindow(window, SW_SHOW); },
        [](HWND window) { ShowWindow(window, SW_HIDE); }, failed);
    const DWORD launcherExit = launcher.Stop(), trivialExit = trivial.Stop();
    if (launcherExit != 0 || trivialExit != 0) ++failed;
    printf("hot key to painted window, median of %d: launcher %7.1f ms | ShowWindow to paint, trivial %7.1f ms | "
           "ratio %.2f\n",
           kRuns, ours, reference, ours / reference);

    // 2. The hot-corner poll over an idle period, beside an empty 100 ms timer.
    OleInitialize(nullptr);
    RegisterXSkinMessages();
    LauncherRegistry key(HKEY_CURRENT_USER, L"Software\\TovikdockBench");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TovikdockBench");
    {
        CMainWnd main;
        main.programFolder = std::wstring(argv[1]) + L"\\";
        main.registry = &key;
        main.quitOnDestroy = false;
        if (!main.Create(true)) {
            fputs("the launcher window could not be made\n", stderr);
            return 1;
        }
        int polls = 0, empties = 0;
        const double pollCpu = IdleCpu(idleSeconds, polls, main.window);
        main.settings.hotCorner = 0;
        main.ApplyHotCorner();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = EmptyTimerProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TovikEmptyTimer";
        RegisterClassW(&windowClass);
        HWND empty = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     windowClass.hInstance, nullptr);
        SetTimer(empty, kEmptyTimer, LAUNCHER_HOT_CORNER_POLL_MS, nullptr);
        const double emptyCpu = IdleCpu(idleSeconds, empties, empty);
        DestroyWindow(empty);
        printf("UI thread CPU over %.0f s idle: hot-corner poll %.1f ms (%d polls) | empty 100 ms timer %.1f ms "
               "(%d ticks) | ratio %.2f\n",
               idleSeconds, pollCpu, polls, emptyCpu, empties, emptyCpu > 0 ? pollCpu / emptyCpu : 0.0);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TovikdockBench");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tovikdock");
    if (failed) printf("%d round(s) failed\n", failed);
    return failed ? 1 : 0;
}
