/*
 * Wraps WinINet for the setup engine. XHttp keeps the internet, connection and request handles
 * with the parsed URL, and its calls follow a fixed order: Open parses the URL and connects; then
 * either Get (OpenRequest, SendGet, ReadAnswerInfo) or BeginPost, Write and EndPost; then Read or
 * ReadAll until a zero count. Each failing step records errorCode and errorDetail through Fail and
 * returns false, so the caller reads both after the first false. StartAsync runs one download on
 * its own thread, which reports to the owner window through the registered messages and frees its
 * own job.
 */
#include "setup/http.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "common/strconv.h"

namespace {

// Request flags: reload, no cache write, keep connection, no UI, pragma no-cache.
constexpr DWORD XHTTP_REQUEST_FLAGS = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                      INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI |
                                      INTERNET_FLAG_PRAGMA_NOCACHE;
// Security flags of an https request that ignores certificate problems: revocation, unknown
// authority, wrong usage, invalid name, invalid date, redirects between http and https.
constexpr DWORD XHTTP_IGNORE_CERT_FLAGS = 0xF180;
// Posting START, COMPLETE and the error pair retries on a full queue for this long.
constexpr DWORD XHTTP_POST_RETRY_MS = 20;
// The retry loop gives up once the waits add up to 1000 ms, that is after 50 sleeps of 20 ms.
constexpr DWORD XHTTP_POST_RETRY_LIMIT_MS = 1000;

// Capacities of the buffers InternetCrackUrlA fills; each is passed as the matching length.
constexpr DWORD kSchemeSize = 32, kHostSize = 256, kUserSize = 128, kPasswordSize = 128,
                kPathSize = 2048, kExtraSize = 2048;

// Shared by every StartAsync call; the atomic pre-increment gives each job a distinct id, starting
// at 1.
std::atomic<int32_t> lastJobId{0};

// An empty text counts as written without calling the stream.
bool WriteText(XWriteStream& stream, const char* text) {
    const size_t n = strlen(text);
    return n == 0 || stream.Write(text, int64_t(n));
}

// "--" boundary CR LF, then the part's disposition with the name.
bool WritePartHead(XWriteStream& stream, const char* name) {
    // The chain stops at the first failed write; the callers add the rest of the part.
    return WriteText(stream, "--") && WriteText(stream, XHTTP_BOUNDARY) &&
           WriteText(stream, "\r\nContent-Disposition: form-data; name=\"") &&
           WriteText(stream, name) && WriteText(stream, "\"");
}

}  // namespace

// Fixed buffers that InternetCrackUrlA writes into; Open allocates them on the heap and Close
// frees them through url.reset.
struct XHttp::UrlParts {
    char scheme[kSchemeSize];
    char host[kHostSize];
    char user[kUserSize];
    char password[kPasswordSize];
    char path[kPathSize];
    char extra[kExtraSize];
    INTERNET_SCHEME schemeNumber = INTERNET_SCHEME_UNKNOWN;
    INTERNET_PORT port = 0;
};

const XHttpMessages& GetXHttpMessages() {
    // A function-local static: the names are registered once, on the first call, and every later
    // caller gets the same numbers.
    static const XHttpMessages messages = {
        RegisterWindowMessageW(L"WM_XHTTP_START"),
        RegisterWindowMessageW(L"WM_XHTTP_PROGRESS"),
        RegisterWindowMessageW(L"WM_XHTTP_COMPLETE"),
        RegisterWindowMessageW(L"WM_XHTTP_ERR"),
        RegisterWindowMessageW(L"WM_XHTTP_ERR_SYS"),
    };
    return messages;
}

XHttp::XHttp() noexcept = default;

XHttp::~XHttp() { Close(); }

void XHttp::Close() {
    errorCode = 0;
    errorDetail = 0;
    statusCode = 0;
    contentLength = -1;
    location.Empty();
    // Handles are closed child first (request, connection, then internet) and each is nulled, so a
    // second Close does nothing. A contentLength of -1 means unknown.
    for (HINTERNET* handle : {&request, &connection, &internet}) {
        if (*handle) InternetCloseHandle(*handle);
        *handle = nullptr;
    }
    url.reset();
}

void XHttp::SetOptions(const XHttpOptions& newOptions) { options = newOptions; }

bool XHttp::Fail(int32_t code, int32_t detail) {
    errorCode = code;
    errorDetail = detail;
    return false;
}

bool XHttp::Open(const wchar_t* text) {
    Close();
    // With nothrow new, an allocation failure becomes XHTTP_ERR_NO_MEMORY instead of an exception.
    url.reset(new (std::nothrow) UrlParts());
    if (!url) return Fail(XHTTP_ERR_NO_MEMORY);

    // Bytes outside 0x20-0x7F become %XX; spaces, '%' and '&' stay as they are.
    std::string utf8;
    // The text is converted to UTF-8 first, so each non-ASCII character becomes several escaped
    // bytes: "é" (bytes C3 A9) becomes "%C3%A9".
    Utf16ToUtf8(text, -1, utf8);
    std::string escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Bytes 0x20 to 0x7F are copied as they are; control bytes and bytes from 0x80 up are
        // escaped, so a tab (0x09) becomes "%09".
        if (byte >= 0x20 && byte <= 0x7F) {
            escaped += c;
        } else {
            char hex[4];
            // hex holds the three characters plus the terminator.
            snprintf(hex, sizeof hex, "%%%02X", byte);
            escaped += hex;
        }
    }

    // Each component gets its buffer and its capacity in characters, and InternetCrackUrlA copies
    // that part of the URL into it.
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszScheme = url->scheme;
    parts.dwSchemeLength = kSchemeSize;
    parts.lpszHostName = url->host;
    parts.dwHostNameLength = kHostSize;
    parts.lpszUserName = url->user;
    parts.dwUserNameLength = kUserSize;
    parts.lpszPassword = url->password;
    parts.dwPasswordLength = kPasswordSize;
    parts.lpszUrlPath = url->path;
    parts.dwUrlPathLength = kPathSize;
    parts.lpszExtraInfo = url->extra;
    parts.dwExtraInfoLength = kExtraSize;
    if (!InternetCrackUrlA(escaped.c_str(), DWORD(escaped.size()), 0, &parts))
        return Fail(XHTTP_ERR_CRACK_URL, int32_t(GetLastError()));
    url->schemeNumber = parts.nScheme;
    url->port = parts.nPort;

    // The flags are rebuilt from the current options on each Open, so SetOptions must come before
    // Open to affect them.
    requestFlags = XHTTP_REQUEST_FLAGS;
    if (options.noAutoRedirect) requestFlags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (url->schemeNumber == INTERNET_SCHEME_HTTPS) requestFlags |= INTERNET_FLAG_SECURE;

    // PRECONFIG takes the proxy setup from the system's settings.
    internet = InternetOpenW(options.agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet) return Fail(XHTTP_ERR_INTERNET_OPEN, int32_t(GetLastError()));
    const struct {
        DWORD option;
        int32_t value;
    } settings[] = {{INTERNET_OPTION_CONNECT_TIMEOUT, options.connectTimeout},
                    {INTERNET_OPTION_RECEIVE_TIMEOUT, options.receiveTimeout},
                    {INTERNET_OPTION_CONNECT_RETRIES, options.connectRetries}};
    // The settings go onto the internet handle, from which the connection and request handles are
    // created.
    for (const auto& setting : settings) {
        DWORD value = DWORD(setting.value);
        InternetSetOptionW(internet, setting.option, &value, sizeof value);
    }
    // Zero keeps WinINet's default. The null handle makes the limit apply to the whole process.
    if (options.connectionsPerServer != 0) {
        DWORD value = DWORD(options.connectionsPerServer);
        InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &value, sizeof value);
    }

    // Empty user or password buffers become null, so credentials are sent only when the URL holds
    // them.
    connection = InternetConnectA(internet, url->host, url->port,
                                  url->user[0] ? url->user : nullptr,
                                  url->password[0] ? url->password : nullptr,
                                  INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) return Fail(XHTTP_ERR_CONNECT, int32_t(GetLastError()));
    return true;
}

bool XHttp::OpenRequest(const char* verb) {
    // Needs a successful Open. An earlier request handle is closed first, so Get or BeginPost can
    // be repeated on the same connection.
    if (!connection || !url) return Fail(XHTTP_ERR_NOT_OPEN);
    if (request) {
        InternetCloseHandle(request);
        request = nullptr;
    }
    // The extra info (query and fragment) that InternetCrackUrlA split off is appended back to the
    // path.
    std::string path = url->path;
    path += url->extra;
    const char* accept[] = {"*/*", nullptr};
    request = HttpOpenRequestA(connection, verb, path.c_str(), nullptr, nullptr, accept,
                               requestFlags, 0);
    if (!request) return Fail(XHTTP_ERR_OPEN_REQUEST, int32_t(GetLastError()));
    // Also on the request: not every WinINet hands the internet handle's time-out down to it.
    DWORD receiveTimeout = DWORD(options.receiveTimeout);
    InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeout,
                       sizeof receiveTimeout);
    // Read, add the flags, write back, so flags WinINet already set on the request are kept.
    if (url->schemeNumber == INTERNET_SCHEME_HTTPS && options.ignoreCertificateProblems) {
        DWORD flags = 0;
        DWORD size = sizeof flags;
        InternetQueryOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size);
        flags |= XHTTP_IGNORE_CERT_FLAGS;
        InternetSetOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    // A length of -1 lets WinINet measure the null-terminated text. REPLACE with ADD replaces a
    // header of the same name or adds it when there is none.
    if (!options.extraHeaders.IsEmpty() &&
        !HttpAddRequestHeadersW(request, options.extraHeaders, DWORD(-1),
                                HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD))
        return Fail(XHTTP_ERR_HEADERS, int32_t(GetLastError()));
    return true;
}

// Only the first instance (index 0) is read. size comes back in bytes and is divided by
// sizeof(wchar_t) to get characters.
XString XHttp::QueryHeader(DWORD query, bool* found) {
    wchar_t buffer[2048];
    DWORD size = sizeof buffer;
    DWORD index = 0;
    *found = HttpQueryInfoW(request, query, buffer, &size, &index) != FALSE;
    if (!*found) return XString();
    return XString(buffer, int(size / sizeof(wchar_t)));
}

bool XHttp::SendGet() {
    if (!HttpSendRequestW(request, nullptr, 0, nullptr, 0))
        return Fail(XHTTP_ERR_SEND, int32_t(GetLastError()));
    // One credentials dialog when a proxy asks for them; no second retry.
    if (options.askProxyCredentials && options.ownerWindow) {
        DWORD status = 0;
        DWORD size = sizeof status;
        DWORD index = 0;
        // The status is queried as a number; only a 407 opens the dialog.
        if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                           &size, &index) &&
            status == HTTP_STATUS_PROXY_AUTH_REQ) {
            const DWORD answer = InternetErrorDlg(
                options.ownerWindow, request, ERROR_INTERNET_INCORRECT_PASSWORD,
                FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
                    FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
                nullptr);
            // Only a force-retry answer resends; any other answer keeps the first response.
            if (answer == ERROR_INTERNET_FORCE_RETRY &&
                !HttpSendRequestW(request, nullptr, 0, nullptr, 0))
                return Fail(XHTTP_ERR_SEND, int32_t(GetLastError()));
        }
    }
    return true;
}

bool XHttp::ReadAnswerInfo() {
    bool found = false;
    const XString length = QueryHeader(HTTP_QUERY_CONTENT_LENGTH, &found);
    // contentLength stays -1 when the header is missing, does not parse, or is negative; a header
    // of "1234" gives 1234.
    contentLength = -1;
    if (found) {
        wchar_t* end = nullptr;
        const long long value = wcstoll(length, &end, 10);
        if (end != length.GetString() && value >= 0) contentLength = value;
    }
    const XString status = QueryHeader(HTTP_QUERY_STATUS_CODE, &found);
    if (!found) return Fail(XHTTP_ERR_STATUS, int32_t(GetLastError()));
    statusCode = int32_t(wcstol(status, nullptr, 10));
    // The first digit of the status text picks the case: "204" succeeds, "302" succeeds only with
    // noAutoRedirect and otherwise fails with the 3XX code, and "404" fails with the 4XX code.
    switch (status.IsEmpty() ? L'\0' : status.GetAt(0)) {
    case L'2':
    case L'3': {
        const XString where = QueryHeader(HTTP_QUERY_LOCATION, &found);
        // Location is kept for 2xx and 3xx answers alike, so a caller using noAutoRedirect can
        // follow it.
        if (found) location = where;
        if (status.GetAt(0) == L'2' || options.noAutoRedirect) return true;
        return Fail(XHTTP_ERR_STATUS_3XX);
    }
    case L'1': return Fail(XHTTP_ERR_STATUS_1XX);
    case L'4': return Fail(XHTTP_ERR_STATUS_4XX);
    case L'5': return Fail(XHTTP_ERR_STATUS_5XX);
    default: return Fail(XHTTP_ERR_STATUS_OTHER);
    }
}

// Each step runs only when the previous one succeeded, so the error fields hold the first failure.
bool XHttp::Get() {
    return OpenRequest("GET") && SendGet() && ReadAnswerInfo();
}

bool XHttp::BeginPost(uint32_t bodyLength) {
    if (!OpenRequest("POST")) return false;
    XString headers;
    // Announces the body length and the multipart boundary. The body is then written with Write,
    // built from AddFormField, AddFormFile and EndForm.
    headers.Format(L"Content-Size: %u\r\nContent-Type: multipart/form-data; boundary=%s\r\n",
                   unsigned(bodyLength), Utf8ToUtf16(XHTTP_BOUNDARY).c_str());
    if (!HttpAddRequestHeadersW(request, headers, DWORD(-1),
                                HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD))
        return Fail(XHTTP_ERR_HEADERS, int32_t(GetLastError()));
    INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof buffers;
    // dwBufferTotal tells WinINet the body length in advance; the bytes passed to Write are meant
    // to add up to bodyLength.
    buffers.dwBufferTotal = bodyLength;
    if (!HttpSendRequestExW(request, &buffers, nullptr, HSR_INITIATE, 0))
        return Fail(XHTTP_ERR_SEND_EX, int32_t(GetLastError()));
    return true;
}

bool XHttp::Write(const void* data, uint32_t length) {
    if (!request) return Fail(XHTTP_ERR_NOT_OPEN);
    DWORD written = 0;
    if (!InternetWriteFile(request, data, length, &written))
        return Fail(XHTTP_ERR_WRITE, int32_t(GetLastError()));
    return true;
}

// Finishes the POST begun by BeginPost; the answer is then read with Read.
bool XHttp::EndPost() {
    if (!request) return Fail(XHTTP_ERR_NOT_OPEN);
    if (!HttpEndRequestW(request, nullptr, HSR_INITIATE, 0))
        return Fail(XHTTP_ERR_END_REQUEST, int32_t(GetLastError()));
    return true;
}

bool XHttp::Read(void* buffer, uint32_t* read) {
    *read = 0;
    if (!request) return Fail(XHTTP_ERR_NOT_OPEN);
    DWORD available = 0;
    // InternetQueryDataAvailable waits until data arrives or the answer ends. Its count is not
    // used: the read always asks for a full XHTTP_PIECE.
    if (!InternetQueryDataAvailable(request, &available, 0, 0))
        return Fail(XHTTP_ERR_QUERY_DATA, int32_t(GetLastError()));
    DWORD count = 0;
    // Success with a zero count means the answer is complete.
    if (!InternetReadFile(request, buffer, XHTTP_PIECE, &count))
        return Fail(XHTTP_ERR_READ, int32_t(GetLastError()));
    *read = count;
    return true;
}

bool XHttp::ReadAll(std::string& text) {
    text.clear();
    char piece[XHTTP_PIECE];
    for (;;) {
        uint32_t count = 0;
        if (!Read(piece, &count)) return false;
        if (count == 0) return true;
        // strnlen stops at the first zero byte, so a piece holding a NUL contributes only the
        // bytes before it.
        text.append(piece, strnlen(piece, count));
        // A sizeLimit of 0 means no limit. The test is >=, so with a limit of 100 an answer of
        // exactly 100 bytes already fails.
        if (options.sizeLimit != 0 && text.size() >= size_t(uint32_t(options.sizeLimit)))
            return Fail(XHTTP_ERR_SIZE_LIMIT);
    }
}

bool XHttp::DownloadTo(const wchar_t* address, XWriteStream& stream) {
    // Options set earlier are replaced by the defaults for every download.
    SetOptions(XHttpOptions());
    if (!Open(address) || !Get()) return false;
    uint8_t piece[XHTTP_PIECE];
    uint64_t total = 0;
    for (;;) {
        uint32_t count = 0;
        if (!Read(piece, &count)) return false;
        if (count == 0) return true;
        if (!stream.Write(piece, count)) return Fail(XHTTP_ERR_STREAM_WRITE);
        total += count;
        if (options.sizeLimit != 0 && total >= uint64_t(uint32_t(options.sizeLimit)))
            return Fail(XHTTP_ERR_SIZE_LIMIT);
    }
}

// A field part is the head, a blank line, the value, then CR LF. Name "a" with value "1" gives
// "--", the boundary, CR LF, Content-Disposition: form-data; name="a", two CR LF, "1", CR LF.
bool XHttp::AddFormField(XWriteStream& stream, const char* name, const char* value) {
    return WritePartHead(stream, name) && WriteText(stream, "\r\n\r\n") &&
           WriteText(stream, value) && WriteText(stream, "\r\n");
}

bool XHttp::AddFormFile(XWriteStream& stream, const char* name, const void* data,
                        uint32_t length, const char* fileName) {
    // A file part adds the filename parameter after the name. Empty data skips the stream write.
    return WritePartHead(stream, name) && WriteText(stream, "; filename=\"") &&
           WriteText(stream, fileName) && WriteText(stream, "\"\r\n\r\n") &&
           (length == 0 || stream.Write(data, length)) && WriteText(stream, "\r\n");
}

bool XHttp::EndForm(XWriteStream& stream) {
    // The closing boundary carries "--" after it and ends the body.
    return WriteText(stream, "--") && WriteText(stream, XHTTP_BOUNDARY) &&
           WriteText(stream, "--");
}

// The asynchronous job: owned by its thread from the start of the thread on.
namespace {

// Allocated by StartAsync and deleted by JobThread. destination is not owned, so it has to outlive
// the job.
struct XHttpJob {
    XString url;
    XWriteStream* destination = nullptr;
    HWND owner = nullptr;
    XHttpOptions options;
    int32_t id = 0;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
};

// Posts with retries while the receiver's queue is full.
void PostWithRetry(const XHttpJob& job, UINT message, LPARAM lParam) {
    // Without an owner nothing is posted, but the job still runs.
    if (!job.owner) return;
    DWORD waited = 0;
    // Retries only while the failure is a full queue. Any other error ends the loop at once, as
    // does reaching the 1000 ms budget.
    while (!PostMessageW(job.owner, message, WPARAM(job.id), lParam) &&
           GetLastError() == ERROR_NOT_ENOUGH_QUOTA && waited < XHTTP_POST_RETRY_LIMIT_MS) {
        Sleep(XHTTP_POST_RETRY_MS);
        waited += XHTTP_POST_RETRY_MS;
    }
}

void PostErrorPair(const XHttpJob& job, int32_t code, int32_t detail) {
    const XHttpMessages& messages = GetXHttpMessages();
    // Code and detail go out as two messages in this order, each with the job id as wParam.
    PostWithRetry(job, messages.err, LPARAM(code));
    PostWithRetry(job, messages.errSys, LPARAM(detail));
}

// The job's work; true when the whole answer was received.
bool RunJob(const XHttpJob& job) {
    const XHttpMessages& messages = GetXHttpMessages();
    XHttp http;
    http.SetOptions(job.options);
    if (!http.Open(job.url) || !http.Get()) {
        PostErrorPair(job, http.errorCode, http.errorDetail);
        return false;
    }
    // START carries the content length, -1 when the server gave none.
    PostWithRetry(job, messages.start, LPARAM(http.contentLength));
    uint8_t piece[XHTTP_PIECE];
    int64_t total = 0;
    for (;;) {
        uint32_t count = 0;
        if (!http.Read(piece, &count)) {
            PostErrorPair(job, http.errorCode, http.errorDetail);
            return false;
        }
        if (count == 0) return true;
        // With a null destination the answer is read and counted, then discarded.
        if (job.destination && !job.destination->Write(piece, count)) {
            PostErrorPair(job, XHTTP_ERR_STREAM_WRITE, 0);
            return false;
        }
        total += count;
        // Progress is posted once, without retries, so a full queue drops it. lParam is the
        // running byte total.
        if (job.owner) PostMessageW(job.owner, messages.progress, WPARAM(job.id), LPARAM(total));
    }
}

DWORD WINAPI JobThread(void* parameter) {
    XHttpJob* job = static_cast<XHttpJob*>(parameter);
    const bool complete = RunJob(*job);
    // COMPLETE follows every run: 1 after the whole answer, 0 after an error, whose pair of
    // messages was posted before it.
    PostWithRetry(*job, GetXHttpMessages().complete, complete ? 1 : 0);
    // The thread closes its own handle and frees the job, so StartAsync's caller never touches the
    // job once it has started.
    CloseHandle(job->thread);
    delete job;
    return 0;
}

}  // namespace

bool XHttp::StartAsync(const wchar_t* address, XWriteStream* destination, HWND owner,
                       const wchar_t* agent, const XHttpOptions* jobOptions, int32_t* jobId) {
    XHttpJob* job = new (std::nothrow) XHttpJob();
    if (!job) return false;
    job->url = address;
    job->destination = destination;
    job->owner = owner;
    // A non-null agent overrides the agent in the copied options.
    if (jobOptions) job->options = *jobOptions;
    if (agent) job->options.agent = agent;
    // The id is handed back before the thread starts, so the caller can match the job's first
    // message.
    job->id = ++lastJobId;
    if (jobId) *jobId = job->id;
    // Started suspended so that the job holds its thread's handle before the thread runs.
    job->thread = CreateThread(nullptr, 0, JobThread, job, CREATE_SUSPENDED, &job->threadId);
    // When the thread cannot be created, the job is freed and no message is posted.
    if (!job->thread) {
        delete job;
        return false;
    }
    ResumeThread(job->thread);
    return true;
}
