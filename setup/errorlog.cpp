/*
 * Builds and sends the error-log request: MakeErrorLogText appends memory and executable-size
 * notes to the text, MakeErrorLogUrl percent-encodes every query value, and SendErrorLog sends the
 * result to the log server.
 */
#include "setup/errorlog.h"

#include <windows.h>

#include <string>

#include "common/strconv.h"
#include "setup/builddate.h"
#include "setup/http.h"
#include "setup/logserver.h"
#include "setup/memstream.h"
#include "setup/pathutil.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

XString PercentEncodeQueryValue(const XString& value) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::string utf8;
    Utf16ToUtf8(value.GetString(), value.GetLength(), utf8);
    std::wstring out;
    // Each UTF-8 byte yields at most three characters, so one reservation covers the loop.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += wchar_t(c);
        } else {
            out += L'%';
            // High nibble first; e.g. a space (0x20) becomes "%20", and 'é', UTF-8 0xC3 0xA9,
            // becomes "%C3%A9".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return XString(out);
}

XString MakeErrorLogText(const XString& text, const XString& exePath) {
    XString log = text;
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory))
        log.AppendFormat(L"(mem:%d/%d)", int32_t(memory.ullAvailPhys / kMiB),
                         int32_t(memory.ullTotalPhys / kMiB));
    else
        log.AppendFormat(L"(mem:%d/%d)", 0, 0);

    int32_t size = -1;
    // Opened with no access rights and no sharing; any failure to open or measure leaves size at
    // -1.
    HANDLE file = CreateFileW(exePath, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER bytes{};
        if (GetFileSizeEx(file, &bytes)) size = int32_t(bytes.QuadPart);
        CloseHandle(file);
    }
    log.AppendFormat(L"(%s, size:%dbytes)", GetFileNamePart(exePath).GetString(), size);
    return log;
}

XString MakeErrorLogUrl(const XString& base, const XString& name, const XString& buildDate,
                        const XString& version, const XString& log) {
    return base + L"/error/app.php?name=" + PercentEncodeQueryValue(name) + L"&buildDate=" +
           PercentEncodeQueryValue(buildDate) + L"&version=" + PercentEncodeQueryValue(version) +
           L"&log=" + PercentEncodeQueryValue(log);
}

bool SendErrorLog(const XString& name, const XString& version, const XString& text) {
    const XString base = GetLogServerBase();
    // No server configured: nothing is built or sent, yet the result is still true.
    if (base.IsEmpty()) return true;
    const XString log = MakeErrorLogText(text, GetModulePath());
    XMemoryWriteStream answer;
    XHttp http;
    // The call returns once the request ends; the answer stream and the download result are both
    // discarded.
    http.DownloadTo(MakeErrorLogUrl(base, name, GetBuildDate(), version, log), answer);
    return true;
}
