// The error-log upload: the log text with its notes, the query's encoding, and the request a
// loopback log server receives; and the build date the reports carry.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>

#include "common/strconv.h"
#include "setup/builddate.h"
#include "setup/errorlog.h"
#include "setup/logserver.h"
#include "tests/setup/loopback_http.h"
#include "tests/support/test_files.h"

namespace {

std::string Narrow(const XString& text) {
    std::string out;
    Utf16ToUtf8(text.GetString(), text.GetLength(), out);
    return out;
}

TEST(ErrorLogTest, QueryValuesArePercentEncoded) {
    struct Case {
        const wchar_t* value;
        const char* encoded;
    };
    const Case cases[] = {
        {L"AZaz09-._~", "AZaz09-._~"},
        {L"a b&c#d", "a%20b%26c%23d"},
        {L"x=1?y=%2/", "x%3D1%3Fy%3D%252%2F"},
        {L"\u00e9\u4e2d", "%C3%A9%E4%B8%AD"},
        {L"(mem:1/2)(s.exe, size:3bytes)", "%28mem%3A1%2F2%29%28s.exe%2C%20size%3A3bytes%29"},
        {L"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(PercentEncodeQueryValue(c.value)), c.encoded);
}

// The base URL gets "/error/app.php" appended, then name, buildDate, version and log in that fixed
// order. Only the log value here needs escaping: "a b&c" becomes "a%20b%26c".
TEST(ErrorLogTest, UrlCarriesTheFourValuesInOrder) {
    EXPECT_EQ(Narrow(MakeErrorLogUrl(L"http://127.0.0.1:8", L"vemto", L"20260102", L"20201027",
                                     L"a b&c")),
              "http://127.0.0.1:8/error/app.php?name=vemto&buildDate=20260102&version=20201027"
              "&log=a%20b%26c");
}

// The expected text is the message, then at once "(mem:N/M)", then "(name, size:Nbytes)" with only
// the file's last path part. A file that cannot be found reports size -1.
TEST(ErrorLogTest, LogTextGetsMemoryAndFileNotes) {
    TestTempDir dir;
    const std::string bytes(1234, 'x');
    ASSERT_TRUE(dir.WriteBytes(L"setup.exe", bytes.data(), bytes.size()));
    const std::wstring path = dir.Path(L"setup.exe");
    const std::regex memoryNote(R"(\(mem:\d+/\d+\))");

    struct Case {
        const char* label;
        std::wstring path;
        bool locked;
        const char* fileNote;
    };
    const Case cases[] = {
        {"readable", path, false, "(setup.exe, size:1234bytes)"},
        {"missing", dir.Path(L"gone.exe"), false, "(gone.exe, size:-1bytes)"},
        // Attribute access asks no sharing of the holder: an exclusive handle does not hide
        // the size.
        {"held exclusively", path, true, "(setup.exe, size:1234bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.locked) {
            // A share mode of 0 makes this handle exclusive. The case checks that the size is
            // still read while the handle is held.
            lock = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        }
        const std::string log = Narrow(MakeErrorLogText(L"setup.exe; line", c.path.c_str()));
        // The handle is closed before the ASSERTs below, so an early return from them cannot leave
        // the file locked.
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        const std::string prefix = "setup.exe; line";
        ASSERT_EQ(log.substr(0, prefix.size()), prefix);
        const std::string rest = log.substr(prefix.size());
        std::smatch match;
        ASSERT_TRUE(std::regex_search(rest, match, memoryNote)) << rest;
        // Position 0 shows the memory note follows the message directly. The exact suffix shows
        // nothing trails the file note.
        EXPECT_EQ(match.position(0), 0);
        EXPECT_EQ(match.suffix().str(), c.fileNote);
        // No folder of the path reaches the log.
        EXPECT_EQ(log.find(Narrow(dir.Folder().c_str())), std::string::npos);
    }
}

// The server answers every request with "thanks". The log server base is swapped in only around
// the send and then put back, so later tests see the earlier setting.
TEST(ErrorLogTest, OneGetWhoseValuesDecodeToTheReport) {
    LoopbackHttpServer server([](const SeenRequest&) {
        CannedReply reply;
        reply.body = "thanks";
        return reply;
    });
    // A trailing slash is given here, yet the target check below still expects a single
    // "/error/app.php".
    const XString previous = SetLogServerBase((server.Base() + L"/").c_str());
    const std::wstring text = L"setup.exe; Bad tag <x> & more # 100% \u00e9";
    EXPECT_TRUE(SendErrorLog(L"vemto", L"20201027", text.c_str()));
    SetLogServerBase(previous);

    const std::vector<SeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    const std::string& target = seen[0].target;
    EXPECT_EQ(target.rfind("/error/app.php?name=", 0), 0u) << target;
    // Nothing the query would cut on is left unescaped.
    EXPECT_EQ(target.find_first_of(" #", 0), std::string::npos) << target;
    // A raw space or '#' would have cut the query short, so all four values must still be found in
    // the target.
    std::string name, date, version, log;
    ASSERT_TRUE(QueryValue(target, "name", name));
    ASSERT_TRUE(QueryValue(target, "buildDate", date));
    ASSERT_TRUE(QueryValue(target, "version", version));
    ASSERT_TRUE(QueryValue(target, "log", log));
    EXPECT_EQ(target.find("name="), target.find('?') + 1);
    EXPECT_LT(target.find("&buildDate="), target.find("&version="));
    EXPECT_LT(target.find("&version="), target.find("&log="));
    EXPECT_EQ(PercentDecode(name), "vemto");
    EXPECT_EQ(PercentDecode(date), Narrow(GetBuildDate()));
    EXPECT_EQ(PercentDecode(version), "20201027");
    const std::string decoded = PercentDecode(log);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The file note names the running test executable, so the expected name is whatever follows
    // the last backslash of its module path.
    const std::wstring file = std::wstring(path).substr(std::wstring(path).rfind(L'\\') + 1);
    const std::string exeName = Narrow(file.c_str());
    // The regex metacharacters in the message, such as '.', '(', '%' and '$', are escaped so the
    // message matches literally. After it come the memory note and the executable's size note.
    const std::regex expected(std::regex_replace(Narrow(text.c_str()),
                                                 std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                              R"(\(mem:\d+/\d+\)\()" + std::regex_replace(exeName, std::regex(R"(\.)"), R"(\.)") +
                              R"(, size:\d+bytes\))");
    EXPECT_TRUE(std::regex_match(decoded, expected)) << decoded;
    // No drive path such as "C:\" may reach the decoded log.
    EXPECT_EQ(decoded.find(":\\"), std::string::npos) << decoded;
}

// With an empty base, the send succeeds without making any request.
TEST(ErrorLogTest, NothingIsSentWithoutALogServer) {
    LoopbackHttpServer server([](const SeenRequest&) { return CannedReply(); });
    const XString previous = SetLogServerBase(L"");
    EXPECT_TRUE(SendErrorLog(L"vemto", L"20201027", L"setup.exe; error"));
    SetLogServerBase(previous);
    EXPECT_TRUE(server.Requests().empty());
}

// UnusedPort supplies a port with no listener, so the connection fails, yet SendErrorLog still
// returns true.
TEST(ErrorLogTest, UnreachableServerIsNoFailure) {
    const uint16_t port = LoopbackHttpServer::UnusedPort();
    const XString previous = SetLogServerBase((L"http://127.0.0.1:" + std::to_wstring(port)).c_str());
    EXPECT_TRUE(SendErrorLog(L"vemto", L"20201027", L"setup.exe; error"));
    SetLogServerBase(previous);
}

// Dates in "Mmm dd yyyy" form become yyyymmdd, and a space-padded day is zero-filled: "Jan  2
// 2026" gives 20260102. An unknown or cut month, a missing day, a non-time, day 45, empty text or
// null all give an empty result.
TEST(BuildDateTest, CompilerDatesBecomeEightDigits) {
    struct Case {
        const char* date;
        const char* time;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"Jan  2 2026", "12:00:00", L"20260102"},
        {"Dec 31 2025", "12:30:59", L"20251231"},
        {"Feb 29 2024", "12:00:00", L"20240229"},
        {"Sep 15 2026", "00:00:01", L"20260915"},
        {"Foo 15 2026", "12:00:00", L""},
        {"an 15 2026", "12:00:00", L""},
        {"anF 15 2026", "12:00:00", L""},
        {"Jan 2026", "12:00:00", L""},
        {"Jan 15 2026", "noon", L""},
        {"Jan 45 2026", "12:00:00", L""},
        {"", "", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(FormatBuildDate(c.date, c.time)), c.text) << c.date << " " << c.time;
    EXPECT_EQ(std::wstring(FormatBuildDate(nullptr, "12:00:00")), L"");
    EXPECT_EQ(GetBuildDate().GetLength(), 8);
}

}  // namespace
