/*
 * Builds the fixtures of the item list tests: English texts loaded once, a skin whose factory puts
 * a RecordingList into ListSkin::list, loader results, numbered items and one-colour icons.
 * ListSkin's constructor loads the texts before the skin, and Queue and ClearQueue reach the
 * recording list's requests through list.
 */
#include "itemlist_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/lang.h"

void LoadEnglishTexts() {
    // The static flag makes later calls do nothing; a failed assertion returns before it is set,
    // so the next call tries again.
    static bool loaded = false;
    if (loaded) return;
    // The macro's path is opened through drive Z:.
    std::ifstream in(std::string("Z:") + TOVIK_LAUNCHER_ENGLISH, std::ios::binary);
    const std::string english((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(english.empty());
    ASSERT_TRUE(XLangManager::Instance().Load(nullptr, 0, english.data(), english.size()));
    loaded = true;
}

AControlBase* RecordingList::Create(void* hostSlot, XSkinSettings* settings) {
    auto** slot = static_cast<MyListControl**>(hostSlot);
    // A missing slot, or one already filled, yields no control, so each host gets at most one
    // list; the new list is also handed the slot.
    if (!slot || *slot) return nullptr;
    *slot = new RecordingList(settings, slot);
    return *slot;
}

IconLoader::Result MakeResult(const std::wstring& path, int size, HICON icon, const std::wstring& name, bool exists) {
    IconLoader::Result result(path, size);
    result.icon = icon;
    result.displayName = name;
    result.exists = exists;
    return result;
}

ListSkin::ListSkin(int dpi, bool dark, const std::string& attributes, IXSkinCallback* callback) {
    LoadEnglishTexts();
    folder.Write(L"skin.xml", SkinDocument("<MyList Name=\"list\" Align=\"client\"" + attributes + "/>\n"));
    loaded.skin.RegisterControlFactory(L"MyList", RecordingList::Create, &list);
    XSkinSettings settings;
    settings.dpi = dpi;
    settings.darkMode = dark;
    settings.callback = callback;
    // ok also needs the factory to have filled list; on failure the expectation prints only the
    // length of the error text.
    ok = loaded.Load(folder.Path(), L"skin.xml", settings) && list;
    EXPECT_TRUE(ok) << loaded.Error().ToStd().size();
}

void ListSkin::Resize(int width, int height, int left, int top) {
    list->SetRect(RECT{left, top, left + width, top + height});
}

std::vector<std::wstring> ListSkin::Queue() const { return static_cast<RecordingList*>(list)->requests; }

void ListSkin::ClearQueue() { static_cast<RecordingList*>(list)->requests.clear(); }

std::vector<LauncherItem> ItemsOf(const std::vector<std::wstring>& paths) {
    std::vector<LauncherItem> items;
    for (const std::wstring& path : paths) items.push_back(LauncherItem{path, L"", L"", L""});
    return items;
}

std::vector<LauncherItem> NumberedItems(int count) {
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) paths.push_back(L"C:\\Apps\\app" + std::to_wstring(i) + L".exe");
    return ItemsOf(paths);
}

HICON MakeIcon(int size, COLORREF colour) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = size;
    // A negative height makes the DIB top-down; each pixel is 0xAARRGGBB, so the COLORREF
    // 0x000000FF (red) becomes 0xFFFF0000.
    header.bV5Height = -size;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colourBitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colourBitmap) return nullptr;
    const uint32_t pixel = 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < size * size; ++i) pixels[i] = pixel;
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colourBitmap;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies the bitmaps, so both are deleted here and only the icon goes to
    // the caller.
    DeleteObject(colourBitmap);
    DeleteObject(mask);
    return icon;
}

bool IconAlive(HICON icon) {
    ICONINFO info{};
    // GetIconInfo hands back copies of the icon's bitmaps, which are deleted so that the check
    // leaks nothing.
    if (!GetIconInfo(icon, &info)) return false;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return true;
}
