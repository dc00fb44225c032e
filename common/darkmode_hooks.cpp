// Redirection of two system look-ups inside comctl32 for this process: its GetSysColor import
// (while a control needs dark system colours) and its delay-load import of the non-client theme
// opener (so that registered list views get dark scroll bars).
#include "common/darkmode_internal.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

// Byte sizes of one IMAGE_IMPORT_DESCRIPTOR (20) and one IMAGE_DELAYLOAD_DESCRIPTOR (32), used to
// step through each directory's descriptor array until its zero entry. In a 64-bit thunk the high
// bit marks an import by ordinal, whose low 16 bits hold the ordinal.
constexpr size_t kImportDescriptorSize = 20;
constexpr size_t kDelayDescriptorSize = 32;
constexpr uint64_t kOrdinalFlag = 0x8000000000000000ull;

// The data directory entry of a loaded 64-bit image, or null.
const IMAGE_DATA_DIRECTORY* Directory(HMODULE module, int index) {
    // A null module gives null.
    if (!module) return nullptr;
    auto* base = reinterpret_cast<const uint8_t*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    // e_lfanew is the offset from the image base to the NT headers.
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    // Only PE32+ images with enough directory entries pass, because the name tables are later read
    // as 64-bit thunks; a 32-bit image gives null.
    if (nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
        nt->OptionalHeader.NumberOfRvaAndSizes <= DWORD(index))
        return nullptr;
    const IMAGE_DATA_DIRECTORY* entry = &nt->OptionalHeader.DataDirectory[index];
    // A directory whose address is 0 is absent and gives null.
    return entry->VirtualAddress ? entry : nullptr;
}

// Case-insensitive, so an import recorded as "USER32.dll" matches "user32.dll".
bool SameDll(const uint8_t* base, DWORD nameRva, const char* dll) {
    return _stricmp(reinterpret_cast<const char*>(base + nameRva), dll) == 0;
}

}  // namespace

namespace {

// The slots of one imported DLL: its name table and its address table.
struct ImportTables {
    // Parallel arrays: entry i of names describes slot i, and both end where names holds 0.
    const uint64_t* names = nullptr;
    void** slots = nullptr;
};

// The tables of dll in the import directory (delay false) or the delay-load directory.
ImportTables FindImportTables(HMODULE module, const char* dll, bool delay) {
    const IMAGE_DATA_DIRECTORY* dir =
        Directory(module, delay ? IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT : IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (!dir) return {};
    auto* base = reinterpret_cast<uint8_t*>(module);
    if (delay) {
        // Only the first descriptor naming dll is used; the array ends at a DllNameRVA of 0.
        for (auto* d = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(base + dir->VirtualAddress);
             d->DllNameRVA != 0; d = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(
                                     reinterpret_cast<const uint8_t*>(d) + kDelayDescriptorSize)) {
            if (SameDll(base, d->DllNameRVA, dll))
                return {reinterpret_cast<const uint64_t*>(base + d->ImportNameTableRVA),
                        reinterpret_cast<void**>(base + d->ImportAddressTableRVA)};
        }
        return {};
    }
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir->VirtualAddress);
         d->Name != 0; d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
                           reinterpret_cast<const uint8_t*>(d) + kImportDescriptorSize)) {
        if (!SameDll(base, d->Name, dll)) continue;
        // Falls back to FirstThunk as the name table when there is no separate one.
        const DWORD namesRva = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        return {reinterpret_cast<const uint64_t*>(base + namesRva),
                reinterpret_cast<void**>(base + d->FirstThunk)};
    }
    return {};
}

void** SlotByName(HMODULE module, const ImportTables& t, const char* function) {
    if (!t.names) return nullptr;
    auto* base = reinterpret_cast<uint8_t*>(module);
    for (size_t i = 0; t.names[i] != 0; ++i) {
        // Ordinal entries carry no name and are skipped.
        if (t.names[i] & kOrdinalFlag) continue;
        // The low 32 bits of a name entry are the RVA of its hint/name record.
        auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + DWORD(t.names[i]));
        // Exact, case-sensitive name match; the slot at the same index is returned.
        if (strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) return &t.slots[i];
    }
    return nullptr;
}

void** SlotByOrdinal(const ImportTables& t, uint16_t ordinal) {
    if (!t.names) return nullptr;
    for (size_t i = 0; t.names[i] != 0; ++i) {
        // For example, a names entry of 0x8000000000000031 has the ordinal bit set and ordinal 49.
        if ((t.names[i] & kOrdinalFlag) && uint16_t(t.names[i] & 0xFFFF) == ordinal) return &t.slots[i];
    }
    return nullptr;
}

}  // namespace

// Each finder returns the address-table slot, or null when the module, the DLL or the function is
// not found.
void** FindImportByName(HMODULE module, const char* dll, const char* function) {
    return SlotByName(module, FindImportTables(module, dll, false), function);
}

void** FindDelayImportByName(HMODULE module, const char* dll, const char* function) {
    return SlotByName(module, FindImportTables(module, dll, true), function);
}

void** FindImportByOrdinal(HMODULE module, const char* dll, uint16_t ordinal) {
    return SlotByOrdinal(FindImportTables(module, dll, false), ordinal);
}

void** FindDelayImportByOrdinal(HMODULE module, const char* dll, uint16_t ordinal) {
    return SlotByOrdinal(FindImportTables(module, dll, true), ordinal);
}

// The import slot is normally not writable, so the page is made read-write for one pointer store
// and then given its old protection back. Returns the previous pointer, or null when the first
// VirtualProtect fails.
void* PatchImportSlot(void** slot, void* function) {
    DWORD oldProtect = 0;
    if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtect)) return nullptr;
    void* previous = *slot;
    *slot = function;
    DWORD unused = 0;
    VirtualProtect(slot, sizeof(void*), oldProtect, &unused);
    return previous;
}

namespace DarkMode {
namespace {

using Finder = void** (*)(HMODULE, const char*, const char*);

// Shared record of the GetSysColor redirection: the original pointer, the number of holders, and
// how the slot is found (by name through finder, or by delay-import ordinal when ordinal is not
// 0).
struct ImportPatch {
    void* saved = nullptr;
    uint64_t refCount = 0;
    std::string importedDll;
    std::wstring patchedModule;
    std::string functionName;
    Finder finder = nullptr;
    uint16_t ordinal = 0;
};

// Function-local static, built on first use.
ImportPatch& Patch() {
    static ImportPatch patch;
    return patch;
}

}  // namespace

// Uses an already-loaded module without taking a reference; only when it is not loaded does it
// load it from System32, and only that load is freed.
HeldModule::HeldModule(const wchar_t* name) {
    module_ = GetModuleHandleW(name);
    if (!module_) {
        module_ = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        loaded_ = module_ != nullptr;
    }
}

HeldModule::~HeldModule() {
    if (loaded_) FreeLibrary(module_);
}

namespace {

// comctl32 for one patch step.
class Comctl32 : public HeldModule {
public:
    Comctl32() : HeldModule(L"comctl32.dll") {}
};

// A non-zero ordinal selects a delay-import ordinal lookup; otherwise the name finder is used, and
// with no finder the result is null.
void** FindPatchSlot(HMODULE module) {
    ImportPatch& p = Patch();
    if (p.ordinal != 0) return FindDelayImportByOrdinal(module, p.importedDll.c_str(), p.ordinal);
    return p.finder ? p.finder(module, p.importedDll.c_str(), p.functionName.c_str()) : nullptr;
}

// Windows whose scroll bars get the Explorer scroll-bar theme; the mutex guards the set for
// registration and lookup.
struct RegisteredViews {
    std::mutex lock;
    std::unordered_set<HWND> views;
};

RegisteredViews& Views() {
    static RegisteredViews views;
    return views;
}

// Gives back one reference of the GetSysColor redirection.
void GiveBackOne() {
    // Example: with two holders, the first call only drops the count to 1; the second drops it to
    // 0 and writes saved back. At a count of 0 a call changes nothing.
    ImportPatch& p = Patch();
    if (p.refCount == 0) return;
    --p.refCount;
    if (p.refCount != 0 || !p.saved) return;
    // If comctl32 or the slot cannot be found again, saved is still cleared; GetSysColorHook then
    // calls GetSysColor itself.
    Comctl32 comctl32;
    if (void** slot = comctl32.get() ? FindPatchSlot(comctl32.get()) : nullptr)
        PatchImportSlot(slot, p.saved);
    p.saved = nullptr;
}

}  // namespace

SysColorPatchGuard AcquireSysColorPatch() {
    ImportPatch& p = Patch();
    // The first acquire fixes the target as user32's GetSysColor, found by name in the normal
    // import table; later acquires keep whatever target is already set.
    if (!p.finder) {
        p.importedDll = "user32.dll";
        p.functionName = "GetSysColor";
        p.finder = &FindImportByName;
        p.ordinal = 0;
    }
    p.patchedModule = L"comctl32.dll";
    Comctl32 comctl32;
    if (!comctl32.get()) return {};
    // Only the first holder writes the slot; later ones just count. If the slot is missing, saved
    // stays null, and the empty guard that is returned adds no count.
    if (!p.saved && p.refCount == 0) {
        if (void** slot = FindPatchSlot(comctl32.get()))
            p.saved = PatchImportSlot(slot, reinterpret_cast<void*>(&GetSysColorHook));
    }
    if (!p.saved) return {};
    ++p.refCount;
    // A guard with acquired set must be passed to ReleaseSysColorPatch exactly once to keep the
    // count right.
    return {true};
}

void ReleaseSysColorPatch(SysColorPatchGuard guard) {
    if (guard.acquired) GiveBackOne();
}

uint64_t SysColorPatchHolders() {
    return Patch().refCount;
}

// While dark, COLOR_WINDOW, COLOR_WINDOWTEXT and COLOR_BTNFACE are answered with the module's
// colours. Every other index, and every index while not dark, goes to the saved original, or to
// this module's own GetSysColor when nothing is saved.
DWORD WINAPI GetSysColorHook(int index) {
    if (IsDarkActive()) {
        COLORREF window = 0, windowText = 0, buttonFace = 0;
        GetSysColorAnswers(window, windowText, buttonFace);
        if (index == COLOR_WINDOW) return window;
        if (index == COLOR_WINDOWTEXT) return windowText;
        if (index == COLOR_BTNFACE) return buttonFace;
    }
    auto real = reinterpret_cast<DWORD(WINAPI*)(int)>(Patch().saved);
    return real ? real(index) : GetSysColor(index);
}

// Stands in for uxtheme ordinal 49 in comctl32's delay imports; the original comes from
// RealOpenNcThemeData, and without it the result is null. Only the "ScrollBar" class is changed.
HTHEME WINAPI ScrollBarThemeHook(HWND window, LPCWSTR classList) {
    const EntryPoints::OpenNcThemeDataFn open = RealOpenNcThemeData();
    if (!open) return nullptr;
    if (!classList || wcscmp(classList, L"ScrollBar") != 0) return open(window, classList);
    HWND root = GetAncestor(window, GA_ROOT);
    RegisteredViews& v = Views();
    bool registered;
    {
        std::lock_guard<std::mutex> lock(v.lock);
        // A window matches if it was registered itself, or if its root window was registered.
        registered = v.views.count(window) != 0 || (root != window && v.views.count(root) != 0);
    }
    if (registered) return open(nullptr, L"Explorer::ScrollBar");
    return open(window, classList);
}

// Writes the slot once; the previous pointer is neither kept nor counted here.
void InstallScrollBarHook() {
    Comctl32 comctl32;
    if (!comctl32.get()) return;
    if (void** slot = FindDelayImportByOrdinal(comctl32.get(), "uxtheme.dll", 49))
        PatchImportSlot(slot, reinterpret_cast<void*>(&ScrollBarThemeHook));
}

// The set ignores duplicates, so registering the same view twice has no further effect.
void RegisterScrollBarView(HWND view) {
    RegisteredViews& v = Views();
    std::lock_guard<std::mutex> lock(v.lock);
    v.views.insert(view);
}

// The redirection is held only for the length of the default paint. If acquiring fails, the guard
// is empty, the release does nothing, and the paint uses the system's colours.
LRESULT PaintWithRedirectedColors(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const SysColorPatchGuard guard = AcquireSysColorPatch();
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    ReleaseSysColorPatch(guard);
    return result;
}

// Removes itself on WM_NCDESTROY. While custom colours are on, it paints through the redirection
// and fills the background with the control-face brush; returning 1 skips the default erase.
LRESULT CALLBACK HotKeySubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, HotKeySubclassProc, id);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_PAINT) return PaintWithRedirectedColors(window, message, wParam, lParam);
    if (message == WM_ERASEBKGND) {
        FillClient(window, HDC(wParam), GetColors().controlFaceBrush);
        return 1;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// Paints through the redirection, and colours the picker's edit child through SetEditColors.
LRESULT CALLBACK DateTimePickSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, DateTimePickSubclassProc, id);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_PAINT) return PaintWithRedirectedColors(window, message, wParam, lParam);
    if (message == WM_CTLCOLOREDIT) return LRESULT(SetEditColors(HDC(wParam)));
    return DefSubclassProc(window, message, wParam, lParam);
}

// The ComboBoxEx keeps, as its reference data, whether it holds a reference of the
// redirection (taken on CBN_DROPDOWN); it gives back only a reference it took.
LRESULT CALLBACK ComboBoxExSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR holding) {
    // Gives back a reference still held at destruction, so that the count can reach 0 even when
    // CBN_CLOSEUP never arrived.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, ComboBoxExSubclassProc, id);
        if (holding) GiveBackOne();
        return DefSubclassProc(window, message, wParam, lParam);
    }
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND:
        FillClient(window, HDC(wParam), GetColors().backgroundBrush);
        return 1;
    case WM_COMMAND:
        // SetWindowSubclass with the same id replaces the reference data. For example,
        // CBN_DROPDOWN raises the count by 1 and sets the data to 1; a second drop-down while
        // holding is ignored; CBN_CLOSEUP sets the data to 0 and then gives one back.
        if (HIWORD(wParam) == CBN_DROPDOWN && !holding) {
            if (AcquireSysColorPatch().acquired) SetWindowSubclass(window, ComboBoxExSubclassProc, id, 1);
        } else if (HIWORD(wParam) == CBN_CLOSEUP && holding) {
            SetWindowSubclass(window, ComboBoxExSubclassProc, id, 0);
            GiveBackOne();
        }
        // break, not return, so WM_COMMAND still reaches the default procedure.
        break;
    case WM_CTLCOLOREDIT:
        return LRESULT(SetEditColors(HDC(wParam)));
    case WM_CTLCOLORLISTBOX:
        return LRESULT(ListBoxColors(HWND(lParam), HDC(wParam)));
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace DarkMode
