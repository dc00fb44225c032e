// The test environment itself: the Windows version the prefix reports, a real window on the
// virtual display read back pixel by pixel, message pumping, PNG dumps and temporary folders.
#include <windows.h>
#include <png.h>
#include <gtest/gtest.h>
#include <vector>

#include "tests/support/png_dump.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

TEST(TestEnvironment, ReportsWindows10Build19045) {
    OSVERSIONINFOW vi = {sizeof(vi)};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // GetVersionExW is deprecated, so its warning is silenced around the call; the test requires
    // exactly 10.0 build 19045.
    ASSERT_TRUE(GetVersionExW(&vi));
#pragma GCC diagnostic pop
    EXPECT_EQ(vi.dwMajorVersion, 10u);
    EXPECT_EQ(vi.dwMinorVersion, 0u);
    EXPECT_EQ(vi.dwBuildNumber, 19045u);
}

// Paints only the client rectangle from (0,0) to (200,100) red. The rest of the window keeps
// whatever the default handling leaves there, and the pixel test counts every such pixel as not
// red.
LRESULT CALLBACK RedWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT r = {0, 0, 200, 100};
        FillRect(dc, &r, red);
        DeleteObject(red);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Reads the screen's pixels of a rectangle into 32-bit top-down BGRA rows.
std::vector<uint32_t> CaptureScreen(int x, int y, int w, int h) {
    std::vector<uint32_t> pixels(size_t(w) * h);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    // A negative height makes the DIB top-down, so row 0 holds the screen row at y. At 32 bits per
    // pixel each row is exactly w*4 bytes, which lets one memcpy copy the whole rectangle.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, w, h, screen, x, y, SRCCOPY);
        // Makes sure GDI has finished the BitBlt into the section before its bits are read
        // directly.
        GdiFlush();
        memcpy(pixels.data(), bits, pixels.size() * 4);
        SelectObject(mem, old);
        DeleteObject(dib);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pixels;
}

TEST(TestWindow, PaintsOnTheVirtualDisplay) {
    // The window is placed at (40, 60) so that capturing those screen coordinates covers exactly
    // its 300x150 area. A WS_POPUP window has no frame, so its window origin and client origin are
    // the same point.
    HWND hwnd = CreateTestWindow(300, 150, true, RedWindowProc, 40, 60);
    ASSERT_NE(hwnd, nullptr) << "no window: is DISPLAY set?";
    InvalidateRect(hwnd, nullptr, TRUE);
    PumpMessagesUntilIdle();
    std::vector<uint32_t> px = CaptureScreen(40, 60, 300, 150);
    int red = 0, other = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x) {
            // Masking drops the top byte so that only the colour is compared. A red pixel stored
            // as the bytes B=0, G=0, R=255 reads as 0x00FF0000.
            uint32_t c = px[size_t(y) * 300 + x] & 0xFFFFFF;
            if (x < 200 && y < 100) red += c == 0xFF0000;   // BGRA read as little-endian 0xRRGGBB
            else other += c != 0xFF0000;
        }
    // The capture is saved as a picture only when the red count is wrong. 1200 is the byte stride:
    // 300 pixels times 4 bytes.
    if (red != 200 * 100) WritePng(TestArtifactPath(L"TestWindow.png"), px.data(), 300, 150, 1200, 32);
    EXPECT_EQ(red, 200 * 100);
    EXPECT_EQ(other, 300 * 150 - 200 * 100);
    DestroyWindow(hwnd);
}

TEST(TestWindow, PumpRunsPostedMessagesAndStopsWhenIdle) {
    // seen is static because the lambda must not capture anything in order to convert to a
    // WNDPROC. It is reset because it outlives each run of the test.
    static int seen = 0;
    seen = 0;
    TestWindow w(10, 10, false, [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_APP) {
            // Each WM_APP posts the next one until seen reaches 5, so the pump has to keep going
            // while new posts arrive: the first post plus four chained ones make 5.
            if (++seen < 5) PostMessageW(h, WM_APP, 0, 0);   // a chain of posts
            return 0;
        }
        return DefWindowProcW(h, m, wp, lp);
    });
    ASSERT_NE(w.hwnd, nullptr);
    PostMessageW(w, WM_APP, 0, 0);
    EXPECT_TRUE(PumpMessagesUntilIdle());
    EXPECT_EQ(seen, 5);
}

TEST(PngDump, WritesRowsInPictureOrder) {
    TestTempDir dir;
    // 2x2, 24-bit, bottom-up: memory row 0 is the picture's bottom row.
    const unsigned char bottomUp[2][8] = {{0, 0, 255, 255, 0, 0, 0, 0},      // red, blue (+pad)
                                          {0, 255, 0, 255, 255, 255, 0, 0}};  // green, white
    std::wstring path = dir.Path(L"a.png");
    // The stride of -8 marks the rows as bottom-up and 8 bytes apart (6 bytes of pixels plus 2 of
    // padding). That is why the expected output below lists the second memory row first.
    ASSERT_TRUE(WritePng(path, bottomUp, 2, 2, -8, 24));

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::string bytes = ReadFileBytes(path);
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_RGB;
    unsigned char rgb[12];
    // The decoded row stride is 6: 2 pixels times 3 RGB bytes.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb, 6, nullptr));
    const unsigned char expected[12] = {0, 255, 0, 255, 255, 255,   // top: green, white
                                        255, 0, 0, 0, 0, 255};      // bottom: red, blue
    EXPECT_EQ(0, memcmp(rgb, expected, 12));
}

TEST(PngDump, RefusesBadArguments) {
    unsigned char px[16] = {};
    // Two 32-bit pixels need 8 bytes per row, so a stride of 4 is too short. A depth of 16 bits
    // and a null buffer are refused too.
    EXPECT_FALSE(WritePng(L"x.png", px, 2, 2, 4, 32));   // stride shorter than a row
    EXPECT_FALSE(WritePng(L"x.png", px, 2, 2, 8, 16));
    EXPECT_FALSE(WritePng(L"x.png", nullptr, 2, 2, 8, 32));
}

TEST(TestTempDir, RemovesItsTreeIncludingLongPaths) {
    std::wstring folder;
    {
        TestTempDir dir;
        folder = dir.Folder();
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(dir.WriteBytes(L"f.bin", "abc", 3));
        EXPECT_EQ(ReadFileBytes(dir.Path(L"f.bin")), "abc");
        std::wstring deep = L"\\\\?\\" + folder;
        for (int i = 0; i < 4; ++i) {
            // Four levels of 90-character names add more than 360 characters, beyond MAX_PATH, so
            // the creates need the "\\?\" form and the removal must reach them.
            deep += L"\\" + std::wstring(90, wchar_t(L'a' + i));
            ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
        }
    }
    // Once dir has left its scope, the folder must no longer exist.
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
