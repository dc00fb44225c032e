// Item icons: 200 distinct targets (executables, shortcuts, documents, folders and missing
// paths, made in a temporary folder) answered by the icon loader's worker, from the requests to
// the last result taken on the UI thread, beside the same shell calls made directly on one
// thread, in the same run. Prints milliseconds (median of the rounds, each order alternating),
// the ratio loader / direct and the number of WM_LAUNCHER_ICONS_READY messages per round.
// Needs a display (tools/wine-session.sh): launcher_icons_bench [rounds]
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

namespace {

constexpr int kItems = 200;
constexpr int kKinds = 5;
constexpr int kIconSize = 32;
constexpr double kTimeoutSeconds = 120;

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 7;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring folder = TempFolder();
    std::vector<std::wstring> made;
    const std::vector<std::wstring> targets = MakeTargets(folder, made);
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

    // One round of each first, so both meet a warm shell.
    int directIcons = 0;
    RunDirect(targets, directIcons);
    RunLoader(targets, window);

    std::vector<double> loaderMs, directMs;
    std::vector<int> messages;
    int loaderIcons = 0;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        for (int half = 0; half < 2; ++half) {
            if ((round + half) % 2 == 0) {
                const LoaderRun run = RunLoader(targets, window);
                if (run.ms < 0) ok = false;
                loaderMs.push_back(run.ms);
                messages.push_back(run.messages);
                loaderIcons = run.withIcon;
            } else {
                directMs.push_back(RunDirect(targets, directIcons));
            }
        }
    }
    const double loader = Median(loaderMs), direct = Median(directMs);
    std::printf("icons of %d distinct items at %d px (%d rounds, medians)\n", kItems, kIconSize, rounds);
    std::printf("  loader (requests to last result taken): %8.1f ms, %d with an icon\n", loader, loaderIcons);
    std::printf("  direct (same shell calls, one thread):  %8.1f ms, %d with an icon\n", direct, directIcons);
    std::printf("  ratio loader / direct: %.2f\n", direct > 0 ? loader / direct : 0.0);
    std::printf("  WM_LAUNCHER_ICONS_READY per round:");
    for (int count : messages) std::printf(" %d", count);
    std::printf("\n");

    DestroyWindow(window);
    RemoveAll(folder, made);
    CoUninitialize();
    return ok ? 0 : 1;
}
