// A small HTTP/1.1 server on 127.0.0.1 for the tests of the HTTP client and its callers. It
// listens on a port the system picks, serves one connection at a time on its own thread,
// answers each request through the test's handler and closes the connection after the answer.
// Every request it read is kept, byte for byte, for the test to look at.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct SeenRequest {
    std::string method;
    std::string target;     // as sent on the request line
    std::vector<std::pair<std::string, std::string>> headers;   // in order, as sent
    std::string body;       // Content-Length bytes
    std::string raw;        // request line, headers and body as received
    // The first header of that name (case-insensitive), or "" when there is none.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct CannedReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendLength = true;      // a Content-Length header
    unsigned pauseBeforeMs = 0;  // before the status line
    unsigned pauseInBodyMs = 0;  // after the first half of the body
};

class LoopbackHttpServer {
public:
    using Handler = std::function<CannedReply(const SeenRequest&)>;
    // Starts listening; Port() is 0 when that failed.
    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return port; }
    // "http://127.0.0.1:<port>".
    std::wstring Base() const;
    std::vector<SeenRequest> Requests() const;

    // A port on 127.0.0.1 where nothing listens (bound by the system, then released).
    static uint16_t UnusedPort();

private:
    void Serve();
    void Answer(uintptr_t client);

    Handler handler;
    uintptr_t listener;
    uint16_t port = 0;
    std::thread thread;
    mutable std::mutex lock;
    std::vector<SeenRequest> requests;
};

// Decodes %XX escapes (and nothing else) of a URL's query value.
std::string PercentDecode(const std::string& text);
// The value of key in the query of target ("/path?a=1&b=2"), still escaped; false when absent.
bool QueryValue(const std::string& target, const std::string& key, std::string& value);
