// RGB and grayscale merged images decoded here and by ImageMagick (the Debian package's
// /usr/bin/convert, run from Wine as a Unix program): equal within 1, where 16-bit samples are
// rounded differently. Skipped where ImageMagick is not installed. (Its reader refuses indexed
// documents of one channel, the only kind there is.)
#include "tests/image/psd/psd_test_util.h"

#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

using namespace psdw;

namespace {

constexpr const wchar_t* kConvert = L"Z:\\usr\\bin\\convert";
// How long ImageMagick's result is awaited, and how often it is looked for.
constexpr int kMaxWaitMs = 20000;
constexpr int kPollMs = 20;

// The Unix path of a Windows path, through Wine's own export; empty elsewhere.
std::string UnixPath(const std::wstring& path)
{
    using Fn = char* (*)(const wchar_t*);
    const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn)
        return {};
    char* unix = fn(path.c_str());
    if (!unix)
        return {};
    std::string s = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return s;
}

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

TEST(PsdReference, MergedImagesMatchImageMagick)
{
    if (GetFileAttributesW(kConvert) == INVALID_FILE_ATTRIBUTES || UnixPath(L"C:\\").empty())
        GTEST_SKIP() << "ImageMagick's /usr/bin/convert is not installed";
    TestTempDir dir;
    const int w = 37, h = 23;
    const auto wave = [](int k) {
        return [k](int x, int y) { return uint32_t((x * (7 + k) + y * (13 - k) + x * y * k) & 0xFF); };
    };
    const auto wave16 = [](int k) {
        return [k](int x, int y) { return uint32_t((x * (1777 + k) + y * (3313 - k) + x * y * 91 * k) & 0xFFFF); };
    };
    struct Case {
        const char* name;
        std::function<Document()> make;
        int tolerance;
    };
    const Case cases[] = {
        {"rgb rle", [&] {
             Document d = MakeDoc(3, 3, 8, w, h);
             d.planes = {MakePlane(w, h, 1, wave(0)), MakePlane(w, h, 1, wave(1)), MakePlane(w, h, 1, wave(2))};
             d.mergedCompression = 1;
             return d;
         }, 0},
        {"rgb raw", [&] {
             Document d = MakeDoc(3, 3, 8, w, h);
             d.planes = {MakePlane(w, h, 1, wave(3)), MakePlane(w, h, 1, wave(4)), MakePlane(w, h, 1, wave(5))};
             return d;
         }, 0},
        {"rgb 16-bit", [&] {
             Document d = MakeDoc(3, 3, 16, w, h);
             d.planes = {MakePlane(w, h, 2, wave16(0)), MakePlane(w, h, 2, wave16(1)), MakePlane(w, h, 2, wave16(2))};
             return d;
         }, 1},
        {"grayscale", [&] {
             Document d = MakeDoc(1, 1, 8, w, h);
             d.planes = {MakePlane(w, h, 1, wave(6))};
             d.mergedCompression = 1;
             return d;
         }, 0},
        {"grayscale 16-bit", [&] {
             Document d = MakeDoc(1, 1, 16, w, h);
             d.planes = {MakePlane(w, h, 2, wave16(3))};
             return d;
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.make().Build();
        ASSERT_TRUE(dir.WriteBytes(L"in.psd", file.data(), file.size()));
        const std::string in = UnixPath(dir.Path(L"in.psd")), out = UnixPath(dir.Path(L"out.rgb"));
        DeleteFileW(dir.Path(L"out.rgb").c_str());
        // Wine starts a Unix program without a process to wait for: the result is awaited.
        RunToolProgram(kConvert, Quoted(Wide(in + "[0]")) + L" -depth 8 " + Quoted(Wide("rgb:" + out)));
        std::string reference;
        for (int waited = 0; waited < kMaxWaitMs && reference.size() != size_t(w) * h * 3; waited += kPollMs) {
            Sleep(kPollMs);
            reference = ReadFileBytes(dir.Path(L"out.rgb"));
        }
        ASSERT_EQ(reference.size(), size_t(w) * h * 3);

        XBitmap bmp;
        ASSERT_EQ(LoadPsd(file, bmp, [](XBitmapLoadInfo& r) { r.bitsPerPixel = 32; }), 0u);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = PixelAt(bmp, x, y);
                const uint8_t* ref = reinterpret_cast<const uint8_t*>(reference.data()) + (size_t(y) * w + x) * 3;
                const int ours[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(ours[k] - int(ref[k])));
            }
        EXPECT_LE(worst, c.tolerance);
    }
}

}  // namespace
