// The reference codec programs of the build machine (JPEG XR, WebP and SVG tools), run from the
// tests as native Linux processes through Wine, and the files the tests exchange with them.
//
// The programs run through tests/image/native_run.h. On a machine without Wine's path conversion
// or without the program, the fixture is unavailable and the test is skipped.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "tests/image/codec_test_util.h"
#include "tests/support/test_files.h"

// A working folder that native programs can reach too.
class NativeWorkDir {
public:
    NativeWorkDir() = default;
    // The Windows path of a file in the folder.
    std::wstring Path(const std::string& name) const;
    // Its Linux path ("" when Wine cannot convert it).
    std::string UnixPath(const std::string& name) const;
    bool Write(const std::string& name, const Bytes& bytes) const;
    Bytes Read(const std::string& name) const;   // empty when missing

private:
    TestTempDir dir;
};

// True when the program exists at its Linux path and Wine can convert paths.
bool HaveNativeTool(const std::string& program);
// The first of the programs that is not available, "" when all are.
std::string MissingTool(std::initializer_list<std::string> programs);
// Skips the running test when one of the programs is missing.
#define REQUIRE_TOOLS(...)                                                                     \
    do {                                                                                       \
        const std::string missing_ = MissingTool({__VA_ARGS__});                              \
        if (!missing_.empty())                                                                 \
            GTEST_SKIP() << missing_ << " is not installed (tools/setup-machine.sh installs it)"; \
    } while (0)
// Runs a program (RunNativeTool) that writes `output` in dir; returns its bytes (empty on
// failure).
Bytes RunNativeForFile(const NativeWorkDir& dir, const std::string& program,
                       const std::vector<std::string>& arguments, const std::string& output);

// Picture files for the reference programs.
Bytes MakePnm(const RawImage& image);   // P5 (1 channel) or P6 (3 channels), 8-bit
// A baseline little-endian TIFF of one strip: samples as given, `bits` 8, 16 or 32 per sample,
// sampleFormat 1 unsigned, 2 signed, 3 float; an extra unassociated alpha when alpha is set.
Bytes MakeTiff(int width, int height, int channels, int bits, int sampleFormat, bool alpha,
               const Bytes& samples);

// A decoded reference picture: rows of B, G, R(, A) bytes, top down, no padding.
struct RefImage {
    int width = 0, height = 0, channels = 0;
    Bytes pixels;
};
// Reads P5/P6 PNM, P7 PAM (RGB_ALPHA) and 24/32-bit BMP files; empty on anything else.
RefImage ReadRefImage(const Bytes& file);
// Reads a PNG with libpng as 8-bit B, G, R, A.
RefImage ReadPngRgba(const Bytes& file);
// Pixels of the bitmap (B, G, R[, A] bytes) with a colour (or, when both have it, alpha) more
// than tol away from the reference's; a grey reference stands for B = G = R. -1 for another
// size.
int CountDifferentPixels(const XBitmap& bitmap, const RefImage& ref, int tol = 0);
