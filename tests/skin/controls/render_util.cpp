/*
 * Helpers behind the rendered-skin tests. ReadWindow copies a window's client area into a 32-bit
 * XBitmap with alpha forced opaque, and ReadPngPicture loads a golden PNG in the same format.
 * DifferencesIn counts pixels whose RGB differs and dumps both pictures when any do.
 * ShownSkin::Show creates a visible host, loads the skin, sizes the window to the requested client
 * area, then lays out and paints; Settle flushes later invalidations, and the destructor clears
 * the skin before destroying the window. RunSkinview starts the external viewer with its standard
 * output on a pipe and collects all of it.
 */
#include "tests/skin/controls/render_util.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/load.h"
#include "tests/skin/controls/text_test_util.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// How long skinview is given to finish.
constexpr DWORD kSkinviewTimeoutMs = 120000;

// Host procedure Show uses when the caller passes none.
LRESULT CALLBACK PlainHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// The picture is created at the client size before the copy. Alpha is then set to 255 for every
// pixel, whether or not BitBlt succeeded, so the picture reads as opaque whatever the copy left in
// the fourth byte. Rows are stride bytes apart, and each pixel is four bytes with alpha at byte 3.
bool ReadWindow(HWND window, XBitmap& picture) {
    RECT client{};
    GetClientRect(window, &client);
    if (!picture.Create(client.right, client.bottom, 32)) return false;
    HDC target = picture.GetDC();
    HDC source = GetDC(window);
    const bool copied =
        target && source && BitBlt(target, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    // Each DC is released only if it was obtained.
    if (source) ReleaseDC(window, source);
    if (target) picture.ReleaseDC();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[int64_t(y) * picture.stride + x * 4 + 3] = 0xFF;
    return copied;
}

bool ReadPngPicture(const std::wstring& path, XBitmap& picture) {
    // An empty or unreadable file returns false before any decoding.
    const std::string file = ReadFileBytes(path);
    return !file.empty() &&
           LoadBitmapFromBuffer(std::vector<uint8_t>(file.begin(), file.end()), &picture, 0, 0) &&
           XBitmap::ConvertTo32Bit(&picture);
}

// Splits on \n and drops one trailing \r per line. A final line end adds no empty line, and an
// empty text gives none. For example "a\r\nb\n" yields "a" and "b", while "a\n\nb" keeps the empty
// middle line.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

int DifferencesIn(const XBitmap& actual, const XBitmap& golden, const RECT& area,
                  const wchar_t* name) {
    // Pictures of different sizes return -1 before any comparison or dump.
    if (actual.width != golden.width || actual.height != golden.height) return -1;
    // The area is clipped to the picture: right and bottom here, and a negative top or left to 0
    // in the loops, so an oversized area never reads outside either picture.
    const LONG right = std::min<LONG>(area.right, golden.width);
    const LONG bottom = std::min<LONG>(area.bottom, golden.height);
    int count = 0;
    // Only the low 24 bits, the colour, are compared.
    for (LONG y = std::max<LONG>(area.top, 0); y < bottom; ++y)
        for (LONG x = std::max<LONG>(area.left, 0); x < right; ++x)
            count += (actual.GetPixel(x, y) & 0xFFFFFF) != (golden.GetPixel(x, y) & 0xFFFFFF);
    // Both pictures are dumped only when some pixel differs.
    if (count) {
        DumpBitmap(actual, (std::wstring(name) + L"_actual.png").c_str());
        DumpBitmap(golden, (std::wstring(name) + L"_golden.png").c_str());
    }
    return count;
}

int Differences(const XBitmap& actual, const XBitmap& golden, const wchar_t* name) {
    return DifferencesIn(actual, golden, RECT{0, 0, golden.width, golden.height}, name);
}

bool ShownSkin::Show(const std::wstring& location, XSkinSettings settings, int width, int height,
                     WNDPROC proc) {
    // The window starts at 30,30 and is resized after the load.
    host = CreateTestWindow(width, height, true, proc ? proc : PlainHostProc, 30, 30);
    if (!host) return false;
    if (!skin.LoadSkin(TestInstance(), host, location.c_str(), L"skin.xml", L"", settings)) {
        error = skin.GetLastErrorText().GetString();
        return false;
    }
    // AdjustWindowRectEx grows the client rectangle by the window's borders and caption. The outer
    // size set below therefore leaves a client area of exactly width x height, e.g. 200 x 100.
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, GetWindowLongW(host, GWL_STYLE), FALSE,
                       GetWindowLongW(host, GWL_EXSTYLE));
    SetWindowPos(host, HWND_TOP, 30, 30, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOACTIVATE);
    // Layout comes first, then a synchronous repaint and a pump, so the window shows the skin by
    // the time Show returns.
    skin.UpdateLayout();
    RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessagesUntilIdle();
    return true;
}

// Pumping first lets queued messages add their invalidations. ProcessInvalidate redraws them,
// UpdateWindow sends the pending paint at once, and the last pump handles whatever that paint
// posted.
void ShownSkin::Settle() {
    PumpMessagesUntilIdle();
    skin.ProcessInvalidate();
    UpdateWindow(host);
    PumpMessagesUntilIdle();
}

ShownSkin::~ShownSkin() {
    // The skin is cleared while its host window still exists.
    skin.Clear(false);
    if (host) DestroyWindow(host);
}

std::wstring SkinviewPath() {
    const char* viewer = getenv("TOVIK_SKINVIEW");
    // Unset and empty both give an empty path, which RunSkinview treats as not configured.
    if (!viewer || !*viewer) return {};
    // Each char is widened to one wchar_t.
    return std::wstring(viewer, viewer + strlen(viewer));
}

int RunSkinview(const std::wstring& arguments, std::string& output) {
    output.clear();
    const std::wstring viewer = SkinviewPath();
    if (viewer.empty()) return -1;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    // The pipe is created inheritable, then its read end is made non-inheritable, so the child
    // holds only the write end.
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The path is quoted so that spaces in it do not split the command line.
    std::wstring command = L"\"" + viewer + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    // The parent closes its copy of the write end at once; otherwise ReadFile would never see the
    // pipe end after the child exits.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return -1;
    }
    // Read until the program closes its end, so a large dump never blocks it.
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got)
        output.append(buffer, got);
    CloseHandle(readEnd);
    // The read loop has already seen the child close its output; the wait bounds a child that
    // closed it but keeps running.
    WaitForSingleObject(process.hProcess, kSkinviewTimeoutMs);
    // Stays -1 when the exit code cannot be read.
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}
