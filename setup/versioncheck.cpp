/*
 * Runs at most one version check per window. CheckVersionAsync reads the local number, creates the
 * answer stream with two shares and starts the HTTP job. OnVersionCheckComplete copies the answer,
 * lets both shares go and calls the script. Every stream method takes the lock, so the job's
 * writes never overlap the window's Refuse or Content.
 */
#include "setup/versioncheck.h"

#include "common/buffer.h"
#include "setup/http.h"
#include "setup/inireader.h"
#include "setup/mainwnd.h"
#include "setup/pathutil.h"
#include "skin/console.h"

bool VersionAnswerStream::Write(const void* data, int64_t n) {
    std::lock_guard<std::mutex> guard(lock);
    // After Refuse, content is null, so each write returns false and position and size read as 0.
    return content && content->Write(data, n);
}

int64_t VersionAnswerStream::Seek(int64_t position) {
    std::lock_guard<std::mutex> guard(lock);
    return content ? content->Seek(position) : 0;
}

int64_t VersionAnswerStream::GetPosition() {
    std::lock_guard<std::mutex> guard(lock);
    return content ? content->GetPosition() : 0;
}

int64_t VersionAnswerStream::GetSize() {
    std::lock_guard<std::mutex> guard(lock);
    return content ? content->GetSize() : 0;
}

std::string VersionAnswerStream::Content() {
    std::lock_guard<std::mutex> guard(lock);
    return content && content->data
               ? std::string(reinterpret_cast<const char*>(content->data), size_t(content->size))
               : std::string();
}

void VersionAnswerStream::Refuse() {
    std::lock_guard<std::mutex> guard(lock);
    content.reset();
}

void VersionAnswerStream::Release() {
    // fetch_sub returns the count before it drops, so only the call that takes it from 1 to 0
    // deletes the stream.
    if (shares.fetch_sub(1) == 1) delete this;
}

SetupVersionCheck::~SetupVersionCheck() {
    if (!answer) return;
    // Refuse comes first, so the job's later writes fail instead of filling a stream that only the
    // job still holds.
    answer->Refuse();
    answer->Release();   // the job's share goes when it has ended
}

void CheckVersionAsync(CMainWnd& main, XString packageFile, const XString& section, const XString& key,
                       const XString& url, const XString& answerSection, const XString& answerKey) {
    SetupVersionCheck& check = main.versionCheck;
    if (check.requestId) return;   // one request at a time
    check.url = url;
    check.answerSection = answerSection;
    check.answerKey = answerKey;
    ToBackslashes(packageFile);
    XBuffer bytes;
    check.localVersion =
        main.package.ReadWholeFile(packageFile, bytes) ? GetIniIntFromBlock(bytes.data, bytes.size, section, key) : 0;
    if (check.localVersion == 0) return;
    const XString agent = main.config.nameEng + main.config.appVersion + L"(Setup)";
    auto* answer = new VersionAnswerStream();
    int32_t id = 0;
    // When the job cannot start, both shares are let go here, which deletes the stream.
    if (!XHttp::StartAsync(url, answer, main.window, agent, nullptr, &id)) {
        answer->Release();
        answer->Release();
        return;
    }
    check.answer = answer;
    check.requestId = id;
}

void OnVersionCheckComplete(CMainWnd& main, WPARAM request, LPARAM result) {
    SetupVersionCheck& check = main.versionCheck;
    // A message for another id, or one that arrives while no request runs, is ignored.
    if (!check.requestId || request != WPARAM(check.requestId)) return;
    // The job's last act was this message: both shares go.
    const std::string text = check.answer->Content();
    check.answer->Release();
    check.answer->Release();
    check.answer = nullptr;
    check.requestId = 0;
    if (!result) return;
    const int received = GetIniIntFromBlock(text.data(), int64_t(text.size()), check.answerSection, check.answerKey);
    if (received == 0) return;
    // Example: received 7 and local 5 run "OnCheckVersion(7, 5);".
    const XString call = FormatString(L"OnCheckVersion(%d, %d);", received, check.localVersion);
    main.skin.DoScript(call);
    XScriptDebugPrintf(L"%s", call.GetString());
}
