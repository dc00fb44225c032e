// Helpers of the skin benchmarks: a microsecond clock, medians, files, small PNG pictures,
// windows and skin loading.
#pragma once
#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "skin/skin.h"

// Microseconds from the performance counter.
inline double NowMicroseconds() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1e6 / double(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Writes bytes as the whole file; false when it cannot.
inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// An RGBA PNG (one IDAT) of width x height pixels given as 0xAABBGGRR by pixel(x, y).
template <typename PixelFunction>
std::string PngOfPixels(int width, int height, PixelFunction pixel) {
    auto put32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        put32(out, uint32_t(data.size()));
        const std::string body = std::string(type, 4) + data;
        out += body;
        put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixel(x, y);
            raw.push_back(char(p & 0xFF));
            raw.push_back(char((p >> 8) & 0xFF));
            raw.push_back(char((p >> 16) & 0xFF));
            raw.push_back(char(p >> 24));
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8), header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// A visible top-level window of the given client size at (0, 0) with its own class.
inline HWND MakeBenchWindow(const wchar_t* className, int clientWidth, int clientHeight,
                            WNDPROC procedure = DefWindowProcW) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Dispatches every message waiting for this thread.
inline void PumpWaitingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A folder named name in the temporary folder, created when missing; its path ends in "\".
inline std::wstring BenchFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Four frameWidth x height state frames (normal, hover, pressed, disabled) side by side, one
// colour each.
inline std::string StateFramesPng(int frameWidth, int height) {
    static const uint32_t colours[4] = {0xFF2828C8, 0xFF28C828, 0xFFC82828, 0xFF808080};
    return PngOfPixels(4 * frameWidth, height,
                       [frameWidth](int x, int) { return colours[x / frameWidth]; });
}

// Loads "skin.xml" of folder into skin on host; on failure prints the skin's error and
// returns false.
inline bool LoadBenchSkin(XXSkin& skin, HWND host, const std::wstring& folder,
                          const XSkinSettings& settings) {
    if (skin.LoadSkin(GetModuleHandleW(nullptr), host, folder.c_str(), L"skin.xml", L"", settings))
        return true;
    fprintf(stderr, "load failed: %ls\n", skin.GetLastErrorText().GetString());
    return false;
}
