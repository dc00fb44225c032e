// The network built-ins against a loopback server: "TouchURL@ss" sends one GET with the given
// agent, and "CheckVersionAsync@ssssss" compares the package's version number with the one
// the answer carries under the answer section and key, running "OnCheckVersion(%d, %d);"
// (seen on the script debug console); one request at a time, none for a local number of 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

#include "setup/builtins.h"
#include "setup/hooks.h"
#include "setup/versioncheck.h"
#include "tests/setup/boxes.h"
#include "tests/setup/builtin_call.h"
#include "tests/setup/loopback_http.h"
#include "tests/setup/process_util.h"
#include "tests/setup/setup_window_util.h"
#include "tests/support/test_window.h"

namespace {

// Builds a plain-text reply that the server holds back for pauseMs before sending. Tests use the
// pause to keep a request in flight while they act: a second Check, a quit, or tearing down the
// window.
CannedReply Answer(const std::string& body, unsigned pauseMs = 0) {
    CannedReply reply;
    reply.body = body;
    reply.headers = {{"Content-Type", "text/plain"}};
    reply.pauseBeforeMs = pauseMs;
    return reply;
}

// SetUp installs the builtin dispatcher and the HTTP completion hook and keeps the ones they
// replace. TearDown puts them back in the reverse order, after main and the setup folder are gone.
class NetworkBuiltinTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = SetSetupBuiltinFunction(DispatchSetupBuiltin);
        previousComplete = SetHttpCompleteFunction(OnVersionCheckComplete);
    }
    void TearDown() override {
        main.reset();
        LeaveSetupFolder();
        SetHttpCompleteFunction(previousComplete);
        SetSetupBuiltinFunction(previous);
    }
    // Writes the local build number into the package's version.ini and a script whose
    // OnCheckVersion prints both numbers it receives. Printed lines therefore show whether the
    // handler ran and with what values. The console is cleared only after the start-up pump, so
    // later checks see lines from the version check alone.
    void Open(const std::string& localVersion) {
        SetupFolder folder = DefaultSetupFolder();
        folder.files[L"version.ini"] = "[version]\nbuild=" + localVersion + "\n";
        folder.files[L"vemtou.xs"] =
            "void OnCheckVersion(int received, int local) { print(\"checked \" + received + \" \" + local); }\n";
        main = MakeFolderSetup(dir, folder);
        ASSERT_TRUE(main->Init());
        PumpMessagesUntilIdle(300);
        console.lines.clear();   // the skin's own lines
    }
    // Arguments in order: the package's INI file, section and key for the local number, the URL,
    // then the answer's section and key. Here that means the local number is read from [version]
    // build and the remote one from [update] latest.
    void Check(const std::wstring& url) {
        EXPECT_TRUE(CallBuiltin(*main, L"CheckVersionAsync@ssssss",
                                {std::wstring(L"version.ini"), std::wstring(L"version"), std::wstring(L"build"), url,
                                 std::wstring(L"update"), std::wstring(L"latest")})
                        ->handled);
    }
    // Pumps until the request has been answered, at most 10 s.
    bool WaitForAnswer() {
        // requestId drops back to 0 once a request is done. The loop pumps in 20 ms slices until
        // then, or for at most 10 s. The final idle pump lets the completion's script call run
        // before the caller checks the console.
        const ULONGLONG end = GetTickCount64() + 10000;
        while (main->versionCheck.requestId != 0 && GetTickCount64() < end) PumpMessagesFor(20);
        PumpMessagesUntilIdle(200);
        return main->versionCheck.requestId == 0;
    }

    SetupBuiltinFunction previous = nullptr;
    HttpCompleteFunction previousComplete = nullptr;
    BoxRecorder boxes;
    ScriptConsole console;
    TestTempDir dir;
    std::unique_ptr<CMainWnd> main;
};

// TouchURL gives no value (IsUnset). The server must see exactly one GET whose target keeps the
// path and query as passed and whose User-Agent is the first argument.
TEST_F(NetworkBuiltinTest, TouchUrlSendsOneGetWithTheAgent) {
    Open("1");
    LoopbackHttpServer server([](const SeenRequest&) { return Answer("ignored"); });
    ASSERT_NE(server.Port(), 0);
    auto outcome = CallBuiltin(*main, L"TouchURL@ss", {std::wstring(L"TovikAgent/1"), server.Base() + L"/touch?id=7"});
    EXPECT_TRUE(outcome->handled);
    EXPECT_TRUE(outcome->IsUnset());
    const std::vector<SeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/touch?id=7");
    EXPECT_EQ(seen[0].Header("User-Agent"), "TovikAgent/1");
}

// With WM_QUIT already queued, the call's own waiting meets it and must post it again with the
// same code, 3, and the window must survive. Because of the 1500 ms pause, the request may or may
// not have reached the server, so the test allows zero or one hit.
TEST_F(NetworkBuiltinTest, QuitDuringASlowTouchLeavesTheRequestBehind) {
    Open("1");
    std::atomic<int> seen{0};
    LoopbackHttpServer server([&seen](const SeenRequest&) {
        ++seen;
        return Answer("late", 1500);
    });
    PostQuitMessage(3);
    auto outcome = CallBuiltin(*main, L"TouchURL@ss", {std::wstring(L"TovikAgent/1"), server.Base() + L"/slow"});
    EXPECT_TRUE(outcome->handled);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));   // posted again
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_TRUE(IsWindow(main->window));
    EXPECT_LE(seen, 1);   // the request, when it started, finishes on the worker alone
}

// The answer also carries latest=999 under [other]. Receiving 130 shows that only the requested
// [update] section counts. The request uses the setup's fixed agent, and the console shows the
// echoed script call next to its output.
TEST_F(NetworkBuiltinTest, NewerVersionRunsTheScriptHandler) {
    Open("120");
    LoopbackHttpServer server([](const SeenRequest&) { return Answer("[update]\nlatest=130\n[other]\nlatest=999\n"); });
    Check(server.Base() + L"/version.ini");
    // A nonzero id right after Check shows the request runs in the background rather than inside
    // the call.
    EXPECT_NE(main->versionCheck.requestId, 0);
    ASSERT_TRUE(WaitForAnswer());
    const std::vector<SeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/version.ini");
    EXPECT_EQ(seen[0].Header("User-Agent"), "Tovikdock2.5(Setup)");
    EXPECT_EQ(console.Printed(), std::vector<std::wstring>{L"checked 130 120"});
    bool echoed = false;
    for (const std::wstring& line : console.lines) echoed = echoed || line == L"OnCheckVersion(130, 120);";
    EXPECT_TRUE(echoed);
}

TEST_F(NetworkBuiltinTest, NothingHappensWithoutNumbers) {
    struct Case {
        const char* local;
        const char* answer;
        size_t requests;
    };
    // A local 0 sends nothing at all. An answer of 0, or a number found only under the package's
    // own section and key, reaches the server but must never run the handler.
    const Case cases[] = {
        {"0", "[update]\nlatest=130\n", 0},     // no local number: no request
        {"120", "[update]\nlatest=0\n", 1},     // no number in the answer
        {"120", "[version]\nbuild=130\n", 1},   // the package's section and key do not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string body = c.answer;
        LoopbackHttpServer server([body](const SeenRequest&) { return Answer(body); });
        // Each pass replaces main with a fresh window, so the local number differs per case while
        // the server is already listening.
        Open(c.local);
        Check(server.Base() + L"/v");
        ASSERT_TRUE(WaitForAnswer());
        EXPECT_EQ(server.Requests().size(), c.requests);
        EXPECT_TRUE(console.Printed().empty());
    }
}

// The 300 ms pause keeps the first request pending, so the second Check finds requestId set and is
// dropped, not queued. Only /first reaches the server. Once it completes, /third is accepted,
// making 2 requests.
TEST_F(NetworkBuiltinTest, OneRequestAtATime) {
    Open("120");
    LoopbackHttpServer server([](const SeenRequest&) { return Answer("[update]\nlatest=121\n", 300); });
    Check(server.Base() + L"/first");
    const int32_t first = main->versionCheck.requestId;
    Check(server.Base() + L"/second");
    EXPECT_EQ(main->versionCheck.requestId, first);
    ASSERT_TRUE(WaitForAnswer());
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/first");
    EXPECT_EQ(console.Printed(), std::vector<std::wstring>{L"checked 121 120"});
    Check(server.Base() + L"/third");
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The window is destroyed while a 64 KiB answer is held back 300 ms. The test waits up to 10 s for
// the server to answer, then 500 ms more, and passes if the process survives and exactly one
// answer went out.
TEST_F(NetworkBuiltinTest, WindowGoingDuringTheRequestLeavesTheJobSafe) {
    Open("120");
    std::atomic<int> answered{0};
    LoopbackHttpServer server([&answered](const SeenRequest&) {
        ++answered;
        return Answer(std::string(64 * 1024, 'x'), 300);
    });
    Check(server.Base() + L"/slow");
    ASSERT_NE(main->versionCheck.requestId, 0);
    main.reset();   // the window and its state go while the job waits for the answer
    const ULONGLONG end = GetTickCount64() + 10000;
    while (answered == 0 && GetTickCount64() < end) Sleep(20);
    Sleep(500);   // the job receives into the refused stream and ends
    EXPECT_EQ(answered, 1);
}

}  // namespace
