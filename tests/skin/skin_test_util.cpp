/*
 * Builds the inputs and fixtures of the skin tests. These are skin folders whose files and stored
 * ZIP archives are written under a temporary folder, PNG bytes made from pixel functions, skin XML
 * wrapped around a Body, a LoadedSkin that owns a hidden 400 x 300 host window to load into, and
 * the control tree as text lines. PngOfPixels, MakePng and FramesPng all end in PngOfBuffer, which
 * writes a real PNG file and reads its bytes back.
 */
#include "tests/skin/skin_test_util.h"

#include <algorithm>
#include <cwchar>

#include "common/strconv.h"
#include "skin/dump.h"
#include "tests/common/zip_builder.h"
#include "tests/support/png_dump.h"
#include "tests/support/test_window.h"

std::string Utf8(const std::wstring& text) {
    std::string out;
    Utf16ToUtf8(text.c_str(), int(text.size()), out);
    return out;
}

bool SkinFolder::Write(const std::wstring& name, const std::string& bytes) const {
    // Creates each parent folder in order, so "a\b\c.png" makes "a" and then "a\b";
    // CreateDirectoryW failures such as an existing folder are ignored, and only the file write
    // decides the result.
    for (size_t slash = name.find(L'\\'); slash != std::wstring::npos; slash = name.find(L'\\', slash + 1))
        CreateDirectoryW(Path(name.substr(0, slash)).c_str(), nullptr);
    return dir.WriteBytes(name.c_str(), bytes.data(), bytes.size());
}

std::wstring SkinFolder::Path(const std::wstring& name) const {
    // An empty name yields the folder itself rather than a path inside it.
    return name.empty() ? dir.Folder() : dir.Path(name.c_str());
}

bool SkinFolder::WriteZip(const std::wstring& name,
                          const std::vector<std::pair<std::string, std::string>>& members) const {
    ZipTestArchive archive;
    for (const auto& member : members) {
        ZipTestMember m;
        m.name = member.first;
        m.data = member.second;
        archive.members.push_back(m);
    }
    return Write(name, archive.Build());
}

std::string PngOfBuffer(int width, int height, const uint32_t* pixels) {
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const uint32_t p = pixels[i];
        // Each 0xAABBGGRR pixel is laid out as bytes blue, green, red, alpha, the byte order
        // handed to the 32-bit WritePng call.
        bytes[i * 4 + 0] = uint8_t(p >> 16);
        bytes[i * 4 + 1] = uint8_t(p >> 8);
        bytes[i * 4 + 2] = uint8_t(p);
        bytes[i * 4 + 3] = uint8_t(p >> 24);
    }
    TestTempDir dir;
    const std::wstring path = dir.Path(L"image.png");
    // A failed write returns an empty string instead of reading a missing file.
    if (!WritePng(path, bytes.data(), width, height, width * 4, 32)) return std::string();
    return ReadFileBytes(path);
}

std::string MakePng(int width, int height, uint32_t colour) {
    return PngOfPixels(width, height, [colour](int, int) { return colour; });
}

std::string FramesPng(const uint32_t (&frames)[4], int frameWidth, int height, int width) {
    if (width < 0) width = 4 * frameWidth;
    return PngOfPixels(width, height, [&frames, frameWidth](int x, int) {
        // Frames beyond the fourth are clamped to it: with frameWidth 10, x = 45 gives 4, which
        // becomes 3, so the disabled colour repeats.
        return frames[std::min(x / frameWidth, 3)];
    });
}

std::string SkinDocument(const std::string& body, const std::string& head) {
    return "<XSkin>\n<Head>" + head + "</Head>\n<Body>\n" + body + "</Body>\n</XSkin>\n";
}

LoadedSkin::LoadedSkin() : host(CreateTestWindow(400, 300)) {}

LoadedSkin::~LoadedSkin() {
    // The skin is cleared while its host window still exists; the window is destroyed only
    // afterwards.
    skin.Clear(false);
    if (host) DestroyWindow(host);
}

bool LoadedSkin::Load(const std::wstring& location, const std::wstring& name,
                      XSkinSettings settings, const std::wstring& idFile) {
    // A dpi of 0 in the settings is loaded as 96.
    if (settings.dpi == 0) settings.dpi = 96;
    return skin.LoadSkin(TestInstance(), host, location.c_str(), name.c_str(), idFile.c_str(),
                         settings);
}

std::vector<std::wstring> TreeLines(AControlBase* root) {
    const XString text = FormatSkinTree(root);
    std::vector<std::wstring> lines;
    std::wstring all = text.ToStd();
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(L'\n', start);
        if (end == std::wstring::npos) end = all.size();
        std::wstring line = all.substr(start, end - start);
        // Each line is cut at its last space, which drops the trailing rectangle; a line with no
        // space is kept whole, because substr with npos takes everything. A final newline adds no
        // empty line, since the loop stops once start reaches the end.
        const size_t rect = line.rfind(L' ');
        lines.push_back(line.substr(0, rect));
        start = end + 1;
    }
    return lines;
}
