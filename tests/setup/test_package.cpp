// The package check and the reads from a package, on packages that the packer makes and the
// tests then damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "common/xstring.h"
#include "packer.h"
#include "setup/crc32.h"
#include "setup/package.h"
#include "tests/setup/boxes.h"
#include "tests/support/test_files.h"

namespace {

using mkpackage::Bytes;

// The recorder's shared list of message boxes shown so far. The damage table clears it before each
// case so every check is counted alone.
std::vector<ShownBox>& shownBoxes = BoxRecorder::Shown();

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The fixed pack time keeps builds byte-identical, and it lets tests compare info.packTime. The
// picture is the only file with its flag set to true, and the damaged-entry test later finds its
// text as raw bytes inside the package.
mkpackage::PackInput SampleInput() {
    mkpackage::PackInput input;
    input.stub.resize(4096);
    // Stub bytes follow i*7+3 truncated to 8 bits: 3, 10, 17, and so on, wrapping past 255.
    for (size_t i = 0; i < input.stub.size(); ++i) input.stub[i] = uint8_t(i * 7 + 3);
    input.config = "vemtou.config";
    input.packTime = 1700000000;
    input.files.push_back({"vemtou.config", Text("[config]\nname_eng=Sample\n"), false});
    input.files.push_back({"skin/checkbox_on.png", Text("not really a picture"), true});
    input.files.push_back({"langs.inst/English.lang", Text(std::string(3000, 'e')), false});
    return input;
}

// EXPECT rather than ASSERT, so a packer failure prints its error text while the caller still gets
// the (possibly empty) bytes.
Bytes Build(const mkpackage::PackInput& input, mkpackage::PackLayout* layout = nullptr) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(mkpackage::BuildPackage(input, bytes, layout, error)) << error;
    return bytes;
}

// Little-endian store: 0x11223344 becomes 44 33 22 11 at bytes at..at+3.
void Put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// bytes[0, end) followed by iniText as the INI block (padded with spaces to the trailer's
// alignment) and a trailer with the block's true size and CRC.
Bytes WithIni(const Bytes& bytes, size_t end, std::string iniText) {
    // The padding puts the trailer on a 16-byte boundary: with end = 5000 and 100 INI bytes, 5100
    // % 16 = 12, so 4 spaces bring the trailer to 5104. The 16-byte trailer holds the INI size,
    // the INI's CRC32, version byte 1 at +8 and the 7-byte tag at +9.
    Bytes out(bytes.begin(), bytes.begin() + end);
    while ((out.size() + iniText.size()) % 16 != 0) iniText += ' ';
    out.insert(out.end(), iniText.begin(), iniText.end());
    const size_t trailer = out.size();
    out.resize(trailer + 16);
    Put32(out, trailer, uint32_t(iniText.size()));
    Put32(out, trailer + 4, Crc32Update(0, iniText.data(), iniText.size()));
    out[trailer + 8] = 1;
    std::memcpy(&out[trailer + 9], "VEMTOxX", 7);
    return out;
}

// Writes every [vemto] key with CRLF line ends. pack_time is 5, which no packer build here uses,
// so a passing check proves this block was the one read.
std::string VemtoIni(uint64_t stub, uint64_t archive, uint64_t data, uint32_t crc) {
    return "[vemto]\r\nstub_size=" + std::to_string(stub) + "\r\narchive_size=" +
           std::to_string(archive) + "\r\ndata_size=" + std::to_string(data) +
           "\r\ncrc_total=" + std::to_string(crc) + "\r\npack_time=5\r\nconfig=vemtou.config\r\n";
}

class PackageTest : public ::testing::Test {
protected:
    // Writes the bytes as package.exe in the temp folder and runs the integrity check on that
    // path.
    bool Check(const Bytes& bytes, SetupPackage& package) {
        EXPECT_TRUE(dir.WriteBytes(L"package.exe", bytes.data(), bytes.size()));
        return package.CheckPackageIntegrity(dir.Path(L"package.exe").c_str());
    }
    std::wstring FailureText() const {
        return L"Installer intergrity check has failed. Please try downloading the installation "
               L"file again. \r\n\r\n" + dir.Path(L"package.exe");
    }

    BoxRecorder boxes;
    TestTempDir dir;
};

// The ZIP starts right after the 4096-byte stub and the INI follows it, and with no trailing data
// the trailer is the last 16 bytes. crcTotal covers bytes 512 up to the INI, leaving the first 512
// bytes and the INI out of the sum.
TEST_F(PackageTest, PackerIsDeterministicAndLaysOutItsPieces) {
    mkpackage::PackLayout layout;
    const Bytes a = Build(SampleInput(), &layout);
    EXPECT_EQ(a, Build(SampleInput()));
    EXPECT_EQ(layout.zipOffset, 4096u);
    EXPECT_EQ(layout.iniOffset, layout.zipOffset + layout.zipSize);
    EXPECT_EQ(layout.trailerOffset % 16, 0u);
    EXPECT_EQ(layout.trailerOffset + 16, a.size());
    EXPECT_EQ(layout.crcTotal, Crc32Update(0, a.data() + 512, size_t(layout.iniOffset - 512)));
    const std::string ini(a.begin() + layout.iniOffset, a.begin() + layout.trailerOffset);
    EXPECT_EQ(ini.rfind("[vemto]\r\nstub_size=4096\r\narchive_size=0\r\ndata_size=", 0), 0u) << ini;
    EXPECT_NE(ini.find("\r\npack_time=1700000000\r\nconfig=vemtou.config\r\n"), std::string::npos);
}

TEST_F(PackageTest, GoodPackagesPass) {
    struct Case {
        const char* what;
        size_t stub, archive, trailing;
    } cases[] = {
        {"plain", 4096, 0, 0},
        {"with a 7z archive", 4096, 1000, 0},
        {"a signature of 646 blocks after the trailer", 4096, 0, 10344},
        {"the trailer at the search's last block", 4096, 0, 2047 * 16},
        {"trailing bytes off the 16-byte grid", 4096, 0, 9},
        {"a stub shorter than the unchecked header area", 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mkpackage::PackInput input = SampleInput();
        input.stub.resize(c.stub, 0x5A);
        input.archive.assign(c.archive, 0x7A);
        input.trailing.assign(c.trailing, 0xEE);
        mkpackage::PackLayout layout;
        const Bytes bytes = Build(input, &layout);
        SetupPackage package;
        ASSERT_TRUE(Check(bytes, package));
        EXPECT_TRUE(shownBoxes.empty());
        EXPECT_EQ(package.info.stubSize, int64_t(c.stub));
        EXPECT_EQ(package.info.archiveSize, int64_t(c.archive));
        EXPECT_EQ(package.info.dataSize, int64_t(layout.zipSize));
        EXPECT_EQ(package.info.crcTotal, layout.crcTotal);
        EXPECT_EQ(package.info.packTime, 1700000000);
        EXPECT_STREQ(package.info.config, L"vemtou.config");
        // Three entries, one for each file in SampleInput.
        EXPECT_EQ(package.zip.EntryCount(), 3);
    }
}

TEST_F(PackageTest, HeaderAreaAndTrailingBytesAreNotChecked) {
    mkpackage::PackInput input = SampleInput();
    input.trailing.assign(64, 0);
    mkpackage::PackLayout layout;
    Bytes bytes = Build(input, &layout);
    // Bytes 0 and 511 lie in the unchecked first 512 bytes. The last byte and the byte right after
    // the trailer both fall in the 64 trailing zeros.
    bytes[0] ^= 0xFF;
    bytes[511] ^= 0xFF;
    bytes[bytes.size() - 1] ^= 0xFF;
    bytes[layout.trailerOffset + 16] ^= 0xFF;
    SetupPackage package;
    EXPECT_TRUE(Check(bytes, package));
}

// Every damage, whatever its cause, must give the same single warning box and leave the ZIP
// closed. The rebuilt-INI cases keep a true CRC, so each one fails only for the numbers it states.
TEST_F(PackageTest, DamagedPackagesFailWithTheBox) {
    mkpackage::PackLayout layout;
    const Bytes good = Build(SampleInput(), &layout);
    const size_t zipEnd = size_t(layout.iniOffset);
    const size_t trailer = size_t(layout.trailerOffset);
    const uint32_t crc = layout.crcTotal;
    const uint64_t zipSize = layout.zipSize;
    struct Case {
        const char* what;
        std::function<Bytes()> make;
    } cases[] = {
        {"byte 512 changed", [&] { Bytes b = good; b[512] ^= 1; return b; }},
        {"last byte of the ZIP changed", [&] { Bytes b = good; b[zipEnd - 1] ^= 1; return b; }},
        {"INI block changed", [&] { Bytes b = good; b[zipEnd + 20] ^= 1; return b; }},
        {"INI CRC changed", [&] { Bytes b = good; b[trailer + 4] ^= 1; return b; }},
        {"version 2", [&] { Bytes b = good; b[trailer + 8] = 2; return b; }},
        {"a version-2 trailer after a good one", [&] {
             // A copy of the good trailer is appended with its version byte (offset 8 of the last
             // 16) set to 2. The check must reject the last trailer rather than fall back to the
             // earlier good one.
             Bytes b = good;
             b.insert(b.end(), good.end() - 16, good.end());
             b[b.size() - 8] = 2;
             return b;
         }},
        {"trailer out of the search's reach", [&] {
             // 2048 blocks of zeros put the good trailer one block past the search's reach.
             Bytes b = good;
             b.resize(b.size() + 2048 * 16, 0);
             return b;
         }},
        {"no trailer", [&] { return Bytes(good.begin(), good.begin() + zipEnd); }},
        {"INI size 0", [&] { Bytes b = good; Put32(b, trailer, 0); return b; }},
        {"INI size beyond the file's start", [&] { Bytes b = good; Put32(b, trailer, 0xFFFFFFF0); return b; }},
        {"INI size past the trailer offset by 16", [&] { Bytes b = good; Put32(b, trailer, uint32_t(trailer + 16)); return b; }},
        {"stub size of 4 GiB - 1", [&] { return WithIni(good, zipEnd, VemtoIni(0xFFFFFFFFull, 0, zipSize, crc)); }},
        {"stub size of 2 GiB", [&] { return WithIni(good, zipEnd, VemtoIni(0x80000000ull, 0, zipSize, crc)); }},
        {"data size of 2^64 - 1", [&] { return WithIni(good, zipEnd, VemtoIni(4096, 0, UINT64_MAX, crc)); }},
        {"ZIP running into the INI block", [&] { return WithIni(good, zipEnd, VemtoIni(4096, 0, zipSize + 1, crc)); }},
        {"archive size wrapping the 32-bit sum", [&] { return WithIni(good, zipEnd, VemtoIni(4096, 0x7FFFFFFF, zipSize, crc)); }},
        {"data size 0", [&] { return WithIni(good, zipEnd, VemtoIni(4096 + zipSize, 0, 0, Crc32Update(0, good.data() + 512, zipEnd - 512))); }},
        {"no [vemto] section", [&] { return WithIni(good, zipEnd, "[other]\r\nstub_size=4096\r\n"); }},
        {"no section at all", [&] { return WithIni(good, zipEnd, "stub_size=4096\r\n"); }},
        {"a ZIP that does not open", [&] {
             // The total CRC is recomputed over the damaged bytes, so only the ZIP failing to open
             // can reject this package.
             Bytes b = good;
             b[4096] ^= 0xFF;   // the first local header's signature
             return WithIni(b, zipEnd, VemtoIni(4096, 0, zipSize, Crc32Update(0, b.data() + 512, zipEnd - 512)));
         }},
        {"16 bytes", [&] { return Bytes(good.end() - 16, good.end()); }},
        {"empty file", [&] { return Bytes(); }},
    };
    // A fresh SetupPackage per case, so no state from an earlier check leaks in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shownBoxes.clear();
        SetupPackage package;
        EXPECT_FALSE(Check(c.make(), package));
        EXPECT_FALSE(package.zipOpen);
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].text, FailureText());
        EXPECT_EQ(shownBoxes[0].caption, L"Tovikware Setup");
        EXPECT_EQ(shownBoxes[0].style, UINT(MB_SYSTEMMODAL | MB_ICONWARNING));
    }
}

TEST_F(PackageTest, ReassembledIniWithTrueNumbersPasses) {
    // The damage table's rebuilt INI blocks fail for their numbers, not for how they are made.
    mkpackage::PackLayout layout;
    const Bytes good = Build(SampleInput(), &layout);
    SetupPackage package;
    EXPECT_TRUE(Check(WithIni(good, size_t(layout.iniOffset),
                              VemtoIni(4096, 0, layout.zipSize, layout.crcTotal)),
                      package));
    // Pack time 5 shows the rebuilt block was the one read.
    EXPECT_EQ(package.info.packTime, 5);
}

// A missing file gets its own box text naming the path, under the same caption.
TEST_F(PackageTest, MissingFileShowsItsOwnBox) {
    SetupPackage package;
    EXPECT_FALSE(package.CheckPackageIntegrity(dir.Path(L"absent.exe").c_str()));
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].text, L"Can't open file: " + dir.Path(L"absent.exe"));
    EXPECT_EQ(shownBoxes[0].caption, L"Tovikware Setup");
}

// Lookup ignores case and accepts backslashes. Every read leaves two zero bytes past size, with
// capacity to hold them, so the content also ends as a narrow or wide C string.
TEST_F(PackageTest, ReadWholeFileFromThePackage) {
    SetupPackage package;
    ASSERT_TRUE(Check(Build(SampleInput()), package));
    struct Case {
        const wchar_t* name;
        std::string expected;
    } cases[] = {
        {L"skin/checkbox_on.png", "not really a picture"},
        {L"SKIN\\CheckBox_On.PNG", "not really a picture"},
        {L"vemtou.config", "[config]\nname_eng=Sample\n"},
        {L"langs.inst/English.lang", std::string(3000, 'e')},
    };
    for (const Case& c : cases) {
        XBuffer buffer;
        ASSERT_TRUE(package.ReadWholeFile(c.name, buffer)) << c.name;
        ASSERT_EQ(buffer.size, int64_t(c.expected.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), c.expected.size()), c.expected);
        ASSERT_GE(buffer.capacity, buffer.size + 2);
        EXPECT_EQ(buffer.data[buffer.size], 0);
        EXPECT_EQ(buffer.data[buffer.size + 1], 0);
    }
    XBuffer buffer;
    EXPECT_FALSE(package.ReadWholeFile(L"skin/absent.png", buffer));
}

TEST_F(PackageTest, ReadWholeFileReportsADamagedEntry) {
    // A stored entry whose bytes changed after packing, with the package's checksums made good.
    mkpackage::PackLayout layout;
    Bytes bytes = Build(SampleInput(), &layout);
    const std::string stored = "not really a picture";
    // The search starts at 4096, past the stub, so it lands in the stored entry.
    auto at = std::search(bytes.begin() + 4096, bytes.end(), stored.begin(), stored.end());
    ASSERT_NE(at, bytes.end());
    *at ^= 0x20;
    const size_t zipEnd = size_t(layout.iniOffset);
    // A fresh INI carries the recomputed total CRC, so the package check passes and only the
    // entry's own CRC can catch the change. Other entries still read.
    bytes = WithIni(bytes, zipEnd, VemtoIni(4096, 0, layout.zipSize,
                                            Crc32Update(0, bytes.data() + 512, zipEnd - 512)));
    SetupPackage package;
    ASSERT_TRUE(Check(bytes, package));
    XBuffer buffer;
    EXPECT_FALSE(package.ReadWholeFile(L"skin/checkbox_on.png", buffer));
    EXPECT_EQ(package.errorCode, XZIP_ERR_CRC);
    EXPECT_TRUE(package.ReadWholeFile(L"vemtou.config", buffer));
}

// With packageMode off, names are read from the folder. A name present in both places reads the
// base copy, and one only under bin is found there. An absolute path is read as given, and a
// missing name fails.
TEST_F(PackageTest, ReadWholeFileInFolderMode) {
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"bin").c_str(), nullptr));
    ASSERT_TRUE(dir.WriteBytes(L"bin\\vemtou.xs", "in bin", 6));
    ASSERT_TRUE(dir.WriteBytes(L"both.txt", "in base", 7));
    ASSERT_TRUE(dir.WriteBytes(L"bin\\both.txt", "in bin", 6));
    SetupPackage package;
    package.packageMode = false;
    package.baseFolder = dir.Folder().c_str();
    struct Case {
        std::wstring name;
        const char* expected;   // null: the read fails
    } cases[] = {
        {L"vemtou.xs", "in bin"},
        {L"both.txt", "in base"},
        {dir.Path(L"bin/vemtou.xs"), "in bin"},
        {L"absent.txt", nullptr},
    };
    for (const Case& c : cases) {
        XBuffer buffer;
        const bool read = package.ReadWholeFile(c.name.c_str(), buffer);
        ASSERT_EQ(read, c.expected != nullptr) << c.name;
        if (!read) continue;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), size_t(buffer.size)), c.expected);
        EXPECT_EQ(buffer.data[buffer.size], 0);
        EXPECT_EQ(buffer.data[buffer.size + 1], 0);
    }
}

}  // namespace
