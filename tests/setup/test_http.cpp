// The HTTP client against a loopback server of the test: statuses, redirects, the size limit,
// escaping of the URL, slow and unreachable servers, the multipart POST as the server received
// it, and the messages of the asynchronous job.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "setup/http.h"
#include "setup/memstream.h"
#include "tests/setup/loopback_http.h"

namespace {

// Runs XHttp against a LoopbackHttpServer whose handler answers each request with a CannedReply
// and which records every SeenRequest for later checks. The synchronous path is Open, then Get or
// BeginPost/Write/EndPost, then Read or ReadAll. After each step errorCode, errorDetail and
// statusCode tell what failed, and DownloadTo runs the whole path into a stream. Static form
// helpers build a multipart body into any XWriteStream. Jobs started with StartAsync post
// registered messages to an owner window: JobWindow records them and pumps until the job's
// complete message arrives, and job ids rise by one per start across the process.
CannedReply Reply(int status, const std::string& reason, const std::string& body) {
    CannedReply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = body;
    return reply;
}

// Base() supplies the scheme, host and port of the running server. The path is appended as given,
// so it must start with a slash.
std::wstring Url(const LoopbackHttpServer& server, const std::wstring& path) {
    return server.Base() + path;
}

// The whole answer, or a note of the failure.
std::string Answer(XHttp& http) {
    // On failure the partial text is dropped and errorCode is shown in its place, so a failed
    // comparison in a test names the error.
    std::string text;
    if (http.ReadAll(text)) return text;
    return "<ReadAll failed: " + std::to_string(http.errorCode) + ">";
}

std::string StreamText(const XMemoryWriteStream& stream) {
    // data holds size bytes, zero bytes included, so the length is passed explicitly rather than
    // read up to a terminator.
    return std::string(reinterpret_cast<const char*>(stream.data), size_t(stream.size));
}

TEST(XHttpTest, GetReadsStatusLengthAndBody) {
    LoopbackHttpServer server([](const SeenRequest&) { return Reply(200, "OK", "hello there"); });
    // Port 0 means the server could not listen, and none of the checks that follow would mean
    // anything.
    ASSERT_NE(server.Port(), 0);
    XHttp http;
    ASSERT_TRUE(http.Open(Url(server, L"/path/file.txt?a=1&b=2").c_str()));
    ASSERT_TRUE(http.Get()) << std::hex << http.errorCode;
    EXPECT_EQ(http.errorCode, 0);
    EXPECT_EQ(http.statusCode, 200);
    // contentLength is 11, the length of "hello there".
    EXPECT_EQ(http.contentLength, 11);
    EXPECT_EQ(Answer(http), "hello there");

    const std::vector<SeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // The query string reaches the server unchanged.
    EXPECT_EQ(seen[0].target, "/path/file.txt?a=1&b=2");
    // Without options the agent is "XHttp" and any content type is accepted.
    EXPECT_EQ(seen[0].Header("User-Agent"), "XHttp");
    EXPECT_EQ(seen[0].Header("Accept"), "*/*");
}

TEST(XHttpTest, OptionsReachTheRequest) {
    LoopbackHttpServer server([](const SeenRequest&) { return Reply(200, "OK", "x"); });
    XHttpOptions options;
    options.agent = L"Product1.0(Setup)";
    // Extra headers are "Name: value" lines, each ending with CRLF, and each reaches the server as
    // its own header.
    options.extraHeaders = L"X-Test-One: 1\r\nX-Test-Two: two\r\n";
    XHttp http;
    http.SetOptions(options);
    ASSERT_TRUE(http.Open(Url(server, L"/").c_str()));
    ASSERT_TRUE(http.Get());
    const std::vector<SeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("User-Agent"), "Product1.0(Setup)");
    EXPECT_EQ(seen[0].Header("X-Test-One"), "1");
    EXPECT_EQ(seen[0].Header("X-Test-Two"), "two");
}

// A 4xx or 5xx makes Get return false, but statusCode, the 14-byte contentLength of "the error
// page" and the body itself all stay readable.
TEST(XHttpTest, FailedStatusesKeepStatusAndAnswerReadable) {
    struct Case {
        int status;
        const char* reason;
        int32_t code;
    };
    const Case cases[] = {
        {404, "Not Found", XHTTP_ERR_STATUS_4XX},
        {403, "Forbidden", XHTTP_ERR_STATUS_4XX},
        {500, "Internal Server Error", XHTTP_ERR_STATUS_5XX},
        {503, "Service Unavailable", XHTTP_ERR_STATUS_5XX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackHttpServer server(
            [&](const SeenRequest&) { return Reply(c.status, c.reason, "the error page"); });
        XHttp http;
        ASSERT_TRUE(http.Open(Url(server, L"/missing").c_str()));
        EXPECT_FALSE(http.Get());
        EXPECT_EQ(http.errorCode, c.code);
        EXPECT_EQ(http.statusCode, c.status);
        EXPECT_EQ(http.contentLength, 14);
        EXPECT_EQ(Answer(http), "the error page");
    }
}

TEST(XHttpTest, ProxyCredentialsNeedAnOwnerWindow) {
    // Without an owner window no credentials dialog is shown and the 407 fails as any 4xx,
    // after one request.
    LoopbackHttpServer server([](const SeenRequest&) {
        CannedReply reply = Reply(407, "Proxy Authentication Required", "");
        reply.headers.push_back({"Proxy-Authenticate", "Basic realm=\"test\""});
        return reply;
    });
    XHttpOptions options;
    options.askProxyCredentials = true;
    XHttp http;
    http.SetOptions(options);
    ASSERT_TRUE(http.Open(Url(server, L"/").c_str()));
    EXPECT_FALSE(http.Get());
    EXPECT_EQ(http.errorCode, XHTTP_ERR_STATUS_4XX);
    EXPECT_EQ(http.statusCode, 407);
    // Exactly one request is recorded, so the 407 is not retried.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A header line without a colon is rejected before anything is sent. Both Get and BeginPost fail
// with XHTTP_ERR_HEADERS, errorDetail is nonzero, and the server records no request.
TEST(XHttpTest, MalformedExtraHeadersFailTheRequest) {
    LoopbackHttpServer server([](const SeenRequest&) { return Reply(200, "OK", "x"); });
    XHttpOptions options;
    options.extraHeaders = L"no colon here\r\n";
    XHttp http;
    http.SetOptions(options);
    ASSERT_TRUE(http.Open(Url(server, L"/").c_str()));
    EXPECT_FALSE(http.Get());
    EXPECT_EQ(http.errorCode, XHTTP_ERR_HEADERS);
    EXPECT_NE(http.errorDetail, 0);
    EXPECT_FALSE(http.BeginPost(10));
    EXPECT_EQ(http.errorCode, XHTTP_ERR_HEADERS);
    EXPECT_TRUE(server.Requests().empty());
}

// Answers "/old" with a 302 that points to the relative "/new", and every other target with 200
// "new place".
CannedReply Redirecting(const SeenRequest& request) {
    if (request.target == "/old") {
        CannedReply reply = Reply(302, "Found", "moved");
        reply.headers.push_back({"Location", "/new"});
        return reply;
    }
    return Reply(200, "OK", "new place");
}

TEST(XHttpTest, RedirectIsFollowed) {
    LoopbackHttpServer server(Redirecting);
    XHttp http;
    ASSERT_TRUE(http.Open(Url(server, L"/old").c_str()));
    ASSERT_TRUE(http.Get()) << std::hex << http.errorCode;
    EXPECT_EQ(http.statusCode, 200);
    EXPECT_EQ(Answer(http), "new place");
    const std::vector<SeenRequest> seen = server.Requests();
    // Both hops reach the server, so two requests are recorded, in that order.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/old");
    EXPECT_EQ(seen[1].target, "/new");
}

// With noAutoRedirect set, the 302 counts as success. location holds the Location header as sent,
// and the body "moved" is still readable.
TEST(XHttpTest, RedirectIsKeptWithTheNoRedirectOption) {
    LoopbackHttpServer server(Redirecting);
    XHttpOptions options;
    options.noAutoRedirect = true;
    XHttp http;
    http.SetOptions(options);
    ASSERT_TRUE(http.Open(Url(server, L"/old").c_str()));
    ASSERT_TRUE(http.Get()) << std::hex << http.errorCode;
    EXPECT_EQ(http.statusCode, 302);
    EXPECT_EQ(std::wstring(http.location), L"/new");
    EXPECT_EQ(Answer(http), "moved");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(XHttpTest, OtherStatusesFail) {
    struct Case {
        int status;
        int32_t code;
    };
    // A 3xx without a place to go is not followed; without the option it fails.
    const Case cases[] = {{300, XHTTP_ERR_STATUS_3XX}, {600, XHTTP_ERR_STATUS_OTHER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackHttpServer server([&](const SeenRequest&) { return Reply(c.status, "Odd", "?"); });
        XHttp http;
        ASSERT_TRUE(http.Open(Url(server, L"/").c_str()));
        EXPECT_FALSE(http.Get());
        EXPECT_EQ(http.errorCode, c.code);
        EXPECT_EQ(http.statusCode, c.status);
    }
}

TEST(XHttpTest, DownloadStopsWhenTheAnswerReachesTheSizeLimit) {
    // The body is cut from a buffer of exactly XHTTP_DEFAULT_SIZE_LIMIT bytes. One byte below the
    // limit downloads; reaching the limit fails with XHTTP_ERR_SIZE_LIMIT.
    const std::string big(size_t(XHTTP_DEFAULT_SIZE_LIMIT), 'z');
    std::string body;
    // The handler reads body by reference when each request arrives, so every case can change the
    // answer without a new server.
    LoopbackHttpServer server([&](const SeenRequest&) { return Reply(200, "OK", body); });
    struct Case {
        size_t size;
        bool ok;
    };
    for (const Case c : {Case{size_t(XHTTP_DEFAULT_SIZE_LIMIT) - 1, true},
                         Case{size_t(XHTTP_DEFAULT_SIZE_LIMIT), false}}) {
        SCOPED_TRACE(c.size);
        body = big.substr(0, c.size);
        XMemoryWriteStream stream;
        XHttp http;
        EXPECT_EQ(http.DownloadTo(Url(server, L"/big").c_str(), stream), c.ok);
        EXPECT_EQ(http.errorCode, c.ok ? 0 : XHTTP_ERR_SIZE_LIMIT);
        // Even the refused download keeps in the stream every byte it read, so size matches the
        // body length in both cases.
        EXPECT_EQ(stream.size, c.size);
    }
}

TEST(XHttpTest, ReadAllStopsAtTheLimitAndAtZeroBytes) {
    std::string body;
    LoopbackHttpServer server([&](const SeenRequest&) { return Reply(200, "OK", body); });
    XHttpOptions options;
    options.sizeLimit = 1000;
    struct Case {
        std::string body;
        bool ok;
        std::string text;
    };
    // With a limit of 1000, 999 bytes pass. For 5000 bytes the text already holds 4096 when the
    // limit error is reported, so the limit is checked after each read, not cut at 1000. "ab\0cd"
    // comes back as "ab": the text ends at the zero byte and the read still succeeds.
    const Case cases[] = {
        {std::string(999, 'a'), true, std::string(999, 'a')},
        {std::string(5000, 'b'), false, std::string(4096, 'b')},
        {std::string("ab\0cd", 5), true, "ab"},
    };
    for (const Case& c : cases) {
        body = c.body;
        XHttp http;
        http.SetOptions(options);
        ASSERT_TRUE(http.Open(Url(server, L"/").c_str()));
        ASSERT_TRUE(http.Get());
        std::string text;
        EXPECT_EQ(http.ReadAll(text), c.ok);
        EXPECT_EQ(http.errorCode, c.ok ? 0 : XHTTP_ERR_SIZE_LIMIT);
        EXPECT_EQ(text, c.text);
    }
}

TEST(XHttpTest, UrlEscaping) {
    LoopbackHttpServer server([](const SeenRequest&) { return Reply(200, "OK", "ok"); });
    struct Case {
        std::wstring path;
        std::string target;
    };
    const Case cases[] = {
        // Bytes outside 0x20-0x7F go as %XX of their UTF-8; '%' and '&' stay as they are.
        {L"/caf\u00e9/\u4e2d?q=\u00fc&x=%41", "/caf%C3%A9/%E4%B8%AD?q=%C3%BC&x=%41"},
        {L"/a\tb", "/a%09b"},
    };
    for (const Case& c : cases) {
        XHttp http;
        ASSERT_TRUE(http.Open(Url(server, c.path).c_str()));
        EXPECT_TRUE(http.Get()) << std::hex << http.errorCode;
        ASSERT_FALSE(server.Requests().empty());
        // The same server serves both cases, so back() is the request of the current case.
        EXPECT_EQ(server.Requests().back().target, c.target);
    }
}

TEST(XHttpTest, UrlWithASpaceKeepsIt) {
    LoopbackHttpServer server([](const SeenRequest&) { return Reply(200, "OK", "ok"); });
    XHttp http;
    ASSERT_TRUE(http.Open(Url(server, L"/a b/c.txt?q=x y").c_str()));
    EXPECT_TRUE(http.Get()) << std::hex << http.errorCode;
    ASSERT_EQ(server.Requests().size(), 1u);
    // The client hands the space to WinINet as it is; Wine's WinINet then sends it as %20.
    std::string target = server.Requests()[0].target;
    // Every %20 is turned back into a space, so the check passes whether the space arrived raw or
    // escaped.
    for (size_t at; (at = target.find("%20")) != std::string::npos;) target.replace(at, 3, " ");
    EXPECT_EQ(target, "/a b/c.txt?q=x y");
}

// A 1.5 s pause before the answer and another inside the body must not cut short a 100000-byte
// download under the default time-outs.
TEST(XHttpTest, SlowAnswerArrivesWhole) {
    const std::string body(100000, 's');
    LoopbackHttpServer server([&](const SeenRequest&) {
        CannedReply reply = Reply(200, "OK", body);
        reply.pauseBeforeMs = 1500;
        reply.pauseInBodyMs = 1500;
        return reply;
    });
    XMemoryWriteStream stream;
    XHttp http;
    ASSERT_TRUE(http.DownloadTo(Url(server, L"/slow").c_str(), stream)) << std::hex << http.errorCode;
    EXPECT_EQ(StreamText(stream), body);
}

TEST(XHttpTest, ReceiveTimeOutEndsAStalledAnswer) {
    LoopbackHttpServer server([](const SeenRequest&) {
        CannedReply reply = Reply(200, "OK", "late");
        reply.pauseBeforeMs = 4000;
        return reply;
    });
    XHttpOptions options;
    // 500 ms is far below the server's 4000 ms pause, so the receive time-out ends the wait first.
    options.receiveTimeout = 500;
    XHttp http;
    http.SetOptions(options);
    ASSERT_TRUE(http.Open(Url(server, L"/stalled").c_str()));
    // The server does answer after its pause: only the time-out makes the send fail.
    EXPECT_FALSE(http.Get());
    EXPECT_EQ(http.errorCode, XHTTP_ERR_SEND);
    // Windows reports a time-out; Wine reports the connection aborted.
    EXPECT_TRUE(http.errorDetail == ERROR_INTERNET_TIMEOUT ||
                http.errorDetail == ERROR_INTERNET_CONNECTION_ABORTED)
        << http.errorDetail;
}

TEST(XHttpTest, UnreachablePortFailsTheSend) {
    // UnusedPort gives a port with nothing listening on it, so the connection is refused.
    const uint16_t port = LoopbackHttpServer::UnusedPort();
    ASSERT_NE(port, 0);
    XHttp http;
    ASSERT_TRUE(http.Open((L"http://127.0.0.1:" + std::to_wstring(port) + L"/").c_str()));
    EXPECT_FALSE(http.Get());
    EXPECT_EQ(http.errorCode, XHTTP_ERR_SEND);
    EXPECT_EQ(http.errorDetail, ERROR_INTERNET_CANNOT_CONNECT);
    // No answer came, so statusCode stays 0.
    EXPECT_EQ(http.statusCode, 0);
}

TEST(XHttpTest, StepsOutOfOrderAndBadUrls) {
    XHttp http;
    // The buffer holds one piece of XHTTP_PIECE bytes.
    uint8_t buffer[XHTTP_PIECE];
    // read starts at 1, so the check below proves that a failed Read sets it to 0.
    uint32_t read = 1;
    EXPECT_FALSE(http.Get());
    EXPECT_EQ(http.errorCode, XHTTP_ERR_NOT_OPEN);
    EXPECT_FALSE(http.Read(buffer, &read));
    EXPECT_EQ(http.errorCode, XHTTP_ERR_NOT_OPEN);
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(http.Write("x", 1));
    EXPECT_EQ(http.errorCode, XHTTP_ERR_NOT_OPEN);

    struct Case {
        const wchar_t* url;
        int32_t code;
    };
    const Case cases[] = {{L"not a url", XHTTP_ERR_CRACK_URL},
                          {L"", XHTTP_ERR_CRACK_URL},
                          {L"http://", XHTTP_ERR_CONNECT}};   // no host to connect to
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.url)));
        EXPECT_FALSE(http.Open(c.url));
        EXPECT_EQ(http.errorCode, c.code);
        EXPECT_NE(http.errorDetail, 0);
    }
    // A path longer than its buffer.
    EXPECT_FALSE(http.Open((L"http://127.0.0.1/" + std::wstring(3000, L'p')).c_str()));
    EXPECT_EQ(http.errorCode, XHTTP_ERR_CRACK_URL);
}

TEST(XHttpTest, MultipartPostArrivesByteForByte) {
    LoopbackHttpServer server([](const SeenRequest&) { return Reply(200, "OK", "stored"); });
    XMemoryWriteStream body;
    // The file bytes include a zero, CR, LF and 0xFF, which shows that the part is copied byte for
    // byte rather than as text.
    const char file[] = {'M', 'D', 'M', 'P', '\0', '\r', '\n', '\xff'};
    ASSERT_TRUE(XHttp::AddFormField(body, "name", "vemto"));
    ASSERT_TRUE(XHttp::AddFormField(body, "version", "20260102"));
    ASSERT_TRUE(XHttp::AddFormFile(body, "user_file", file, sizeof file, "dump.dmp"));
    ASSERT_TRUE(XHttp::EndForm(body));
    // Each part is the boundary line, its Content-Disposition, an empty line, and the value
    // followed by CRLF. The form ends with the boundary plus "--" and no final CRLF.
    const std::string expected =
        "----==XHTTP_BOUNDARY_2848588jklJKL\r\n"
        "Content-Disposition: form-data; name=\"name\"\r\n\r\nvemto\r\n"
        "----==XHTTP_BOUNDARY_2848588jklJKL\r\n"
        "Content-Disposition: form-data; name=\"version\"\r\n\r\n20260102\r\n"
        "----==XHTTP_BOUNDARY_2848588jklJKL\r\n"
        "Content-Disposition: form-data; name=\"user_file\"; filename=\"dump.dmp\"\r\n\r\n" +
        std::string(file, sizeof file) +
        "\r\n"
        "----==XHTTP_BOUNDARY_2848588jklJKL--";
    ASSERT_EQ(StreamText(body), expected);

    XHttp http;
    ASSERT_TRUE(http.Open(Url(server, L"/dump/upload.php").c_str()));
    // BeginPost takes the full size before any data is written, and the server sees that size as
    // Content-Length.
    ASSERT_TRUE(http.BeginPost(uint32_t(body.size))) << std::hex << http.errorCode;
    ASSERT_TRUE(http.Write(body.data, uint32_t(body.size))) << std::hex << http.errorCode;
    ASSERT_TRUE(http.EndPost()) << std::hex << http.errorCode;
    EXPECT_EQ(Answer(http), "stored");

    const std::vector<SeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/dump/upload.php");
    EXPECT_EQ(seen[0].body, expected);
    EXPECT_EQ(seen[0].Header("Content-Type"),
              "multipart/form-data; boundary=--==XHTTP_BOUNDARY_2848588jklJKL");
    // Both Content-Size and Content-Length carry the body size.
    EXPECT_EQ(seen[0].Header("Content-Size"), std::to_string(expected.size()));
    EXPECT_EQ(seen[0].Header("Content-Length"), std::to_string(expected.size()));
}

// A stream that takes at most room bytes.
class ShortStream : public XWriteStream {
public:
    explicit ShortStream(int64_t room) : room(room) {}
    // A write that would exceed room is refused whole, with nothing taken. An accepted write only
    // counts its bytes and keeps no data.
    bool Write(const void*, int64_t n) override {
        if (n > room) return false;
        room -= n;
        size += n;
        return true;
    }
    // Seek reports success at any position without moving anything.
    int64_t Seek(int64_t position) override { return position; }
    int64_t GetPosition() override { return size; }
    int64_t GetSize() override { return size; }
    int64_t room;
    int64_t size = 0;
};

TEST(XHttpTest, FormWritesStopAtARefusingStream) {
    // With 0, 10 or 30 bytes of room, each form helper must report false once the stream refuses a
    // write.
    for (const int64_t room : {0, 10, 30}) {
        ShortStream body(room);
        EXPECT_FALSE(XHttp::AddFormField(body, "name", "value"));
        EXPECT_FALSE(XHttp::AddFormFile(body, "file", "data", 4, "f.bin"));
        EXPECT_FALSE(XHttp::EndForm(body));
    }
}

// The asynchronous job's messages as a window received them.
struct JobMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A message-only window that records the XHttp job messages it receives; every other message goes
// to DefWindowProcW.
class JobWindow {
public:
    JobWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"XHttpJobTestWindow";
        // When a second JobWindow registers the same class the call fails, but CreateWindowExW
        // still finds the class registered by the first.
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
        // GWLP_USERDATA links the window back to this object. A message that arrives before this
        // line finds a null pointer and goes to DefWindowProcW.
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(this));
    }
    ~JobWindow() { DestroyWindow(window); }

    // Pumps until the complete message of job id arrived (or 30 s passed).
    bool WaitForCompletion(int32_t id) {
        // Each round checks what has arrived, then waits up to 50 ms for input and dispatches it,
        // so the posted job messages reach Proc on this thread.
        const ULONGLONG end = GetTickCount64() + 30000;
        while (GetTickCount64() < end) {
            for (const JobMessage& m : received)
                if (m.message == GetXHttpMessages().complete && m.wParam == WPARAM(id)) return true;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        return false;
    }
    // The names of the messages of job id in arrival order, progress messages collapsed.
    std::vector<std::string> Names(int32_t id) const {
        const XHttpMessages& m = GetXHttpMessages();
        std::vector<std::string> names;
        for (const JobMessage& r : received) {
            if (r.wParam != WPARAM(id)) continue;
            const char* name = r.message == m.start      ? "START"
                               : r.message == m.progress ? "PROGRESS"
                               : r.message == m.complete ? "COMPLETE"
                               : r.message == m.err      ? "ERR"
                               : r.message == m.errSys   ? "ERR_SYS"
                                                         : "?";
            // A run of PROGRESS messages is kept as one entry. Any other name is added every time,
            // even when the same name comes twice in a row.
            if (names.empty() || names.back() != name || names.back() != "PROGRESS")
                names.push_back(name);
        }
        return names;
    }
    // The lParam of every message of the given kind for job id, in arrival order.
    std::vector<LPARAM> Values(int32_t id, UINT message) const {
        std::vector<LPARAM> values;
        for (const JobMessage& r : received)
            if (r.wParam == WPARAM(id) && r.message == message) values.push_back(r.lParam);
        return values;
    }

    HWND window = nullptr;
    std::vector<JobMessage> received;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // The object pointer stored in the constructor; a message that arrives before it is stored
        // finds null.
        auto* self = reinterpret_cast<JobWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        const XHttpMessages& m = GetXHttpMessages();
        if (self && (message == m.start || message == m.progress || message == m.complete ||
                     message == m.err || message == m.errSys)) {
            self->received.push_back({message, wParam, lParam});
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

// Jobs this test program has started: the next id is one more.
int32_t jobsStarted = 0;

// StartAsync ids begin at 1 and rise by one per start, so jobsStarted tracks the next expected id
// across every test in the process. The count is raised even when a start fails, which keeps later
// expectations in step.
int32_t Start(const std::wstring& url, XWriteStream* destination, HWND owner,
              const wchar_t* agent = L"TestAgent") {
    int32_t id = -1;
    EXPECT_TRUE(XHttp::StartAsync(url.c_str(), destination, owner, agent, nullptr, &id));
    ++jobsStarted;
    EXPECT_EQ(id, jobsStarted);   // counted from 1 in the process
    return id;
}

TEST(XHttpJobTest, DownloadPostsStartProgressComplete) {
    const std::string body(20000, 'd');
    LoopbackHttpServer server([&](const SeenRequest&) { return Reply(200, "OK", body); });
    JobWindow owner;
    XMemoryWriteStream stream;
    const int32_t id = Start(Url(server, L"/version.ini"), &stream, owner.window);
    ASSERT_TRUE(owner.WaitForCompletion(id));
    const XHttpMessages& m = GetXHttpMessages();
    EXPECT_EQ(owner.Names(id), (std::vector<std::string>{"START", "PROGRESS", "COMPLETE"}));
    // START carries the content length, 20000.
    EXPECT_EQ(owner.Values(id, m.start), std::vector<LPARAM>{20000});
    const std::vector<LPARAM> progress = owner.Values(id, m.progress);
    ASSERT_FALSE(progress.empty());
    // Progress values rise strictly and end at the full 20000 bytes.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
    EXPECT_EQ(progress.back(), 20000);
    // COMPLETE carries 1 when the job succeeded.
    EXPECT_EQ(owner.Values(id, m.complete), std::vector<LPARAM>{1});
    EXPECT_EQ(StreamText(stream), body);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), "TestAgent");
}

TEST(XHttpJobTest, UnreachableServerPostsTheErrorPairAndNoStart) {
    JobWindow owner;
    const uint16_t port = LoopbackHttpServer::UnusedPort();
    const int32_t id = Start(L"http://127.0.0.1:" + std::to_wstring(port) + L"/", nullptr,
                             owner.window);
    ASSERT_TRUE(owner.WaitForCompletion(id));
    const XHttpMessages& m = GetXHttpMessages();
    // A failed connection posts no START. ERR carries the XHttp code, ERR_SYS the system code, and
    // COMPLETE 0.
    EXPECT_EQ(owner.Names(id), (std::vector<std::string>{"ERR", "ERR_SYS", "COMPLETE"}));
    EXPECT_EQ(owner.Values(id, m.err), std::vector<LPARAM>{LPARAM(XHTTP_ERR_SEND)});
    EXPECT_EQ(owner.Values(id, m.errSys), std::vector<LPARAM>{ERROR_INTERNET_CANNOT_CONNECT});
    EXPECT_EQ(owner.Values(id, m.complete), std::vector<LPARAM>{0});
}

TEST(XHttpJobTest, StatusFailureAndRefusingStream) {
    LoopbackHttpServer server([](const SeenRequest& request) {
        if (request.target == "/gone") return Reply(404, "Not Found", "no");
        return Reply(200, "OK", std::string(10000, 'r'));
    });
    JobWindow owner;
    const XHttpMessages& m = GetXHttpMessages();

    // Both jobs run at the same time, and each is waited for by its own id.
    const int32_t gone = Start(Url(server, L"/gone"), nullptr, owner.window);
    ShortStream small(100);
    const int32_t refused = Start(Url(server, L"/big"), &small, owner.window);
    ASSERT_TRUE(owner.WaitForCompletion(gone));
    ASSERT_TRUE(owner.WaitForCompletion(refused));

    EXPECT_EQ(owner.Names(gone), (std::vector<std::string>{"ERR", "ERR_SYS", "COMPLETE"}));
    EXPECT_EQ(owner.Values(gone, m.err), std::vector<LPARAM>{LPARAM(XHTTP_ERR_STATUS_4XX)});
    EXPECT_EQ(owner.Values(gone, m.complete), std::vector<LPARAM>{0});

    // The refused stream still sees START, because the request itself succeeded, before the write
    // failure is reported.
    EXPECT_EQ(owner.Names(refused), (std::vector<std::string>{"START", "ERR", "ERR_SYS", "COMPLETE"}));
    EXPECT_EQ(owner.Values(refused, m.err), std::vector<LPARAM>{LPARAM(XHTTP_ERR_STREAM_WRITE)});
    EXPECT_EQ(owner.Values(refused, m.complete), std::vector<LPARAM>{0});
    // The 100-byte stream refused the first write whole, so it counted nothing.
    EXPECT_EQ(small.size, 0);
}

TEST(XHttpJobTest, JobWithoutWindowStillRuns) {
    LoopbackHttpServer server([](const SeenRequest&) { return Reply(200, "OK", "quiet"); });
    // With no owner window the job has no one to post to, so the server's record is the only sign
    // that it ran. The loop polls that record for up to 30 s.
    Start(Url(server, L"/quiet"), nullptr, nullptr);
    const ULONGLONG end = GetTickCount64() + 30000;
    while (server.Requests().empty() && GetTickCount64() < end) Sleep(20);
    EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
