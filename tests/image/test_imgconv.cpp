// The imgconv tool: converts through the pipeline (JPEG XR, WebP and SVG among the formats),
// reports the orientation, honours a requested size, and fails with exit code 1 and the error
// code on standard error; what a codec library prints stays off its standard output.
#include <gtest/gtest.h>

#include <windows.h>

#include <webp/encode.h>

#include <cstring>
#include <string>

#include "image/exif.h"
#include "image/load.h"
#include "image/xlibjxr.h"
#include "tests/image/bitmap_test_util.h"
#include "tests/image/codec_test_util.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

namespace {

using RunResult = ToolRun;

// Runs the imgconv executable located through the build with one argument string, and returns its
// exit code together with what it wrote to standard output and standard error. Each test builds
// that string from quoted paths joined by single spaces.
RunResult RunTool(const std::wstring& arguments)
{
    return RunToolProgram(ToolPathFromBuild(IMGCONV_EXE), arguments);
}

}  // namespace

TEST(ImgconvTool, ConvertsAndReportsTheOrientation)
{
    TestTempDir dir;
    // An EXIF block whose first IFD holds a single entry, tag 274 with value 6. The tool must echo
    // that value as "orientation: 6".
    TiffWriter w(false);
    w.Short(w.AddIfd(), 274, 6);
    JpegOptions o;
    o.app1 = {w.BuildExif()};
    const Bytes jpeg = MakeJpeg(MakePicture(160, 90, 3), o);
    ASSERT_TRUE(dir.WriteBytes(L"in.jpg", jpeg.data(), jpeg.size()));

    // The two-argument form gives the input and then the output PNG, with no requested size.
    RunResult run = RunTool(Quoted(dir.Path(L"in.jpg")) + L" " + Quoted(dir.Path(L"out.png")));
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("orientation: 6"), std::string::npos) << run.out;
    const std::string png = ReadFileBytes(dir.Path(L"out.png"));
    XBitmap bmp;
    XBitmapLoadInfo r;
    ASSERT_TRUE(LoadBytes(Bytes(png.begin(), png.end()), r, bmp));
    EXPECT_EQ(bmp.width, 160) << "the tool does not rotate";
    EXPECT_EQ(bmp.height, 90);
    EXPECT_EQ(bmp.bitsPerPixel, 32);

    // The same image decoded here, colour-managed, equals the tool's pixels.
    XBitmap direct;
    // The direct decode asks for 32 bits, colour management 1 and the embedded profile. Because
    // its pixels must equal the tool's, the tool has to decode with these same settings.
    XBitmapLoadInfo rd;
    rd.bitsPerPixel = 32;
    rd.colorManagement = 1;
    rd.readIccProfile = true;
    ASSERT_TRUE(LoadBytes(jpeg, rd, direct));
    EXPECT_EQ(PixelsOf(bmp), PixelsOf(direct));
}

TEST(ImgconvTool, RequestedSizeAndFailures)
{
    TestTempDir dir;
    PngOptions o;
    // PNG colour type 6 is RGB with alpha, which matches the four-channel picture.
    o.colorType = 6;
    const Bytes file = MakePng(MakePicture(64, 48, 4), o);
    ASSERT_TRUE(dir.WriteBytes(L"in.png", file.data(), file.size()));
    // The two trailing numbers request the output size: 64 × 48 goes down to 16 × 12. A PNG
    // without EXIF reports orientation 0.
    RunResult run = RunTool(Quoted(dir.Path(L"in.png")) + L" " + Quoted(dir.Path(L"small.png")) + L" 16 12");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("orientation: 0"), std::string::npos) << run.out;
    const std::string png = ReadFileBytes(dir.Path(L"small.png"));
    XBitmap bmp;
    XBitmapLoadInfo r;
    ASSERT_TRUE(LoadBytes(Bytes(png.begin(), png.end()), r, bmp));
    EXPECT_EQ(bmp.width, 16);
    EXPECT_EQ(bmp.height, 12);

    // A GIF signature and a 1 × 1 header followed by text. sizeof also counts the literal's
    // terminating zero, so that byte is written too. The tool cannot decode this input, so it
    // prints the code in hex with its name.
    const char gif[] = "GIF89a\x01\0\x01\0\0\0\0 padding to detect";
    ASSERT_TRUE(dir.WriteBytes(L"in.gif", gif, sizeof gif));
    run = RunTool(Quoted(dir.Path(L"in.gif")) + L" " + Quoted(dir.Path(L"x.png")));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.err.find("0xBAD2000B XBMP_ERR_UNSUPPORTED_FORMAT"), std::string::npos) << run.err;
    // An empty read is how the test tells that no output file was created.
    EXPECT_TRUE(ReadFileBytes(dir.Path(L"x.png")).empty()) << "no output file";

    // A missing input fails with a different code from an undecodable one.
    run = RunTool(Quoted(dir.Path(L"missing.png")) + L" " + Quoted(dir.Path(L"x.png")));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.err.find("0xBAD10000"), std::string::npos) << run.err;

    // A single argument is too few, and the tool exits with 1.
    run = RunTool(Quoted(dir.Path(L"in.png")));
    EXPECT_EQ(run.exitCode, 1u);
    // A zero width in the requested size is refused.
    run = RunTool(Quoted(dir.Path(L"in.png")) + L" " + Quoted(dir.Path(L"x.png")) + L" 0 5");
    EXPECT_EQ(run.exitCode, 1u);
}

TEST(ImgconvTool, LoadsJpegXrWebPAndSvg)
{
    TestTempDir dir;
    // A four-channel picture is copied into a 30 × 20 BGRA bitmap with full alpha, so that JPEG XR
    // and WebP both start from the same pixels.
    const RawImage im = MakePicture(30, 20, 4);
    XBitmap bgra;
    XBitmapAllocInfo heap;
    heap.kind = XBITMAP_ALLOC_HEAP_ZERO;
    ASSERT_TRUE(bgra.CreateEx(30, 20, 32, heap));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Source samples are R, G, B, A. They go to p[2], p[1], p[0], and alpha is forced to
            // 255.
            const uint8_t* s = &im.samples[(size_t(y) * 30 + x) * 4];
            uint8_t* p = bgra.pixels + int64_t(y) * bgra.stride + x * 4;
            p[0] = s[2];
            p[1] = s[1];
            p[2] = s[0];
            p[3] = 255;
        }
    XLibJxr jxr;
    SeekableBytesWriter jxrFile;
    XBitmapEncodeOptions options;
    // The first-row comparison below expects exact pixels back from this encode.
    options.jxrQuality = 1;
    ASSERT_TRUE(jxr.Encode(&bgra, &jxrFile, &options));
    uint8_t* webp = nullptr;
    // WebPEncodeLosslessBGRA returns 0 on failure. Otherwise it allocates the output, which
    // WebPFree must release, so the bytes are copied into webpFile first.
    const size_t webpSize = WebPEncodeLosslessBGRA(bgra.pixels, 30, 20, bgra.stride, &webp);
    ASSERT_GT(webpSize, 0u);
    const Bytes webpFile(webp, webp + webpSize);
    WebPFree(webp);
    // The SVG is 30 × 20 with a red rectangle over the left 15 columns; nothing is drawn on the
    // right half.
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\">"
                            "<rect width=\"15\" height=\"20\" fill=\"#f00\"/></svg>";
    // size is appended to the command line as it stands: empty, or with its own leading space.
    struct Case {
        const wchar_t* name;
        Bytes file;
        const wchar_t* size;
        int w, h;
    } cases[] = {
        {L"in.jxr", jxrFile.bytes, L"", 30, 20},
        {L"in.webp", webpFile, L"", 30, 20},
        {L"in.svg", Bytes(svg.begin(), svg.end()), L"", 30, 20},
        {L"big.svg", Bytes(svg.begin(), svg.end()), L" 60 40", 60, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        ASSERT_TRUE(dir.WriteBytes(c.name, c.file.data(), c.file.size()));
        // Every case writes to the same out.png.
        const RunResult run = RunTool(Quoted(dir.Path(c.name)) + L" " + Quoted(dir.Path(L"out.png")) + c.size);
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        const std::string png = ReadFileBytes(dir.Path(L"out.png"));
        XBitmap bmp;
        XBitmapLoadInfo r;
        ASSERT_TRUE(LoadBytes(Bytes(png.begin(), png.end()), r, bmp));
        EXPECT_EQ(bmp.width, c.w);
        EXPECT_EQ(bmp.height, c.h);
        // c.name[3] picks the check: "in.jxr" gives 'j' and "in.webp" gives 'w'. "in.svg" gives
        // 's' and "big.svg" gives '.', so both SVG cases take the else branch.
        if (c.name[3] == L'j' || c.name[3] == L'w') {
            EXPECT_EQ(memcmp(bmp.pixels, bgra.pixels, 30 * 4), 0) << "the first row, losslessly";
        } else {
            // Column 2 lies in the red rectangle, read as opaque red. Column c.w − 2 lies where
            // nothing is drawn, so every channel, alpha included, is zero.
            EXPECT_EQ(PixelAt(bmp, 2, 2), 0xFFFF0000u);
            EXPECT_EQ(PixelAt(bmp, c.w - 2, 2), 0u);
        }
    }
}

// A JPEG XR file with a tag its codec library does not know: the library's report of it goes to
// standard error, and standard output holds the tool's own lines only.
TEST(ImgconvTool, CodecLibraryReportsStayOffStandardOutput)
{
    TestTempDir dir;
    XBitmap bgra;
    ASSERT_TRUE(bgra.Create(8, 8, 32));
    // Every byte, alpha included, is 0x80, over all 8 rows of the stride.
    memset(bgra.pixels, 0x80, size_t(bgra.stride) * 8);
    XLibJxr jxr;
    SeekableBytesWriter file;
    XBitmapEncodeOptions options;
    options.jxrQuality = 1;
    ASSERT_TRUE(jxr.Encode(&bgra, &file, &options));
    Bytes& b = file.bytes;
    // The first directory: "II" 0xBC 0x01, its offset, then 12-byte entries after a count.
    ASSERT_GE(b.size(), 8u);
    ASSERT_EQ(b[0], 'I');
    // The first IFD offset is the little-endian 32-bit value at bytes 4 to 7. The uint32_t cast on
    // the top byte keeps a shift of 24 from overflowing a signed int when that byte is 0x80 or
    // more.
    const uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
    ASSERT_LE(size_t(ifd) + 2, b.size());
    // This is the little-endian entry count at the IFD's start. Entries follow it, 12 bytes each.
    const int entries = b[ifd] | b[ifd + 1] << 8;
    bool renamed = false;
    for (int i = 0; i < entries && !renamed; ++i) {
        const size_t at = ifd + 2 + size_t(i) * 12;
        ASSERT_LE(at + 12, b.size());
        const int tag = b[at] | b[at + 1] << 8;
        // Not the pixel format, the size or where the image and its alpha lie.
        if (tag == 0xBC01 || tag == 0xBC80 || tag == 0xBC81 || (tag >= 0xBCC0 && tag <= 0xBCC3)) continue;
        // The entry's tag becomes 0x7777, which the codec library then reports as unrecognized.
        b[at] = 0x77;
        b[at + 1] = 0x77;
        renamed = true;
    }
    ASSERT_TRUE(renamed) << "no entry to rename among " << entries;
    ASSERT_TRUE(dir.WriteBytes(L"tagged.jxr", b.data(), b.size()));
    const RunResult run = RunTool(Quoted(dir.Path(L"tagged.jxr")) + L" " + Quoted(dir.Path(L"out.png")));
    EXPECT_NE(run.err.find("Unrecognized WMPTag"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Unrecognized"), std::string::npos) << run.out;
    // With an unknown tag the decode may still fail. Only on success must standard output start
    // with the tool's line; rfind at position 0 tests that prefix.
    if (run.exitCode == 0) {
        EXPECT_EQ(run.out.rfind("orientation: ", 0), 0u) << run.out;
    }
}
