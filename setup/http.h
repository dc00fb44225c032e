// XHttp: the setup engine's HTTP client over WinINet. One object handles one URL: open, one
// request (a GET, or a POST of a multipart/form-data body), read the answer, close. Each
// failing step returns false and leaves an error code (family 0xBAD7xxxx) and a Win32 detail in
// the object; the status code and content length stay readable after a status failure.
//
// XHttp::StartAsync runs a GET on a thread of its own and reports to a window through the
// registered messages of XHttpMessages (wParam: the job id, counted from 1 in the process).
// An XHttp object is used by one thread at a time.
#pragma once
#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/stream.h"
#include "common/xstring.h"

// Error codes.
constexpr int32_t XHTTP_ERR_CRACK_URL = int32_t(0xBAD70001);        // detail: Win32 error
constexpr int32_t XHTTP_ERR_INTERNET_OPEN = int32_t(0xBAD70002);
constexpr int32_t XHTTP_ERR_CONNECT = int32_t(0xBAD70003);
constexpr int32_t XHTTP_ERR_NOT_OPEN = int32_t(0xBAD70004);         // no connection or request
constexpr int32_t XHTTP_ERR_OPEN_REQUEST = int32_t(0xBAD70005);
constexpr int32_t XHTTP_ERR_SEND = int32_t(0xBAD70006);             // detail: Win32 error
constexpr int32_t XHTTP_ERR_STATUS = int32_t(0xBAD70007);           // status unreadable
constexpr int32_t XHTTP_ERR_STATUS_1XX = int32_t(0xBAD70008);
constexpr int32_t XHTTP_ERR_STATUS_3XX = int32_t(0xBAD70009);
constexpr int32_t XHTTP_ERR_STATUS_4XX = int32_t(0xBAD70010);
constexpr int32_t XHTTP_ERR_STATUS_5XX = int32_t(0xBAD70011);
constexpr int32_t XHTTP_ERR_STATUS_OTHER = int32_t(0xBAD70012);
constexpr int32_t XHTTP_ERR_QUERY_DATA = int32_t(0xBAD70013);
constexpr int32_t XHTTP_ERR_READ = int32_t(0xBAD70014);
constexpr int32_t XHTTP_ERR_NO_MEMORY = int32_t(0xBAD70018);        // URL buffers
constexpr int32_t XHTTP_ERR_STREAM_WRITE = int32_t(0xBAD70020);
constexpr int32_t XHTTP_ERR_SIZE_LIMIT = int32_t(0xBAD70021);
constexpr int32_t XHTTP_ERR_HEADERS = int32_t(0xBAD70022);
constexpr int32_t XHTTP_ERR_SEND_EX = int32_t(0xBAD70023);
constexpr int32_t XHTTP_ERR_WRITE = int32_t(0xBAD70024);
constexpr int32_t XHTTP_ERR_END_REQUEST = int32_t(0xBAD70025);

// An answer may not reach this many bytes (0 in the options: no limit).
constexpr int32_t XHTTP_DEFAULT_SIZE_LIMIT = 31457280;   // 30 MiB
// The piece Read, DownloadTo and the asynchronous job take at a time.
constexpr uint32_t XHTTP_PIECE = 4096;
// The boundary of the multipart bodies (each part starts with "--" and this text).
constexpr char XHTTP_BOUNDARY[] = "--==XHTTP_BOUNDARY_2848588jklJKL";

// The request options; the defaults are the ones every caller starts from.
struct XHttpOptions {
    XString agent = L"XHttp";
    int32_t connectTimeout = 10000;      // ms
    int32_t receiveTimeout = 10000;      // ms
    int32_t connectRetries = 5;
    int32_t connectionsPerServer = 0;    // 0: not set; else set for the whole process
    bool noAutoRedirect = false;         // a 3xx answer is kept (its Location readable)
    int32_t sizeLimit = XHTTP_DEFAULT_SIZE_LIMIT;
    bool ignoreCertificateProblems = false;
    XString extraHeaders;                // "Name: value\r\n" lines added to each request
    bool askProxyCredentials = false;    // with ownerWindow: one credentials dialog on 407
    HWND ownerWindow = nullptr;
};

// The registered messages of the asynchronous job (registered on first use).
//   start     wParam job id, lParam content length (-1 unknown)
//   progress  wParam job id, lParam bytes received so far
//   complete  wParam job id, lParam 1 when the whole answer arrived, else 0
//   err       wParam job id, lParam error code (0xBAD7xxxx)
//   errSys    wParam job id, lParam Win32 error detail
struct XHttpMessages {
    UINT start = 0;       // "WM_XHTTP_START"
    UINT progress = 0;    // "WM_XHTTP_PROGRESS"
    UINT complete = 0;    // "WM_XHTTP_COMPLETE"
    UINT err = 0;         // "WM_XHTTP_ERR"
    UINT errSys = 0;      // "WM_XHTTP_ERR_SYS"
};
const XHttpMessages& GetXHttpMessages();

class XHttp {
public:
    XHttp() noexcept;
    ~XHttp();
    XHttp(const XHttp&) = delete;
    XHttp& operator=(const XHttp&) = delete;

    // Clears error, content length, status and location, closes the request, connection and
    // internet handles in that order and frees the URL buffers.
    void Close();
    void SetOptions(const XHttpOptions& options);
    const XHttpOptions& GetOptions() const { return options; }

    // Parses the URL (its UTF-8 bytes outside 0x20-0x7F sent as %XX; nothing else escaped) and
    // connects to its host and port. Closes first.
    bool Open(const wchar_t* url);
    // Sends a GET and reads the answer's status: 2xx succeeds; 3xx succeeds only with the
    // no-redirect option; the Location header is kept for 2xx and 3xx.
    bool Get();
    // Opens a POST of a multipart/form-data body of bodyLength bytes and starts sending it.
    bool BeginPost(uint32_t bodyLength);
    // Sends body bytes (one InternetWriteFile call).
    bool Write(const void* data, uint32_t length);
    // Ends the POST (HttpEndRequestW); the answer can be read after it.
    bool EndPost();
    // One piece of the answer, at most XHTTP_PIECE bytes into buffer; *read 0 means the end.
    bool Read(void* buffer, uint32_t* read);
    // The whole answer as text: each piece up to its first zero byte. False when the text
    // reaches the size limit (XHTTP_ERR_SIZE_LIMIT) or a read fails.
    bool ReadAll(std::string& text);
    // A complete synchronous GET of url into stream with the default options (agent "XHttp").
    // False when a step fails, the stream refuses a piece or the total reaches the size limit.
    bool DownloadTo(const wchar_t* url, XWriteStream& stream);

    // Starts a GET of url on a new thread that writes the answer into destination (may be
    // null) and reports to owner (may be null: nothing is posted) through XHttpMessages. The
    // options (default when null) are copied with their agent replaced by agent (when not
    // null). *jobId receives the job's id. The caller keeps destination alive until the
    // complete message. False when the thread cannot be started.
    static bool StartAsync(const wchar_t* url, XWriteStream* destination, HWND owner,
                           const wchar_t* agent, const XHttpOptions* options, int32_t* jobId);

    // Multipart body building into a stream (the caller's XMemoryWriteStream); texts are
    // written as the bytes given. False when the stream refuses a write.
    static bool AddFormField(XWriteStream& stream, const char* name, const char* value);
    static bool AddFormFile(XWriteStream& stream, const char* name, const void* data,
                            uint32_t length, const char* fileName);
    static bool EndForm(XWriteStream& stream);

    // Readable after each step.
    int32_t errorCode = 0;
    int32_t errorDetail = 0;
    int32_t statusCode = 0;
    int64_t contentLength = -1;   // -1 when the answer gives none
    XString location;

private:
    struct UrlParts;
    bool Fail(int32_t code, int32_t detail = 0);
    bool OpenRequest(const char* verb);
    bool SendGet();
    bool ReadAnswerInfo();
    XString QueryHeader(DWORD query, bool* found);

    HINTERNET internet = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    std::unique_ptr<UrlParts> url;
    DWORD requestFlags = 0;
    XHttpOptions options;
};
