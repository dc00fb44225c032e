// Process-wide settings of the image library: the pixel-memory callbacks of heap bitmaps, the
// optional codec modules, the processor count (which sizes the worker pool, image/worker_pool.h)
// and the 16 MiB blend table.
//
// A host fills an XFrameworkSettings at start-up and installs it with XFrameworkConfig::Install
// before it creates any bitmap; at shutdown it calls XFrameworkConfig::Release. Creation of the
// singleton is thread-safe; everything else is for the UI thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "common/xstring.h"

using XAllocateFunc = void* (*)(uint64_t size);
using XFreeFunc = void (*)(void* block);
using XLoadModuleFunc = bool (*)(const wchar_t* fileName, int32_t flags);

// Number of optional codec-module name slots, and the slot of the AVIF codec module.
constexpr int XFRAMEWORK_MODULE_SLOTS = 14;
constexpr int XFRAMEWORK_MODULE_AVIF = 4;
// The constant handed to the AVIF codec module's factory; the module checks it.
constexpr uint32_t XFRAMEWORK_MODULE_INTERFACE_VERSION = 0x00010001;
// Size of the blend table: t[a][b][k] at a * 65536 + b * 256 + k.
constexpr size_t XBLEND_TABLE_SIZE = 0x1000000;

// The settings a host fills; the constructor sets the defaults.
struct XFrameworkSettings {
    XFrameworkSettings();
    ~XFrameworkSettings() = default;

    bool buildBlendTable = false;           // build the blend table at installation
    XAllocateFunc allocate = nullptr;       // heap bitmaps; none: DefaultAlloc
    XFreeFunc free = nullptr;               // none: DefaultFree
    XLoadModuleFunc loadModule;             // asked (name, 0) before the AVIF module loads
    XString moduleNames[XFRAMEWORK_MODULE_SLOTS];   // optional codec modules by slot (1 is empty)
    uint32_t moduleInterfaceVersion = XFRAMEWORK_MODULE_INTERFACE_VERSION;
    int32_t reserved = 0;
};

class XFrameworkConfig {
public:
    // The singleton, created on the first call of any thread, destroyed at process exit.
    static XFrameworkConfig& Get();

    // Copies the settings in (building the blend table first when they ask for it), supplies
    // DefaultAlloc and DefaultFree where no callback is given, and sets initialized.
    void Install(const XFrameworkSettings& settings);
    // The table, built on first use; null when its memory cannot be had (tried again next time).
    const uint8_t* GetBlendTable();
    // Builds the table when there is none.
    void BuildBlendTable();
    // Ends the image library's worker threads (the next parallel call starts them again), frees
    // the table, unloads every loaded module and empties the shared slot. Harmless twice.
    void Release();
    // The export procName of the optional codec module of a slot, loading the module first when
    // its handle is not set: loadModule is told (name, 0), then the module is loaded by full
    // path from the program's folder (the folder joined with the slot's name), with only that
    // folder and System32 searched for the DLLs it needs, never the current folder or PATH.
    // A failed load leaves the slot empty, so the next call tries again. Null when the module
    // or the export is missing.
    FARPROC GetModuleProc(int slot, const char* procName);

    // The callbacks heap bitmaps use: the installed ones, or the defaults before installation.
    XAllocateFunc Allocator() const;
    XFreeFunc Freer() const;

    bool initialized = false;
    uint8_t* blendTable = nullptr;
    XFrameworkSettings settings;
    int32_t processorCount = 1;
    HMODULE moduleHandles[XFRAMEWORK_MODULE_SLOTS] = {};
    std::shared_ptr<void> sharedSlot;

private:
    XFrameworkConfig();
    ~XFrameworkConfig();
    XFrameworkConfig(const XFrameworkConfig&) = delete;
    XFrameworkConfig& operator=(const XFrameworkConfig&) = delete;
};

// A block aligned to 16 bytes, its size rounded up to a multiple of 16; null for 0 and for
// sizes above 0xFFFFFFFFFFFFFFF0.
void* DefaultAlloc(uint64_t size);
// Returns a DefaultAlloc block; null is ignored.
void DefaultFree(void* block);
// Always false: the default module-load callback.
bool ReturnFalse(const wchar_t* fileName, int32_t flags);
