// XTextDecoder: turns a text file or a byte block of unknown encoding into NUL-terminated UTF-16.
//
// Detection, in order: the UTF-16LE mark FF FE; the UTF-8 mark EF BB BF; well-formed UTF-8
// without NUL bytes (a run of NULs that ends the block is allowed: it terminates the text);
// UTF-16LE by IsTextUnicode or by a NUL byte before the last byte; otherwise the system's code
// page detection decides between Windows-1252 and the ANSI code page given in the options.
// The detection needs COM initialised on the calling thread; without it the text is ANSI.
#pragma once
#include <windows.h>

#include "common/xcomptr.h"

#include <mlang.h>

#include <cstddef>
#include <cstdint>

// Encodings found by the detection.
enum TextEncoding : uint32_t {
    TEXT_ENCODING_NONE = 0,           // empty input, a lone NUL byte, or nothing after a mark
    TEXT_ENCODING_ANSI = 2,           // converted with the code page of the options
    TEXT_ENCODING_UTF16LE = 3,        // UTF-16LE without a byte-order mark
    TEXT_ENCODING_UTF8_BOM = 5,       // UTF-8 after EF BB BF
    TEXT_ENCODING_UTF16LE_BOM = 6,    // UTF-16LE after FF FE
    TEXT_ENCODING_UTF8 = 7,           // UTF-8 without a mark
    TEXT_ENCODING_WINDOWS1252 = 8,    // Windows-1252, as the code page detection reports it
};

// Error codes of the decoder.
enum XTextError : uint32_t {
    XTEXT_ERR_OPEN = 0xBAD80001,     // the file could not be opened
    XTEXT_ERR_READ = 0xBAD80002,     // the file could not be read whole
    XTEXT_ERR_MEMORY = 0xBAD80004,   // out of memory for the text
};
// A failed code-page conversion reports XSTREAM_ERR_READ (0xBAD10000) with the Win32 error.

// Options: the low byte is a flag that callers leave clear; the high 16 bits are the ANSI code
// page for texts found to be ANSI (0: the system's ANSI code page).
constexpr uint32_t XTextOptionsForCodePage(uint32_t codePage) { return codePage << 16; }

// True when the n bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF) that ends on a character boundary. NUL bytes are ordinary ASCII here.
bool IsWellFormedUtf8(const uint8_t* bytes, size_t n);

class XTextDecoder {
public:
    XTextDecoder() = default;
    virtual ~XTextDecoder();
    XTextDecoder(const XTextDecoder&) = delete;
    XTextDecoder& operator=(const XTextDecoder&) = delete;

    // Reads the whole file at path and decodes it. False with errorCode set on failure.
    bool LoadFile(const wchar_t* path, uint32_t options);
    // Decodes n bytes that the caller keeps. True with `text` (null when the input holds no
    // text) and `encoding`; false with errorCode and errorDetail.
    bool Decode(const void* bytes, size_t n, uint32_t options);
    // Frees the text, sets the encoding to none and releases the detection object.
    void Reset();

    uint32_t errorCode = 0;
    uint32_t errorDetail = 0;     // a Win32 error or 0
    wchar_t* text = nullptr;      // NUL-terminated, from the run-time heap; null when empty
    uint32_t options = 0;
    uint32_t encoding = TEXT_ENCODING_NONE;
    XComPtr<IMultiLanguage2> multiLanguage;   // created on first need, kept for later decodes

protected:
    // Asks the system's code-page detection about the n bytes and stores the code page of its
    // best guess. False when the detection object cannot be created or the detection fails.
    virtual bool DetectCodePage(const uint8_t* bytes, size_t n, UINT* codePage);

private:
    bool SetError(uint32_t code, uint32_t detail);
    bool CopyUtf16(const uint8_t* bytes, size_t n);
    bool ConvertCodePage(UINT codePage, const uint8_t* bytes, size_t n);
    void FreeText();
};
