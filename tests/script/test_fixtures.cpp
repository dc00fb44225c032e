// Recorded transcripts of whole scripts: every statement kind, every error the tokenizer, the
// parser and the evaluator give, deep recursion, dynamic scoping, the built-ins and the host's
// functions, traces and the printed program. Each fixtures/NAME.xs runs in a fresh engine and
// its transcript must equal fixtures/NAME.out byte for byte.
//
// A fixture is one or more run texts separated by lines "//--- run"; its first lines may set
// engine flags: "//@ trace", "//@ dump", "//@ escapes", "//@ report-only", "//@ ignore-unknown".
// The host answers "hostadd@ii" (the sum) and "hostecho@s" (the text itself).
//
// With XSCRIPT_FIXTURES_WRITE=1 in the environment the transcripts are written instead of
// compared; review the difference before committing one.
#include "script_test_host.h"

#include "common/strconv.h"
#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = std::string("Z:") + TOVIK_SCRIPT_FIXTURES;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FixtureNames() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((kFixtures + "/*.xs").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        names.push_back(name.substr(0, name.size() - 3));
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// The run texts of a fixture, split at its "//--- run" lines.
std::vector<std::wstring> RunTexts(const std::wstring& text) {
    std::vector<std::wstring> runs(1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(L'\n', pos);
        size_t next = end == std::wstring::npos ? text.size() : end + 1;
        std::wstring line = text.substr(pos, next - pos);
        if (line.rfind(L"//--- run", 0) == 0) runs.emplace_back();
        else runs.back() += line;
        pos = next;
    }
    return runs;
}

class FixtureHost : public RecordingHost {
public:
    FixtureHost() {
        onCall = [](const wchar_t* name, XScriptValue* const* args, int count, XScriptValue* result) {
            if (wcscmp(name, L"hostadd@ii") == 0 && count == 2) {
                result->SetInt(int32_t(uint32_t(args[0]->payload.intValue) + uint32_t(args[1]->payload.intValue)));
                return 1;
            }
            if (wcscmp(name, L"hostecho@s") == 0 && count == 1) {
                result->SetString(args[0]->GetString());
                return 1;
            }
            return 0;
        };
    }
    // Everything the host was told, in order.
    void OnScriptPrint(const wchar_t* text) override { log += L"print: " + std::wstring(text) + L"\n"; }
    void OnScriptDebug(const wchar_t* text) override { log += L"debug: " + std::wstring(text) + L"\n"; }
    void OnScriptError(const wchar_t* text) override { log += L"error: " + std::wstring(text) + L"\n"; }
    int CallFunc(const wchar_t* name, XScriptValue* const* args, int count, XScriptValue* result) override {
        log += L"call: " + std::wstring(name) + L"\n";
        return RecordingHost::CallFunc(name, args, count, result);
    }

    std::wstring log;
};

// The transcript of a fixture: per run its result, what the host was told, the recorded error
// of a failed run and the last top-level value.
std::wstring Transcript(const std::wstring& text) {
    XScript engine;
    FixtureHost host;
    engine.host = &host;
    if (text.find(L"//@ trace") != std::wstring::npos) engine.traceFlag = 1;
    if (text.find(L"//@ dump") != std::wstring::npos) engine.dumpFlag = 1;
    if (text.find(L"//@ escapes") != std::wstring::npos) engine.escapes = 1;
    if (text.find(L"//@ report-only") != std::wstring::npos) engine.reportOnly = 1;
    if (text.find(L"//@ ignore-unknown") != std::wstring::npos) engine.ignoreUnknownFuncs = 1;
    std::wstring out;
    int n = 0;
    for (const std::wstring& run : RunTexts(text)) {
        host.log.clear();
        int result = engine.Run(run.c_str());
        out += L"== run " + std::to_wstring(++n) + L": " + std::to_wstring(result) + L"\n" + host.log;
        if (!result) out += L"record: " + std::wstring(engine.FormatLastError().GetString()) + L"\n";
        out += L"last: " + std::wstring(engine.lastResult.Deref()->Dump().GetString()) + L"\n";
    }
    return out;
}

TEST(ScriptFixtures, TranscriptsMatchTheRecordedOnes) {
    const std::vector<std::string> names = FixtureNames();
    ASSERT_FALSE(names.empty()) << "no fixtures in " << kFixtures;
    const char* write = std::getenv("XSCRIPT_FIXTURES_WRITE");
    for (const std::string& name : names) {
        const std::wstring text = Utf8ToUtf16(ReadBytes(kFixtures + "/" + name + ".xs"));
        std::string actual;
        Utf16ToUtf8(Transcript(text).c_str(), -1, actual);
        const std::string path = kFixtures + "/" + name + ".out";
        if (write && *write == '1') {
            std::ofstream(path, std::ios::binary) << actual;
            continue;
        }
        EXPECT_EQ(actual, ReadBytes(path)) << name;
    }
}

}  // namespace
