// Error codes of the image library and its neighbours: {code, detail} pairs kept by the object
// that failed (bitmap, decoder, encoder, stream reader). The detail is 0 unless a code's comment
// names it. Codes not listed here are shown to users by number.
#pragma once
#include <cstdint>

#include "common/stream.h"   // XSTREAM_ERR_READ (0xBAD10000): reading failed; detail = Win32 error

// 0xBAD1xxxx: streams and system calls.
constexpr uint32_t XSTREAM_ERR_SYSTEM_CALL = 0xBAD10001;   // a system drawing call failed; detail = its result
constexpr uint32_t XSTREAM_ERR_NO_MEMORY = 0xBAD10002;     // a working buffer could not be allocated
constexpr uint32_t XSTREAM_ERR_INVALID_ARG = 0xBAD10009;   // an empty bitmap, no stream, no options, no file name

// 0xBAD2xxxx: bitmaps and codecs.
constexpr uint32_t XBMP_ERR_INVALID_SIZE = 0xBAD20001;        // width or height below 1; general decode failure
constexpr uint32_t XBMP_ERR_UNSUPPORTED_BPP = 0xBAD20003;     // depth not 24/32/64/128, or not for this use
constexpr uint32_t XBMP_ERR_INFLATE = 0xBAD20005;             // deflate data could not be inflated
constexpr uint32_t XBMP_ERR_CORRUPT = 0xBAD20007;             // inconsistent data
constexpr uint32_t XBMP_ERR_CANCELLED = 0xBAD20008;           // the progress callback asked to stop
constexpr uint32_t XBMP_ERR_EMPTY_STREAM = 0xBAD20009;        // unknown type, empty stream
constexpr uint32_t XBMP_ERR_UNKNOWN_FORMAT = 0xBAD2000A;      // unknown type, data present
constexpr uint32_t XBMP_ERR_UNSUPPORTED_FORMAT = 0xBAD2000B;  // known type or variant without a decoder
constexpr uint32_t XBMP_ERR_NOT_OPENED = 0xBAD2000C;          // decode without an opened decoder
constexpr uint32_t XBMP_ERR_INVALID_STATE = 0xBAD2000D;       // wrong state or missing pointer in a request
constexpr uint32_t XBMP_ERR_CODEC = 0xBAD2000F;               // a codec library failed to set up or stopped
constexpr uint32_t XBMP_ERR_PARSE = 0xBAD20010;               // header or container not parsable
constexpr uint32_t XBMP_ERR_DECODE = 0xBAD20011;              // data ended early or a decoding error
constexpr uint32_t XBMP_ERR_PIXEL_FORMAT = 0xBAD20012;        // pixel format or layout not accepted
constexpr uint32_t XBMP_ERR_TOO_LARGE = 0xBAD20013;           // memory not obtained, or a size overflows
constexpr uint32_t XBMP_ERR_ENCODE = 0xBAD20014;              // an encoder failed while writing
constexpr uint32_t XBMP_ERR_EXCEPTION = 0xBAD20015;           // an access fault inside a codec was caught
constexpr uint32_t XBMP_ERR_INVALID_OUTPUT = 0xBAD20017;      // requested output the decoder cannot deliver
constexpr uint32_t XBMP_ERR_NO_MODULE = 0xBAD20019;           // the optional codec module is missing
constexpr uint32_t XBMP_ERR_BYTES_PER_PIXEL = 0xBAD20020;     // output bytes per pixel not written by the decoder
constexpr uint32_t XBMP_ERR_EXCEEDS_LIMIT = 0xBAD2002E;       // size above the request's or the format's limits
constexpr uint32_t XBMP_ERR_DIMENSION = 0xBAD20030;           // width or height above 65535
constexpr uint32_t XBMP_ERR_UNKNOWN = 0xBAD200FF;             // a codec error the adapter does not map
