// Tests of the byte streams. Also built into the reduced-build test executable, where
// TOVIK_REDUCED=1: there is no sub-range stream, and opening for writing retries on "access
// denied" alone.
#include "common/stream.h"

#include "common/buffer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// Reaches the private parts of the file streams to simulate a refused buffer allocation.
struct XStreamTestAccess {
    static void DropBuffer(XFileReadStream& s) {
        free(s.buffer);
        s.buffer = s.cursor = s.end = nullptr;
    }
    static void DropBuffer(XFileWriteStream& s) {
        free(s.buffer);
        s.buffer = nullptr;
    }
};

namespace {

// Bytes that do not repeat with any power-of-two period, so a misplaced block shows.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 251) % 251);
    return s;
}

// Where the system's file pointer of a handle stands.
int64_t FilePointer(HANDLE h) {
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return -2;
    return at.QuadPart;
}

// The size of a file as the file system reports it (bytes that reached the file).
int64_t SizeOnDisk(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

#if !TOVIK_REDUCED
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
#endif

// A test folder with one file of `size` pattern bytes, opened in `stream`.
struct OpenedFile {
    TestTempDir dir;
    std::string bytes;
    std::wstring path;
    XFileReadStream stream;

    explicit OpenedFile(size_t size) : bytes(Pattern(size)), path(dir.Path(L"data.bin")) {
        EXPECT_TRUE(dir.WriteBytes(L"data.bin", bytes.data(), bytes.size()));
        EXPECT_TRUE(stream.Open(path.c_str()));
    }
};

// --------------------------------------------------------------------------------------------
// XFileReadStream: opening

TEST(XFileReadStream, OpenRefusesANullPathAndASecondOpen) {
    OpenedFile f(10);
    EXPECT_FALSE(f.stream.Open(f.path.c_str()));
    XFileReadStream other;
    EXPECT_FALSE(other.Open(nullptr));
}

TEST(XFileReadStream, MissingFileFailsWithItsError) {
    TestTempDir dir;
    XFileReadStream s;
    EXPECT_FALSE(s.Open(dir.Path(L"missing.bin").c_str()));
    EXPECT_EQ(s.GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(s.GetHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(s.GetSize(), -1);
    char buf[4];
    DWORD got = 0;
    EXPECT_FALSE(s.Read(buf, 4, &got));
}

// A folder whose name ends in a dot exists only in the extended-length form: the plain form
// drops the dot and names a folder that does not exist.
struct DottedFolder {
    TestTempDir dir;
    std::wstring folder = dir.Path(L"a.");

    DottedFolder() {
        EXPECT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    }
    bool Write(const wchar_t* name, const std::string& bytes) {
        HANDLE h = CreateFileW((L"\\\\?\\" + folder + L"\\" + name).c_str(), GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
        CloseHandle(h);
        return ok;
    }
};

TEST(XFileReadStream, PathNotFoundIsRetriedInExtendedLengthForm) {
    DottedFolder d;
    ASSERT_TRUE(d.Write(L"f.txt", "dotted"));
    const std::wstring plain = d.folder + L"\\f.txt";
    HANDLE probe = CreateFileW(plain.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(probe, INVALID_HANDLE_VALUE) << "the plain form reached the dotted folder";
    ASSERT_EQ(::GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    XFileReadStream s;
    ASSERT_TRUE(s.Open(plain.c_str()));
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(s.Read(buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "dotted");
}

TEST(XFileReadStream, FailedExtendedLengthRetryKeepsPathNotFound) {
    DottedFolder d;
    const std::wstring plain = d.folder + L"\\missing.txt";
    // The retry fails for another reason: the folder exists, the file does not.
    HANDLE probe = CreateFileW((L"\\\\?\\" + plain).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(probe, INVALID_HANDLE_VALUE);
    ASSERT_EQ(::GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    XFileReadStream s;
    EXPECT_FALSE(s.Open(plain.c_str()));
    EXPECT_EQ(s.GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

struct HolderCase {
    const char* name;
    DWORD access;   // of the handle that another party holds on the file
    DWORD share;
    bool opens;
    DWORD error;    // when it does not open
};

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }

class XFileReadStreamShare : public testing::TestWithParam<HolderCase> {};

TEST_P(XFileReadStreamShare, RetriesWithOtherShareModes) {
    const HolderCase& c = GetParam();
    TestTempDir dir;
    ASSERT_TRUE(dir.WriteBytes(L"held.bin", "held", 4));
    HANDLE holder = CreateFileW(dir.Path(L"held.bin").c_str(), c.access, c.share, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    XFileReadStream s;
    bool opened = s.Open(dir.Path(L"held.bin").c_str());
    EXPECT_EQ(opened, c.opens);
    if (opened) {
        char buf[8];
        DWORD got = 0;
        EXPECT_TRUE(s.Read(buf, sizeof buf, &got));
        EXPECT_EQ(std::string(buf, got), "held");
    } else {
        EXPECT_EQ(s.GetLastError(), c.error);
    }
    CloseHandle(holder);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, XFileReadStreamShare,
    testing::Values(
        // Our first open does not share writing: refused. The retry that shares everything opens.
        HolderCase{"WriterSharingAll", GENERIC_WRITE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true, 0},
        HolderCase{"WriterSharingReadWrite", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   true, 0},
        // A holder that shares nothing refuses every attempt; the last one's error stays.
        HolderCase{"ExclusiveReader", GENERIC_READ, 0, false, ERROR_SHARING_VIOLATION}),
    [](const testing::TestParamInfo<HolderCase>& i) { return std::string(i.param.name); });

// --------------------------------------------------------------------------------------------
// XFileReadStream: reading

// A read of 8 KiB or more goes straight to the caller (the file pointer stops where the read
// ended); a smaller one refills the window up to the next 8 KiB boundary of the file.
struct WindowCase {
    size_t fileSize;
    int64_t pointerAfterSmallRead;   // where the file pointer stands after the read of 100
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.fileSize << " bytes"; }

class XFileReadStreamWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(XFileReadStreamWindow, LargeReadBypassesAndSmallReadRefillsToTheBlockEnd) {
    OpenedFile f(GetParam().fileSize);
    std::vector<char> buf(10000);
    DWORD got = 0;
    ASSERT_TRUE(f.stream.Read(buf.data(), 10000, &got));
    EXPECT_EQ(got, 10000u);
    EXPECT_EQ(FilePointer(f.stream.GetHandle()), 10000);
    EXPECT_EQ(f.stream.GetPosition(), 10000);
    EXPECT_FALSE(f.stream.IsEOF());
    EXPECT_EQ(std::string(buf.data(), got), f.bytes.substr(0, 10000));

    // 8192 - 10000 % 8192 = 6384 bytes asked for the window.
    ASSERT_TRUE(f.stream.Read(buf.data(), 100, &got));
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(f.stream.GetPosition(), 10100);
    EXPECT_EQ(FilePointer(f.stream.GetHandle()), GetParam().pointerAfterSmallRead);
    EXPECT_FALSE(f.stream.IsEOF());
    EXPECT_EQ(std::string(buf.data(), got), f.bytes.substr(10000, 100));
}

INSTANTIATE_TEST_SUITE_P(Sizes, XFileReadStreamWindow,
                         testing::Values(WindowCase{12000, 12000},    // 2,000 of 6,384 came
                                         WindowCase{20000, 16384}),   // all 6,384 came
                         [](const testing::TestParamInfo<WindowCase>& i) {
                             return "File" + std::to_string(i.param.fileSize);
                         });

TEST(XFileReadStream, WindowThenRestOfTheFile) {
    OpenedFile f(20000);
    std::string out;
    char buf[7000];
    DWORD got = 0;
    // Mixed sizes: window reads, reads that span the window's end, and straight reads.
    for (int64_t n : {100, 7000, 3, 6000, 5000}) {
        ASSERT_TRUE(f.stream.Read(buf, n, &got));
        out.append(buf, got);
        EXPECT_EQ(f.stream.GetPosition(), int64_t(out.size()));
    }
    ASSERT_TRUE(f.stream.Read(buf, 7000, &got));
    out.append(buf, got);
    EXPECT_EQ(out, f.bytes);
    EXPECT_TRUE(f.stream.IsEOF());
}

TEST(XFileReadStream, ReadNearTheEndDeliversWhatIsLeftAndSetsEof) {
    OpenedFile f(5000);
    ASSERT_EQ(f.stream.Seek(4950), 4950);
    char buf[100];
    DWORD got = 0;
    ASSERT_TRUE(f.stream.Read(buf, 100, &got));
    EXPECT_EQ(got, 50u);
    EXPECT_TRUE(f.stream.IsEOF());
    EXPECT_EQ(std::string(buf, got), f.bytes.substr(4950));

    got = 123;
    ASSERT_TRUE(f.stream.Read(buf, 100, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(f.stream.IsEOF());
}

TEST(XFileReadStream, LargeFileReadsStraightThroughInChunks) {
    const size_t size = 17 * 1024 * 1024 + 123;   // more than one 16 MiB chunk
    OpenedFile f(size);
    EXPECT_EQ(f.stream.GetSize(), int64_t(size));
    std::string buf(size + 10, '\0');
    DWORD got = 0;
    ASSERT_TRUE(f.stream.Read(buf.data(), int64_t(buf.size()), &got));
    EXPECT_EQ(got, size);
    EXPECT_TRUE(f.stream.IsEOF());
    EXPECT_EQ(f.stream.GetPosition(), int64_t(size));
    buf.resize(got);
    EXPECT_TRUE(buf == f.bytes);
}

TEST(XFileReadStream, ExactLargeReadDoesNotSetEof) {
    const size_t size = 17 * 1024 * 1024;
    OpenedFile f(size);
    std::string buf(size, '\0');
    DWORD got = 0;
    ASSERT_TRUE(f.stream.Read(buf.data(), int64_t(size), &got));
    EXPECT_EQ(got, size);
    EXPECT_FALSE(f.stream.IsEOF());
    EXPECT_TRUE(buf == f.bytes);
    ASSERT_TRUE(f.stream.Read(buf.data(), 10, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(f.stream.IsEOF());
}

TEST(XFileReadStream, OddRequests) {
    OpenedFile f(100);
    char buf[8];
    DWORD got = 77;
    // Nothing asked: true at once, nothing read.
    EXPECT_TRUE(f.stream.Read(buf, 0, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(FilePointer(f.stream.GetHandle()), 0);
    // A negative request delivers nothing and sets eof.
    got = 77;
    EXPECT_TRUE(f.stream.Read(buf, -5, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(f.stream.IsEOF());
    // Null destination or count.
    EXPECT_FALSE(f.stream.Read(nullptr, 4, &got));
    EXPECT_FALSE(f.stream.Read(buf, 4, nullptr));
    // A request whose count could not be reported.
    EXPECT_FALSE(f.stream.Read(buf, int64_t(1) << 32, &got));
    EXPECT_EQ(f.stream.GetPosition(), 0);
}

TEST(XFileReadStream, SeekInsideTheWindowKeepsTheFilePointer) {
    OpenedFile f(20000);
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(f.stream.Read(buf, 10, &got));   // window holds bytes 0..8191
    ASSERT_EQ(FilePointer(f.stream.GetHandle()), 8192);

    for (int64_t to : {int64_t{3}, int64_t{8000}, int64_t{0}, int64_t{8192}}) {
        SCOPED_TRACE(to);
        EXPECT_EQ(f.stream.Seek(to), to);
        EXPECT_EQ(FilePointer(f.stream.GetHandle()), 8192);
        if (to < 8192) {
            ASSERT_TRUE(f.stream.Read(buf, 4, &got));
            EXPECT_EQ(std::string(buf, got), f.bytes.substr(size_t(to), 4));
            f.stream.Seek(0);   // back in the window for the next target
        }
    }
    // Outside the window: the file pointer moves there and the window empties.
    EXPECT_EQ(f.stream.Seek(15000), 15000);
    EXPECT_EQ(FilePointer(f.stream.GetHandle()), 15000);
    ASSERT_TRUE(f.stream.Read(buf, 4, &got));
    EXPECT_EQ(std::string(buf, got), f.bytes.substr(15000, 4));
    // A negative target changes nothing.
    EXPECT_EQ(f.stream.Seek(-3), 15004);
}

TEST(XFileReadStream, SeekClearsEof) {
    OpenedFile f(10);
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(f.stream.Read(buf, 16, &got));
    ASSERT_TRUE(f.stream.IsEOF());
    EXPECT_EQ(f.stream.Seek(2), 2);
    EXPECT_FALSE(f.stream.IsEOF());
    ASSERT_TRUE(f.stream.Read(buf, 3, &got));
    EXPECT_EQ(std::string(buf, got), f.bytes.substr(2, 3));
}

// After a refused seek the position is -1; reading then would size the window refill from it
// (8193 bytes into the 8192-byte window). Reads must fail until a seek succeeds.
TEST(XFileReadStream, ReadsFailAfterAFailedSeekUntilASeekSucceeds) {
    OpenedFile f(20000);
    if (f.stream.Seek(INT64_MAX) != -1)
        GTEST_SKIP() << "this system accepts a file pointer at 2^63-1";
    EXPECT_EQ(f.stream.GetPosition(), -1);
    EXPECT_NE(f.stream.GetLastError(), 0u);

    std::vector<char> buf(9000);
    DWORD got = 77;
    EXPECT_FALSE(f.stream.Read(buf.data(), 100, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(f.stream.Read(buf.data(), 9000, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(f.stream.GetPosition(), -1);

    EXPECT_EQ(f.stream.Seek(10), 10);
    ASSERT_TRUE(f.stream.Read(buf.data(), 100, &got));
    EXPECT_EQ(std::string(buf.data(), got), f.bytes.substr(10, 100));
}

TEST(XFileReadStream, WithoutItsBufferOpenFails) {
    TestTempDir dir;
    ASSERT_TRUE(dir.WriteBytes(L"f.bin", "abc", 3));
    XFileReadStream s;
    XStreamTestAccess::DropBuffer(s);
    EXPECT_FALSE(s.Open(dir.Path(L"f.bin").c_str()));
    EXPECT_EQ(s.GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    char buf[4];
    DWORD got = 0;
    EXPECT_FALSE(s.Read(buf, 3, &got));
    EXPECT_EQ(s.Seek(1), -1);
}

// --------------------------------------------------------------------------------------------
// XMemoryReadStream

TEST(XMemoryReadStream, ReadsTheBlockAndStopsAtItsEnd) {
    const char block[] = "0123456789";
    XMemoryReadStream s;
    s.Attach(block, 10);
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_EQ(s.GetHandle(), nullptr);
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(s.Read(buf, 4, &got));
    EXPECT_EQ(std::string(buf, got), "0123");
    EXPECT_FALSE(s.IsEOF());
    ASSERT_TRUE(s.Read(buf, 16, &got));
    EXPECT_EQ(std::string(buf, got), "456789");
    EXPECT_TRUE(s.IsEOF());
    ASSERT_TRUE(s.Read(buf, 16, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(s.IsEOF());
    EXPECT_EQ(s.GetLastError(), 0u);
}

TEST(XMemoryReadStream, SeekBeyondTheEndDeliversNothing) {
    const char block[] = "0123456789";
    XMemoryReadStream s;
    s.Attach(block, 10);
    EXPECT_EQ(s.Seek(25), 25);
    char buf[4];
    DWORD got = 77;
    ASSERT_TRUE(s.Read(buf, 4, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(s.IsEOF());
    EXPECT_EQ(s.GetPosition(), 25);

    EXPECT_EQ(s.Seek(-1), 25);   // a negative target changes nothing
    EXPECT_EQ(s.Seek(8), 8);
    EXPECT_FALSE(s.IsEOF());
    ASSERT_TRUE(s.Read(buf, 4, &got));
    EXPECT_EQ(std::string(buf, got), "89");
}

TEST(XMemoryReadStream, RefusesWithoutBlockOrTarget) {
    XMemoryReadStream s;
    char buf[4];
    DWORD got = 0;
    EXPECT_FALSE(s.Read(buf, 4, &got));   // nothing attached
    s.Attach("abcd", 4);
    EXPECT_FALSE(s.Read(nullptr, 4, &got));
    EXPECT_FALSE(s.Read(buf, 4, nullptr));
    // Re-attaching starts over.
    ASSERT_TRUE(s.Read(buf, 2, &got));
    s.Attach("wxyz", 4);
    EXPECT_EQ(s.GetPosition(), 0);
    ASSERT_TRUE(s.Read(buf, 4, &got));
    EXPECT_EQ(std::string(buf, got), "wxyz");
}

// --------------------------------------------------------------------------------------------
// XSubReadStream

#if !TOVIK_REDUCED

// A memory stream that counts the reads that reach it.
class CountingStream : public XMemoryReadStream {
public:
    bool Read(void* dest, int64_t n, DWORD* count) override {
        ++reads;
        return XMemoryReadStream::Read(dest, n, count);
    }
    int reads = 0;
};

struct Window {
    std::string bytes = Pattern(40);
    CountingStream inner;
    XSubReadStream sub;

    Window(int64_t base, int64_t length) {
        inner.Attach(bytes.data(), int64_t(bytes.size()));
        sub.inner = &inner;
        sub.position = 0;
        sub.length = length;
        sub.eof = false;
        sub.base = base;
        inner.Seek(base);
    }
};

TEST(XSubReadStream, ReadStopsAtTheWindowEnd) {
    Window w(20, 10);
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(w.sub.Read(buf, 16, &got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(buf, got), w.bytes.substr(20, 10));
    EXPECT_TRUE(w.sub.IsEOF());
    EXPECT_EQ(w.inner.reads, 1);

    got = 77;
    ASSERT_TRUE(w.sub.Read(buf, 16, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(w.inner.reads, 1);   // the inner stream was not touched
}

TEST(XSubReadStream, SeekAndPositionAreRelativeToTheWindow) {
    Window w(20, 10);
    EXPECT_EQ(w.sub.GetSize(), 10);
    EXPECT_EQ(w.sub.GetHandle(), nullptr);
    EXPECT_EQ(w.sub.GetPosition(), 0);
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(w.sub.Read(buf, 16, &got));
    ASSERT_TRUE(w.sub.IsEOF());

    EXPECT_EQ(w.sub.Seek(4), 4);
    EXPECT_FALSE(w.sub.IsEOF());
    EXPECT_EQ(w.inner.GetPosition(), 24);
    ASSERT_TRUE(w.sub.Read(buf, 3, &got));
    EXPECT_EQ(std::string(buf, got), w.bytes.substr(24, 3));
    EXPECT_EQ(w.sub.GetPosition(), 7);
    EXPECT_FALSE(w.sub.IsEOF());
    // The rest of the window, exactly: no eof.
    ASSERT_TRUE(w.sub.Read(buf, 3, &got));
    EXPECT_EQ(std::string(buf, got), w.bytes.substr(27, 3));
    EXPECT_FALSE(w.sub.IsEOF());
    EXPECT_EQ(w.sub.GetLastError(), 0u);
}

TEST(XSubReadStream, WindowBeyondTheInnerEndDeliversWhatTheInnerHas) {
    Window w(35, 10);
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(w.sub.Read(buf, 8, &got));
    EXPECT_EQ(std::string(buf, got), w.bytes.substr(35));
    EXPECT_FALSE(w.sub.IsEOF());   // the request stayed inside the window
    EXPECT_TRUE(w.inner.IsEOF());
}

#endif  // !TOVIK_REDUCED

// --------------------------------------------------------------------------------------------
// ReadAll and ReadExact

struct ReadAllCase {
    int terminator;
    int64_t capacity;
};

void PrintTo(const ReadAllCase& c, std::ostream* os) { *os << "terminator " << c.terminator; }

class ReadAll : public testing::TestWithParam<ReadAllCase> {};

TEST_P(ReadAll, AllocatesRoomForTheTerminator) {
    OpenedFile f(5);
    char skip[2];
    DWORD got = 0;
    ASSERT_TRUE(f.stream.Read(skip, 2, &got));   // ReadAll starts from the beginning anyway
    XBuffer b;
    ASSERT_TRUE(XReadStream::ReadAll(f.stream, b, GetParam().terminator));
    EXPECT_EQ(b.size, 5);
    ASSERT_EQ(b.capacity, GetParam().capacity);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), 5), f.bytes);
    if (GetParam().terminator > 0) {
        EXPECT_EQ(b.data[b.capacity - 1], 0);
        EXPECT_EQ(b.data[b.capacity - 2], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminators, ReadAll,
                         testing::Values(ReadAllCase{0, 5}, ReadAllCase{1, 7}, ReadAllCase{2, 7},
                                         ReadAllCase{4, 9}),
                         [](const testing::TestParamInfo<ReadAllCase>& i) {
                             return "Terminator" + std::to_string(i.param.terminator);
                         });

TEST(ReadAllFailures, FailsWithoutASizeOrWhenTheStreamEndsEarly) {
    XBuffer b;
    XFileReadStream closed;
    EXPECT_FALSE(XReadStream::ReadAll(closed, b, 0));

    // A memory stream whose block is shorter than what its size claims cannot happen; a window
    // whose inner stream ends early can.
#if !TOVIK_REDUCED
    const std::string bytes = "abc";
    XMemoryReadStream inner;
    inner.Attach(bytes.data(), 3);
    XSubReadStream sub;
    sub.inner = &inner;
    sub.length = 8;
    EXPECT_FALSE(XReadStream::ReadAll(sub, b, 2));
#endif
}

TEST(ReadAllFailures, EmptyStreamGivesAnEmptyBuffer) {
    TestTempDir dir;
    ASSERT_TRUE(dir.WriteBytes(L"empty.bin", "", 0));
    XFileReadStream s;
    ASSERT_TRUE(s.Open(dir.Path(L"empty.bin").c_str()));
    XBuffer b;
    ASSERT_TRUE(XReadStream::ReadAll(s, b, 0));
    EXPECT_EQ(b.size, 0);
    ASSERT_TRUE(XReadStream::ReadAll(s, b, 2));
    EXPECT_EQ(b.size, 0);
    ASSERT_EQ(b.capacity, 2);
    EXPECT_EQ(b.data[0], 0);
    EXPECT_EQ(b.data[1], 0);
}

TEST(ReadExact, TrueOnlyWhenAllBytesCame) {
    XMemoryReadStream s;
    s.Attach("0123456789", 10);
    char buf[16];
    EXPECT_TRUE(XReadStream::ReadExact(s, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_FALSE(XReadStream::ReadExact(s, buf, 10));   // only 6 left
    EXPECT_FALSE(XReadStream::ReadExact(s, nullptr, 1));
    XFileReadStream closed;
    EXPECT_FALSE(XReadStream::ReadExact(closed, buf, 1));
}

// --------------------------------------------------------------------------------------------
// WriteFileFully

TEST(WriteFileFully, WritesInChunks) {
    TestTempDir dir;
    const std::wstring path = dir.Path(L"out.bin");
    const std::string bytes = Pattern(17 * 1024 * 1024 + 5);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteFileFully(h, bytes.data(), int64_t(bytes.size())));
    EXPECT_TRUE(WriteFileFully(h, nullptr, 0));
    CloseHandle(h);
    EXPECT_TRUE(ReadFileBytes(path) == bytes);
}

TEST(WriteFileFully, FailsOnAHandleThatCannotWrite) {
    TestTempDir dir;
    ASSERT_TRUE(dir.WriteBytes(L"in.bin", "abc", 3));
    HANDLE h = CreateFileW(dir.Path(L"in.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFileFully(h, "xyz", 3));
    EXPECT_FALSE(WriteFileFully(h, "xyz", -1));
    CloseHandle(h);
    EXPECT_FALSE(WriteFileFully(nullptr, "xyz", 3));
}

// --------------------------------------------------------------------------------------------
// XFileWriteStream

TEST(XFileWriteStream, FullBufferIsKeptUntilTheNextWrite) {
    TestTempDir dir;
    const std::wstring path = dir.Path(L"out.bin");
    const std::string bytes = Pattern(8193);
    XFileWriteStream s;
    ASSERT_TRUE(s.Open(path.c_str()));
    ASSERT_TRUE(s.Write(bytes.data(), 8192));   // exactly fills the buffer
    EXPECT_EQ(SizeOnDisk(path), 0);
    EXPECT_EQ(s.GetPosition(), 8192);
    ASSERT_TRUE(s.Write(bytes.data() + 8192, 1));   // flushes, then writes straight through
    EXPECT_EQ(SizeOnDisk(path), 8193);
    EXPECT_EQ(s.GetPosition(), 8193);
    EXPECT_TRUE(s.Close());
    EXPECT_TRUE(ReadFileBytes(path) == bytes);
}

TEST(XFileWriteStream, SeekAndSizeSeeTheWaitingBytes) {
    TestTempDir dir;
    const std::wstring path = dir.Path(L"out.txt");
    ASSERT_TRUE(dir.WriteBytes(L"out.txt", "old content that is longer", 26));
    XFileWriteStream s;
    ASSERT_TRUE(s.Open(path.c_str()));   // truncates
    ASSERT_TRUE(s.Write("hello world", 11));
    EXPECT_EQ(s.GetSize(), 11);
    EXPECT_EQ(s.Seek(6), 6);
    ASSERT_TRUE(s.Write("WORLD", 5));
    EXPECT_EQ(s.GetPosition(), 11);
    EXPECT_EQ(s.Seek(-1), 11);   // refused: the position stays
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(ReadFileBytes(path), "hello WORLD");
}

// A direct write through the handle lands after the bytes written before it.
TEST(XFileWriteStream, HandleIsHandedOverAfterTheWaitingBytes) {
    TestTempDir dir;
    const std::wstring path = dir.Path(L"out.bin");
    XFileWriteStream s;
    EXPECT_EQ(s.GetHandle(), INVALID_HANDLE_VALUE);   // closed
    ASSERT_TRUE(s.Open(path.c_str()));
    ASSERT_TRUE(s.Write("head ", 5));   // only buffered
    const HANDLE h = s.GetHandle();
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SizeOnDisk(path), 5);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "direct", 6, &written, nullptr));
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(ReadFileBytes(path), "head direct");
    EXPECT_EQ(s.GetHandle(), INVALID_HANDLE_VALUE);
}

TEST(XFileWriteStream, ClosedStreamRefusesQuietly) {
    XFileWriteStream s;
    EXPECT_FALSE(s.Write("x", 1));
    EXPECT_EQ(s.Seek(5), 0);
    EXPECT_EQ(s.GetSize(), -1);
    EXPECT_TRUE(s.Close());
    EXPECT_TRUE(s.Close());
}

TEST(XFileWriteStream, OpenFailuresKeepTheirError) {
    TestTempDir dir;
    XFileWriteStream s;
    EXPECT_FALSE(s.Open(dir.Path(L"no-such-folder\\out.bin").c_str()));
    EXPECT_EQ(s.GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // A folder is refused with "access denied"; the retry cannot delete it.
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"sub").c_str(), nullptr));
    EXPECT_FALSE(s.Open(dir.Path(L"sub").c_str()));
    EXPECT_EQ(s.GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_NE(GetFileAttributesW(dir.Path(L"sub").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(XFileWriteStream, ReadOnlyFileIsReplaced) {
    TestTempDir dir;
    // Some systems let a read-only file be overwritten (Wine running as root does); there is
    // nothing to retry then.
    ASSERT_TRUE(dir.WriteBytes(L"probe.bin", "p", 1));
    ASSERT_TRUE(SetFileAttributesW(dir.Path(L"probe.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE probe = CreateFileW(dir.Path(L"probe.bin").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        GTEST_SKIP() << "this system overwrites read-only files";
    }
    ASSERT_EQ(::GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    ASSERT_TRUE(dir.WriteBytes(L"ro.bin", "old", 3));
    ASSERT_TRUE(SetFileAttributesW(dir.Path(L"ro.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    XFileWriteStream s;
    ASSERT_TRUE(s.Open(dir.Path(L"ro.bin").c_str()));
    ASSERT_TRUE(s.Write("new", 3));
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(ReadFileBytes(dir.Path(L"ro.bin")), "new");
    EXPECT_EQ(GetFileAttributesW(dir.Path(L"ro.bin").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// A file that another party reads without sharing writing refuses our open with a sharing
// violation. The full build then deletes the file and tries again; the reduced build does not.
TEST(XFileWriteStream, SharingViolationRetry) {
    TestTempDir dir;
    const std::wstring path = dir.Path(L"held.bin");
    ASSERT_TRUE(dir.WriteBytes(L"held.bin", "old", 3));
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    XFileWriteStream s;
    const bool opened = s.Open(path.c_str());
#if TOVIK_REDUCED
    EXPECT_FALSE(opened);
    EXPECT_EQ(s.GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(holder);
    EXPECT_EQ(ReadFileBytes(path), "old");
#else
    // Whether the new file can be created while the old one waits for its holder to let go
    // depends on the system (Wine refuses it); either way the old file was deleted.
    if (!opened) {
        EXPECT_TRUE(s.GetLastError() == ERROR_SHARING_VIOLATION ||
                    s.GetLastError() == ERROR_ACCESS_DENIED)
            << s.GetLastError();
    }
    s.Close();
    CloseHandle(holder);
    EXPECT_NE(ReadFileBytes(path), "old");
    if (!opened) {
        EXPECT_FALSE(Exists(path));
    }
#endif
}

TEST(XFileWriteStream, WithoutItsBufferOpenFailsAndLeavesTheFile) {
    TestTempDir dir;
    ASSERT_TRUE(dir.WriteBytes(L"keep.bin", "keep", 4));
    XFileWriteStream s;
    XStreamTestAccess::DropBuffer(s);
    EXPECT_FALSE(s.Open(dir.Path(L"keep.bin").c_str()));
    EXPECT_EQ(s.GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_FALSE(s.Write("x", 1));
    EXPECT_EQ(ReadFileBytes(dir.Path(L"keep.bin")), "keep");
}

// A device on which every write fails with "disk full" while seeking works: the Linux
// /dev/full, reached through Wine's drive mapping. Empty when there is none.
std::wstring FullDevicePath() {
    using ToDos = WCHAR*(CDECL*)(LPCSTR);
    auto toDos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!toDos) return {};
    WCHAR* dos = toDos("/dev/full");
    if (!dos) return {};
    std::wstring path = dos;
    HeapFree(GetProcessHeap(), 0, dos);
    // Only use it when it behaves as described: opens as our stream opens it, and refuses writes.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    DWORD written = 0;
    const bool writes = WriteFile(h, "x", 1, &written, nullptr);
    LARGE_INTEGER to;
    to.QuadPart = 100;
    const bool seeks = SetFilePointerEx(h, to, nullptr, FILE_BEGIN);
    CloseHandle(h);
    return !writes && seeks ? path : std::wstring();
}

// The waiting bytes that Close cannot write are reported, not dropped silently.
TEST(XFileWriteStream, CloseReportsAFailedFinalFlush) {
    const std::wstring full = FullDevicePath();
    if (full.empty()) GTEST_SKIP() << "no device that refuses writes";
    XFileWriteStream s;
    ASSERT_TRUE(s.Open(full.c_str()));
    ASSERT_TRUE(s.Write("0123456789", 10));   // only buffered
    EXPECT_FALSE(s.Close());
    // Closed and reset all the same.
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_FALSE(s.Write("x", 1));
    EXPECT_TRUE(s.Close());
}

// A seek after a failed flush would write the waiting bytes later at the new place.
TEST(XFileWriteStream, SeekAndGetSizeFailWhenTheFlushFails) {
    const std::wstring full = FullDevicePath();
    if (full.empty()) GTEST_SKIP() << "no device that refuses writes";
    XFileWriteStream s;
    ASSERT_TRUE(s.Open(full.c_str()));
    ASSERT_TRUE(s.Write("0123456789", 10));
    EXPECT_EQ(s.Seek(100), 10);
    EXPECT_EQ(s.GetPosition(), 10);
    EXPECT_EQ(s.GetSize(), -1);
    EXPECT_EQ(s.GetHandle(), INVALID_HANDLE_VALUE);   // a direct write would come before them
    // A write that does not fit must flush first, and fails; the bytes stay waiting.
    const std::string big = Pattern(9000);
    EXPECT_FALSE(s.Write(big.data(), int64_t(big.size())));
    EXPECT_EQ(s.GetPosition(), 10);
    EXPECT_FALSE(s.Close());
}

TEST(XFileWriteStream, FailedStraightWriteLeavesThePosition) {
    const std::wstring full = FullDevicePath();
    if (full.empty()) GTEST_SKIP() << "no device that refuses writes";
    XFileWriteStream s;
    ASSERT_TRUE(s.Open(full.c_str()));
    const std::string big = Pattern(9000);
    EXPECT_FALSE(s.Write(big.data(), int64_t(big.size())));
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_TRUE(s.Close());   // nothing was waiting
}

}  // namespace
