// The crash reporter in a child process (crashchild.exe, the stub's start-up with its crash
// hooks) whose package script calls a built-in that faults, aborts or trips the C runtime's
// parameter check. The prompt is the real box in one test and answered through its seam in
// the others; the upload goes to a loopback server; the exit code is read with
// GetExitCodeProcess. Writing a dump takes Wine 5 to 15 seconds: two tests write one each.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "setup/crash.h"
#include "setup/http.h"
#include "tests/setup/archive_util.h"
#include "tests/setup/loopback_http.h"
#include "tests/setup/stub_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

namespace {

constexpr DWORD kDumpWaitMs = 90000;
constexpr char kSecret[] = "CRASHCHILD-SECRET";

// The folder-mode setup whose script calls the built-in from its init handler.
void WriteSetup(const TestTempDir& dir, const std::string& builtin) {
    const std::string program = ReadFileBytes(ToolPathFromBuild(TOVIK_CRASH_CHILD));
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(dir.WriteBytes(L"setup.exe", program.data(), program.size()));
    CreateDirectoryW(dir.Path(L"langs").c_str(), nullptr);
    CreateDirectoryW(dir.Path(L"temp").c_str(), nullptr);
    const std::pair<const wchar_t*, std::string> files[] = {
        {L"vemtou.config",
         "[config]\nname_eng=Tovikdock\ntitle=Tovikdock Setup\nskin_file_name=skin.xml\n"
         "config_script=vemtou.xs\nlang_folder=langs\n"},
        {L"langs\\English.lang", "[INSTALLER]\nLANG_NAME=English\n"},
        {L"skin.xml",
         "<XSkin><Head><WindowSize Width=\"200\" Height=\"120\"/></Head><Body>"
         "<Static Name=\"LABEL\" ID=\"LABEL\" Align=\"client\"/></Body></XSkin>"},
        {L"vemtou.xs", "void OnInit() { " + builtin + "(); }\n"
                       "SetEventHandler(SKINEVENT_ONINIT, \"OnInit();\");\n"},
        {L"setup.ini", "[DEBUG]\nTARGET=" + NarrowPath(dir.Path(L"vemtou.config")) + "\n"},
    };
    for (const auto& [name, bytes] : files) ASSERT_TRUE(dir.WriteBytes(name, bytes.data(), bytes.size()));
}

// The files left in a folder.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

struct FormPart {
    std::string name, fileName, value;
};

// The parts of a multipart body with the client's boundary; empty when it is not well formed.
std::vector<FormPart> ParseForm(const std::string& body) {
    const std::string delimiter = std::string("--") + XHTTP_BOUNDARY;
    std::vector<FormPart> parts;
    if (body.compare(0, delimiter.size(), delimiter) != 0) return {};
    size_t at = delimiter.size();
    while (body.compare(at, 2, "\r\n") == 0) {
        const size_t headerEnd = body.find("\r\n\r\n", at + 2);
        const size_t next = body.find("\r\n" + delimiter, headerEnd);
        if (headerEnd == std::string::npos || next == std::string::npos) return {};
        const std::string header = body.substr(at + 2, headerEnd - at - 2);
        FormPart part;
        const size_t name = header.find("; name=\"");
        if (name == std::string::npos) return {};
        part.name = header.substr(name + 8, header.find('"', name + 8) - name - 8);
        const size_t file = header.find("; filename=\"");
        if (file != std::string::npos)
            part.fileName = header.substr(file + 12, header.find('"', file + 12) - file - 12);
        part.value = body.substr(headerEnd + 4, next - headerEnd - 4);
        parts.push_back(part);
        at = next + 2 + delimiter.size();
    }
    return body.compare(at, std::string::npos, "--") == 0 ? parts : std::vector<FormPart>{};
}

struct DumpStreams {
    std::vector<uint32_t> types;
    uint32_t exceptionCode = 0;
};

// The stream types of a minidump and the code of its exception record.
bool ReadDump(const std::string& dump, DumpStreams& out) {
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        if (at + 4 <= dump.size()) memcpy(&v, &dump[at], 4);
        return v;
    };
    if (dump.size() < 32 || dump.compare(0, 4, "MDMP") != 0) return false;
    const uint32_t count = u32(8), directory = u32(12);
    if (directory > dump.size() || count > (dump.size() - directory) / 12) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = u32(directory + i * 12), rva = u32(directory + i * 12 + 8);
        out.types.push_back(type);
        if (type == ExceptionStream) out.exceptionCode = u32(size_t(rva) + 8);
    }
    return true;
}

bool Has(const std::vector<uint32_t>& types, uint32_t type) {
    for (uint32_t t : types)
        if (t == type) return true;
    return false;
}

class CrashTest : public ::testing::Test {
protected:
    // Runs the setup with the arguments; its temporary folder is dir\temp.
    DWORD Run(const std::wstring& arguments, DWORD waitMs = STUB_WAIT_MS) {
        const std::wstring temp = dir.Path(L"temp");
        StubRun run(dir.Path(L"setup.exe"), L"--server=" + server.Base() + L" " + arguments,
                    {{L"TEMP", temp}, {L"TMP", temp}});
        EXPECT_TRUE(run.started);
        return run.started ? run.Wait(waitMs) : 0xFFFFFFFF;
    }

    TestTempDir dir;
    LoopbackHttpServer server{[](const SeenRequest&) {
        CannedReply reply;
        reply.body = "ok";
        return reply;
    }};
};

TEST_F(CrashTest, AFaultInABuiltinShowsThePromptAndNoSendsNothing) {
    WriteSetup(dir, "CrashAccess");
    const std::wstring temp = dir.Path(L"temp");
    StubRun run(dir.Path(L"setup.exe"), L"--server=" + server.Base(), {{L"TEMP", temp}, {L"TMP", temp}});
    ASSERT_TRUE(run.started);
    HWND box = WaitForWindow(run.info.dwProcessId, L"#32770");
    ASSERT_NE(box, nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(box, caption, 64);
    EXPECT_STREQ(caption, L"Tovikware Setup");
    EXPECT_EQ(BoxText(box), SETUP_CRASH_PROMPT);
    EXPECT_TRUE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST);   // system-modal
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_EQ(run.Wait(), 1u);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(FilesIn(temp).empty());
}

// Wine's msvcrt has no invalid-parameter report to hook: the parameter check goes unreported
// there and the built-in ends the program with 3 itself; the expectation says so and fails
// when Wine adds the report.
TEST_F(CrashTest, AbortAndInvalidParametersTakeTheSameRoad) {
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    for (const char* builtin : {"CrashAbort", "CrashParameter"}) {
        SCOPED_TRACE(builtin);
        WriteSetup(dir, builtin);
        const bool unreported = wine && strcmp(builtin, "CrashParameter") == 0;
        EXPECT_EQ(Run(L"--answer=no"), unreported ? 3u : 1u);
        EXPECT_TRUE(server.Requests().empty());
    }
}

TEST_F(CrashTest, YesUploadsAMinimalDumpWithTheExceptionRecord) {
    WriteSetup(dir, "CrashAccess");
    EXPECT_EQ(Run(L"--answer=yes", kDumpWaitMs), 1u);
    const std::vector<SeenRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/dump/upload.php");
    const std::vector<FormPart> parts = ParseForm(requests[0].body);
    ASSERT_EQ(parts.size(), 5u);
    const char* const names[] = {"name", "version", "buildDate", "param", "user_file"};
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].name, names[i]);
    EXPECT_EQ(parts[0].value, "vemto");
    EXPECT_EQ(parts[1].value.size(), 8u);
    EXPECT_EQ(parts[1].value, parts[2].value);
    EXPECT_EQ(parts[3].value, "crash");
    EXPECT_EQ(parts[4].fileName, "dump.dmp");

    const std::string& dump = parts[4].value;
    DumpStreams streams;
    ASSERT_TRUE(ReadDump(dump, streams));
    EXPECT_TRUE(Has(streams.types, ThreadListStream));
    EXPECT_TRUE(Has(streams.types, ModuleListStream));
    EXPECT_TRUE(Has(streams.types, ExceptionStream));
    EXPECT_EQ(streams.exceptionCode, uint32_t(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_FALSE(Has(streams.types, HandleDataStream));
    EXPECT_FALSE(Has(streams.types, Memory64ListStream));
    // Neither the data segment nor the heap of the program went into it.
    EXPECT_EQ(dump.find(kSecret), std::string::npos);
    EXPECT_TRUE(FilesIn(dir.Path(L"temp")).empty());
}

TEST_F(CrashTest, AnAbortsDumpCarriesNoExceptionRecord) {
    WriteSetup(dir, "CrashAbort");
    EXPECT_EQ(Run(L"--answer=yes", kDumpWaitMs), 1u);
    const std::vector<SeenRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<FormPart> parts = ParseForm(requests[0].body);
    ASSERT_EQ(parts.size(), 5u);
    DumpStreams streams;
    ASSERT_TRUE(ReadDump(parts[4].value, streams));
    EXPECT_TRUE(Has(streams.types, ThreadListStream));
    EXPECT_FALSE(Has(streams.types, ExceptionStream));
    EXPECT_TRUE(FilesIn(dir.Path(L"temp")).empty());
}

}  // namespace
