/*
 * Checks the DPI helpers. DpiScale and DpiScaleF scale from 96 to a given DPI, and a DPI of 0
 * means the shared system DPI. The file also covers rectangle unscaling with clamping and the XDpi
 * holder of entry points loaded from two modules. It checks that the queries fall back when those
 * entry points are absent, and that a rectangle is fitted into a monitor work area. SystemDpiScope
 * swaps the shared XDpi::Instance().systemDpi for one test. QueriesFallBackWithoutEntryPoints
 * needs the shared instance empty, so QueriesUseTheEntryPointsWhenLoaded releases what it loads.
 */
#include "common/dpi.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Sets the process-wide system DPI for one test.
struct SystemDpiScope {
    // Saves the current system DPI before overwriting it; the destructor writes it back even when
    // an expectation fails, so later tests see the value they started with.
    explicit SystemDpiScope(int dpi) : saved(XDpi::Instance().systemDpi) { XDpi::Instance().systemDpi = dpi; }
    ~SystemDpiScope() { XDpi::Instance().systemDpi = saved; }
    int saved;
};

// Compares all four edges, since RECT has no equality operator.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(Dpi, ScaleTable) {
    // With the system DPI at 120, a dpi of 0 in the table scales by 120/96: 15 gives 18.75,
    // truncated to 18.
    SystemDpiScope system(120);
    struct Case {
        int value;
        int dpi;
        int expected;
    } cases[] = {
        {15, 144, 22},   {-15, 144, -22}, {15, 0, 18},     {100, 96, 100}, {1, 192, 2},
        {7, 120, 8},     {-7, 120, -8},   {0, 144, 0},     {3, 72, 2},
        {INT_MAX, 192, INT_MAX},          {INT_MIN, 192, INT_MIN},   // clamped, no overflow
        {INT_MAX, 96, INT_MAX},
    };
    // Results truncate toward zero: 15 at 144 is 22.5 and gives 22, and 7 at 120 is 8.75 and gives
    // 8. A result that would leave the int range stays at INT_MAX or INT_MIN.
    for (const Case& c : cases) EXPECT_EQ(DpiScale(c.value, c.dpi), c.expected) << c.value << " at " << c.dpi;

    // The float form keeps the fraction: 15 * 144 / 96 is 22.5, and -9 at dpi 0 uses the system
    // 120 to give -11.25.
    EXPECT_FLOAT_EQ(DpiScaleF(15.0f, 144), 22.5f);
    EXPECT_FLOAT_EQ(DpiScaleF(-9.0f, 0), -11.25f);
    EXPECT_FLOAT_EQ(DpiScaleF(9.0f, 72), 6.75f);
}

TEST(Dpi, UnscaleRect) {
    RECT r{0, 0, 300, 151};
    // Unscaling maps back to 96 and truncates: 151 * 96 / 144 is 100.67 and gives 100.
    DpiUnscaleRect(r, 144);
    EXPECT_TRUE(SameRect(r, RECT{0, 0, 200, 100}));

    RECT negative{-151, -3, 151, 3};
    // Negative edges also truncate toward zero: -151 becomes -100 and -3 becomes -2.
    DpiUnscaleRect(negative, 144);
    EXPECT_TRUE(SameRect(negative, RECT{-100, -2, 100, 2}));

    SystemDpiScope system(192);
    RECT bySystem{10, 20, 30, 41};
    // A dpi of 0 unscales by the system 192: 41 halves to 20.5 and gives 20.
    DpiUnscaleRect(bySystem, 0);
    EXPECT_TRUE(SameRect(bySystem, RECT{5, 10, 15, 20}));

    RECT large{INT_MIN, 0, INT_MAX, 0};
    DpiUnscaleRect(large, 48);   // doubling would overflow: clamped
    EXPECT_EQ(large.left, INT_MIN);
    EXPECT_EQ(large.right, INT_MAX);
}

TEST(Dpi, SystemDpiComesFromTheScreen) {
    const int dpi = GetSystemDpi();
    EXPECT_GT(dpi, 0);
    // A separately constructed XDpi starts with systemDpi equal to XDPI_BASE, unlike GetSystemDpi.
    XDpi fresh;
    EXPECT_EQ(fresh.systemDpi, XDPI_BASE);
}

TEST(Dpi, LoadFunctionsFillsWhatTheModulesHave) {
    XDpi both;
    // With no arguments the default modules load. User32 must be found, while shcore is optional
    // and its entry point is checked only when it loaded.
    both.LoadFunctions();
    ASSERT_NE(both.user32, nullptr);
    EXPECT_NE(both.pGetDpiForWindow, nullptr);
    EXPECT_NE(both.pSystemParametersInfoForDpi, nullptr);
    if (both.shcore) {
        EXPECT_NE(both.pGetDpiForMonitor, nullptr);
    }

    // A second call while the modules are held changes nothing.
    const HMODULE user32 = both.user32;
    // These names point at modules that do not exist, yet nothing changes, because loading is
    // skipped while modules are held.
    both.LoadFunctions(L"missing-a.dll", L"missing-b.dll");
    EXPECT_EQ(both.user32, user32);
    EXPECT_NE(both.pGetDpiForWindow, nullptr);

    both.Release();
    EXPECT_EQ(both.user32, nullptr);
    EXPECT_EQ(both.pGetDpiForWindow, nullptr);

    XDpi noShcore;
    // The first name stands for the shcore module and the second for user32, so a missing first
    // module nulls only its own entry points.
    noShcore.LoadFunctions(L"no-shcore.dll", L"user32.dll");
    EXPECT_EQ(noShcore.shcore, nullptr);
    EXPECT_EQ(noShcore.pGetDpiForMonitor, nullptr);
    EXPECT_EQ(noShcore.pSetProcessDpiAwareness, nullptr);
    EXPECT_NE(noShcore.pGetDpiForWindow, nullptr);

    XDpi none;
    none.LoadFunctions(L"no-shcore.dll", L"no-user32.dll");
    EXPECT_EQ(none.user32, nullptr);
    EXPECT_EQ(none.pGetDpiForMonitor, nullptr);
    EXPECT_EQ(none.pSetProcessDpiAwarenessContext, nullptr);
    EXPECT_EQ(none.pSetProcessDpiAwareness, nullptr);
    EXPECT_EQ(none.pSetDialogControlDpiChangeBehavior, nullptr);
    EXPECT_EQ(none.pGetDpiForWindow, nullptr);
    EXPECT_EQ(none.pSystemParametersInfoForDpi, nullptr);
    EXPECT_EQ(none.pEnableNonClientDpiScaling, nullptr);
    EXPECT_EQ(none.pGetSystemMetricsForDpi, nullptr);
    EXPECT_EQ(none.pSetThreadDpiAwarenessContext, nullptr);
}

TEST(Dpi, QueriesFallBackWithoutEntryPoints) {
    // The process-wide instance holds no entry points until the program loads them.
    ASSERT_EQ(XDpi::Instance().pGetDpiForWindow, nullptr);
    // Without the window entry point, the window query answers with the system DPI.
    EXPECT_EQ(GetWindowDpi(GetDesktopWindow()), GetSystemDpi());
    XString face;
    int height = 0;
    EXPECT_NE(GetIconTitleFontForDpi(face, height, 96), 0);   // from the system-DPI parameter
    EXPECT_FALSE(face.IsEmpty());
    EXPECT_NE(height, 0);
}

TEST(Dpi, QueriesUseTheEntryPointsWhenLoaded) {
    // Loads entry points into the shared instance; the Release at the end restores the empty state
    // that the fallback test asserts.
    XDpi::Instance().LoadFunctions();
    EXPECT_GT(GetWindowDpi(GetDesktopWindow()), 0);
    XString face;
    int height = 0;
    const int result = GetIconTitleFontForDpi(face, height, 192);
    EXPECT_EQ(result, height);
    EXPECT_NE(height, 0);
    EXPECT_FALSE(face.IsEmpty());
    XDpi::Instance().Release();
}

TEST(Dpi, FitRectToWorkArea) {
    RECT area{};
    const RECT probe{100, 100, 200, 200};
    // The work area comes from the monitor of a probe rectangle, so the expected results are built
    // at run time.
    ASSERT_TRUE(GetMonitorWorkArea(probe, area));
    ASSERT_LT(area.left, area.right);
    ASSERT_LT(area.top, area.bottom);
    const LONG width = area.right - area.left, height = area.bottom - area.top;
    struct Case {
        const char* what;
        RECT in;
        RECT out;
    } cases[] = {
        {"inside", {area.left + 10, area.top + 10, area.left + 110, area.top + 60},
         {area.left + 10, area.top + 10, area.left + 110, area.top + 60}},
        {"wider and taller", {area.left - 40, area.top - 40, area.left + width + 80, area.top + height + 80},
         area},
        {"off the right edge", {area.right - 100, area.top + 5, area.right + 100, area.top + 55},
         {area.right - 200, area.top + 5, area.right, area.top + 55}},
        {"off the left and bottom edges", {area.left - 30, area.bottom - 20, area.left + 70, area.bottom + 30},
         {area.left, area.bottom - 50, area.left + 100, area.bottom}},
        {"off the top edge", {area.left + 1, area.top - 7, area.left + 2, area.top + 3},
         {area.left + 1, area.top, area.left + 2, area.top + 10}},
    };
    for (const Case& c : cases) {
        RECT fitted{};
        // A rectangle that fits keeps its size and moves inside the area: a 200-wide one reaching
        // right + 100 shifts to end at area.right. One larger than the area both ways becomes the
        // area.
        FitRectToWorkArea(c.in, fitted);
        EXPECT_TRUE(SameRect(fitted, c.out)) << c.what << ": " << fitted.left << "," << fitted.top << ","
                                             << fitted.right << "," << fitted.bottom;
    }
}
