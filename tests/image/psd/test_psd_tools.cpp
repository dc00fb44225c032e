// The tools: psddump prints the reader's view of a document; imgconv decodes PSD and PSB with
// --layers and --preview.
#include "tests/image/psd/psd_test_util.h"

#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

using namespace psdw;
using namespace psdblocks;

namespace {

// The tool's output with its line ends as "\n".
ToolRun Dump(const std::wstring& path)
{
    // Quotes the path so that a path containing spaces reaches psddump as one argument.
    ToolRun run = RunToolProgram(ToolPathFromBuild(PSDDUMP_EXE), Quoted(path));
    // Removes every '\r', so the expected lines ending in "\n" match whichever line ends the tool
    // writes.
    std::erase(run.out, '\r');
    return run;
}

ToolRun Convert(const std::wstring& arguments)
{
    // Arguments are passed through as given, so callers quote the paths themselves; checks on this
    // tool read run.err, not run.out.
    return RunToolProgram(ToolPathFromBuild(IMGCONV_EXE), arguments);
}

// Each expected line is only searched for in the output, so the test does not fix the order or the
// whole text of the dump.
TEST(PsdTools, DumpPrintsTheStructure)
{
    TestTempDir dir;
    Document d = MakeDoc(3, 3, 8, 40, 30);
    // Version 2 makes the file a PSB, which the header line reports as "version 2 (PSB)".
    d.version = 2;
    d.layers = ArtboardLayers(10, 5, 30, 25, true);
    // The clipping flag, the key "mul " with its trailing space and opacity 128 all show up in the
    // expected line for layer 1.
    d.layers[1].clipping = 1;
    d.layers[1].blendKey = "mul ";
    d.layers[1].opacity = 128;
    d.resources = {Resource(1006, {1, 'a'})};
    const Bytes file = d.Build();
    ASSERT_TRUE(dir.WriteBytes(L"doc.psb", file.data(), file.size()));
    ToolRun run = Dump(dir.Path(L"doc.psb"));
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    const char* lines[] = {
        "header: version 2 (PSB) channels 3 size 40x30 depth 8 mode 3\n",
        "output: 20x20 bits 32 format 4\n",
        "resources: palette 0 inks 0 icc no exif no alpha names 1 merged yes\n",
        "artboard: 10,5,30,25\n",
        "layers: 3 (info ",
        "layer 0: section 3 blend norm opacity 255 flags visible rect 0,0,0,0 channels 0\n",
        "layer 1: section 0 blend mul  opacity 128 flags visible,clipped rect 5,10,6,11 channels 3\n",
        "layer 2: section 1 blend pass opacity 255 flags visible rect 0,0,0,0 channels 0\n",
    };
    for (const char* line : lines)
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

    // The PSD header keeps a big-endian u16 version at bytes 4 and 5, so this copy claims version
    // 3, which the dump must refuse with exit code 1.
    Bytes broken = file;
    broken[4] = 0;
    broken[5] = 3;
    ASSERT_TRUE(dir.WriteBytes(L"broken.psd", broken.data(), broken.size()));
    run = Dump(dir.Path(L"broken.psd"));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.out.find("psddump: error 0xBAD2000B"), std::string::npos) << run.out;

    // A record that does not read: the clipping byte of layer 1 set to 2.
    Document bad = d;
    bad.layers[1].clipping = 2;
    const Bytes badFile = bad.Build();
    ASSERT_TRUE(dir.WriteBytes(L"bad.psb", badFile.data(), badFile.size()));
    run = Dump(dir.Path(L"bad.psb"));
    EXPECT_EQ(run.exitCode, 1u);
    // The error carries the index of the record that failed to read, not only a code for the whole
    // file.
    EXPECT_NE(run.out.find("psddump: layer 1: error 0xBAD20007"), std::string::npos) << run.out;
}

// Each of the four layers is refused for a different reason, yet the dump still exits 0; only the
// compose line carries the error.
TEST(PsdTools, DumpGivesTheReasonOfARefusal)
{
    TestTempDir dir;
    Document d = MakeDoc(3, 3, 32, 1, 1);
    Layer l;
    l.right = 1;
    l.bottom = 1;
    l.blendKey = "smud";
    for (int16_t c = 0; c < 3; ++c)
        l.channels.push_back({c, ChannelData(RAW, SolidPlane(1, 1, 4, FloatBits(0.5f)), 1, 1, 4, false)});
    Layer levels = l;
    levels.blendKey = "norm";
    levels.blocks.push_back(Block("levl", {0, 2}, false));
    // Marked by its mask parameters (a feather of 0.6) before any block: the blocks read after
    // it, a plain fill opacity or the older effects block alone, do not take the blame.
    Layer feathered = levels;
    feathered.mask = MaskData(0, 0, 1, 1, 0, 0, 0.6);
    feathered.blocks = {ByteBlock("iOpa", 200)};
    Layer oldEffects = feathered;
    oldEffects.blocks = {Block("lrFX", {0, 0}, false)};
    d.layers = {l, levels, feathered, oldEffects};
    const Bytes file = d.Build();
    ASSERT_TRUE(dir.WriteBytes(L"deep.psd", file.data(), file.size()));
    const ToolRun run = Dump(dir.Path(L"deep.psd"));
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    const char* const marked = "refused: layer settings not reproduced (blending ranges beyond four channels, mask "
                               "parameters or an empty fill layer)\n";
    // Layers 2 and 3 get the same reason even though their blocks differ, which shows the refusal
    // is tied to the mask.
    EXPECT_NE(run.out.find(std::string("layer 2: ") + marked), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("layer 3: ") + marked), std::string::npos) << run.out;
    // The compose error names layer 0, the first refusal met.
    for (const char* line : {"layer 0: refused: blend key not available at depth 32\n",
                             "layer 1: refused: adjustment settings outside what is reproduced\n",
                             "compose: error 0xBAD2000B at layer 0: blend key not available at depth 32\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

TEST(PsdTools, ImgconvDecodesLayeredDocuments)
{
    TestTempDir dir;
    Document d = MakeDoc(3, 3, 8, 2048, 2048);
    // The merged planes hold 10, 20 and 30, so a decoded pixel is 0xFF0A141E: 0x0A = 10, 0x14 = 20
    // and 0x1E = 30.
    d.planes = {SolidPlane(2048, 2048, 1, 10), SolidPlane(2048, 2048, 1, 20), SolidPlane(2048, 2048, 1, 30)};
    // In the PSD format, compression 1 for the merged image is RLE.
    d.mergedCompression = 1;
    d.layers = {ArtboardLayers(0, 0, 1, 1, false)[1]};
    const Bytes file = d.Build();
    ASSERT_TRUE(dir.WriteBytes(L"in.psd", file.data(), file.size()));
    // refused.psd differs from in.psd only in this blend key, so only the --layers path can fail
    // on it.
    d.layers[0].blendKey = "diss";   // a mode the compositor does not reproduce
    const Bytes refused = d.Build();
    ASSERT_TRUE(dir.WriteBytes(L"refused.psd", refused.data(), refused.size()));
    struct Case {
        const wchar_t* file;
        const wchar_t* options;
        DWORD exit;
        int width;
        const char* error;
        uint32_t pixel;
    };
    // " 100 50" asks for a width of 100, and --preview gives 256, which is 2048 reduced by 8.
    const Case cases[] = {
        {L"in.psd", L"", 0, 2048, nullptr, 0xFF0A141Eu},
        {L"in.psd", L" 100 50", 0, 100, nullptr, 0xFF0A141Eu},
        {L"in.psd", L" --preview", 0, 256, nullptr, 0xFF0A141Eu},
        // Composed from the layers: the one layer's pixel at the top left.
        {L"in.psd", L" --layers", 0, 2048, nullptr, 0xFFC86432u},
        // The composed canvas reduced by 8: the layer's pixel and 63 white transparent ones.
        {L"in.psd", L" --layers --preview", 0, 256, nullptr, 0},
        {L"refused.psd", L" --layers", 1, 0, "0xBAD2000B XBMP_ERR_UNSUPPORTED_FORMAT", 0},
    };
    for (const Case& c : cases) {
        const std::wstring out = dir.Path(L"out.png");
        // Deleting any earlier output first means a case that writes nothing cannot pass on a file
        // left by the previous case.
        DeleteFileW(out.c_str());
        ToolRun run = Convert(Quoted(dir.Path(c.file)) + L" " + Quoted(out) + c.options);
        EXPECT_EQ(run.exitCode, c.exit) << run.err;
        // For error cases only stderr is checked, and no PNG is read.
        if (c.error) {
            EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
            continue;
        }
        const std::string png = ReadFileBytes(out);
        XBitmap bmp;
        XBitmapLoadInfo r;
        ASSERT_TRUE(LoadBytes(Bytes(png.begin(), png.end()), r, bmp));
        EXPECT_EQ(bmp.width, c.width);
        // A zero pixel selects the alpha check: 255 / 64 is 3 in integer division, the mean of one
        // opaque sample among 64.
        if (c.pixel)
            EXPECT_EQ(PixelAt(bmp, 0, 0), c.pixel);
        else
            EXPECT_EQ(PixelAt(bmp, 0, 0) >> 24, 255u / 64) << "alpha: the mean of one opaque sample in 64";
    }
}

}  // namespace
