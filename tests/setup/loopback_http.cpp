#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/setup/loopback_http.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

// Timeouts keep a stalled client from holding the single serving thread indefinitely.
constexpr DWORD kSocketTimeoutMs = 15000;
constexpr size_t kMostHeaderBytes = 65536;

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && _strnicmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// send takes an int length, so data goes in pieces of at most 1 MiB, and a partial send advances
// by what was accepted.
bool SendAll(SOCKET s, const char* data, size_t n) {
    while (n > 0) {
        const int piece = int(std::min<size_t>(n, 1 << 20));
        const int sent = send(s, data, piece, 0);
        if (sent <= 0) return false;
        data += sent;
        n -= size_t(sent);
    }
    return true;
}

std::string Trim(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    return text.substr(a, b - a);
}

}  // namespace

std::string SeenRequest::Header(const std::string& name) const {
    for (const auto& header : headers)
        if (SameName(header.first, name)) return header.second;
    return std::string();
}

bool SeenRequest::HasHeader(const std::string& name) const {
    for (const auto& header : headers)
        if (SameName(header.first, name)) return true;
    return false;
}

// On any failure port stays 0 and no thread starts.
LoopbackHttpServer::LoopbackHttpServer(Handler h) : handler(std::move(h)), listener(INVALID_SOCKET) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname then reads the chosen port back.
    address.sin_port = 0;
    int size = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        closesocket(s);
        return;
    }
    // listener is set before the thread starts, since Serve reads it straight away.
    listener = s;
    port = ntohs(address.sin_port);
    // The thread captures this, so the object must stay in place; copying is deleted.
    thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    if (listener != INVALID_SOCKET) closesocket(SOCKET(listener));
    if (thread.joinable()) thread.join();
    WSACleanup();
}

std::wstring LoopbackHttpServer::Base() const {
    return L"http://127.0.0.1:" + std::to_wstring(port);
}

std::vector<SeenRequest> LoopbackHttpServer::Requests() const {
    // The list is copied under the lock because the serving thread may append at any time.
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

// The port is free once the socket closes, so something else may take it before the test uses it.
uint16_t LoopbackHttpServer::UnusedPort() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    uint16_t found = 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            found = ntohs(address.sin_port);
        closesocket(s);
    }
    WSACleanup();
    return found;
}

void LoopbackHttpServer::Serve() {
    for (;;) {
        SOCKET client = accept(SOCKET(listener), nullptr, nullptr);
        if (client == INVALID_SOCKET) return;   // the listener was closed
        const DWORD timeout = kSocketTimeoutMs;
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        // The next accept waits until Answer returns, so connections are served strictly in turn.
        Answer(client);
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

void LoopbackHttpServer::Answer(uintptr_t socketValue) {
    const SOCKET client = SOCKET(socketValue);
    std::string raw;
    size_t headerEnd = std::string::npos;
    char buffer[65536];
    while ((headerEnd = raw.find("\r\n\r\n")) == std::string::npos) {
        // The cap is checked before each recv, so the head can reach one buffer past 64 KiB.
        // Giving up closes the connection without a reply.
        if (raw.size() > kMostHeaderBytes) return;
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        raw.append(buffer, size_t(got));
    }
    SeenRequest request;
    const std::string head = raw.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = requestLine.rfind(' ');
    // The target is everything between the first and last space, so "GET /a b HTTP/1.1" gives "/a
    // b". A line with fewer than two spaces gets no reply.
    if (space1 == std::string::npos || space2 <= space1) return;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        size_t end = head.find("\r\n", at);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        const size_t colon = line.find(':');
        // Lines without a colon are skipped, names are kept as sent and values are trimmed.
        if (colon != std::string::npos)
            request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        at = end + 2;
    }
    // A missing or non-numeric Content-Length reads as 0.
    const size_t length = size_t(strtoull(request.Header("Content-Length").c_str(), nullptr, 10));
    const size_t bodyStart = headerEnd + 4;
    while (raw.size() < bodyStart + length) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        // If the peer closes or times out first, body holds only what arrived.
        if (got <= 0) break;
        raw.append(buffer, size_t(got));
    }
    request.body = raw.substr(bodyStart, length);
    request.raw = raw;
    // The handler runs on the serving thread, and Requests() shows the request only after the
    // handler returns.
    const CannedReply reply = handler(request);
    {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(std::move(request));
    }

    if (reply.pauseBeforeMs) Sleep(reply.pauseBeforeMs);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& header : reply.headers) out += header.first + ": " + header.second + "\r\n";
    // With sendLength off, only the closed connection marks the end of the body.
    if (reply.sendLength) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!SendAll(client, out.data(), out.size())) return;
    // The body is split at size/2, so a 5-byte body goes out as 2 bytes, the pause, then 3 bytes.
    const size_t half = reply.pauseInBodyMs ? reply.body.size() / 2 : reply.body.size();
    if (!SendAll(client, reply.body.data(), half)) return;
    if (reply.pauseInBodyMs) {
        Sleep(reply.pauseInBodyMs);
        SendAll(client, reply.body.data() + half, reply.body.size() - half);
    }
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Two hex digits become one byte, so "%2F" becomes '/'; '+' and malformed escapes are
            // copied unchanged.
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool QueryValue(const std::string& target, const std::string& key, std::string& value) {
    const size_t question = target.find('?');
    if (question == std::string::npos) return false;
    size_t at = question + 1;
    // The first pair whose key matches exactly wins, and pairs without '=' are skipped; for
    // "/p?a=1&b=2" and key b the value is "2".
    while (at <= target.size()) {
        size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.substr(0, equals) == key) {
            value = pair.substr(equals + 1);
            return true;
        }
        at = end + 1;
    }
    return false;
}
