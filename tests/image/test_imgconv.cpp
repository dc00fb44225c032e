// The imgconv tool: converts through the pipeline, reports the orientation, honours a requested
// size, and fails with exit code 1 and the error code on standard error.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "image/exif.h"
#include "image/load.h"
#include "tests/image/bitmap_test_util.h"
#include "tests/image/codec_test_util.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

namespace {

using RunResult = ToolRun;

RunResult RunTool(const std::wstring& arguments)
{
    return RunToolProgram(ToolPathFromBuild(IMGCONV_EXE), arguments);
}

}  // namespace

TEST(ImgconvTool, ConvertsAndReportsTheOrientation)
{
    TestTempDir dir;
    TiffWriter w(false);
    w.Short(w.AddIfd(), 274, 6);
    JpegOptions o;
    o.app1 = {w.BuildExif()};
    const Bytes jpeg = MakeJpeg(MakePicture(160, 90, 3), o);
    ASSERT_TRUE(dir.WriteBytes(L"in.jpg", jpeg.data(), jpeg.size()));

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
    o.colorType = 6;
    const Bytes file = MakePng(MakePicture(64, 48, 4), o);
    ASSERT_TRUE(dir.WriteBytes(L"in.png", file.data(), file.size()));
    RunResult run = RunTool(Quoted(dir.Path(L"in.png")) + L" " + Quoted(dir.Path(L"small.png")) + L" 16 12");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("orientation: 0"), std::string::npos) << run.out;
    const std::string png = ReadFileBytes(dir.Path(L"small.png"));
    XBitmap bmp;
    XBitmapLoadInfo r;
    ASSERT_TRUE(LoadBytes(Bytes(png.begin(), png.end()), r, bmp));
    EXPECT_EQ(bmp.width, 16);
    EXPECT_EQ(bmp.height, 12);

    const char gif[] = "GIF89a\x01\0\x01\0\0\0\0 padding to detect";
    ASSERT_TRUE(dir.WriteBytes(L"in.gif", gif, sizeof gif));
    run = RunTool(Quoted(dir.Path(L"in.gif")) + L" " + Quoted(dir.Path(L"x.png")));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.err.find("0xBAD2000B XBMP_ERR_UNSUPPORTED_FORMAT"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFileBytes(dir.Path(L"x.png")).empty()) << "no output file";

    run = RunTool(Quoted(dir.Path(L"missing.png")) + L" " + Quoted(dir.Path(L"x.png")));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.err.find("0xBAD10000"), std::string::npos) << run.err;

    run = RunTool(Quoted(dir.Path(L"in.png")));
    EXPECT_EQ(run.exitCode, 1u);
    run = RunTool(Quoted(dir.Path(L"in.png")) + L" " + Quoted(dir.Path(L"x.png")) + L" 0 5");
    EXPECT_EQ(run.exitCode, 1u);
}
