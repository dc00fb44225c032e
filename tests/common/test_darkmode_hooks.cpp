// The comctl32 redirections: finding import slots, patching them, the GetSysColor slot while
// controls paint, and the scroll-bar theme rules.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/darkmode.h"
#include "common/darkmode_internal.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_window.h"
#include "tools/darkdialog/sampledialog.h"

using Strings = std::vector<std::string>;

namespace {

// GetModuleHandleW only finds a module that is already loaded, which is why
// LoadSampleControlClasses runs first.
HMODULE Comctl32() {
    LoadSampleControlClasses();
    return GetModuleHandleW(L"comctl32.dll");
}

// The address an unpatched GetSysColor slot holds; the tests compare against it to tell a restored
// slot from a hooked one.
void* RealGetSysColor() {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSysColor"));
}

// A 64-bit image laid out in memory with one delay-load directory:
// "other.dll" first, then "uxtheme.dll" importing ordinal 104, a name, ordinal 49.
struct DelayImage {
    // The module base is the array's own address, so every RVA below is an offset into bytes.
    alignas(16) uint8_t bytes[0x1000] = {};
    static constexpr DWORD kDescriptors = 0x200, kNames = 0x300, kSlots = 0x380, kDllNames = 0x400;
    explicit DelayImage(bool withDirectory = true) {
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(bytes);
        dos->e_magic = IMAGE_DOS_SIGNATURE;
        dos->e_lfanew = 0x40;
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(bytes + 0x40);
        nt->Signature = IMAGE_NT_SIGNATURE;
        nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
        nt->OptionalHeader.NumberOfRvaAndSizes = 16;
        if (withDirectory)
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT] = {kDescriptors, 96};
        strcpy(reinterpret_cast<char*>(bytes + kDllNames), "other.dll");
        strcpy(reinterpret_cast<char*>(bytes + kDllNames + 0x20), "uxtheme.dll");
        auto* d = reinterpret_cast<IMAGE_DELAYLOAD_DESCRIPTOR*>(bytes + kDescriptors);
        d[0].DllNameRVA = kDllNames;
        // kNames + 0x60 is 0x360, which is still zero, so other.dll's table ends at its first
        // entry and nothing asked of other.dll is found.
        d[0].ImportNameTableRVA = kNames + 0x60;   // an empty table
        d[0].ImportAddressTableRVA = kSlots + 0x60;
        d[1].DllNameRVA = kDllNames + 0x20;
        d[1].ImportNameTableRVA = kNames;
        d[1].ImportAddressTableRVA = kSlots;
        auto* names = reinterpret_cast<uint64_t*>(bytes + kNames);
        // A set top bit marks an import by ordinal. The slot table runs parallel to this table, so
        // ordinal 104 is slot 0 and ordinal 49 is slot 2.
        names[0] = 0x8000000000000000ull | 104;
        // Without the top bit the entry is an import by name, and an ordinal search steps past it.
        names[1] = 0x500;   // by name
        names[2] = 0x8000000000000000ull | 49;
        names[3] = 0;
    }
    HMODULE module() { return reinterpret_cast<HMODULE>(bytes); }
    // Indexes pointer-sized entries from kSlots, so slot(2) sits at 0x390.
    void** slot(int index) { return reinterpret_cast<void**>(bytes + kSlots) + index; }
};

}  // namespace

TEST(DarkModeImports, DelayImportByOrdinalInALaidOutImage) {
    DelayImage image;
    struct Case {
        const char* dll;
        uint16_t ordinal;
        int slot;   // -1: not found
    } cases[] = {
        {"uxtheme.dll", 49, 2}, {"UXTHEME.DLL", 49, 2}, {"uxtheme.dll", 104, 0},
        {"uxtheme.dll", 50, -1}, {"other.dll", 49, -1}, {"missing.dll", 49, -1},
    };
    // DLL names match regardless of case. Ordinal 50 is not imported, other.dll's table is empty,
    // and the last DLL has no descriptor.
    for (const Case& c : cases)
        EXPECT_EQ(FindDelayImportByOrdinal(image.module(), c.dll, c.ordinal),
                  c.slot < 0 ? nullptr : image.slot(c.slot))
            << c.dll << " " << c.ordinal;
    // With no delay-import directory entry, or with a null module, the search finds nothing.
    DelayImage without(false);
    EXPECT_EQ(FindDelayImportByOrdinal(without.module(), "uxtheme.dll", 49), nullptr);
    EXPECT_EQ(FindDelayImportByOrdinal(nullptr, "uxtheme.dll", 49), nullptr);
    // Wine's comctl32 has no delay-load directory.
    EXPECT_EQ(FindDelayImportByOrdinal(Comctl32(), "uxtheme.dll", 49), nullptr);
}

TEST(DarkModeImports, ImportByNameInComctl32) {
    HMODULE comctl32 = Comctl32();
    ASSERT_NE(comctl32, nullptr);
    // Before any patch the slot holds user32's real GetSysColor.
    void** slot = FindImportByName(comctl32, "user32.dll", "GetSysColor");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, RealGetSysColor());
    // The DLL name matches regardless of case, but the function name only exactly. An unknown DLL
    // or a null module gives null.
    EXPECT_EQ(FindImportByName(comctl32, "USER32.DLL", "GetSysColor"), slot);
    EXPECT_EQ(FindImportByName(comctl32, "user32.dll", "getsyscolor"), nullptr);
    EXPECT_EQ(FindImportByName(comctl32, "missing.dll", "GetSysColor"), nullptr);
    EXPECT_EQ(FindImportByName(nullptr, "user32.dll", "GetSysColor"), nullptr);
}

TEST(DarkModeImports, PatchImportSlotLiftsAndRestoresProtection) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // A committed read-write page is made read-only, so the patch has to lift the protection to
    // write.
    auto* page = static_cast<void**>(VirtualAlloc(nullptr, info.dwPageSize, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(page, nullptr);
    page[3] = reinterpret_cast<void*>(0x1111);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(page, info.dwPageSize, PAGE_READONLY, &old));
    // Returns the old pointer and writes the new one through the read-only protection, then sets
    // PAGE_READONLY again, as VirtualQuery confirms.
    EXPECT_EQ(PatchImportSlot(page + 3, reinterpret_cast<void*>(0x2222)), reinterpret_cast<void*>(0x1111));
    EXPECT_EQ(page[3], reinterpret_cast<void*>(0x2222));
    MEMORY_BASIC_INFORMATION query{};
    ASSERT_TRUE(VirtualQuery(page, &query, sizeof(query)));
    EXPECT_EQ(query.Protect, DWORD(PAGE_READONLY));
    VirtualFree(page, 0, MEM_RELEASE);

    // A reserved page cannot be made writable: nothing is written.
    auto* reserved = static_cast<void**>(VirtualAlloc(nullptr, info.dwPageSize, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(reserved, nullptr);
    // On failure the result is null and the reserved page is not written.
    EXPECT_EQ(PatchImportSlot(reserved, reinterpret_cast<void*>(0x2222)), nullptr);
    VirtualFree(reserved, 0, MEM_RELEASE);
}

namespace {

// Sits below the module's subclass and reads comctl32's GetSysColor slot while the control
// paints.
std::vector<bool> g_hookedWhilePainting;
// Add installs this before Theme() subclasses the controls. The latest subclass runs first, so the
// module's subclass handles WM_PAINT before this one does, and any patch it makes around painting
// is visible here.
LRESULT CALLBACK WatchSlot(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR) {
    if (message == WM_PAINT) {
        void** slot = FindImportByName(GetModuleHandleW(L"comctl32.dll"), "user32.dll", "GetSysColor");
        g_hookedWhilePainting.push_back(slot && *slot == reinterpret_cast<void*>(&DarkMode::GetSysColorHook));
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

class DarkModeSysColor : public ::testing::Test {
protected:
    // Uses the real system with dark mode applied. The slot is looked up before any control
    // exists, so the tests can check it directly.
    void SetUp() override {
        UseSystem();
        ApplyDarkMode(nullptr, true);
        slot = FindImportByName(Comctl32(), "user32.dll", "GetSysColor");
        ASSERT_NE(slot, nullptr);
        parent = CreateTestWindow(400, 300, true);
        g_hookedWhilePainting.clear();
    }
    void TearDown() override {
        if (parent) DestroyWindow(parent);
        UseSystem();
    }
    HWND Add(const wchar_t* cls, DWORD style, int y) {
        HWND control = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 10, y, 160, 24,
                                       parent, nullptr, nullptr, nullptr);
        SetWindowSubclass(control, WatchSlot, 900, 0);
        return control;
    }
    // Must run after Add, so that the module's subclass sits above WatchSlot.
    void Theme() { ApplyDarkModeToDialog(parent); }
    // UpdateWindow sends the pending WM_PAINT at once, so checks made after Paint see the state
    // once painting has finished.
    void Paint(HWND control) {
        InvalidateRect(control, nullptr, TRUE);
        UpdateWindow(control);
    }
    void** slot = nullptr;
    HWND parent = nullptr;
};

}  // namespace

TEST_F(DarkModeSysColor, HookHeldOnlyWhileHotKeysAndPickersPaint) {
    ASSERT_TRUE(DarkMode::CustomColorsActive());
    HWND first = Add(HOTKEY_CLASSW, 0, 10);
    HWND second = Add(HOTKEY_CLASSW, 0, 40);
    HWND picker = Add(DATETIMEPICK_CLASSW, 0, 70);
    Theme();
    // Cleared again, because applying the theme may itself cause painting.
    g_hookedWhilePainting.clear();
    // first is painted twice to show that the hook is taken again after a release. After each
    // paint the slot holds the real function and no holder is left, while WatchSlot saw the hook
    // during all four paints.
    for (HWND control : {first, second, picker, first}) {
        Paint(control);
        EXPECT_EQ(*slot, RealGetSysColor());
        EXPECT_EQ(DarkMode::SysColorPatchHolders(), 0u);
    }
    EXPECT_EQ(g_hookedWhilePainting, (std::vector<bool>{true, true, true, true}));

    // In the system's look the controls paint with the real function in place.
    ApplyDarkMode(nullptr, false);
    // After ApplyDarkMode(nullptr, false) the control paints with the real function in the slot.
    g_hookedWhilePainting.clear();
    Paint(first);
    EXPECT_EQ(g_hookedWhilePainting, (std::vector<bool>{false}));
}

TEST_F(DarkModeSysColor, ComboBoxExGivesBackOnlyWhatItTook) {
    HWND open = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
                                10, 10, 160, 200, parent, nullptr, nullptr, nullptr);
    HWND closed = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
                                  10, 40, 160, 200, parent, nullptr, nullptr, nullptr);
    for (HWND combo : {open, closed}) {
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT;
        // An iItem of -1 appends the item at the end.
        item.iItem = -1;
        item.pszText = const_cast<wchar_t*>(L"Entry");
        SendMessageW(combo, CBEM_INSERTITEMW, 0, LPARAM(&item));
    }
    Theme();
    // Opening the list takes one reference, and the slot holds the hook for as long as the list
    // stays open.
    SendMessageW(open, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_EQ(DarkMode::SysColorPatchHolders(), 1u);
    EXPECT_EQ(*slot, reinterpret_cast<void*>(&DarkMode::GetSysColorHook));
    // Another ComboBoxEx going away does not give back the open one's reference.
    DestroyWindow(closed);
    EXPECT_EQ(DarkMode::SysColorPatchHolders(), 1u);
    EXPECT_EQ(*slot, reinterpret_cast<void*>(&DarkMode::GetSysColorHook));
    // Destroyed with its list open: the reference comes back and the slot is restored.
    DestroyWindow(open);
    EXPECT_EQ(DarkMode::SysColorPatchHolders(), 0u);
    EXPECT_EQ(*slot, RealGetSysColor());
}

TEST_F(DarkModeSysColor, ComboBoxExCloseUpRestores) {
    HWND combo = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
                                 10, 10, 160, 200, parent, nullptr, nullptr, nullptr);
    Theme();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_EQ(DarkMode::SysColorPatchHolders(), 1u);
    // Closing the list gives the reference back and restores the slot. Destroying the combo
    // afterwards releases nothing more.
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(DarkMode::SysColorPatchHolders(), 0u);
    EXPECT_EQ(*slot, RealGetSysColor());
    DestroyWindow(combo);
    EXPECT_EQ(DarkMode::SysColorPatchHolders(), 0u);
}

TEST(DarkModeSysColorHook, AnswersByIndexWhileDarkIsActive) {
    struct Case {
        bool systemDark;
        bool highContrast;
        bool redirected;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        Fakes() = DarkModeFakes();
        Fakes().systemDark = c.systemDark;
        Fakes().highContrast = c.highContrast;
        UseFakes();
        DarkMode::Init();
        // The guard is acquired in every case, the light one included, and released at the end of
        // each pass.
        const DarkMode::SysColorPatchGuard guard = DarkMode::AcquireSysColorPatch();
        ASSERT_TRUE(guard.acquired);
        EXPECT_EQ(DarkMode::GetSysColorHook(COLOR_WINDOW), c.redirected ? 0x383838u : GetSysColor(COLOR_WINDOW));
        EXPECT_EQ(DarkMode::GetSysColorHook(COLOR_WINDOWTEXT), c.redirected ? 0xE0E0E0u : GetSysColor(COLOR_WINDOWTEXT));
        EXPECT_EQ(DarkMode::GetSysColorHook(COLOR_BTNFACE), c.redirected ? 0x646464u : GetSysColor(COLOR_BTNFACE));
        EXPECT_EQ(DarkMode::GetSysColorHook(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHT));
        DarkMode::ReleaseSysColorPatch(guard);
        // A default guard was never acquired, so releasing it changes no count.
        DarkMode::ReleaseSysColorPatch(DarkMode::SysColorPatchGuard{});   // not acquired: nothing
        EXPECT_EQ(DarkMode::SysColorPatchHolders(), 0u);
    }
    UseSystem();
}

TEST(DarkModeScrollBarHook, ClassListAndRegisteredViews) {
    Fakes() = DarkModeFakes();
    UseFakes();
    TestWindow registeredTop(100, 100);
    TestWindow plainTop(100, 100);
    HWND child = CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD, 0, 0, 10, 10, registeredTop,
                                 nullptr, nullptr, nullptr);
    HWND plainChild = CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD, 0, 0, 10, 10, plainTop,
                                      nullptr, nullptr, nullptr);
    // Registered after the windows exist. The child's case shows the rule follows the window's
    // top-level window.
    DarkMode::RegisterScrollBarView(registeredTop);
    const std::string explorer = "0|Explorer::ScrollBar";
    // The expected string for a call passed through unchanged is the window handle as a number, a
    // bar, and the class list as given.
    auto id = [](HWND w) { return std::to_string(uintptr_t(w)); };
    struct Case {
        HWND window;
        const wchar_t* classList;
        std::string seen;
    } cases[] = {
        {registeredTop, L"ScrollBar", explorer},
        {child, L"ScrollBar", explorer},   // its top-level window is registered
        {plainChild, L"ScrollBar", id(plainChild) + "|ScrollBar"},
        {plainTop, L"ScrollBar", id(plainTop) + "|ScrollBar"},
        {registeredTop, L"SCROLLBAR", id(registeredTop) + "|SCROLLBAR"},
        {registeredTop, L"ScrollBar2", id(registeredTop) + "|ScrollBar2"},
        {registeredTop, L"Button", id(registeredTop) + "|Button"},
    };
    // Every call returns the handle the fakes give, so the check is on what reached the fakes. It
    // gets "0|Explorer::ScrollBar" only when the class list is exactly "ScrollBar" and the window
    // or its top-level window is registered. Otherwise it gets the window and class list
    // unchanged.
    for (const Case& c : cases) {
        Fakes().ncThemes.clear();
        EXPECT_EQ(DarkMode::ScrollBarThemeHook(c.window, c.classList), HTHEME(uintptr_t(0x4900)));
        EXPECT_EQ(Fakes().ncThemes, Strings{c.seen});
    }
    UseSystem();
}
