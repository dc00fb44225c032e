// The skin file manager: folders and archives, names that are language keys, names that would
// leave the skin's folder, the image cache, the built-in images and cursor files.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/lang.h"
#include "skin/attrparse.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "tests/common/zip_builder.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/png_dump.h"
#include "tests/support/test_files.h"

namespace {

std::string Bytes(const XBuffer& buffer) {
    // Only buffer.size bytes are copied, so the zero terminators ReadFile adds past the size never
    // take part in a comparison.
    return std::string(reinterpret_cast<const char*>(buffer.data), size_t(buffer.size));
}

// Tests change settings after opening (dpi, darkMode) and expect the manager to see the change, so
// it reads them through the pointer; settings is declared before files so it already exists when
// its address is passed.
struct OpenFileMan {
    OpenFileMan() : files(MakeSkinFileMan(&settings)) { settings.dpi = 96; }
    bool Open(const std::wstring& location, const std::wstring& sub = L"") {
        // The owner skin is passed with each open; the same manager is reopened on another
        // location in several tests.
        return files->Open(&owner, location.c_str(), sub.c_str());
    }
    XSkinSettings settings;
    XXSkin owner;
    std::shared_ptr<XSkinFileMan> files;
};

// Opening with "\\sub\\" stores the folder with a trailing backslash and the subfolder without a
// leading one, and ReadFile looks names up under that subfolder.
TEST(SkinFileMan, OpenFolderOrArchive) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"sub\\a.txt", "sub file"));
    ASSERT_TRUE(folder.WriteZip(L"skin.zip", {{"sub/a.txt", "zipped"}}));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Folder(), L"\\sub\\"));
    EXPECT_EQ(fm.files->folder, XString(folder.Folder().c_str()) + L"\\");
    EXPECT_EQ(fm.files->subFolder, L"sub\\");
    EXPECT_EQ(fm.files->isFolder, 1);
    XBuffer buffer;
    ASSERT_TRUE(fm.files->ReadFile(L"a.txt", buffer, 0));
    EXPECT_EQ(Bytes(buffer), "sub file");

    // Reopening the same manager on an archive switches the flags, and member names then match
    // regardless of case ("A.TXT").
    ASSERT_TRUE(fm.Open(folder.Path(L"skin.zip"), L"sub\\"));
    EXPECT_EQ(fm.files->isArchive, 1);
    EXPECT_EQ(fm.files->isFolder, 0);
    ASSERT_TRUE(fm.files->ReadFile(L"A.TXT", buffer, 0));
    EXPECT_EQ(Bytes(buffer), "zipped");

    // A failed open reports 0x0BADB005 and leaves neither flag set, so the manager is not left in
    // the state of the previous open.
    EXPECT_FALSE(fm.Open(folder.Path(L"missing")));
    EXPECT_EQ(fm.files->lastError.code, 0x0BADB005u);
    EXPECT_EQ(fm.files->isArchive + fm.files->isFolder, 0);
}

// In folder mode, terminators 0 adds nothing and any other count adds at least two zero bytes,
// while the size stays at the file's length.
TEST(SkinFileMan, ReadFileTerminators) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"f.bin", "abc"));
    ASSERT_TRUE(folder.WriteZip(L"skin.zip", {{"f.bin", "abc"}}));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    for (int terminators : {0, 1, 8}) {
        XBuffer buffer;
        ASSERT_TRUE(fm.files->ReadFile(L"f.bin", buffer, terminators));
        EXPECT_EQ(buffer.size, 3);
        // Worked values: terminators 1 gives capacity 3 + 2 = 5, and 8 gives 3 + 8 = 11.
        const int64_t extra = terminators == 0 ? 0 : std::max(terminators, 2);
        EXPECT_EQ(buffer.capacity, 3 + extra);
        if (terminators > 0) {
            EXPECT_EQ(buffer.data[buffer.capacity - 2], 0);
            EXPECT_EQ(buffer.data[buffer.capacity - 1], 0);
        }
    }
    ASSERT_TRUE(fm.Open(folder.Path(L"skin.zip")));
    for (int terminators : {0, 8}) {
        XBuffer buffer;
        ASSERT_TRUE(fm.files->ReadFile(L"f.bin", buffer, terminators));
        EXPECT_EQ(buffer.size, 3);
        // Archive reads always add exactly two zero bytes, so 0 and 8 both give capacity 5.
        EXPECT_EQ(buffer.capacity, 5);   // exactly two, whatever was asked
        EXPECT_EQ(buffer.data[3], 0);
        EXPECT_EQ(buffer.data[4], 0);
    }
    XBuffer none;
    // A missing file fails without setting readError, which keeps "not found" apart from the
    // refused and corrupt cases that do set it.
    EXPECT_FALSE(fm.files->ReadFile(L"missing.bin", none, 0));
    EXPECT_EQ(fm.files->readError.code, 0u);
}

TEST(SkinFileMan, LanguageKeysAndSeparators) {
    // A name starting with "$" is looked up in the language table's [SKIN] section; $EVIL's value
    // climbs out of the folder.
    static const char kLanguage[] = "[SKIN]\n$IMG=images/x.txt\n$EVIL=..\\secret.txt\n";
    ASSERT_EQ(XLangManager::Instance().Load(kLanguage, sizeof kLanguage - 1, "", 0), 1);
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"images\\x.txt", "keyed"));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    XString name = L"$IMG";
    EXPECT_EQ(fm.files->ResolvePath(name), 1);
    // Resolving both replaces the key with its value and turns forward slashes into backslashes.
    EXPECT_EQ(name, L"images\\x.txt");
    XString text;
    const bool read = fm.files->ReadText(L"$IMG", text);
    // The containment check applies to the value after resolution, so a key cannot smuggle in a
    // path that leaves the folder.
    const bool evil = fm.files->ReadText(L"$EVIL", text);
    const bool refused = fm.files->LastReadRefused();
    // The results are captured first and the singleton's cache is cleared before any assertion
    // could end the test, so the table does not leak into later tests.
    XLangManager::Instance().ClearCache();
    EXPECT_TRUE(read);
    EXPECT_FALSE(evil);
    EXPECT_TRUE(refused);
    ASSERT_TRUE(fm.files->ReadText(L"images/x.txt", text));
    EXPECT_EQ(text, L"keyed");
}

// Folder-mode names never reach outside the skin's folder.
TEST(SkinFileMan, NamesStayInsideTheFolder) {
    // Allowed: plain names, subfolders, "." segments, dots inside a name, and the empty name.
    // Refused: any ".." that reaches the root or beyond, drive letters, rooted and UNC paths, a
    // colon stream, segments made only of dots and spaces, and device names whatever their case,
    // extension or trailing space. Names that merely begin with a device name, or com10, pass.
    const struct {
        const wchar_t* name;
        bool allowed;
    } cases[] = {
        {L"a.txt", true}, {L"sub\\a.txt", true}, {L"sub\\.\\a.txt", true}, {L"a..b", true},
        {L"..a", true}, {L"", true},
        {L"..\\a.txt", false}, {L"sub\\..\\..\\a.txt", false}, {L"sub\\..", false},
        {L"C:\\a.txt", false}, {L"c:a.txt", false}, {L"\\a.txt", false}, {L"\\\\srv\\a.txt", false},
        {L"a.txt:stream", false}, {L"...\\a.txt", false}, {L".. \\a.txt", false},
        {L"sub\\. .\\a.txt", false}, {L"CON", false}, {L"sub\\nul.png", false},
        {L"com1", false}, {L"Aux .txt", false}, {L"console.png", true}, {L"com10", true},
        {L"nul_image.png", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsContainedSkinPath(c.name), c.allowed) << c.name;

    SkinFolder outer;
    ASSERT_TRUE(outer.Write(L"secret.txt", "secret"));
    ASSERT_TRUE(outer.Write(L"skin\\a.txt", "inside"));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(outer.Path(L"skin")));
    XBuffer buffer;
    // Both slash kinds and a rooted name are refused; a refused read sets LastReadRefused and
    // readError 0x0BADB303, and OpenStream refuses the same names.
    for (const wchar_t* name : {L"../secret.txt", L"..\\secret.txt", L"/secret.txt"}) {
        EXPECT_FALSE(fm.files->ReadFile(name, buffer, 0)) << name;
        EXPECT_TRUE(fm.files->LastReadRefused());
        EXPECT_EQ(fm.files->readError.code, 0x0BADB303u);
        EXPECT_FALSE(fm.files->OpenStream(name));
    }
    const XString absolute = XString(outer.Path(L"secret.txt").c_str());
    // An absolute path to a real file outside the folder is refused as well, and a following good
    // read clears the refused flag.
    EXPECT_FALSE(fm.files->ReadFile(absolute, buffer, 0));
    EXPECT_TRUE(fm.files->ReadFile(L"a.txt", buffer, 0));
    EXPECT_FALSE(fm.files->LastReadRefused());
}

// A member whose data runs past the end of the archive is refused by the one locate step.
TEST(SkinFileMan, ArchiveMemberBounds) {
    // The lying member's central-directory size, 100000, runs past the end of the archive, while
    // its stored data is five bytes.
    ZipTestArchive archive;
    ZipTestMember good, lying;
    good.name = "good.txt";
    good.data = "good";
    lying.name = "lying.txt";
    lying.data = "short";
    lying.overrideSize = true;
    lying.centralSize = 100000;
    archive.members = {good, lying};
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.zip", archive.Build()));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Path(L"skin.zip")));
    XBuffer buffer;
    EXPECT_FALSE(fm.files->ReadFile(L"lying.txt", buffer, 0));
    // The failure is recorded in both readError and lastError, and OpenStream and ReadText fail on
    // the same member, which shows they share the locate step.
    EXPECT_EQ(fm.files->readError.code, 0xBAD50001u);
    EXPECT_EQ(fm.files->lastError.code, 0xBAD50001u);
    EXPECT_FALSE(fm.files->OpenStream(L"lying.txt"));
    XString text;
    EXPECT_FALSE(fm.files->ReadText(L"lying.txt", text));
    // One bad member does not spoil the archive: the good member still reads.
    EXPECT_TRUE(fm.files->ReadFile(L"good.txt", buffer, 0));
    EXPECT_EQ(Bytes(buffer), "good");
}

TEST(SkinFileMan, ImageKey) {
    SkinImageRequest request;
    request.svgWidth = 10;
    request.svgHeight = 20;
    // The key is the name, the two numeric arguments and svgWidth/svgHeight joined by colons and a
    // slash, so a request with another SVG size gets another cache entry.
    EXPECT_STREQ(XSkinFileMan::MakeImageKey(L"a.png", 1, 0, request), L"a.png:1:0:10/20");
}

uint32_t Pixel(const XBitmap& bitmap, int x, int y) { return bitmap.GetPixel(x, y); }

TEST(SkinFileMan, DrawnDefaultImages) {
    SkinFolder folder;
    OpenFileMan fm;
    // With themed defaults off, the built-in button is drawn from system colours: a 120 x 120
    // strip of four 30-pixel frames, one per state, starting at x 0, 30, 60 and 90.
    fm.settings.themedDefaults = false;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    const SkinImageRequest request = MakeSkinImageRequest();
    std::shared_ptr<XBitmap> button = fm.files->LoadImage(L"button_default", 0, XSKIN_FRAMES_STATES4, 0, request);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->width, 120);
    EXPECT_EQ(button->height, 120);
    const uint32_t face = uint32_t(GetSysColor(COLOR_BTNFACE)) | 0xFF000000u;
    // The system colours are compared with 0xFF000000 or-ed in, which shows each drawn pixel is
    // opaque.
    EXPECT_EQ(Pixel(*button, 0, 0), uint32_t(GetSysColor(COLOR_BTNSHADOW)) | 0xFF000000u);
    EXPECT_EQ(Pixel(*button, 29, 119), uint32_t(GetSysColor(COLOR_BTNSHADOW)) | 0xFF000000u);
    EXPECT_EQ(Pixel(*button, 15, 15), face);
    EXPECT_EQ(Pixel(*button, 30, 0), uint32_t(GetSysColor(COLOR_ACTIVEBORDER)) | 0xFF000000u);
    EXPECT_EQ(Pixel(*button, 45, 60), face);
    EXPECT_EQ(Pixel(*button, 60, 0), uint32_t(GetSysColor(COLOR_3DDKSHADOW)) | 0xFF000000u);
    for (int x = 90; x < 120; ++x) EXPECT_EQ(Pixel(*button, x, 0), face);   // no outline

    // A repeated request returns the same shared bitmap from the cache; built-in names are
    // case-sensitive, so "Button_default" finds nothing.
    EXPECT_EQ(fm.files->LoadImage(L"button_default", 0, XSKIN_FRAMES_STATES4, 0, request), button);
    EXPECT_FALSE(fm.files->LoadImage(L"Button_default", 0, XSKIN_FRAMES_STATES4, 0, request));

    // Scaled with the DPI, frame by frame.
    fm.settings.dpi = 144;
    // The last argument asks for DPI scaling: at 144 DPI, 120 * 144 / 96 = 180, stored under a
    // second key beside the unscaled picture.
    std::shared_ptr<XBitmap> scaled = fm.files->LoadImage(L"button_default", 0, XSKIN_FRAMES_STATES4, 1, request);
    ASSERT_TRUE(scaled);
    EXPECT_NE(scaled, button);
    EXPECT_EQ(scaled->width, 180);
    EXPECT_EQ(scaled->height, 180);
    EXPECT_EQ(fm.files->imageCache.size(), 2u);

    std::shared_ptr<XBitmap> menu = fm.files->LoadImage(L"button_menu", 0, XSKIN_FRAMES_STATES4, 0, request);
    ASSERT_TRUE(menu);
    EXPECT_EQ(Pixel(*menu, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*menu, 45, 5), 0xFFE8E8E9u);
    EXPECT_EQ(Pixel(*menu, 75, 5), 0xFFE8E8E9u);
    EXPECT_EQ(Pixel(*menu, 100, 5), 0xFFFFFFFFu);
    fm.settings.darkMode = true;
    // The key holds no dark-mode part, so the cache must be cleared before the dark colours can
    // appear; otherwise the cached light menu would come back.
    fm.files->ClearImageCache();
    menu = fm.files->LoadImage(L"button_menu", 0, XSKIN_FRAMES_STATES4, 0, request);
    EXPECT_EQ(Pixel(*menu, 0, 0), 0xFF303030u);
    EXPECT_EQ(Pixel(*menu, 45, 5), 0xFF3E3E3Eu);

    std::shared_ptr<XBitmap> group = fm.files->LoadImage(L"groupbox", 0, XSKIN_FRAMES_GRID3X3, 0, request);
    ASSERT_TRUE(group);
    // The group box is a 60-pixel 3 x 3 grid: the outer corner and the centre are transparent (0),
    // the grey line runs at 7 and the white line at 53.
    EXPECT_EQ(group->width, 60);
    EXPECT_EQ(Pixel(*group, 0, 0), 0u);
    EXPECT_EQ(Pixel(*group, 7, 7), 0xFFA0A0A0u);
    EXPECT_EQ(Pixel(*group, 30, 7), 0xFFA0A0A0u);
    EXPECT_EQ(Pixel(*group, 30, 53), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*group, 53, 30), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*group, 30, 30), 0u);
}

TEST(SkinFileMan, ThemedDefaultButtonIsDrawn) {
    SkinFolder folder;
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    std::shared_ptr<XBitmap> button =
        fm.files->LoadImage(L"button_default", 0, XSKIN_FRAMES_STATES4, 0, MakeSkinImageRequest());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->width, 120);
    // The themed path still yields the 120-pixel four-state strip, as 32 bits per pixel.
    EXPECT_EQ(button->bitsPerPixel, 32);
}

// Four vertical bands of 10 x 10 pixels in four colours: a four-state strip.
std::string FourStatePng(int frameWidth) {
    // Colours are written as 0xAARRGGBB and split into R, G, B bytes with an opaque alpha; x /
    // frameWidth picks the band, so with frameWidth 10 columns 0–9 get the first colour.
    const uint32_t colours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF808080u};
    std::string png;
    std::vector<uint8_t> pixels(size_t(frameWidth) * 4 * 10 * 4);
    const int width = frameWidth * 4;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colours[x / frameWidth];
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            p[3] = 0xFF;
        }
    TestTempDir dir;
    // The picture is written to a scratch folder and read back as bytes, and the scratch folder
    // goes away with dir.
    WritePng(dir.Path(L"f.png"), pixels.data(), width, 10, width * 4, 32);
    return ReadFileBytes(dir.Path(L"f.png"));
}

TEST(SkinFileManImages, OneKeyOneSharedBitmap) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"img\\a.png", MakePng(8, 6, 0xFF336699u)));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    const SkinImageRequest request = MakeSkinImageRequest();
    std::shared_ptr<XBitmap> first = fm.files->LoadImage(L"img/a.png", 0, XSKIN_FRAMES_NONE, 0, request);
    ASSERT_TRUE(first) << std::hex << fm.files->lastError.code;
    EXPECT_EQ(first->width, 8);
    EXPECT_EQ(first->bitsPerPixel, 32);
    EXPECT_EQ(first->GetPixel(3, 3), 0xFF336699u);
    EXPECT_EQ(fm.files->LoadImage(L"img/a.png", 0, XSKIN_FRAMES_NONE, 0, request), first);
    // Another DPI flag or frame layout is another key.
    std::shared_ptr<XBitmap> other = fm.files->LoadImage(L"img/a.png", 0, XSKIN_FRAMES_NONE, 1, request);
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(fm.files->imageCache.size(), 2u);
    // A holder keeps its bitmap after the cache lets go.
    fm.files->ClearImageCache();
    EXPECT_EQ(first->GetPixel(3, 3), 0xFF336699u);
    // Clearing drops only the cache's references; a later load decodes the file again and returns
    // a new object.
    EXPECT_NE(fm.files->LoadImage(L"img/a.png", 0, XSKIN_FRAMES_NONE, 0, request), first);
}

TEST(SkinFileManImages, FourStateWidthMustBeAMultipleOfFour) {
    SkinFolder folder;
    // 101 is not a multiple of 4, so the file cannot be split into four equal frames.
    ASSERT_TRUE(folder.Write(L"odd.png", MakePng(101, 10, 0xFF000000u)));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    const SkinImageRequest request = MakeSkinImageRequest();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // lastError is reset before each attempt to prove the failure is reported again: a failed
        // load is never cached, so the second attempt decodes and fails the same way.
        fm.files->lastError = {};
        EXPECT_FALSE(fm.files->LoadImage(L"odd.png", 0, XSKIN_FRAMES_STATES4, 0, request));
        EXPECT_EQ(fm.files->lastError.code, 0x0BADB305u);
        EXPECT_TRUE(fm.files->imageCache.empty());
    }
    // The same file loads without a frame layout.
    EXPECT_TRUE(fm.files->LoadImage(L"odd.png", 0, XSKIN_FRAMES_NONE, 0, request));
}

TEST(SkinFileManImages, FourStateFramesScaleOneByOne) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"states.png", FourStatePng(10)));
    OpenFileMan fm;
    fm.settings.dpi = 144;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    // Each 10-pixel frame is scaled to 15 on its own, giving 4 * 15 = 60 by 15; the columns 14|15
    // and 29|30 sit on frame borders.
    std::shared_ptr<XBitmap> scaled =
        fm.files->LoadImage(L"states.png", 0, XSKIN_FRAMES_STATES4, 1, MakeSkinImageRequest());
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 60);
    EXPECT_EQ(scaled->height, 15);
    // No frame bleeds into its neighbour: the edge columns keep their frame's colour.
    EXPECT_EQ(scaled->GetPixel(14, 7), 0xFF0000FFu);
    EXPECT_EQ(scaled->GetPixel(15, 7), 0xFF00FF00u);
    EXPECT_EQ(scaled->GetPixel(29, 7), 0xFF00FF00u);
    EXPECT_EQ(scaled->GetPixel(30, 7), 0xFFFF0000u);

    fm.settings.dpi = 192;
    // Without frames the whole strip is scaled at once: at 192 DPI, 40 x 10 becomes 80 x 20, and
    // the first band ends at column 20.
    std::shared_ptr<XBitmap> doubled =
        fm.files->LoadImage(L"states.png", 0, XSKIN_FRAMES_NONE, 1, MakeSkinImageRequest());
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->width, 80);
    EXPECT_EQ(doubled->height, 20);
    EXPECT_EQ(doubled->GetPixel(19, 0), 0xFF0000FFu);
    EXPECT_EQ(doubled->GetPixel(20, 0), 0xFF00FF00u);
}

// When the scaled image cannot be made, the load fails with the bitmap's reason instead of
// caching an empty picture as loaded.
TEST(SkinFileManImages, ScaledImageThatCannotBeMadeFails) {
    SkinFolder folder;
    // At 192 DPI the 600000-pixel width would double to 1200000; the load fails with the scaling
    // step's error, and nothing is cached.
    ASSERT_TRUE(folder.Write(L"wide.png", MakePng(600000, 1, 0xFF000000u)));
    OpenFileMan fm;
    fm.settings.dpi = 192;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    EXPECT_FALSE(fm.files->LoadImage(L"wide.png", 0, XSKIN_FRAMES_NONE, 1, MakeSkinImageRequest()));
    EXPECT_EQ(fm.files->lastError.code, 0xBAD2002Eu);
    EXPECT_TRUE(fm.files->imageCache.empty());
}

TEST(SkinFileManImages, DepthTinyFilesAndBuiltInPictures) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"tiny.png", std::string("\x89PNG\r\n\x1a\n", 8)));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    const SkinImageRequest request = MakeSkinImageRequest();
    // An eight-byte file and a missing file both make LoadImage return null instead of throwing.
    EXPECT_FALSE(fm.files->LoadImage(L"tiny.png", 0, XSKIN_FRAMES_NONE, 0, request));
    EXPECT_FALSE(fm.files->LoadImage(L"missing.png", 0, XSKIN_FRAMES_NONE, 0, request));

    // The checkbox strip is 72 pixels wide, four frames of 18, so x 19 is column 1 of the hover
    // frame, x 16 lies in the normal frame's transparent edge and x 37 is column 1 of the pressed
    // frame.
    std::shared_ptr<XBitmap> off = fm.files->LoadImage(L"checkbox_off_default", 0, XSKIN_FRAMES_STATES4, 0, request);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->width, 72);
    EXPECT_EQ(off->height, 13);
    EXPECT_EQ(off->GetPixel(0, 5), 0u);                   // transparent column
    EXPECT_EQ(off->GetPixel(1, 0), 0xFF707070u);          // normal border (112, 112, 112)
    EXPECT_EQ(off->GetPixel(5, 5), 0xFFFFFFFFu);          // normal inside
    EXPECT_EQ(off->GetPixel(19, 0), 0xFFFF9933u);         // hover border (51, 153, 255)
    EXPECT_EQ(off->GetPixel(16, 5), 0u);
    std::shared_ptr<XBitmap> on = fm.files->LoadImage(L"checkbox_on_default", 0, XSKIN_FRAMES_STATES4, 0, request);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->GetPixel(1 + 5, 8), 0xFF000000u);       // the mark, black when normal
    EXPECT_EQ(on->GetPixel(37, 0), 0xFFFF9933u);          // pressed frame has the hover colours
    std::shared_ptr<XBitmap> panel = fm.files->LoadImage(L"static_default", 0, XSKIN_FRAMES_GRID3X3, 0, request);
    ASSERT_TRUE(panel);
    // The static panel is a 90-pixel grid: grey on its left column, white on its right, light grey
    // inside.
    EXPECT_EQ(panel->width, 90);
    EXPECT_EQ(panel->GetPixel(40, 40), 0xFFF0F0F0u);
    EXPECT_EQ(panel->GetPixel(0, 40), 0xFFA0A0A0u);
    EXPECT_EQ(panel->GetPixel(89, 40), 0xFFFFFFFFu);
}

TEST(SkinFileManImages, KeepDepthOrThirtyTwoBits) {
    std::vector<uint8_t> rgb(6 * 4 * 3, 0x40);
    TestTempDir scratch;
    ASSERT_TRUE(WritePng(scratch.Path(L"rgb.png"), rgb.data(), 6, 4, 6 * 3, 24));
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"rgb.png", ReadFileBytes(scratch.Path(L"rgb.png"))));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    const SkinImageRequest natural;   // no depth asked for: the decoder's own
    // A non-zero second argument keeps the decoder's 24-bit depth.
    std::shared_ptr<XBitmap> kept = fm.files->LoadImage(L"rgb.png", 1, XSKIN_FRAMES_NONE, 0, natural);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bitsPerPixel, 24);
    // The depth takes no part in the key: the cached picture comes back as it is.
    EXPECT_EQ(fm.files->LoadImage(L"rgb.png", 0, XSKIN_FRAMES_NONE, 0, natural), kept);
    fm.files->ClearImageCache();
    // Only after clearing does argument 0 take effect: the picture is converted to 32 bits with
    // alpha 0xFF, so the 0x40 grey reads 0xFF404040.
    std::shared_ptr<XBitmap> converted = fm.files->LoadImage(L"rgb.png", 0, XSKIN_FRAMES_NONE, 0, natural);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->bitsPerPixel, 32);
    EXPECT_EQ(converted->GetPixel(2, 2), 0xFF404040u);
}

TEST(SkinFileManImages, ArchiveImagesAndTheClosedArchive) {
    SkinFolder folder;
    ASSERT_TRUE(folder.WriteZip(L"skin.zip", {{"img/a.png", MakePng(4, 4, 0xFF112233u)},
                                              {"img/b.png", MakePng(4, 4, 0xFF445566u)}}));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Path(L"skin.zip")));
    const SkinImageRequest request = MakeSkinImageRequest();
    // Archive names match regardless of case, as with ReadFile.
    std::shared_ptr<XBitmap> a = fm.files->LoadImage(L"IMG/A.png", 0, XSKIN_FRAMES_NONE, 0, request);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetPixel(1, 1), 0xFF112233u);
    fm.files->zip.Close();
    // After the archive is closed, a cached picture is still returned, but a picture never loaded
    // cannot be read.
    EXPECT_EQ(fm.files->LoadImage(L"IMG/A.png", 0, XSKIN_FRAMES_NONE, 0, request), a);
    EXPECT_FALSE(fm.files->LoadImage(L"img/b.png", 0, XSKIN_FRAMES_NONE, 0, request));
}

// Lists the names of the temporary folder's files that GetTempFileName could have made.
std::set<std::wstring> TempFiles() {
    // Only names matching "tmp*" in the temporary path are listed; if the search finds none, an
    // empty set is returned, and two snapshots are compared around each step.
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((std::wstring(folder) + L"tmp*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.insert(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// A 32 x 32 monochrome cursor file.
std::string CursorFile() {
    // Layout: a 6-byte header and one 16-byte directory entry, so the image starts at offset 22;
    // its size is a 40-byte header, two 4-byte palette entries and two 32 x 32 one-bit masks of
    // 128 bytes each.
    std::string file;
    auto put16 = [&](uint16_t v) { file += char(v & 0xFF); file += char(v >> 8); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)); put16(uint16_t(v >> 16)); };
    put16(0); put16(2); put16(1);                      // reserved, type cursor, one image
    file += char(32); file += char(32); file += char(0); file += char(0);
    put16(3); put16(5);                                // hot spot
    put32(40 + 8 + 128 + 128); put32(22);              // size, offset
    // The height of 64 counts the XOR and AND masks together, as the cursor format requires.
    put32(40); put32(32); put32(64); put16(1); put16(1);   // BITMAPINFOHEADER
    put32(0); put32(256); put32(0); put32(0); put32(0); put32(0);
    put32(0x00000000); put32(0x00FFFFFF);              // palette
    // Alternate rows flip the 16-bit halves, so the image has both palette colours.
    for (int i = 0; i < 32; ++i) put32(i % 2 ? 0xFFFF0000u : 0x0000FFFFu);   // XOR mask
    for (int i = 0; i < 32; ++i) put32(0);                                    // AND mask
    return file;
}

TEST(SkinFileMan, CursorFileLeavesNoTemporaryFile) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"cursors\\hand.cur", CursorFile()));
    OpenFileMan fm;
    ASSERT_TRUE(fm.Open(folder.Folder()));
    const std::set<std::wstring> before = TempFiles();
    // ParseCursorAttr reads the file through the manager, so the cursor is built without writing a
    // temporary file and the temp folder is unchanged.
    HCURSOR cursor = ParseCursorAttr(L"cursors/hand.cur", fm.files);
    const std::set<std::wstring> after = TempFiles();
    ASSERT_NE(cursor, nullptr);
    DestroyCursor(cursor);
    EXPECT_EQ(before, after);

    EXPECT_EQ(ParseCursorAttr(L"cursors/missing.cur", fm.files), nullptr);
    // A name that leaves the folder gives no cursor and marks the read as refused rather than
    // missing.
    EXPECT_EQ(ParseCursorAttr(L"../hand.cur", fm.files), nullptr);
    EXPECT_TRUE(fm.files->LastReadRefused());
    EXPECT_EQ(TempFiles(), before);

    // A cursor attribute loads the file and the control owns the cursor.
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Static Cursor=\"cursors\\hand.cur\"/>\n")));
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder())) << loaded.Error().GetString();
    EXPECT_NE(loaded.skin.children[0]->cursor, nullptr);
    EXPECT_TRUE(loaded.skin.children[0]->cursorOwned);
    EXPECT_EQ(TempFiles(), before);
}

}  // namespace
