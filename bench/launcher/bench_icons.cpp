// Item icons: 200 distinct targets (executables, shortcuts, documents, folders and missing
// paths, made in a temporary folder) in one group of the launcher's window: from
// WM_LAUNCHER_SHOW to the last icon painted in the list, beside the same shell calls made
// directly on one thread, in the same run; also the icon loader alone (requests to the last
// result taken). Prints milliseconds (medians of the rounds, the orders alternating), the
// ratios over the direct calls and the number of WM_LAUNCHER_ICONS_READY messages per round.
// The window's list asks for its icons when the window is made, an instant before the show.
// Needs a display (tools/wine-session.sh) and the default skin:
//   launcher_icons_bench <folder holding skin.zip> [rounds]
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "launcher/iconloader.h"
#include "launcher/mainwnd.h"
#include "launcher/store.h"

namespace {

constexpr int kItems = 200;
constexpr int kKinds = 5;
constexpr int kIconSize = 32;
constexpr double kTimeoutSeconds = 120;
constexpr const wchar_t* kBenchKey = L"Software\\TovikdockBench";

std::wstring TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base) + L"tovik_icons_bench_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

bool MakeShortcut(const std::wstring& path, const std::wstring& target) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)))) return false;
    link->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    const bool saved = SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file))) && SUCCEEDED(file->Save(path.c_str(), TRUE));
    if (file) file->Release();
    link->Release();
    return saved;
}

// The 200 targets, kinds interleaved as a group would hold them.
std::vector<std::wstring> MakeTargets(const std::wstring& folder, std::vector<std::wstring>& made) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    static const wchar_t* documentTypes[] = {L".txt", L".ini", L".log", L".xml", L".bmp"};
    static const wchar_t* missingTypes[] = {L".exe", L".txt", L".lnk", L"", L".dll"};
    std::vector<std::wstring> targets;
    for (int i = 0; i < kItems; ++i) {
        const std::wstring n = std::to_wstring(i);
        std::wstring path;
        switch (i % kKinds) {
        case 0:
            path = folder + L"\\app" + n + L".exe";
            CopyFileW(self, path.c_str(), FALSE);
            break;
        case 1:
            path = folder + L"\\link" + n + L".lnk";
            MakeShortcut(path, self);
            break;
        case 2: {
            path = folder + L"\\doc" + n + documentTypes[(i / kKinds) % 5];
            HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                WriteFile(file, "text\r\n", 6, &written, nullptr);
                CloseHandle(file);
            }
            break;
        }
        case 3:
            path = folder + L"\\folder" + n;
            CreateDirectoryW(path.c_str(), nullptr);
            break;
        default:
            path = folder + L"\\gone\\missing" + n + missingTypes[(i / kKinds) % 5];
            break;
        }
        targets.push_back(path);
        if (i % kKinds != 4) made.push_back(path);
    }
    return targets;
}

struct LoaderRun {
    double ms = -1;
    int messages = 0;
    int withIcon = 0;
};

// The worker's way: every request queued at once, results taken on this thread's message loop
// as WM_LAUNCHER_ICONS_READY comes.
LoaderRun RunLoader(const std::vector<std::wstring>& targets, HWND window) {
    LoaderRun run;
    IconLoader loader;
    if (!loader.Start(window)) return run;
    const double start = Now();
    for (const std::wstring& path : targets) loader.Enqueue(path, kIconSize);
    size_t taken = 0;
    MSG msg;
    while (taken < targets.size() && Now() - start < kTimeoutSeconds) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) break;
        if (msg.message == WM_LAUNCHER_ICONS_READY && msg.hwnd == window) {
            ++run.messages;
            for (IconLoader::Result& result : loader.TakeResults()) {
                ++taken;
                run.withIcon += result.icon != nullptr;
            }
        } else {
            DispatchMessageW(&msg);
        }
    }
    if (taken == targets.size()) run.ms = (Now() - start) * 1000.0;
    loader.Stop();
    return run;
}

// A launcher window on a key of its own, made hidden, then shown: the time from the show to the
// paint after the last entry took its icon.
LoaderRun RunWindow(const std::wstring& skinFolder, LauncherRegistry& key) {
    LoaderRun run;
    CMainWnd main;
    main.programFolder = skinFolder + L"\\";
    main.registry = &key;
    main.quitOnDestroy = false;
    if (!main.Create(true) || !main.list) return run;
    const double start = Now();
    SendMessageW(main.window, WM_LAUNCHER_SHOW, 0, 0);
    auto allShown = [&] {
        for (const MyListControl::Entry& entry : main.list->entries)
            if (!entry.icon) return false;
        return true;
    };
    MSG msg;
    while (!allShown() && Now() - start < kTimeoutSeconds) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) break;
        if (msg.message == WM_LAUNCHER_ICONS_READY && msg.hwnd == main.window) ++run.messages;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (allShown()) {
        // The list repaints through the skin's queued invalidation: let it reach the window.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_LAUNCHER_ICONS_READY) ++run.messages;
            DispatchMessageW(&msg);
        }
        UpdateWindow(main.window);
        run.ms = (Now() - start) * 1000.0;
    }
    for (const MyListControl::Entry& entry : main.list->entries) run.withIcon += entry.icon != nullptr;
    DestroyWindow(main.window);
    return run;
}

// The same shell calls, one after another on this thread.
double RunDirect(const std::vector<std::wstring>& targets, int& withIcon) {
    withIcon = 0;
    const double start = Now();
    for (const std::wstring& path : targets) {
        IconLoader::Result result = LoadIconResult(SystemIconShell(), IconLoader::Request{path, kIconSize});
        withIcon += result.icon != nullptr;
    }
    return (Now() - start) * 1000.0;
}

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void RemoveAll(const std::wstring& folder, const std::vector<std::wstring>& made) {
    for (auto path = made.rbegin(); path != made.rend(); ++path)
        if (!DeleteFileW(path->c_str())) RemoveDirectoryW(path->c_str());
    RemoveDirectoryW(folder.c_str());
}

void PrintCounts(const char* what, const std::vector<int>& counts) {
    std::printf("  WM_LAUNCHER_ICONS_READY per round, %s:", what);
    for (int count : counts) std::printf(" %d", count);
    std::printf("\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: launcher_icons_bench <folder holding skin.zip> [rounds]\n");
        return 2;
    }
    const std::wstring skinFolder = argv[1];
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 7;
    OleInitialize(nullptr);
    RegisterXSkinMessages();
    const std::wstring folder = TempFolder();
    std::vector<std::wstring> made;
    const std::vector<std::wstring> targets = MakeTargets(folder, made);
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    LauncherRegistry key(HKEY_CURRENT_USER, kBenchKey);
    std::vector<LauncherItem> items;
    for (const std::wstring& path : targets) items.push_back(LauncherItem{path, L"", L"", L""});
    if (!SaveGroups(key, {LauncherGroup{L"Bench", items}}, 0)) {
        std::fprintf(stderr, "cannot write the bench key\n");
        return 1;
    }

    // One round of each first, so that all meet a warm shell.
    int directIcons = 0;
    RunDirect(targets, directIcons);
    RunLoader(targets, window);
    RunWindow(skinFolder, key);

    std::vector<double> windowMs, loaderMs, directMs;
    std::vector<int> windowMessages, loaderMessages;
    int windowIcons = 0, loaderIcons = 0;
    bool ok = true;
    auto record = [&ok](const LoaderRun& run, std::vector<double>& ms, std::vector<int>& messages, int& icons) {
        ok = ok && run.ms >= 0;
        ms.push_back(run.ms);
        messages.push_back(run.messages);
        icons = run.withIcon;
    };
    for (int round = 0; round < rounds; ++round) {
        for (int third = 0; third < 3; ++third) {
            switch ((round + third) % 3) {
            case 0: record(RunWindow(skinFolder, key), windowMs, windowMessages, windowIcons); break;
            case 1: record(RunLoader(targets, window), loaderMs, loaderMessages, loaderIcons); break;
            default: directMs.push_back(RunDirect(targets, directIcons)); break;
            }
        }
    }
    const double shown = Median(windowMs), loader = Median(loaderMs), direct = Median(directMs);
    std::printf("icons of %d distinct items at %d px (%d rounds, medians)\n", kItems, kIconSize, rounds);
    std::printf("  window (WM_LAUNCHER_SHOW to last icon painted): %8.1f ms, %d with an icon\n", shown, windowIcons);
    std::printf("  loader alone (requests to last result taken):   %8.1f ms, %d with an icon\n", loader, loaderIcons);
    std::printf("  direct (same shell calls, one thread):          %8.1f ms, %d with an icon\n", direct, directIcons);
    std::printf("  ratio window / direct: %.2f, loader / direct: %.2f\n", direct > 0 ? shown / direct : 0.0,
                direct > 0 ? loader / direct : 0.0);
    PrintCounts("window", windowMessages);
    PrintCounts("loader", loaderMessages);

    DestroyWindow(window);
    RegDeleteTreeW(HKEY_CURRENT_USER, kBenchKey);
    RemoveAll(folder, made);
    OleUninitialize();
    return ok ? 0 : 1;
}
