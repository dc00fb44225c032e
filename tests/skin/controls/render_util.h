// Helpers of the rendered-skin tests: a skin shown in a real window on the virtual display,
// the window read back as a picture, pixel comparison with a golden picture, and skinview.exe
// run as a separate program. PNG pictures for skins: tests/skin/skin_test_util.h.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "skin/skin.h"

// The window's client area as a 32-bit picture (alpha set to 255).
bool ReadWindow(HWND window, XBitmap& picture);
// A PNG file read into a 32-bit picture; false when it cannot be read or decoded.
bool ReadPngPicture(const std::wstring& path, XBitmap& picture);
// The lines of a text (a skin tree as FormatSkinTree or skinview --dump writes it), without
// their line ends ("\n" or "\r\n").
std::vector<std::string> TextLines(const std::string& text);
// Counts the pixels whose colour differs (alpha ignored); -1 when the sizes differ. Dumps both
// pictures as <name>_actual.png and <name>_golden.png when any pixel differs.
int Differences(const XBitmap& actual, const XBitmap& golden, const wchar_t* name);
// The same inside area only (both pictures are read at the same coordinates).
int DifferencesIn(const XBitmap& actual, const XBitmap& golden, const RECT& area,
                  const wchar_t* name);

// A skin loaded into a visible top-level test window whose client area is width x height
// (the window is sized after the load, so the skin's WindowSize does not matter); the skin
// is laid out and painted before Show returns. proc is the host window procedure
// (DefWindowProcW when null).
struct ShownSkin {
    bool Show(const std::wstring& location, XSkinSettings settings, int width, int height,
              WNDPROC proc = nullptr);
    // Lets the skin repaint what is pending and the window paint it.
    void Settle();
    ~ShownSkin();
    HWND host = nullptr;
    XXSkin skin;
    std::wstring error;
};

// Runs skinview.exe (named by the environment variable TOVIK_SKINVIEW) with the given
// arguments and waits for it; its standard output goes to output. Returns the exit code,
// or -1 when the program is not set or did not run. SkinviewPath is empty when it is not set.
std::wstring SkinviewPath();
int RunSkinview(const std::wstring& arguments, std::string& output);
