// Helpers of the skin tests: skin folders and archives written by the tests, PNG bytes, a
// hidden host window and a host callback that records what it hears.
#pragma once
#include <windows.h>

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

// A PNG file of width x height, every pixel 0xAABBGGRR colour (alpha in the top byte).
std::string MakePng(int width, int height, uint32_t colour);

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
