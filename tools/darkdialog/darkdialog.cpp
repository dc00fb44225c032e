// darkdialog [--dark|--light] [--build N] [--png OUT.png]
//
// Shows a dialog holding one control of every class that the dark-mode module themes, themed
// with ApplyDarkMode and ApplyDarkModeToDialog, so that both looks can be looked at.
//   --dark      the dark look (the default)
//   --light     the system's own look
//   --build N   behave as on Windows build N (the module's version answer is replaced)
//   --png OUT   save what the dialog's client area shows as a PNG file, then exit
// Without --png the dialog stays open until it is closed.
// Exit codes: 0 success; 2 bad arguments or a failure to show or save (a picture that cannot be
// saved is said on standard error: "darkdialog: error 0xXXXXXXXX NAME: text", the text naming
// the path and the reason).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "common/darkmode.h"
#include "common/msgpump.h"
#include "common/strconv.h"
#include "common/stream.h"
#include "image/bitmap.h"
#include "image/error_text.h"
#include "image/errors.h"
#include "image/xlibpng.h"
#include "skin/errors.h"
#include "tools/darkdialog/sampledialog.h"

namespace {

// How long the dialog is given to paint before a --png capture.
constexpr DWORD kPaintSettleMs = 400;

DWORD g_build = 0;

void WINAPI FixedVersion(DWORD* major, DWORD* minor, DWORD* build) {
    *major = 10;
    *minor = 0;
    *build = g_build;
}

int Usage() {
    fputs("usage: darkdialog [--dark|--light] [--build N] [--png OUT.png]\n", stderr);
    return 2;
}

// Prints "darkdialog: error 0xXXXXXXXX NAME: text" on standard error; returns false.
bool Fail(uint32_t code, const std::string& what) {
    fprintf(stderr, "darkdialog: %s\n", XImageErrorLine(code, what.c_str()).c_str());
    return false;
}

// "system error N (the system's message)", or without the message when the system has none.
std::string SystemErrorText(DWORD error) {
    std::string message;
    Utf16ToUtf8(GetSystemErrorText(error, L"").Trim(), -1, message);
    std::string text = "system error " + std::to_string(error);
    if (!message.empty()) text += " (" + message + ")";
    return text;
}

// Saves what the dialog shows as a PNG file; on a failure says what went wrong, with the path,
// on standard error and returns false.
bool SavePicture(HWND dialog, const wchar_t* path) {
    std::string where;
    Utf16ToUtf8(path, -1, where);
    XBitmap picture;
    if (!ReadSampleDialog(dialog, picture))
        return Fail(XSTREAM_ERR_SYSTEM_CALL, "the dialog's picture for " + where + " could not be read");
    XFileWriteStream file;
    if (!file.Open(path))
        return Fail(XSTREAM_ERR_READ, where + " cannot be created: " + SystemErrorText(file.GetLastError()));
    XLibPng encoder;
    XBitmapEncodeOptions options;
    if (!encoder.Encode(&picture, &file, &options)) {
        XBitmapError e;
        encoder.GetError(&e);
        file.Close();
        const uint32_t code = e.code ? e.code : XBMP_ERR_ENCODE;
        const char* words = XImageErrorWords(code);
        return Fail(code, where + " could not be written: " + (words ? words : "the encoder failed"));
    }
    if (!file.Close()) return Fail(XBMP_ERR_ENCODE, where + " could not be written to its end");
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool dark = true;
    const wchar_t* pngPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--dark") {
            dark = true;
        } else if (arg == L"--light") {
            dark = false;
        } else if (arg == L"--build" && i + 1 < argc) {
            const long build = wcstol(argv[++i], nullptr, 10);
            if (build <= 0) return Usage();
            g_build = DWORD(build);
        } else if (arg == L"--png" && i + 1 < argc) {
            pngPath = argv[++i];
        } else {
            return Usage();
        }
    }
    if (g_build) {
        DarkMode::EntryPoints table = DarkMode::SystemEntryPoints();
        table.getVersionNumbers = &FixedVersion;
        DarkMode::ResetForTesting(table);
    }
    ApplyDarkMode(nullptr, dark);
    HWND dialog = CreateSampleDialog(true, true);
    if (!dialog) return 2;
    ApplyDarkMode(dialog, dark);
    if (pngPath) {
        PumpMessagesFor(kPaintSettleMs);
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessagesFor(kPaintSettleMs / 2);
        const bool saved = SavePicture(dialog, pngPath);
        DestroyWindow(dialog);
        return saved ? 0 : 2;
    }
    MSG msg;
    while (IsWindow(dialog) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return 0;
}
