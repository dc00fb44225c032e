// launchctl: drives a running launcher from tests and scripts. Output is one line per answer.
//
//   launchctl find                      the window of class "TovikdockClass": "hwnd pid"; exit 1 without
//   launchctl waitwindow MS [visible]   waits up to MS for the window (and for it to be visible)
//   launchctl send N | post N [W L]     SendMessage / PostMessage WM_APP + N (W, L; 0, 0 when not
//                                       given); send prints the result
//   launchctl close                     posts WM_CLOSE
//   launchctl message MSG WPARAM LPARAM sends any message (numbers in C notation)
//   launchctl info                      "visible V iconic I rect L T R B exstyle X alpha A"
//   launchctl pixel X Y                 the screen pixel as RRGGBB
//   launchctl waitexit PID MS           waits for the process; prints its exit code (exit 1 on timeout)
//   launchctl box MS [close]            waits for a "#32770" box: prints its title and its texts, joined
//                                       by " | "; with close, presses its first button
//   launchctl focus ID                  gives the focus to control ID of the launcher's open dialog
//   launchctl menu MS [VK...]           waits for a pop-up menu ("#32768"), prints its entries
//                                       joined by " | " ("?" when another process cannot read
//                                       it), then types the keys into it
//   launchctl trayicon ID [HWND]        whether the shell holds notification icon ID of the window
//                                       (or of HWND, which may be gone): 1 when a modification of
//                                       nothing to it succeeds, else 0
//   launchctl tray MS                   waits for Wine's own notification area (the visible window
//                                       "Wine System Tray", shown when the display has no tray of its
//                                       own): "rect L T R B" of its window, then "icon L T R B" for each
//                                       icon in it, left to right (screen coordinates); exit 1 without
//   launchctl balloon MS                waits for a notification balloon (a visible balloon tool tip):
//                                       "rect L T R B text T"
//   launchctl click X Y | rclick X Y    a left / right click at a screen point
//   launchctl cursor X Y                moves the cursor to a screen point
//   launchctl drag X1 Y1 X2 Y2          a left drag between two screen points (press, moves in
//                                       steps, release)
//   launchctl shot OUT.png              saves what the screen shows of the window as PNG
//   launchctl keys VK...                brings the window to the front and types keys (each VK a
//                                       number; a "+" prefix holds it down, e.g. +0x11 0x57)
//   launchctl type VK...                types keys as keys does, into whatever has the focus
//
// Exit codes: 0 done, 1 not found or timed out, 2 bad arguments (an unknown command or one
// without its arguments: what was wrong and the usage go to standard error, and no window is
// looked for).
#include <windows.h>
#include <shellapi.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "common/strconv.h"
#include "common/stream.h"
#include "image/bitmap.h"
#include "image/xlibpng.h"

namespace {

constexpr wchar_t kClass[] = L"TovikdockClass";
// Wine's stand-alone notification area: a top-level window of this title whose child windows are
// the icons.
constexpr wchar_t kWineTrayTitle[] = L"Wine System Tray";
// Characters read of a balloon's text (a notification's text has at most 255).
constexpr int kBalloonTextChars = 1024;

HWND FindLauncher() { return FindWindowW(kClass, nullptr); }

long long Number(const wchar_t* text) { return wcstoll(text, nullptr, 0); }

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    Utf16ToUtf8(text, -1, out);
    return out;
}

void PrintUtf8(const std::wstring& text) { printf("%s\n", Narrow(text.c_str()).c_str()); }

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

// Types keys given as arguments: held keys ("+" prefix) go down, each other key is pressed and
// released, and the held keys come up again at the end.
bool TypeKeys(int count, wchar_t** args) {
    std::vector<WORD> held;
    std::vector<INPUT> inputs;
    const auto key = [&](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (int i = 0; i < count; ++i) {
        const bool hold = args[i][0] == L'+';
        const WORD vk = WORD(Number(args[i] + (hold ? 1 : 0)));
        if (hold) {
            held.push_back(vk);
            key(vk, false);
        } else {
            key(vk, false);
            key(vk, true);
        }
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) key(*it, true);
    return inputs.empty() || SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// A click with one button at a screen point, the window brought to the front first.
bool Click(HWND window, int x, int y, DWORD down, DWORD up) {
    SetForegroundWindow(window);
    SetCursorPos(x, y);
    Sleep(100);
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = down;
    inputs[1].mi.dwFlags = up;
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

// Waits up to MS for find() to return a window (nullptr when none came).
template <typename Find>
HWND WaitFor(Find find, ULONGLONG ms) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    for (;;) {
        HWND found = find();
        if (found) return found;
        if (GetTickCount64() >= deadline) return nullptr;
        Sleep(50);
    }
}

// The first visible window of a class, with every bit of style set, among the top-level windows.
struct ClassSearch {
    const wchar_t* name;
    LONG_PTR style = 0;
    HWND found = nullptr;
};

BOOL CALLBACK FindVisibleOfClass(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<ClassSearch*>(data);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (wcscmp(name, search->name) == 0 && IsWindowVisible(window) &&
        (GetWindowLongPtrW(window, GWL_STYLE) & search->style) == search->style) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Waits up to MS for a visible window of a class with every bit of style set.
HWND WaitForVisible(const wchar_t* className, ULONGLONG ms, LONG_PTR style = 0) {
    return WaitFor(
        [&] {
            ClassSearch search{className, style};
            EnumWindows(FindVisibleOfClass, LPARAM(&search));
            return search.found;
        },
        ms);
}

// A rectangle as "L T R B".
std::wstring RectText(const RECT& rect) {
    return std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " + std::to_wstring(rect.right) + L" " +
           std::to_wstring(rect.bottom);
}

// Collects the screen rectangles of the visible child windows.
BOOL CALLBACK CollectVisibleChild(HWND child, LPARAM data) {
    RECT rect{};
    if (IsWindowVisible(child) && GetWindowRect(child, &rect))
        reinterpret_cast<std::vector<RECT>*>(data)->push_back(rect);
    return TRUE;
}


// A menu's entries, joined by " | ": the text (tab shown as "\t"), " [grayed]" when grayed,
// "-" for a separator, "> text" for a submenu. Empty when the menu cannot be read.
std::wstring MenuEntries(HMENU menu) {
    const int count = menu ? GetMenuItemCount(menu) : -1;
    std::wstring out;
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 256;
        if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &info)) return L"";
        std::wstring entry;
        if (info.fType & MFT_SEPARATOR) {
            entry = L"-";
        } else {
            for (const wchar_t* c = text; *c; ++c) entry += *c == L'\t' ? std::wstring(L"\\t") : std::wstring(1, *c);
            if (info.hSubMenu) entry = L"> " + entry;
            if (info.fState & MFS_GRAYED) entry += L" [grayed]";
        }
        out += (i ? L" | " : L"") + entry;
    }
    return out;
}

// A command: its name, the fewest arguments it takes after its name, and its form.
struct Command {
    const wchar_t* name;
    int minArguments;
    const char* form;
};

constexpr Command kCommands[] = {
    {L"find", 0, "find"},
    {L"waitwindow", 1, "waitwindow MS [visible]"},
    {L"send", 1, "send N"},
    {L"post", 1, "post N [W L]"},
    {L"close", 0, "close"},
    {L"message", 3, "message MSG WPARAM LPARAM"},
    {L"info", 0, "info"},
    {L"pixel", 2, "pixel X Y"},
    {L"waitexit", 2, "waitexit PID MS"},
    {L"box", 1, "box MS [close]"},
    {L"focus", 1, "focus ID"},
    {L"menu", 1, "menu MS [VK...]"},
    {L"trayicon", 1, "trayicon ID [HWND]"},
    {L"tray", 1, "tray MS"},
    {L"balloon", 1, "balloon MS"},
    {L"click", 2, "click X Y"},
    {L"rclick", 2, "rclick X Y"},
    {L"cursor", 2, "cursor X Y"},
    {L"drag", 4, "drag X1 Y1 X2 Y2"},
    {L"shot", 1, "shot OUT.png"},
    {L"keys", 1, "keys VK..."},
    {L"type", 1, "type VK..."},
};

// Prints what was wrong (when given) and the usage, one form per command, on standard error;
// returns the exit code of bad arguments, 2.
int Usage(const std::string& wrong = std::string()) {
    if (!wrong.empty()) fprintf(stderr, "launchctl: %s\n", wrong.c_str());
    fputs("usage:\n", stderr);
    for (const Command& c : kCommands) fprintf(stderr, "  launchctl %s\n", c.form);
    return 2;
}

// The usage's answer to a command line: 0 when the command is known and has its arguments,
// else what Usage returns after saying what is wrong.
int CheckArguments(int argc, wchar_t** argv) {
    if (argc < 2) return Usage("no command");
    for (const Command& c : kCommands)
        if (wcscmp(argv[1], c.name) == 0)
            return argc - 2 >= c.minArguments ? 0 : Usage(std::string("missing arguments: launchctl ") + c.form);
    return Usage("unknown command \"" + Narrow(argv[1]) + "\"");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (const int bad = CheckArguments(argc, argv)) return bad;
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
        const bool visible = argc >= 4 && wcscmp(argv[3], L"visible") == 0;
        const auto launcher = [visible] {
            HWND window = FindLauncher();
            return window && (!visible || IsWindowVisible(window)) ? window : nullptr;
        };
        return WaitFor(launcher, ULONGLONG(Number(argv[2]))) ? 0 : 1;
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
        HWND found = WaitForVisible(L"#32770", ULONGLONG(Number(argv[2])));
        if (!found) return 1;
        BoxTexts box;
        EnumChildWindows(found, CollectTexts, LPARAM(&box));
        PrintUtf8(WindowText(found) + box.texts);
        if (argc >= 4 && wcscmp(argv[3], L"close") == 0 && box.firstButton)
            PostMessageW(found, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box.firstButton), BN_CLICKED),
                         LPARAM(box.firstButton));
        return 0;
    }
    if (command == L"menu" && argc >= 3) {
        HWND popup = WaitForVisible(L"#32768", ULONGLONG(Number(argv[2])));
        if (!popup) return 1;
        const std::wstring entries = MenuEntries(reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)));
        PrintUtf8(entries.empty() ? L"?" : entries);
        return TypeKeys(argc - 3, argv + 3) ? 0 : 1;
    }
    if (command == L"trayicon" && argc >= 3) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = argc >= 4 ? reinterpret_cast<HWND>(Number(argv[3])) : FindLauncher();
        data.uID = UINT(Number(argv[2]));
        printf("%d\n", Shell_NotifyIconW(NIM_MODIFY, &data) ? 1 : 0);
        return 0;
    }
    if (command == L"tray" && argc >= 3) {
        HWND tray = WaitFor(
            [] {
                HWND found = FindWindowW(nullptr, kWineTrayTitle);
                return found && IsWindowVisible(found) ? found : nullptr;
            },
            ULONGLONG(Number(argv[2])));
        RECT trayRect{};
        if (!tray || !GetWindowRect(tray, &trayRect)) return 1;
        std::vector<RECT> icons;
        EnumChildWindows(tray, CollectVisibleChild, LPARAM(&icons));
        std::sort(icons.begin(), icons.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
        std::wstring out = L"rect " + RectText(trayRect);
        for (const RECT& icon : icons) out += L" icon " + RectText(icon);
        PrintUtf8(out);
        return 0;
    }
    if (command == L"balloon" && argc >= 3) {
        // A balloon tool tip: a "tooltips_class32" window with TTS_BALLOON.
        HWND balloon = WaitForVisible(TOOLTIPS_CLASSW, ULONGLONG(Number(argv[2])), TTS_BALLOON);
        RECT rect{};
        if (!balloon || !GetWindowRect(balloon, &rect)) return 1;
        // A tool tip answers WM_GETTEXT with the text it shows (GetWindowText of another process's
        // window reads only the caption).
        wchar_t text[kBalloonTextChars] = {};
        DWORD_PTR copied = 0;
        if (!SendMessageTimeoutW(balloon, WM_GETTEXT, kBalloonTextChars, LPARAM(text), SMTO_ABORTIFHUNG, 5000, &copied))
            return 1;
        PrintUtf8(L"rect " + RectText(rect) + L" text " + text);
        return 0;
    }
    if (command == L"cursor" && argc >= 4) return SetCursorPos(int(Number(argv[2])), int(Number(argv[3]))) ? 0 : 1;
    if (command == L"type" && argc >= 3) return TypeKeys(argc - 2, argv + 2) ? 0 : 1;

    HWND window = FindLauncher();
    if (!window) return 1;
    if ((command == L"send" || command == L"post") && argc >= 3) {
        const UINT message = WM_APP + UINT(Number(argv[2]));
        if (command == L"post")
            return PostMessageW(window, message, argc >= 5 ? WPARAM(Number(argv[3])) : 0,
                                argc >= 5 ? LPARAM(Number(argv[4])) : 0)
                       ? 0
                       : 1;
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
    if ((command == L"click" || command == L"rclick") && argc >= 4) {
        const bool right = command == L"rclick";
        return Click(window, int(Number(argv[2])), int(Number(argv[3])),
                     right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP)
                   ? 0
                   : 1;
    }
    if (command == L"focus" && argc >= 3) {
        // The launcher's dialog: a visible "#32770" window owned by the launcher's window.
        HWND dialog = nullptr;
        for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w && !dialog;
             w = FindWindowExW(nullptr, w, L"#32770", nullptr))
            if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == window) dialog = w;
        HWND control = dialog ? GetDlgItem(dialog, int(Number(argv[2]))) : nullptr;
        if (!control) return 1;
        SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(control), TRUE);
        return 0;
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
        SetForegroundWindow(window);
        Sleep(100);
        return TypeKeys(argc - 2, argv + 2) ? 0 : 1;
    }
    return Usage();
}
