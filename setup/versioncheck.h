// The version check of "CheckVersionAsync@ssssss": the local version number is read from an
// INI file of the package; when it is not 0, the URL is fetched by the HTTP client's
// asynchronous job, and the window's WM_XHTTP_COMPLETE handler reads the received number from
// the answer (an INI text) under the answer section and key kept at the start. A received
// number that is not 0 runs "OnCheckVersion(received, local);".
//
// One request runs at a time. Its answer goes into a stream of its own, shared by the window
// and the job: a window that goes while the job runs frees what was received and makes the
// stream refuse the rest (the job then ends with its error messages); the job never writes
// into freed memory.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/stream.h"
#include "common/xstring.h"
#include "setup/memstream.h"

class CMainWnd;

// The answer of one request. Created with two shares, the window's and the job's; the last
// Release deletes it.
class VersionAnswerStream : public XWriteStream {
public:
    VersionAnswerStream() = default;
    bool Write(const void* data, int64_t n) override;
    int64_t Seek(int64_t position) override;
    int64_t GetPosition() override;
    int64_t GetSize() override;
    // A copy of what was received.
    std::string Content();
    // Frees what was received; every later write fails.
    void Refuse();
    void Release();

private:
    ~VersionAnswerStream() override = default;
    std::mutex lock;
    std::unique_ptr<XMemoryWriteStream> content = std::make_unique<XMemoryWriteStream>();   // null once refused
    std::atomic<int> shares{2};
};

// The setup window's version-check state.
struct SetupVersionCheck {
    SetupVersionCheck() = default;
    SetupVersionCheck(const SetupVersionCheck&) = delete;
    SetupVersionCheck& operator=(const SetupVersionCheck&) = delete;
    // A request still running gives up its stream (see above).
    ~SetupVersionCheck();

    XString url, answerSection, answerKey;
    int localVersion = 0;
    int32_t requestId = 0;                   // of the running request; 0 when none runs
    VersionAnswerStream* answer = nullptr;   // the running request's answer
};

// The work of "CheckVersionAsync@ssssss". Nothing is requested while a request runs, when the
// package file cannot be read or parsed, or when its number is 0.
void CheckVersionAsync(CMainWnd& main, XString packageFile, const XString& section, const XString& key,
                       const XString& url, const XString& answerSection, const XString& answerKey);
// The window's WM_XHTTP_COMPLETE handler (installed through SetHttpCompleteFunction):
// request is the job id, result 1 when the whole answer arrived.
void OnVersionCheckComplete(CMainWnd& main, WPARAM request, LPARAM result);
