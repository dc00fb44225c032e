// skinview LOCATION [FILE] [--dpi N] [--dump] [--png OUT.png]
//
// Loads a skin (a folder or a stored .zip archive; FILE defaults to "skin.xml") into a real
// top-level window through the skin's host interface. The window has no frame, so its client
// area is exactly the skin's WindowSize at the chosen DPI, however small.
//   --dpi N     load at N DPI instead of the window's
//   --dump      print the control tree, one line per control: depth, tag, name, id and
//               rectangle (left,top,right,bottom), then exit
//   --png OUT   save what the window's client area shows as a PNG file, then exit
// Both wait first until the skin's pending work (queued layouts and commands, and whatever the
// skin's handlers queue while it runs) is done.
// Without --dump or --png the window stays open until it is closed.
//
// The launcher's own controls ("MyTabs" and "MyList") are registered as the launcher registers
// them, with the launcher's built-in texts, so its skin shows as in the launcher's first frame:
// one tab of the default group, current, and the empty list with its hint.
//
// Output is UTF-8 on standard output. Exit codes: 0 success; 1 the skin did not load (the
// error line goes to standard output); 2 bad arguments or a failure to show or save.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "common/lang.h"
#include "common/msgpump.h"
#include "common/stream.h"
#include "common/strconv.h"
#include "image/bitmap.h"
#include "image/xlibpng.h"
#include "launcher/controls.h"
#include "skin/dump.h"
#include "skin/skin.h"

namespace {

constexpr wchar_t kWindowClass[] = L"TovikSkinViewWindow";
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// How long the window is given to paint before a --png capture.
constexpr DWORD kPaintSettleMs = 300;
// How long a skin whose handlers keep queueing work is waited for before it is shown as it is.
constexpr DWORD kPendingLimitMs = 2000;

void Print(const XString& text) {
    std::string utf8;
    Utf16ToUtf8(text.GetString(), text.GetLength(), utf8);
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    fflush(stdout);
}

int Usage() {
    fputs("usage: skinview LOCATION [FILE] [--dpi N] [--dump] [--png OUT.png]\n", stderr);
    return 2;
}

// The loaded skin and the launcher's controls it made (null when it has none; the controls
// clear these slots when the skin destroys them, so the slots come first).
struct View {
    MyListControl* list = nullptr;
    MyTabBar* tabs = nullptr;
    XXSkin skin;

    // Lays the skin out for the window's size; the tab bar takes its width in the title bar as
    // in the launcher, and the skin is laid out again for it.
    void Layout() {
        skin.UpdateLayout();
        if (!tabs) return;
        FitTabBarToTitleBar(skin, *tabs);
        skin.UpdateLayout();
    }
};

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_SIZE) {
        auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (view) view->Layout();
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Dispatches messages until the skin has no queued layout or command left and the thread's
// queue is empty, or until kPendingLimitMs have passed.
void SettlePending(const XXSkin& skin) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        bool dispatched = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            dispatched = true;
        }
        const bool pending = !skin.realignQueue.empty() || !skin.postedCommands.empty();
        if (!pending && !dispatched) return;
        if (GetTickCount() - start >= kPendingLimitMs) return;
        // Queued work always has its message posted; wait briefly for it if it is not there yet.
        if (pending && !dispatched) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Copies the window's client area into a 32-bit bitmap and writes it as PNG.
bool SaveClientArea(HWND window, const wchar_t* path) {
    RECT client{};
    GetClientRect(window, &client);
    XBitmap picture;
    if (!picture.Create(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1), 32)) return false;
    HDC target = picture.GetDC();
    HDC source = GetDC(window);
    const bool copied = target && source &&
                        BitBlt(target, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
    if (source) ReleaseDC(window, source);
    if (target) picture.ReleaseDC();
    if (!copied) return false;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.pixels[int64_t(y) * picture.stride + x * 4 + 3] = 0xFF;

    XFileWriteStream file;
    if (!file.Open(path)) return false;
    XLibPng encoder;
    XBitmapEncodeOptions options;
    const bool encoded = encoder.Encode(&picture, &file, &options);
    return file.Close() && encoded;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const wchar_t* location = nullptr;
    const wchar_t* file = L"skin.xml";
    const wchar_t* pngPath = nullptr;
    bool dump = false, fileGiven = false;
    int dpi = 0;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--dump") {
            dump = true;
        } else if (arg == L"--dpi" && i + 1 < argc) {
            dpi = _wtoi(argv[++i]);
            if (dpi <= 0) return Usage();
        } else if (arg == L"--png" && i + 1 < argc) {
            pngPath = argv[++i];
        } else if (arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-') {
            return Usage();
        } else if (!location) {
            location = argv[i];
        } else if (!fileGiven) {
            file = argv[i];
            fileGiven = true;
        } else {
            return Usage();
        }
    }
    if (!location) return Usage();

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ViewProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    // A popup without a thick frame: no non-client area and no minimum tracking size, so the
    // size the skin gives its host is the client area. The system menu keeps Alt+F4.
    HWND window = CreateWindowExW(0, kWindowClass, L"skinview", WS_POPUP | WS_SYSMENU, 0, 0,
                                  kDefaultWidth, kDefaultHeight, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        fputs("skinview: the window could not be created\n", stderr);
        return 2;
    }

    // The launcher's texts: the tab's name and the list's hint (no language file is read).
    if (!LoadLanguageFrom(GetModuleHandleW(nullptr), XString(), 0, XString()))
        fputs("skinview: the launcher's texts could not be loaded\n", stderr);

    int result = 0;
    {
        View view;
        XXSkin& skin = view.skin;
        skin.RegisterControlFactory(L"MyList", MyListControl::CreateInstance, &view.list);
        skin.RegisterControlFactory(L"MyTabs", MyTabBar::CreateInstance, &view.tabs);
        XSkinSettings settings;
        settings.dpi = dpi;
        if (!skin.LoadSkin(GetModuleHandleW(nullptr), window, location, file, L"", settings)) {
            Print(skin.GetLastErrorText() + L"\n");
            DestroyWindow(window);
            return 1;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&view));
        // What the launcher shows before it has items: its default group, current, and an empty list.
        if (view.tabs) {
            const wchar_t* group = XLangManager::Instance().GetText(L"TEXT_DEFAULT_GROUP", L"TEXT");
            view.tabs->SetTabs({group ? group : L""}, 0);
        }
        if (view.list) view.list->ShowItems({});
        view.Layout();
        SettlePending(skin);

        if (dump) Print(FormatSkinTree(&skin));
        if (pngPath) {
            ShowWindow(window, SW_SHOWNORMAL);
            UpdateWindow(window);
            SettlePending(skin);
            PumpMessagesFor(kPaintSettleMs);
            if (!SaveClientArea(window, pngPath)) {
                fputs("skinview: the picture could not be saved\n", stderr);
                result = 2;
            }
        }
        if (!dump && !pngPath) {
            ShowWindow(window, SW_SHOWNORMAL);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            window = nullptr;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        skin.Clear(false);
    }
    if (window) DestroyWindow(window);
    return result;
}
