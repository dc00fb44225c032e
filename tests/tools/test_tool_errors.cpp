// The developer tools say what went wrong, each run as a user runs it: psddump on a missing file,
// a file that is not a document and a cut document; darkdialog saving its picture into a missing
// folder; launchctl with an unknown command and with commands short of their arguments; imgconv
// composing the layers of a document whose layers the compositor refuses.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/strconv.h"
#include "tests/support/psd_writer.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    std::string out;
    Utf16ToUtf8(text.c_str(), int(text.size()), out);
    return out;
}

// A 4 x 4 RGB document with its merged image and one 1 x 1 layer in a blend mode the compositor
// does not reproduce.
psdw::Bytes RefusedDocument()
{
    psdw::Document d;
    d.planes = {psdw::Bytes(16, 10), psdw::Bytes(16, 20), psdw::Bytes(16, 30)};
    psdw::Layer layer = psdw::LayerOver(0, 0, 1, 1);
    for (int16_t c = 0; c < 3; ++c)
        layer.channels.push_back({c, psdw::ChannelData(psdw::RAW, {200}, 1, 1, 1, false)});
    layer.blendKey = "diss";
    d.layers = {layer};
    return d.Build();
}

TEST(ToolErrors, SayWhatWentWrong)
{
    TestTempDir dir;
    const psdw::Bytes refused = RefusedDocument();
    ASSERT_TRUE(dir.WriteBytes(L"refused.psd", refused.data(), refused.size()));
    // Cut inside the layer section: the header, the empty colour-mode data and resources, the
    // section's length and 2 of its bytes.
    constexpr size_t kCut = 26 + 4 + 4 + 4 + 2;
    ASSERT_GT(refused.size(), kCut + 4);
    ASSERT_TRUE(dir.WriteBytes(L"cut.psd", refused.data(), kCut));
    const char text[] = "this text is not a layered document\n";
    ASSERT_TRUE(dir.WriteBytes(L"text.psd", text, sizeof text - 1));
    const std::wstring inMissingFolder = dir.Path(L"nofolder\\dialog.png");
    const std::wstring refusedPath = Quoted(dir.Path(L"refused.psd"));

    struct Case {
        const char* tool;
        std::wstring arguments;
        DWORD exit;
        bool onStandardError;            // else on standard output
        std::vector<std::string> says;   // each somewhere in it
    };
    const Case cases[] = {
        {PSDDUMP_EXE, Quoted(dir.Path(L"missing.psd")), 1, false,
         {"psddump: error 0xBAD10000 XSTREAM_ERR_READ: the file cannot be opened\n"}},
        {PSDDUMP_EXE, Quoted(dir.Path(L"text.psd")), 1, false,
         {"psddump: error 0xBAD20010 XBMP_ERR_PARSE: the header could not be parsed\n"}},
        {PSDDUMP_EXE, Quoted(dir.Path(L"cut.psd")), 1, false,
         {"psddump: error 0xBAD20011 XBMP_ERR_DECODE: the data ended early or is corrupt\n"}},
        {DARKDIALOG_EXE, L"--png " + Quoted(inMissingFolder), 2, true,
         {"darkdialog: error 0xBAD10000 XSTREAM_ERR_READ: " + Narrow(inMissingFolder) +
          " cannot be created: system error 3"}},
        {LAUNCHCTL_EXE, L"bogus", 2, true, {"launchctl: unknown command \"bogus\"\n", "usage:\n", "  launchctl send N\n"}},
        {LAUNCHCTL_EXE, L"send", 2, true, {"launchctl: missing arguments: launchctl send N\n", "usage:\n"}},
        {LAUNCHCTL_EXE, L"drag 1 2 3", 2, true,
         {"launchctl: missing arguments: launchctl drag X1 Y1 X2 Y2\n", "usage:\n"}},
        {IMGCONV_EXE, refusedPath + L" " + Quoted(dir.Path(L"layers.png")) + L" --layers", 1, true,
         {"imgconv: error 0xBAD2000B XBMP_ERR_UNSUPPORTED_FORMAT: the document's layers hold content this "
          "reader cannot reproduce (layer 0: unknown blend key); without --layers the stored merged image is "
          "used\n"}},
        // What those words promise.
        {IMGCONV_EXE, refusedPath + L" " + Quoted(dir.Path(L"merged.png")), 0, false, {"orientation: 0\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + Narrow(c.arguments));
        ToolRun run = RunToolProgram(ToolPathFromBuild(c.tool), c.arguments);
        std::erase(run.out, '\r');
        std::erase(run.err, '\r');
        EXPECT_EQ(run.exitCode, c.exit) << run.out << run.err;
        const std::string& said = c.onStandardError ? run.err : run.out;
        for (const std::string& words : c.says)
            EXPECT_NE(said.find(words), std::string::npos) << words << "\nin:\n" << said;
    }
    EXPECT_TRUE(ReadFileBytes(dir.Path(L"layers.png")).empty()) << "no picture of refused layers";
    EXPECT_FALSE(ReadFileBytes(dir.Path(L"merged.png")).empty());
}

}  // namespace
