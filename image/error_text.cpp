// The names and words of the image library's error codes.
#include "image/error_text.h"

#include <cstdio>

#include "image/errors.h"

namespace {

// One table row: an error code, its symbolic name, and a short lowercase description.
struct ErrorText {
    uint32_t code;
    const char* name;
    const char* text;
};

// Searched front to back, and the first matching code wins, so a code listed twice would only ever
// show its first row.
constexpr ErrorText kErrors[] = {
    {XSTREAM_ERR_READ, "XSTREAM_ERR_READ", "reading failed"},
    {XSTREAM_ERR_SYSTEM_CALL, "XSTREAM_ERR_SYSTEM_CALL", "a system call failed"},
    {XSTREAM_ERR_NO_MEMORY, "XSTREAM_ERR_NO_MEMORY", "a working buffer could not be allocated"},
    {XSTREAM_ERR_INVALID_ARG, "XSTREAM_ERR_INVALID_ARG", "invalid argument"},
    {XBMP_ERR_INVALID_SIZE, "XBMP_ERR_INVALID_SIZE", "invalid size, or the decoder could not go on"},
    {XBMP_ERR_UNSUPPORTED_BPP, "XBMP_ERR_UNSUPPORTED_BPP", "unsupported bit depth"},
    {XBMP_ERR_INFLATE, "XBMP_ERR_INFLATE", "deflate data could not be inflated"},
    {XBMP_ERR_CORRUPT, "XBMP_ERR_CORRUPT", "inconsistent data"},
    {XBMP_ERR_CANCELLED, "XBMP_ERR_CANCELLED", "cancelled"},
    {XBMP_ERR_EMPTY_STREAM, "XBMP_ERR_EMPTY_STREAM", "the file is empty"},
    {XBMP_ERR_UNKNOWN_FORMAT, "XBMP_ERR_UNKNOWN_FORMAT", "not a recognised image format"},
    {XBMP_ERR_UNSUPPORTED_FORMAT, "XBMP_ERR_UNSUPPORTED_FORMAT", "a recognised format without a decoder"},
    {XBMP_ERR_NOT_OPENED, "XBMP_ERR_NOT_OPENED", "decode without an opened decoder"},
    {XBMP_ERR_INVALID_STATE, "XBMP_ERR_INVALID_STATE", "invalid state"},
    {XBMP_ERR_CODEC, "XBMP_ERR_CODEC", "the codec cannot handle this image"},
    {XBMP_ERR_PARSE, "XBMP_ERR_PARSE", "the header could not be parsed"},
    {XBMP_ERR_DECODE, "XBMP_ERR_DECODE", "the data ended early or is corrupt"},
    {XBMP_ERR_PIXEL_FORMAT, "XBMP_ERR_PIXEL_FORMAT", "unsupported pixel format"},
    {XBMP_ERR_TOO_LARGE, "XBMP_ERR_TOO_LARGE", "out of memory, or a size overflows"},
    {XBMP_ERR_ENCODE, "XBMP_ERR_ENCODE", "the encoder failed while writing"},
    {XBMP_ERR_EXCEPTION, "XBMP_ERR_EXCEPTION", "an access fault inside the codec was caught"},
    {XBMP_ERR_INVALID_OUTPUT, "XBMP_ERR_INVALID_OUTPUT", "the requested output cannot be delivered"},
    {XBMP_ERR_NO_MODULE, "XBMP_ERR_NO_MODULE", "the codec module is missing"},
    {XBMP_ERR_BYTES_PER_PIXEL, "XBMP_ERR_BYTES_PER_PIXEL", "unsupported bytes per pixel"},
    {XBMP_ERR_EXCEEDS_LIMIT, "XBMP_ERR_EXCEEDS_LIMIT", "the image exceeds the size limits"},
    {XBMP_ERR_DIMENSION, "XBMP_ERR_DIMENSION", "a side above 65535"},
    {XBMP_ERR_UNKNOWN, "XBMP_ERR_UNKNOWN", "an unmapped codec error"},
};

// A linear scan over the table; a code not in the table gives nullptr.
const ErrorText* Find(uint32_t code)
{
    for (const ErrorText& e : kErrors)
        if (e.code == code)
            return &e;
    return nullptr;
}

}  // namespace

// Null for unknown codes, so callers must check before printing.
const char* XImageErrorName(uint32_t code)
{
    const ErrorText* e = Find(code);
    return e ? e->name : nullptr;
}

// Null for unknown codes, like XImageErrorName.
const char* XImageErrorWords(uint32_t code)
{
    const ErrorText* e = Find(code);
    return e ? e->text : nullptr;
}

// A caller's what replaces the table words; a missing name prints "?" and missing words print
// "failed", so an unlisted code with no what reads "error 0x…" followed by "?: failed".
std::string XImageErrorLine(uint32_t code, const char* what)
{
    const char* name = XImageErrorName(code);
    const char* text = what ? what : XImageErrorWords(code);
    char number[16];
    // Always eight uppercase, zero-padded hex digits after "0x"; those 10 characters and the
    // terminator fit the 16-byte buffer.
    snprintf(number, sizeof number, "0x%08X", unsigned(code));
    return std::string("error ") + number + " " + (name ? name : "?") + ": " + (text ? text : "failed");
}
