// Helpers of the skin tests: skin folders and archives written by the tests, PNG bytes, a
// hidden host window and a host callback that records what it hears.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/xstring.h"
#include "skin/skin.h"
#include "tests/support/test_files.h"

// UTF-8 bytes of a wide text.
std::string Utf8(const std::wstring& text);

// A skin folder in a temporary folder; names may hold "\" sub-folders, created on demand.
class SkinFolder {
public:
    bool Write(const std::wstring& name, const std::string& bytes) const;
    std::wstring Path(const std::wstring& name = L"") const;
    const std::wstring& Folder() const { return dir.Folder(); }
    // A stored ZIP archive of the given members (names with "/" or "\"), written as name.
    bool WriteZip(const std::wstring& name,
                  const std::vector<std::pair<std::string, std::string>>& members) const;

    TestTempDir dir;
};

// PNG bytes of a picture given as 0xAABBGGRR pixels (alpha in the top byte), row by row.
std::string PngOfBuffer(int width, int height, const uint32_t* pixels);
// PNG bytes of a width x height picture whose pixels (0xAABBGGRR) pixel(x, y) gives.
template <typename PixelOf>
std::string PngOfPixels(int width, int height, PixelOf pixel) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = pixel(x, y);
    return PngOfBuffer(width, height, pixels.data());
}
// A PNG file of width x height, every pixel 0xAABBGGRR colour.
std::string MakePng(int width, int height, uint32_t colour);
// A PNG strip of four frameWidth x height state frames (normal, hover, pressed, disabled) side
// by side, each of one colour; a width (-1: four frames) beyond the fourth frame repeats it.
std::string FramesPng(const uint32_t (&frames)[4], int frameWidth, int height, int width = -1);

// A host callback that counts what it is told and can refuse the init script.
class RecordingCallback : public IXSkinCallback {
public:
    void OnSizing(int width, int height) override { ++sizings; }
    void OnSized() override { ++sizeds; }
    bool OnBeforeInitScript() override {
        ++initQuestions;
        return allowInit;
    }
    bool allowInit = true;
    int initQuestions = 0;
    int sizings = 0;
    int sizeds = 0;
};

// A skin document from the inside of its Body (and optionally of its Head).
std::string SkinDocument(const std::string& body, const std::string& head = "");

// The instance handle the tests load skins with.
inline HINSTANCE TestInstance() { return GetModuleHandleW(nullptr); }

// Loads name from location into a fresh hidden host window kept by the object.
struct LoadedSkin {
    LoadedSkin();
    ~LoadedSkin();
    bool Load(const std::wstring& location, const std::wstring& name = L"skin.xml",
              XSkinSettings settings = XSkinSettings(), const std::wstring& idFile = L"");
    XString Error() { return skin.GetLastErrorText(); }

    HWND host = nullptr;
    XXSkin skin;
};

// The control tree of a skin as FormatSkinTree lines without the rectangles.
std::vector<std::wstring> TreeLines(AControlBase* root);
