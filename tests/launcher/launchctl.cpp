// launchctl: drives a running launcher from tests and scripts. Output is one line per answer.
//
//   launchctl find                      the window of class "TovikdockClass": "hwnd pid"; exit 1 without
//   launchctl waitwindow MS [visible]   waits up to MS for the window (and for it to be visible)
//   launchctl send N | post N           SendMessage / PostMessage WM_APP + N (0, 0); send prints the result
//   launchctl close                     posts WM_CLOSE
//   launchctl message MSG WPARAM LPARAM sends any message (numbers in C notation)
//   launchctl info                      "visible V iconic I rect L T R B exstyle X alpha A"
//   launchctl pixel X Y                 the screen pixel as RRGGBB
//   launchctl waitexit PID MS           waits for the process; prints its exit code (exit 1 on timeout)
//   launchctl box MS [close]            waits for a "#32770" box: prints its title and its texts, joined
//                                       by " | "; with close, presses its first button
//   launchctl click X Y                 a left click at a screen point
//   launchctl drag X1 Y1 X2 Y2          a left drag between two screen points (press, moves in
//                                       steps, release)
//   launchctl shot OUT.png              saves what the screen shows of the window as PNG
//   launchctl keys VK...                brings the window to the front and types keys (each VK a
//                                       number; a "+" prefix holds it down, e.g. +0x11 0x57)
//
// Exit codes: 0 done, 1 not found or timed out, 2 bad arguments.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "common/stream.h"
#include "image/bitmap.h"
#include "image/xlibpng.h"

namespace {

constexpr wchar_t kClass[] = L"TovikdockClass";

HWND FindLauncher() { return FindWindowW(kClass, nullptr); }

long long Number(const wchar_t* text) { return wcstoll(text, nullptr, 0); }

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

void PrintUtf8(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), bytes, nullptr, nullptr);
    printf("%s\n", out.c_str());
}

struct BoxSearch {
    HWND found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (wcscmp(name, L"#32770") == 0 && IsWindowVisible(window)) {
        reinterpret_cast<BoxSearch*>(data)->found = window;
        return FALSE;
    }
    return TRUE;
}

struct BoxTexts {
    std::wstring texts;
    HWND firstButton = nullptr;
};

BOOL CALLBACK CollectTexts(HWND child, LPARAM data) {
    auto* box = reinterpret_cast<BoxTexts*>(data);
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (_wcsicmp(name, L"Button") == 0) {
        if (!box->firstButton) box->firstButton = child;
        return TRUE;
    }
    const std::wstring text = WindowText(child);
    if (!text.empty()) box->texts += L" | " + text;
    return TRUE;
}

int Usage() {
    fputs("usage: launchctl find|waitwindow|send|post|close|message|info|pixel|waitexit|box|keys ...\n", stderr);
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Usage();
    const std::wstring command = argv[1];
    if (command == L"find") {
        HWND window = FindLauncher();
        if (!window) return 1;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        printf("%p %lu\n", static_cast<void*>(window), pid);
        return 0;
    }
    if (command == L"waitwindow" && argc >= 3) {
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG(Number(argv[2]));
        const bool visible = argc >= 4 && wcscmp(argv[3], L"visible") == 0;
        for (;;) {
            HWND window = FindLauncher();
            if (window && (!visible || IsWindowVisible(window))) return 0;
            if (GetTickCount64() >= deadline) return 1;
            Sleep(50);
        }
    }
    if (command == L"waitexit" && argc >= 4) {
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(Number(argv[2])));
        if (!process) return 1;
        if (WaitForSingleObject(process, DWORD(Number(argv[3]))) != WAIT_OBJECT_0) return 1;
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        printf("%lu\n", code);
        return 0;
    }
    if (command == L"pixel" && argc >= 4) {
        HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, int(Number(argv[2])), int(Number(argv[3])));
        ReleaseDC(nullptr, screen);
        printf("%02X%02X%02X\n", GetRValue(colour), GetGValue(colour), GetBValue(colour));
        return 0;
    }
    if (command == L"box" && argc >= 3) {
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG(Number(argv[2]));
        BoxSearch search;
        while (!search.found) {
            EnumWindows(FindBox, LPARAM(&search));
            if (search.found) break;
            if (GetTickCount64() >= deadline) return 1;
            Sleep(50);
        }
        BoxTexts box;
        EnumChildWindows(search.found, CollectTexts, LPARAM(&box));
        PrintUtf8(WindowText(search.found) + box.texts);
        if (argc >= 4 && wcscmp(argv[3], L"close") == 0 && box.firstButton)
            PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box.firstButton), BN_CLICKED),
                         LPARAM(box.firstButton));
        return 0;
    }

    HWND window = FindLauncher();
    if (!window) return 1;
    if ((command == L"send" || command == L"post") && argc >= 3) {
        const UINT message = WM_APP + UINT(Number(argv[2]));
        if (command == L"post") return PostMessageW(window, message, 0, 0) ? 0 : 1;
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) return 1;
        printf("%lld\n", static_cast<long long>(result));
        return 0;
    }
    if (command == L"close") return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (command == L"message" && argc >= 5) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, UINT(Number(argv[2])), WPARAM(Number(argv[3])), LPARAM(Number(argv[4])),
                                 SMTO_ABORTIFHUNG, 5000, &result))
            return 1;
        printf("%lld\n", static_cast<long long>(result));
        return 0;
    }
    if (command == L"info") {
        RECT rect{};
        GetWindowRect(window, &rect);
        BYTE alpha = 0;
        DWORD flags = 0;
        COLORREF key = 0;
        const bool layered = GetLayeredWindowAttributes(window, &key, &alpha, &flags) && (flags & LWA_ALPHA);
        printf("visible %d iconic %d rect %ld %ld %ld %ld exstyle 0x%lX alpha %d\n", IsWindowVisible(window) ? 1 : 0,
               IsIconic(window) ? 1 : 0, rect.left, rect.top, rect.right, rect.bottom,
               static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE)), layered ? int(alpha) : -1);
        return 0;
    }
    if (command == L"click" && argc >= 4) {
        SetForegroundWindow(window);
        SetCursorPos(int(Number(argv[2])), int(Number(argv[3])));
        Sleep(100);
        INPUT inputs[2] = {};
        inputs[0].type = inputs[1].type = INPUT_MOUSE;
        inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        return SendInput(2, inputs, sizeof(INPUT)) == 2 ? 0 : 1;
    }
    if (command == L"drag" && argc >= 6) {
        const int x1 = int(Number(argv[2])), y1 = int(Number(argv[3]));
        const int x2 = int(Number(argv[4])), y2 = int(Number(argv[5]));
        SetForegroundWindow(window);
        SetCursorPos(x1, y1);
        Sleep(100);
        const auto button = [](DWORD flags) {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = flags;
            return SendInput(1, &input, sizeof(INPUT)) == 1;
        };
        // Moves go through the input queue as absolute positions, as a real mouse's would.
        const int64_t width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        const auto move = [&](int x, int y) {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            input.mi.dx = LONG(((int64_t(x) << 16) + width - 1) / width);
            input.mi.dy = LONG(((int64_t(y) << 16) + height - 1) / height);
            return SendInput(1, &input, sizeof(INPUT)) == 1;
        };
        if (!button(MOUSEEVENTF_LEFTDOWN)) return 1;
        Sleep(100);
        constexpr int kSteps = 10;
        for (int i = 1; i <= kSteps; ++i) {
            if (!move(x1 + (x2 - x1) * i / kSteps, y1 + (y2 - y1) * i / kSteps)) return 1;
            Sleep(50);
        }
        Sleep(200);
        return button(MOUSEEVENTF_LEFTUP) ? 0 : 1;
    }
    if (command == L"shot" && argc >= 3) {
        RECT rect{};
        GetWindowRect(window, &rect);
        XBitmap picture;
        if (!picture.Create(std::max<LONG>(rect.right - rect.left, 1), std::max<LONG>(rect.bottom - rect.top, 1), 32))
            return 1;
        HDC target = picture.GetDC();
        HDC screen = GetDC(nullptr);
        const bool copied = target && screen &&
                            BitBlt(target, 0, 0, picture.width, picture.height, screen, rect.left, rect.top, SRCCOPY);
        if (screen) ReleaseDC(nullptr, screen);
        if (target) picture.ReleaseDC();
        if (!copied) return 1;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) picture.pixels[int64_t(y) * picture.stride + x * 4 + 3] = 0xFF;
        XFileWriteStream file;
        if (!file.Open(argv[2])) return 1;
        XLibPng encoder;
        XBitmapEncodeOptions options;
        const bool encoded = encoder.Encode(&picture, &file, &options);
        return file.Close() && encoded ? 0 : 1;
    }
    if (command == L"keys" && argc >= 3) {
        // Typed keys: the window comes to the front, then held keys go down, each other key is
        // pressed and released, and the held keys come up again.
        SetForegroundWindow(window);
        Sleep(100);
        std::vector<WORD> held;
        std::vector<INPUT> inputs;
        const auto key = [&](WORD vk, bool up) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = vk;
            input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            inputs.push_back(input);
        };
        for (int i = 2; i < argc; ++i) {
            const bool hold = argv[i][0] == L'+';
            const WORD vk = WORD(Number(argv[i] + (hold ? 1 : 0)));
            if (hold) {
                held.push_back(vk);
                key(vk, false);
            } else {
                key(vk, false);
                key(vk, true);
            }
        }
        for (auto it = held.rbegin(); it != held.rend(); ++it) key(*it, true);
        return SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size() ? 0 : 1;
    }
    return Usage();
}
