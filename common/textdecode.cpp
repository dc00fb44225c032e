/*
 * Decodes a byte block of unknown encoding into a NUL-terminated UTF-16 copy held in `text`.
 * LoadFile reads a file whole into a block and hands the data to Decode. Decode clears the
 * previous result, then tries the byte-order marks, the UTF-8 automaton below, the UTF-16 tests
 * and the COM code-page detection, in that order. It ends in CopyUtf16 or ConvertCodePage, which
 * allocate `text` with calloc. Every failure goes through SetError, which stores the code and
 * detail and returns false.
 */
#include "common/textdecode.h"

#include "common/buffer.h"
#include "common/stream.h"

#include <mlang.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// {DCCFC164-2B38-11D2-B7EC-00C04F8F5D9A}; the import libraries do not carry it.
constexpr IID kIID_IMultiLanguage2 = {0xDCCFC164, 0x2B38, 0x11D2,
                                      {0xB7, 0xEC, 0x00, 0xC0, 0x4F, 0x8F, 0x5D, 0x9A}};
// {275C23E2-3747-11D0-9FEA-00AA003F8646}
constexpr CLSID kCLSID_CMultiLanguage = {0x275C23E2, 0x3747, 0x11D0,
                                         {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};

// Results the code-page detection may give.
constexpr int kDetectResults = 3;
constexpr UINT kCodePageWindows1252 = 1252;

// The UTF-8 automaton: byte classes and a transition table of 9 states by 12 classes.
enum : uint8_t { kAccept = 0, kReject = 1 };

constexpr uint8_t ClassOf(unsigned b) {
    if (b <= 0x7F) return 0;
    if (b <= 0x8F) return 1;
    if (b <= 0x9F) return 9;
    if (b <= 0xBF) return 7;
    if (b <= 0xC1) return 8;
    if (b <= 0xDF) return 2;
    if (b == 0xE0) return 10;
    if (b == 0xED) return 4;
    if (b <= 0xEF) return 3;
    if (b == 0xF0) return 11;
    if (b <= 0xF3) return 6;
    if (b == 0xF4) return 5;
    return 8;
}

// byteClass maps each byte to its class, and next[state][class] gives the following state. State 0
// accepts (between characters) and 1 rejects. States 2, 3 and 7 wait for one, two and three more
// continuation bytes. States 4, 5, 6 and 8 wait for the narrowed second byte after E0, ED, F0 and
// F4.
struct Utf8Tables {
    uint8_t byteClass[256];
    uint8_t next[9][12];
};

constexpr Utf8Tables MakeUtf8Tables() {
    Utf8Tables t{};
    for (unsigned b = 0; b < 256; ++b) t.byteClass[b] = ClassOf(b);
    for (auto& row : t.next)
        for (auto& cell : row) cell = kReject;
    // From the start state.
    t.next[0][0] = 0;
    t.next[0][2] = 2;
    t.next[0][3] = 3;
    t.next[0][10] = 4;
    t.next[0][4] = 5;
    t.next[0][11] = 6;
    t.next[0][6] = 7;
    t.next[0][5] = 8;
    // Continuation bytes 80-8F (1), 90-9F (9), A0-BF (7).
    for (int c : {1, 9, 7}) {
        t.next[2][c] = 0;
        t.next[3][c] = 2;
        t.next[7][c] = 3;
    }
    // The narrowed second bytes keep out overlong forms after E0 and F0, surrogates after ED, and
    // values past U+10FFFF after F4; the next byte then continues in the generic states.
    t.next[4][7] = 2;                        // E0 A0-BF
    t.next[5][1] = t.next[5][9] = 2;         // ED 80-9F
    t.next[6][9] = t.next[6][7] = 3;         // F0 90-BF
    t.next[8][1] = 3;                        // F4 80-8F
    return t;
}

constexpr Utf8Tables kUtf8 = MakeUtf8Tables();

// The UTF-8 test of the detection: well-formed UTF-8 in which every NUL byte belongs to a run
// that ends the block. A NUL with text after it is taken as a sign of UTF-16.
bool LooksLikeUtf8(const uint8_t* p, size_t n) {
    uint8_t state = kAccept;
    for (size_t i = 0; i < n; ++i) {
        // At the first NUL the bytes so far must end on a character boundary and every later byte
        // must be NUL: "ab" followed by two NULs passes, "a", NUL, "b" fails.
        if (p[i] == 0) {
            if (state != kAccept) return false;
            for (size_t j = i + 1; j < n; ++j)
                if (p[j] != 0) return false;
            return true;
        }
        state = kUtf8.next[state][kUtf8.byteClass[p[i]]];
        if (state == kReject) return false;
    }
    return state == kAccept;
}

}  // namespace

// Runs the same automaton with no special case for NUL. An empty block is well formed; a block cut
// inside a character, such as E2 82, ends in state 2 and fails.
bool IsWellFormedUtf8(const uint8_t* bytes, size_t n) {
    uint8_t state = kAccept;
    for (size_t i = 0; i < n; ++i) {
        state = kUtf8.next[state][kUtf8.byteClass[bytes[i]]];
        if (state == kReject) return false;
    }
    return state == kAccept;
}

XTextDecoder::~XTextDecoder() {
    Reset();
}

void XTextDecoder::FreeText() {
    free(text);
    text = nullptr;
}

void XTextDecoder::Reset() {
    FreeText();
    encoding = TEXT_ENCODING_NONE;
    multiLanguage.Release();
}

bool XTextDecoder::SetError(uint32_t code, uint32_t detail) {
    errorCode = code;
    errorDetail = detail;
    return false;
}

// The block is two bytes longer than the file, so the data is followed by two zero bytes; the size
// check keeps size + 2 from overflowing. An empty file reads nothing and decodes to no text.
bool XTextDecoder::LoadFile(const wchar_t* path, uint32_t opts) {
    XFileReadStream stream;
    if (!stream.Open(path)) return SetError(XTEXT_ERR_OPEN, 0);
    const int64_t size = stream.GetSize();
    if (size < 0 || size > INT64_MAX - 2) return SetError(XTEXT_ERR_READ, 0);
    XBuffer block;
    if (!block.Alloc(size + 2)) return SetError(XTEXT_ERR_MEMORY, 0);
    if (stream.Seek(0) != 0) return SetError(XTEXT_ERR_READ, 0);
    if (size > 0 && !XReadStream::ReadExact(stream, block.data, size))
        return SetError(XTEXT_ERR_READ, 0);
    block.data[size] = 0;
    block.data[size + 1] = 0;
    return Decode(block.data, size_t(size), opts);
}

bool XTextDecoder::Decode(const void* bytes, size_t n, uint32_t opts) {
    options = opts;
    errorCode = 0;
    errorDetail = 0;
    FreeText();
    encoding = TEXT_ENCODING_NONE;
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (n == 0 || !p) return true;

    // The high 16 bits of the options: 0x04E40000 gives 1252, and 0 is CP_ACP, the system's ANSI
    // code page.
    const UINT ansiCodePage = options >> 16;
    if (n == 1) {
        if (p[0] == 0) return true;
        encoding = TEXT_ENCODING_UTF8;
        return ConvertCodePage(CP_UTF8, p, n);
    }
    // n is at least 2 here, so both bytes exist. The mark is dropped, and a block of just FF FE
    // yields no text.
    if (p[0] == 0xFF && p[1] == 0xFE) {
        encoding = TEXT_ENCODING_UTF16LE_BOM;
        return CopyUtf16(p + 2, n - 2);
    }
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        encoding = TEXT_ENCODING_UTF8_BOM;
        return ConvertCodePage(CP_UTF8, p + 3, n - 3);
    }
    if (LooksLikeUtf8(p, n)) {
        encoding = TEXT_ENCODING_UTF8;
        return ConvertCodePage(CP_UTF8, p, n);
    }

    // IsTextUnicode must report exactly IS_TEXT_UNICODE_ASCII16 and no other flag. Its length is
    // an int, so a larger block is tested by its first INT_MAX bytes.
    INT tests = 0;
    const int testSize = n > size_t(INT_MAX) ? INT_MAX : int(n);
    if (IsTextUnicode(p, testSize, &tests) && tests == IS_TEXT_UNICODE_ASCII16) {
        encoding = TEXT_ENCODING_UTF16LE;
        return CopyUtf16(p, n);
    }
    // A NUL anywhere before the last byte, in a block that failed the UTF-8 test, is taken as
    // UTF-16LE; a NUL that is only the last byte does not count.
    if (memchr(p, 0, n - 1)) {
        encoding = TEXT_ENCODING_UTF16LE;
        return CopyUtf16(p, n);
    }

    // Only a detected Windows-1252 is used as such. Any other answer, or a failed detection, falls
    // back to the code page from the options.
    UINT detected = 0;
    if (DetectCodePage(p, n, &detected) && detected == kCodePageWindows1252) {
        encoding = TEXT_ENCODING_WINDOWS1252;
        return ConvertCodePage(kCodePageWindows1252, p, n);
    }
    encoding = TEXT_ENCODING_ANSI;
    return ConvertCodePage(ansiCodePage, p, n);
}

bool XTextDecoder::DetectCodePage(const uint8_t* bytes, size_t n, UINT* codePage) {
    // The object is created once and kept in multiLanguage. Without COM on this thread the
    // creation fails, and Decode falls back to ANSI.
    if (!multiLanguage) {
        IMultiLanguage2* created = nullptr;
        if (FAILED(CoCreateInstance(kCLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER,
                                    kIID_IMultiLanguage2, reinterpret_cast<void**>(&created))) ||
            !created)
            return false;
        multiLanguage.Attach(created);
    }
    INT size = n > size_t(INT_MAX) ? INT_MAX : INT(n);
    DetectEncodingInfo results[kDetectResults] = {};
    INT count = kDetectResults;
    const HRESULT hr = multiLanguage->DetectInputCodepage(
        0, 0, reinterpret_cast<CHAR*>(const_cast<uint8_t*>(bytes)), &size, results, &count);
    if (FAILED(hr) || count < 1) return false;
    *codePage = results[0].nCodePage;
    return true;
}

// Copies the whole 16-bit units of n bytes; an odd last byte is dropped.
bool XTextDecoder::CopyUtf16(const uint8_t* bytes, size_t n) {
    // n = 5 gives 2 units and ignores the fifth byte; calloc of units + 1 leaves the terminator
    // zero.
    const size_t units = n / 2;
    if (units == 0) {
        encoding = TEXT_ENCODING_NONE;
        return true;
    }
    auto* block = static_cast<wchar_t*>(calloc(units + 1, sizeof(wchar_t)));
    if (!block) return SetError(XTEXT_ERR_MEMORY, 0);
    memcpy(block, bytes, units * sizeof(wchar_t));
    text = block;
    return true;
}

// Converts n bytes in codePage into `text`.
bool XTextDecoder::ConvertCodePage(UINT codePage, const uint8_t* bytes, size_t n) {
    if (n == 0) {
        encoding = TEXT_ENCODING_NONE;
        return true;
    }
    // MultiByteToWideChar takes int counts, and the block has room for a terminator.
    if (n >= size_t(INT_MAX)) return SetError(XTEXT_ERR_MEMORY, 0);
    const int m = int(n);
    const auto* source = reinterpret_cast<const char*>(bytes);

    auto* block = static_cast<wchar_t*>(calloc(size_t(m) + 1, sizeof(wchar_t)));
    if (!block) return SetError(XTEXT_ERR_MEMORY, 0);
    // The first try allows one output unit per input byte. When that is too small, the needed
    // count is queried, the block is grown and zeroed, and the conversion is repeated; a needed
    // count out of range leaves written at 0.
    int written = MultiByteToWideChar(codePage, 0, source, m, block, m);
    if (written == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        const int needed = MultiByteToWideChar(codePage, 0, source, m, nullptr, 0);
        if (needed > 0 && needed < INT_MAX) {
            auto* larger = static_cast<wchar_t*>(realloc(block, (size_t(needed) + 1) * sizeof(wchar_t)));
            if (!larger) {
                free(block);
                return SetError(XTEXT_ERR_MEMORY, 0);
            }
            block = larger;
            memset(block, 0, (size_t(needed) + 1) * sizeof(wchar_t));
            written = MultiByteToWideChar(codePage, 0, source, m, block, needed);
        }
    }
    if (written == 0) {
        // The Win32 error is read before free, so it is the conversion's own, and it is reported
        // as errorDetail under XSTREAM_ERR_READ.
        const DWORD error = ::GetLastError();
        free(block);
        return SetError(XSTREAM_ERR_READ, error);
    }
    text = block;
    return true;
}
