#include "image/framework.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>

#include "common/path.h"
#include "image/worker_pool.h"

namespace {

// Default file names of the optional codec modules, by slot; slot 1 is unused.
const wchar_t* const kDefaultModuleNames[XFRAMEWORK_MODULE_SLOTS] = {
    L"TovikRaw.dll",   L"",                 L"TovikBpg.dll",   L"TovikHeif.dll",
    L"TovikAvif.dll",  L"TovikExif.dll",    L"TovikWebm.dll",  L"TovikMedia.dll",
    L"TovikImgProc.dll", L"TovikExr.dll",   L"TovikJxl.dll",   L"TovikSkia.dll",
    L"TovikIcu.dat",   L"TovikSqlite.dll",
};

constexpr uint64_t kMaxDefaultAlloc = 0xFFFFFFFFFFFFFFF0ull;
// No heap block can span half the address space.
constexpr uint64_t kMaxHeapBlock = uint64_t(PTRDIFF_MAX);

// t[a][b][k] = (a * k + b * (255 - k)) / 255, the weight of a being k out of 255.
void FillBlendTable(uint8_t* table)
{
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t b = 0; b < 256; ++b) {
            uint8_t* row = table + a * 65536 + b * 256;
            for (uint32_t k = 0; k < 256; ++k)
                row[k] = uint8_t((a * k + b * (255 - k)) / 255);
        }
    }
}

}  // namespace

XFrameworkSettings::XFrameworkSettings() : loadModule(ReturnFalse)
{
    for (int i = 0; i < XFRAMEWORK_MODULE_SLOTS; ++i)
        moduleNames[i] = kDefaultModuleNames[i];
}

XFrameworkConfig& XFrameworkConfig::Get()
{
    static XFrameworkConfig instance;
    return instance;
}

XFrameworkConfig::XFrameworkConfig()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    processorCount = info.dwNumberOfProcessors > 0 ? int32_t(info.dwNumberOfProcessors) : 1;
}

XFrameworkConfig::~XFrameworkConfig()
{
    // The process is ending: the workers are told to leave but not waited for (the system ends
    // them), and later parallel calls run on their callers.
    XStopWorkerPool(false, true);
    Release();
}

void XFrameworkConfig::Install(const XFrameworkSettings& from)
{
    if (from.buildBlendTable)
        BuildBlendTable();
    settings.buildBlendTable = from.buildBlendTable;
    settings.allocate = from.allocate;
    settings.free = from.free;
    settings.loadModule = from.loadModule;
    for (int i = 0; i < XFRAMEWORK_MODULE_SLOTS; ++i)
        settings.moduleNames[i] = from.moduleNames[i];
    settings.moduleInterfaceVersion = from.moduleInterfaceVersion;
    settings.reserved = from.reserved;
    if (!settings.allocate)
        settings.allocate = DefaultAlloc;
    if (!settings.free)
        settings.free = DefaultFree;
    initialized = true;
}

const uint8_t* XFrameworkConfig::GetBlendTable()
{
    BuildBlendTable();
    return blendTable;
}

void XFrameworkConfig::BuildBlendTable()
{
    if (blendTable)
        return;
    auto* table = static_cast<uint8_t*>(malloc(XBLEND_TABLE_SIZE));
    if (!table)
        return;
    FillBlendTable(table);
    blendTable = table;
}

void XFrameworkConfig::Release()
{
    XStopWorkerPool(true, false);
    free(blendTable);
    blendTable = nullptr;
    for (HMODULE& module : moduleHandles) {
        if (module) {
            FreeLibrary(module);
            module = nullptr;
        }
    }
    sharedSlot.reset();
}

FARPROC XFrameworkConfig::GetModuleProc(int slot, const char* procName)
{
    if (slot < 0 || slot >= XFRAMEWORK_MODULE_SLOTS)
        return nullptr;
    HMODULE& module = moduleHandles[slot];
    if (!module) {
        const XString& name = settings.moduleNames[slot];
        if (name.IsEmpty())
            return nullptr;
        if (settings.loadModule)
            settings.loadModule(name.GetString(), 0);
        const XString folder = GetExeFolder();
        if (folder.IsEmpty())
            return nullptr;
        const XString path = folder + name;
        module = LoadLibraryExW(path.GetString(), nullptr,
                                LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module)
            return nullptr;
    }
    return GetProcAddress(module, procName);
}

XAllocateFunc XFrameworkConfig::Allocator() const
{
    return settings.allocate ? settings.allocate : DefaultAlloc;
}

XFreeFunc XFrameworkConfig::Freer() const
{
    return settings.free ? settings.free : DefaultFree;
}

void* DefaultAlloc(uint64_t size)
{
    if (size == 0 || size > kMaxDefaultAlloc)
        return nullptr;
    const uint64_t rounded = (size + 15) & ~uint64_t(15);
    // The aligned allocator adds its own bookkeeping to the size; a request near the top of
    // the address range would wrap around inside it and come back as a small block.
    if (rounded > kMaxHeapBlock)
        return nullptr;
    return _aligned_malloc(size_t(rounded), 16);
}

void DefaultFree(void* block)
{
    if (block)
        _aligned_free(block);
}

bool ReturnFalse(const wchar_t*, int32_t)
{
    return false;
}
