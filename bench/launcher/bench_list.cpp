// The item list's painting: MyListControl::DrawContent of 200 items (each with its own icon, every
// tenth missing, a few selected) in an 800 x 600 list at 96 and 144 DPI, and one animated scroll
// of 1,000 pixels through the 15 ms timer's steps (each step repaints), as milliseconds per frame
// and as a ratio over a memcpy of the control bitmap in the same run. No display needed.
//   list_bench
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/skin/bench_util.h"
#include "launcher/itemlist.h"
#include "skin/skin.h"

namespace {

constexpr int kItems = 200;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Timed frames per measurement, for draw and copy alike; the median of them is reported.
constexpr int kFrames = 60;
constexpr int kScroll = 1000;

double MedianMs(const std::vector<double>& seconds) { return Median(seconds) * 1000.0; }

// Makes a size by size icon from a 32-bit top-down DIB holding an opaque disc whose colour comes
// from the seed, transparent outside it.
HICON MakeIcon(int size, uint32_t seed) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = size;
    header.bV5Height = -size;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour) return nullptr;
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The disc has radius size/2 about the centre: at size 32 a pixel is inside when dx
            // squared plus dy squared is below 256.
            const bool inside = (x - size / 2) * (x - size / 2) + (y - size / 2) * (y - size / 2) < size * size / 4;
            pixels[y * size + x] = inside ? 0xFF000000u | (seed * 2654435761u >> 8) : 0;   // a round icon
        }
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of both bitmaps, so they are deleted here whether or
    // not the icon was made.
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

std::wstring TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base) + L"tovik_list_bench_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

struct Figures {
    double drawMs = 0, copyMs = 0, scrollMs = 0;
    int scrollFrames = 0;
};

// Loads a one-control skin into a hidden popup host at the given DPI, fills the list with kItems
// items and made icons, then times DrawContent, a memcpy of the control bitmap and one animated
// scroll into figures; true only if the skin loaded and the scroll ended at kScroll.
bool Measure(int dpi, const std::wstring& folder, Figures& figures) {
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
    if (!host) return false;
    bool ok = false;
    {
        XXSkin skin;
        MyListControl* list = nullptr;
        // The factory records the control it creates in list, which stays null if the skin makes
        // no MyList.
        skin.RegisterControlFactory(L"MyList", MyListControl::CreateInstance, &list);
        XSkinSettings settings;
        settings.dpi = dpi;
        if (skin.LoadSkin(GetModuleHandleW(nullptr), host, folder.c_str(), L"skin.xml", L"", settings) && list) {
            list->SetRect(RECT{0, 0, kWidth, kHeight});
            std::vector<LauncherItem> items;
            std::vector<IconLoader::Result> results;
            for (int i = 0; i < kItems; ++i) {
                const std::wstring path = L"C:\\Programs\\Tool" + std::to_wstring(i) + L"\\tool.exe";
                // Every third item, from item 0, carries a name; the others leave it empty.
                items.push_back(LauncherItem{path, i % 3 ? L"" : L"Tool number " + std::to_wstring(i), L"", L""});
                IconLoader::Result result(path, list->GetIconSize());
                result.icon = MakeIcon(list->GetIconSize(), i);
                // Every tenth item, from item 0, is marked as missing.
                result.exists = i % 10 != 0;
                results.push_back(std::move(result));
            }
            list->ShowItems(items);
            list->ApplyIconResults(results);
            // Selects entries 0, 3, ..., 15, so the list needs at least 16 items.
            for (int i = 0; i < 6; ++i) list->entries[size_t(i * 3)].selected = true;
            list->hoverIndex = 4;

            std::vector<double> draw, copy;
            // Five untimed draws first, so the timed frames start after the list has already drawn
            // several times.
            for (int i = 0; i < 5; ++i) list->DrawContent(false);
            for (int i = 0; i < kFrames; ++i) {
                const double start = Now();
                list->DrawContent(false);
                draw.push_back(Now() - start);
            }
            // The copy covers the whole control bitmap, stride times height bytes, which
            // DrawContent has just filled.
            const size_t bytes = size_t(list->bitmap.stride) * size_t(list->bitmap.height);
            std::vector<uint8_t> target(bytes);
            for (int i = 0; i < kFrames; ++i) {
                const double start = Now();
                memcpy(target.data(), list->bitmap.pixels, bytes);
                copy.push_back(Now() - start);
                list->bitmap.pixels[i % bytes] ^= target[(i * 7) % bytes];   // keep the copies
            }
            figures.drawMs = MedianMs(draw);
            figures.copyMs = MedianMs(copy);

            // One animated scroll: every timer step moves and repaints.
            list->ScrollTo(kScroll, true);
            const double start = Now();
            int frames = 0;
            // Capped at 1000 steps so an animation that never reaches its target still ends; ok
            // then stays false.
            while (list->scrollOffset != list->scrollTarget && frames < 1000) {
                list->OnTimer(0);
                ++frames;
            }
            figures.scrollMs = (Now() - start) * 1000.0;
            figures.scrollFrames = frames;
            ok = list->scrollOffset == kScroll;
        }
        // Clears the skin while host still exists; the block closes before DestroyWindow.
        skin.Clear(true);
    }
    DestroyWindow(host);
    return ok;
}

}  // namespace

// Writes a minimal skin with one MyList filling the client area into a temporary folder, measures
// at 96 and 144 DPI, and returns 1 when either measurement fails.
int wmain() {
    RegisterXSkinMessages();
    const std::wstring folder = TempFolder();
    if (!WriteFileBytes(folder + L"\\skin.xml",
                   "<XSkin><Head/><Body><MyList Name=\"list\" Align=\"client\"/></Body></XSkin>\n")) {
        fputs("cannot write the skin\n", stderr);
        return 1;
    }
    int failures = 0;
    printf("MyListControl::DrawContent, %d items in %d x %d, median of %d frames; memcpy of the control bitmap\n",
           kItems, kWidth, kHeight, kFrames);
    for (int dpi : {96, 144}) {
        Figures f;
        if (!Measure(dpi, folder, f)) {
            printf("%3d DPI: failed\n", dpi);
            ++failures;
            continue;
        }
        printf("%3d DPI: DrawContent %7.3f ms/frame | memcpy %7.3f ms | ratio %.1f\n", dpi, f.drawMs, f.copyMs,
               f.drawMs / f.copyMs);
        // Time per scroll step, also compared with one memcpy of the bitmap.
        const double perFrame = f.scrollMs / f.scrollFrames;
        printf("         scroll of %d px: %d frames, %7.3f ms/frame (%.1f ms in all) | ratio %.1f over memcpy\n",
               kScroll, f.scrollFrames, perFrame, f.scrollMs, perFrame / f.copyMs);
    }
    DeleteFileW((folder + L"\\skin.xml").c_str());
    RemoveDirectoryW(folder.c_str());
    return failures ? 1 : 0;
}
