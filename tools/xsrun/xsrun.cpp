// xsrun FILE: runs one script file through the script engine.
//
// The script's print output goes to standard output, one text per line, in UTF-8; script
// errors go to standard error. The host answers one function of its own, "hostadd@ii", with
// the sum of its two ints. The file is UTF-8 (a byte-order mark is skipped) or UTF-16LE with
// its byte-order mark.
//
// Exit codes: 0 after a successful run, 1 after a script error (running out of memory included),
// 2 when the file cannot be read.
//
// With the environment variable XSRUN_TIME set, the seconds that the engine took to compile and
// run the text are written to standard error as "xsrun: time <seconds>" (for the benchmark).
#include "common/strconv.h"
#include "script/xscript.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The largest script file the runner reads.
constexpr LONGLONG kMaxFileBytes = 256LL * 1024 * 1024;

void WriteLine(FILE* out, const wchar_t* text) {
    std::string utf8;
    Utf16ToUtf8(text, -1, utf8);
    utf8 += '\n';
    fwrite(utf8.data(), 1, utf8.size(), out);
}

class RunnerHost : public IXScriptCallback {
public:
    int CallFunc(const wchar_t* mangledName, XScriptValue* const* args, int argCount,
                 XScriptValue* result) override {
        if (wcscmp(mangledName, L"hostadd@ii") != 0 || argCount != 2) return 0;
        uint32_t sum = uint32_t(args[0]->payload.intValue) + uint32_t(args[1]->payload.intValue);
        result->SetInt(int32_t(sum));
        return 1;
    }
    void OnScriptPrint(const wchar_t* text) override { WriteLine(stdout, text); }
    void OnScriptDebug(const wchar_t*) override {}
    void OnScriptError(const wchar_t* text) override {
        reported = true;
        WriteLine(stderr, text);
    }

    bool reported = false;
};

// Reads the whole file; false when it cannot be read.
bool ReadWholeFile(const wchar_t* path, std::string& bytes) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= kMaxFileBytes;
    if (ok) {
        bytes.resize(size_t(size.QuadPart));
        DWORD read = 0;
        ok = bytes.empty() || (ReadFile(file, &bytes[0], DWORD(bytes.size()), &read, nullptr) &&
                               read == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

// The text of the file's bytes: UTF-16LE after its byte-order mark, otherwise UTF-8.
std::wstring DecodeText(const std::string& bytes) {
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        if (!text.empty()) memcpy(&text[0], bytes.data() + 2, text.size() * 2);
        return text;
    }
    std::string_view utf8(bytes);
    if (utf8.size() >= 3 && memcmp(utf8.data(), "\xEF\xBB\xBF", 3) == 0) utf8.remove_prefix(3);
    return Utf8ToUtf16(utf8);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fputs("usage: xsrun FILE\n", stderr);
        return 2;
    }
    // Lines end in a line feed alone.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::string bytes;
    if (!ReadWholeFile(argv[1], bytes)) {
        std::string name;
        Utf16ToUtf8(argv[1], -1, name);
        fprintf(stderr, "xsrun: cannot read %s (error %lu)\n", name.c_str(), GetLastError());
        return 2;
    }
    std::wstring text = DecodeText(bytes);

    RunnerHost host;
    XScript engine;
    engine.host = &host;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    int ok = engine.Run(text.c_str());
    QueryPerformanceCounter(&end);
    wchar_t timing[8];
    if (GetEnvironmentVariableW(L"XSRUN_TIME", timing, 8) > 0) {
        fflush(stdout);
        fprintf(stderr, "xsrun: time %.6f\n", double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    }
    if (!ok && !host.reported) {
        // Tokenizer, parser and declaration failures send no message of their own.
        WriteLine(stderr, engine.FormatLastError());
    }
    fflush(stdout);
    fflush(stderr);
    return ok ? 0 : 1;
}
