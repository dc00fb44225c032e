/*
 * Tests XSkinZip, which opens an archive file, reads its central directory once, and serves
 * uncompressed members as pointers straight into the opened view. Open records an entry per member
 * and maps each folded name to an index into entries; GetFile looks the name up, finds and checks
 * the member's local header on first use and keeps the data offset for later lookups. Failures
 * leave a code in error, and after a failed Open the object holds no view or entries. The fixture
 * writes each built archive into a temporary directory and opens it through the same XSkinZip.
 */
#include "common/zip.h"

#include "common/stream.h"
#include "tests/common/zip_builder.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SkinZipTest : public ::testing::Test {
protected:
    // Writes the archive to a file and opens it.
    bool OpenArchive(const std::string& bytes) {
        EXPECT_TRUE(dir.WriteBytes(L"skin.zip", bytes.data(), bytes.size()));
        // Reusing the fixture's zip means each call replaces whatever archive was open before.
        return zip.Open(dir.Path(L"skin.zip").c_str());
    }
    bool OpenArchive(const ZipTestArchive& archive) { return OpenArchive(archive.Build()); }

    // The member's bytes as a string; "<none>" when GetFile fails.
    std::string Member(const wchar_t* name) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!zip.GetFile(name, &data, &size)) return "<none>";
        EXPECT_NE(data, nullptr);
        EXPECT_GE(data, zip.view);
        // The member must end within the archive's size measured from view; the 64-bit sum keeps a
        // large size from wrapping.
        EXPECT_LE(uint64_t(data - zip.view) + size, uint64_t(zip.size));
        return std::string(reinterpret_cast<const char*>(data), size);
    }

    static ZipTestMember Stored(const std::string& name, const std::string& data) {
        ZipTestMember m;
        m.name = name;
        m.data = data;
        return m;
    }

    TestTempDir dir;
    XSkinZip zip;
};

}  // namespace

TEST_F(SkinZipTest, ServesStoredMembersFromMemory) {
    ZipTestArchive a;
    a.members.push_back(Stored("skin.xml", "<skin/>"));
    a.members.push_back(Stored("img/a.png", "PNGDATA"));
    a.members.back().localExtra = 5;     // skipped by the local header's own length
    a.members.back().centralExtra = 7;   // skipped in the directory
    a.members.back().comment = 3;
    a.members.push_back(Stored("empty.txt", ""));
    ASSERT_TRUE(OpenArchive(a)) << std::hex << zip.error.errorCode;
    EXPECT_EQ(zip.error.errorCode, 0u);
    ASSERT_EQ(zip.entries.size(), 3u);
    EXPECT_EQ(zip.entries[1]->dataOffset, 0u);   // located on first use

    EXPECT_EQ(Member(L"skin.xml"), "<skin/>");
    // The lookup ignores case, so the upper-case name reaches the lower-case member.
    EXPECT_EQ(Member(L"IMG\\A.PNG"), "PNGDATA");
    EXPECT_NE(zip.entries[1]->dataOffset, 0u);
    EXPECT_EQ(Member(L"img\\a.png"), "PNGDATA");   // second lookup uses the stored offset

    const uint8_t* data = nullptr;
    // size starts at 7 to show GetFile overwrites it with 0 for an empty member, while data still
    // points into the view.
    uint32_t size = 7;
    ASSERT_TRUE(zip.GetFile(L"empty.txt", &data, &size));
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);

    EXPECT_FALSE(zip.GetFile(L"missing.png", &data, &size));
    EXPECT_FALSE(zip.GetFile(L"img/a.png", &data, &size));   // lookups use '\'
    EXPECT_EQ(zip.error.errorCode, 0u);                      // an unknown name sets no code
}

TEST_F(SkinZipTest, FoldedNamesLaterMemberWins) {
    ZipTestArchive a;
    a.members.push_back(Stored("Images/Btn.png", "first"));
    a.members.push_back(Stored("images\\btn.png", "second"));
    ASSERT_TRUE(OpenArchive(a));
    // Both names fold to the same key, so the second member's index replaced the first in nameMap.
    for (const wchar_t* name : {L"images\\btn.png", L"IMAGES\\BTN.PNG", L"Images\\Btn.png"})
        EXPECT_EQ(Member(name), "second") << name;
    EXPECT_EQ(Member(L"Images/Btn.png"), "<none>");
    EXPECT_EQ(zip.entries.size(), 2u);   // the older entry stays, unreachable
    EXPECT_EQ(zip.nameMap.size(), 1u);
}

TEST_F(SkinZipTest, DirectoryEntriesAreSkipped) {
    ZipTestArchive a;
    a.members.push_back(Stored("folder/", ""));
    // 0x10 is the directory attribute bit; only an entry with it set is skipped.
    a.members.back().externalAttributes = 0x10;
    a.members.push_back(Stored("plain/", "x"));   // no directory bit: a member named "plain\"
    ASSERT_TRUE(OpenArchive(a));
    EXPECT_EQ(zip.entries.size(), 1u);
    EXPECT_EQ(Member(L"folder\\"), "<none>");
    EXPECT_EQ(Member(L"plain\\"), "x");
}

TEST_F(SkinZipTest, OpenFailures) {
    // Builds a valid one-member archive and lets each case alter it before it is serialized.
    auto withMember = [](auto change) {
        ZipTestArchive a;
        a.members.push_back(ZipTestMember{});
        a.members.back().name = "a.txt";
        a.members.back().data = "abc";
        change(a);
        return a.Build();
    };
    const std::string valid = withMember([](ZipTestArchive&) {});
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t code;
    } cases[] = {
        {"empty file", "", XZIP_ERR_SIGNATURE_READ},
        {"three bytes", "PK\x03", XZIP_ERR_SIGNATURE_READ},
        {"not a ZIP", "GIF89a and more bytes than an end record needs", XZIP_ERR_NOT_ZIP},
        {"shorter than an end record", std::string("PK\x03\x04", 4) + "0123456789", XZIP_ERR_FORMAT},
        {"archive comment", withMember([](ZipTestArchive& a) { a.archiveComment = "hi"; }), XZIP_ERR_FORMAT},
        {"end record cut", valid.substr(0, valid.size() - 1), XZIP_ERR_FORMAT},
        {"deflated member", withMember([](ZipTestArchive& a) { a.members[0].method = 8; }), XZIP_ERR_UNSUPPORTED},
        {"encrypted member", withMember([](ZipTestArchive& a) { a.members[0].flags = 1; }), XZIP_ERR_UNSUPPORTED},
        {"member without a name", withMember([](ZipTestArchive& a) { a.members[0].name.clear(); }),
         XZIP_ERR_UNSUPPORTED},
        {"directory offset past the end",
         withMember([](ZipTestArchive& a) {
             a.overrideDirectoryOffset = true;
             a.directoryOffset = 0xFFFFFFF0;
         }),
         XZIP_ERR_SIGNATURE_READ},
        {"directory offset at a local header",
         withMember([](ZipTestArchive& a) {
             a.overrideDirectoryOffset = true;
             a.directoryOffset = 0;
         }),
         XZIP_ERR_FORMAT},
        {"directory entry running past the end",
         withMember([](ZipTestArchive& a) { a.members[0].claimedComment = 60000; }), XZIP_ERR_FORMAT},
    };
    // Each case uses a fresh object so no earlier archive hides the failure. The 14-byte case
    // begins with a local header signature yet is shorter than a 22-byte end record; an offset of
    // 0 points the directory at a local header, whose signature does not match.
    for (const Case& c : cases) {
        XSkinZip fresh;
        ASSERT_TRUE(dir.WriteBytes(L"bad.zip", c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(fresh.Open(dir.Path(L"bad.zip").c_str())) << c.what;
        EXPECT_EQ(fresh.error.errorCode, c.code) << c.what;
        EXPECT_EQ(fresh.error.errorDetail, 0u) << c.what;
        EXPECT_EQ(fresh.view, nullptr) << c.what;   // unusable after a failure
        EXPECT_TRUE(fresh.entries.empty()) << c.what;
    }
    // The unchanged builder output still opens, so each failure above comes from its own change.
    ASSERT_TRUE(OpenArchive(valid));
}

TEST_F(SkinZipTest, MissingFileReportsTheStreamError) {
    EXPECT_FALSE(zip.Open(dir.Path(L"none.zip").c_str()));
    EXPECT_EQ(zip.error.errorCode, XSTREAM_ERR_READ);
    // The stream's error code is kept as is, with a nonzero detail.
    EXPECT_NE(zip.error.errorDetail, 0u);
}

TEST_F(SkinZipTest, SizeLimit) {
    constexpr size_t kOverhead = 30 + 3 + 46 + 3 + 22;   // headers of one member named "pad"
    ZipTestArchive a;
    // 30 + 3 for the local header and name, 46 + 3 for the directory entry and name, 22 for the
    // end record: 104 bytes, so the data fills the archive to exactly the limit.
    a.members.push_back(Stored("pad", std::string(XZIP_MAX_ARCHIVE_SIZE - kOverhead, 'p')));
    const std::string exact = a.Build();
    ASSERT_EQ(exact.size(), size_t(XZIP_MAX_ARCHIVE_SIZE));
    ASSERT_TRUE(OpenArchive(exact));
    EXPECT_EQ(zip.size, XZIP_MAX_ARCHIVE_SIZE);
    EXPECT_EQ(Member(L"pad").size(), XZIP_MAX_ARCHIVE_SIZE - kOverhead);

    // One more data byte makes the archive exceed the limit by one.
    a.members[0].data += 'p';
    EXPECT_FALSE(OpenArchive(a));
    EXPECT_EQ(zip.error.errorCode, uint32_t(XZIP_ERR_TOO_LARGE));
}

// Members whose directory entry or local header lies about where their bytes are: no pointer
// is handed out unless the whole member lies inside the archive.
TEST_F(SkinZipTest, MembersThatLieAboutSizeOrOffset) {
    ZipTestArchive a;
    a.members.push_back(Stored("good", "GOOD"));
    a.members.push_back(Stored("size", "abc"));
    a.members.back().overrideSize = true;
    a.members.back().centralSize = 0x7FFFFFFF;
    a.members.push_back(Stored("sizemax", "abc"));
    a.members.back().overrideSize = true;
    a.members.back().centralSize = 0xFFFFFFFF;
    a.members.push_back(Stored("offset", "abc"));
    a.members.back().overrideOffset = true;
    a.members.back().localHeaderOffset = 0xFFFFFFF0;   // 32-bit sums would wrap
    a.members.push_back(Stored("offsetnear", "abc"));
    a.members.back().overrideOffset = true;
    a.members.back().localHeaderOffset = 0x7FFFFFFF;
    a.members.push_back(Stored("extra", "abc"));
    a.members.back().overrideLocalExtraLength = true;
    a.members.back().localExtraLength = 0xFFFF;
    a.members.push_back(Stored("signature", "abc"));
    a.members.back().localSignature = 0x12345678;
    a.members.push_back(Stored("intodirectory", "abc"));
    a.members.back().overrideOffset = true;
    a.members.back().localHeaderOffset = 0;   // the header of "good": valid, but data of 4 bytes
    const std::string bytes = a.Build();
    // Open does not check where member data lies, so the archive opens despite the false sizes and
    // offsets.
    ASSERT_TRUE(OpenArchive(bytes)) << std::hex << zip.error.errorCode;

    struct Case {
        const wchar_t* name;
        uint32_t code;
    } cases[] = {
        {L"size", XZIP_ERR_LOCAL_HEADER},   {L"sizemax", XZIP_ERR_LOCAL_HEADER},
        {L"offset", XZIP_ERR_LOCAL_HEADER}, {L"offsetnear", XZIP_ERR_LOCAL_HEADER},
        {L"extra", XZIP_ERR_LOCAL_HEADER},  {L"signature", XZIP_ERR_FORMAT},
    };
    for (const Case& c : cases) {
        // The error is cleared per case so each code comes from that member's lookup alone.
        zip.error = {};
        EXPECT_EQ(Member(c.name), "<none>") << c.name;
        EXPECT_EQ(zip.error.errorCode, c.code) << c.name;
        EXPECT_EQ(zip.entries[zip.nameMap.at(c.name)]->dataOffset, 0u) << c.name;   // tried again later
    }
    EXPECT_EQ(Member(L"intodirectory"), "GOO");   // inside the archive: served as the directory says
    // good is unaffected by another entry sharing its local header.
    EXPECT_EQ(Member(L"good"), "GOOD");
}

TEST_F(SkinZipTest, MemberEndingExactlyAtTheArchiveEndIsServed) {
    ZipTestArchive a;
    a.members.push_back(Stored("m", "data"));
    a.members.back().overrideSize = true;
    // Built once only to learn the archive's total size.
    const size_t archiveSize = a.Build().size();
    // A 30-byte local header plus the one-byte name "m" puts the data at byte 31.
    const size_t dataOffset = 30 + 1;
    // The claimed size now runs from byte 31 to the archive's last byte, over the directory and
    // end record.
    a.members.back().centralSize = uint32_t(archiveSize - dataOffset);
    ASSERT_TRUE(OpenArchive(a));
    EXPECT_EQ(Member(L"m").size(), archiveSize - dataOffset);
    // One byte more ends past the archive and is refused when the member is fetched.
    a.members.back().centralSize += 1;
    ASSERT_TRUE(OpenArchive(a));
    EXPECT_EQ(Member(L"m"), "<none>");
    EXPECT_EQ(zip.error.errorCode, uint32_t(XZIP_ERR_LOCAL_HEADER));
}

TEST_F(SkinZipTest, CloseKeepsTheErrorAndOpenReplacesTheArchive) {
    ZipTestArchive a;
    a.members.push_back(Stored("x", "1"));
    ASSERT_TRUE(OpenArchive(a));
    // A failed Open discards the archive that was open, so x is no longer served.
    EXPECT_FALSE(OpenArchive(std::string("not a zip file at all, but long enough")));
    EXPECT_EQ(zip.error.errorCode, uint32_t(XZIP_ERR_NOT_ZIP));
    EXPECT_EQ(Member(L"x"), "<none>");
    // Close clears view, mapping and names but leaves the last error code in place.
    zip.Close();
    EXPECT_EQ(zip.error.errorCode, uint32_t(XZIP_ERR_NOT_ZIP));
    EXPECT_EQ(zip.view, nullptr);
    EXPECT_EQ(zip.mapping, nullptr);
    EXPECT_TRUE(zip.nameMap.empty());
}

TEST(SkinZipName, Folding) {
    // Folding turns '/' into '\' and lower-cases the letters.
    EXPECT_EQ(XZipFoldName(L"Images/Btn.PNG"), L"images\\btn.png");
    EXPECT_EQ(XZipFoldName(L"\u00C4/X"), L"\u00C4\\x");   // only A to Z fold
}
