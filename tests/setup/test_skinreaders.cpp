// Skins read as the uninstaller reads them: from the package's ZIP held in memory (deflated or
// stored members, PNG images through the setup engine's decoder) and from a skin archive on
// disk; damaged members and images fail with their reader's code.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "setup/skinreaders.h"
#include "setup/ziparchive.h"
#include "skin/errors.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "tests/setup/fixtures.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// A PNG of one RGBA colour given as 0xAABBGGRR.
Bytes SolidPng(int width, int height, uint32_t colour) {
    PngImage image;
    image.width = width;
    image.height = height;
    // Colour type 6 is PNG's truecolour with alpha, four bytes per pixel, so pixels ends up with
    // width times height times four bytes.
    image.colourType = 6;
    for (int i = 0; i < width * height; ++i) {
        // The low byte is written first, so 0xFF2040C0 becomes C0 40 20 FF: red 0xC0, green 0x40,
        // blue 0x20, alpha 0xFF.
        image.pixels.push_back(uint8_t(colour));
        image.pixels.push_back(uint8_t(colour >> 8));
        image.pixels.push_back(uint8_t(colour >> 16));
        image.pixels.push_back(uint8_t(colour >> 24));
    }
    return WritePngWithLibpng(image);
}

// The names it points at, img/pic.png and main.xs, are members that SkinMembers puts beside it,
// and the picture's 8 by 6 size matches the PNG made there.
const char kDocument[] =
    "<XSkin><Head><WindowSize Width=\"200\" Height=\"100\"/></Head><Body>"
    "<Static ID=\"PIC\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"8\" Height=\"6\" Image=\"img/pic.png\"/>"
    "<Static ID=\"TEXT\" Text=\"hello\"/>"
    "</Body><script src=\"main.xs\"/></XSkin>";

// Member order matters: DamageFailsWithTheReadersCode damages index 0 as the document and index 1
// as the image. The method is set on every member, and the tests pass 8 for deflate and 0 for
// stored.
std::vector<ZipFixtureEntry> SkinMembers(int method) {
    std::vector<ZipFixtureEntry> members(3);
    members[0].name = "skin.xml";
    members[0].data = ToBytes(kDocument);
    members[1].name = "img/pic.png";
    members[1].data = SolidPng(8, 6, 0xFF2040C0);
    members[2].name = "main.xs";
    members[2].data = ToBytes("int loaded = 7;");
    for (ZipFixtureEntry& member : members) member.method = method;
    return members;
}

// The readers are installed before the skin is loaded. On destruction the skin is cleared before
// the archive maker and the reduced decoder are set back to null, so the next test starts without
// them.
struct Host {
    Host() : window(200, 100) {
        InstallSetupSkinReaders();
        // At 96 dpi the document's sizes are left unscaled, and the 8-pixel width check below
        // relies on that.
        settings.dpi = 96;
    }
    ~Host() {
        skin.Clear(false);
        SetSkinArchiveMaker(nullptr);
        SetSkinReducedDecoder(nullptr);
    }
    TestWindow window;
    XSkinSettings settings;
    XXSkin skin;
};

}  // namespace

TEST(SetupSkinReaders, SkinFromThePackagesZipInMemory) {
    // Each pass builds a fresh Host, so the stored pass does not reuse anything the deflated pass
    // loaded.
    for (int method : {8, 0}) {
        const Bytes zip = BuildZip(SkinMembers(method));
        Host h;
        ASSERT_TRUE(h.skin.LoadFromMemory(GetModuleHandleW(nullptr), h.window, zip.data(), int64_t(zip.size()),
                                          L"skin.xml", L"", h.settings))
            << method << ": " << h.skin.GetLastErrorText().GetString();
        // The layout is run at the window's size before the controls are looked up and read.
        ASSERT_TRUE(h.skin.OnSize(200, 100));
        AControlBase* picture = h.skin.GetControl(L"PIC");
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->bitmap.width, 8);
        // Pixel (3, 2) must read back as the value SolidPng wrote, which shows that the image got
        // through the archive and the decoder unchanged.
        EXPECT_EQ(picture->bitmap.GetPixel(3, 2), 0xFF2040C0u) << method;
        // The script hides PIC only when main.xs did not set loaded to 7, so a PIC that is still
        // shown proves the archived script ran.
        EXPECT_TRUE(h.skin.DoScript(L"if (loaded != 7) Hide(PIC);"));
        EXPECT_TRUE(h.skin.GetControl(L"PIC")->alignNode->spec.show);
    }
}

TEST(SetupSkinReaders, SkinArchiveOnDisk) {
    std::vector<ZipFixtureEntry> members = SkinMembers(8);
    // The document moves under dark/ but keeps its relative paths. The old img/pic.png (red) and
    // main.xs stay at the root, so the green pixel checked below proves that the image was
    // resolved next to the document.
    members[0].name = "dark/skin.xml";
    members.push_back({"dark/img/pic.png", SolidPng(8, 6, 0xFF00FF00)});
    members.push_back({"dark/main.xs", ToBytes("int loaded = 7;")});
    const Bytes zip = BuildZip(members);
    TestTempDir dir;
    ASSERT_TRUE(dir.WriteBytes(L"skin.zip", zip.data(), zip.size()));
    Host h;
    // The document is named with a backslash, while the names in the archive use forward slashes.
    ASSERT_TRUE(h.skin.LoadSkin(GetModuleHandleW(nullptr), h.window, dir.Path(L"skin.zip").c_str(),
                                L"dark\\skin.xml", L"", h.settings))
        << h.skin.GetLastErrorText().GetString();
    ASSERT_TRUE(h.skin.OnSize(200, 100));
    ASSERT_NE(h.skin.GetControl(L"PIC"), nullptr);
    EXPECT_EQ(h.skin.GetControl(L"PIC")->bitmap.GetPixel(1, 1), 0xFF00FF00u);
}

TEST(SetupSkinReaders, DamageFailsWithTheReadersCode) {
    struct Case {
        const char* title;
        int member;           // damaged member, -1: the archive itself
        uint32_t code;
        const wchar_t* attribute;
    } cases[] = {
        {"document CRC", 0, XZIP_ERR_CRC, L"skin.xml"},
        {"image CRC", 1, XZIP_ERR_CRC, L"Image"},
        {"not a ZIP", -1, XSKINERR_OPEN_FILE, L"MemoryBuffer"},
    };
    for (const Case& c : cases) {
        std::vector<ZipFixtureEntry> members = SkinMembers(8);
        // A wrong stored CRC keeps the member readable but makes its check fail once the data is
        // read.
        if (c.member >= 0) members[size_t(c.member)].crcOverride = 0x12345678;
        Bytes zip = BuildZip(members);
        // Changing the first byte breaks the archive's leading signature, so the buffer is not
        // taken as a ZIP at all.
        if (c.member < 0) zip[0] = 'X';
        Host h;
        EXPECT_FALSE(h.skin.LoadFromMemory(GetModuleHandleW(nullptr), h.window, zip.data(), int64_t(zip.size()),
                                           L"skin.xml", L"", h.settings))
            << c.title;
        if (c.member == 1) {
            // The control reports the image it could not open; the archive's code stays in
            // the file manager.
            EXPECT_EQ(h.skin.lastError.code, uint32_t(XSKINERR_IMAGE_OPEN)) << c.title;
            // The file manager must exist, because the archive's own code is read from it.
            ASSERT_TRUE(h.skin.fileMan) << c.title;
            EXPECT_EQ(h.skin.fileMan->lastError.code, c.code) << c.title;
        } else {
            EXPECT_EQ(h.skin.lastError.code, c.code) << c.title;
            EXPECT_STREQ(h.skin.lastError.attribute.GetString(), c.attribute) << c.title;
        }
    }
}

// A member that is no PNG fails in the decoder, not in the archive.
TEST(SetupSkinReaders, ImagesArePngOnly) {
    std::vector<ZipFixtureEntry> members = SkinMembers(8);
    // Sixty-four J bytes carry no PNG signature, yet the archive stores and returns them intact.
    members[1].data = ToBytes(std::string(64, 'J'));
    const Bytes zip = BuildZip(members);
    Host h;
    EXPECT_FALSE(h.skin.LoadFromMemory(GetModuleHandleW(nullptr), h.window, zip.data(), int64_t(zip.size()),
                                       L"skin.xml", L"", h.settings));
    EXPECT_EQ(h.skin.lastError.code, uint32_t(XSKINERR_IMAGE_OPEN));
    // A missing file manager counts as a failure through the 1. A zero code means the archive read
    // succeeded and only the decoder refused.
    EXPECT_EQ(h.skin.fileMan ? h.skin.fileMan->lastError.code : 1u, 0u);
}
