// imgconv IN OUT.png [WIDTH HEIGHT] [--layers] [--preview]: loads any supported image through the
// loading pipeline, colour-managed to sRGB and optionally at a requested size (SVG documents are
// rendered at it), and saves the 32-bit result as PNG. --layers composes layered documents from
// their layers; --preview allows the fast 1/8 preview of large images. The EXIF orientation is
// reported, not applied: "orientation: N" on standard output (0 when the file states none).
//
// Exit codes: 0 on success; 1 with "imgconv: error 0xXXXXXXXX NAME: text" on standard error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "common/stream.h"
#include "common/strconv.h"
#include "image/exif.h"
#include "image/load.h"
#include "image/xlibpng.h"

namespace {

// zlib's default level for the written PNG.
constexpr int kCompressionLevel = 6;

struct ErrorText {
    uint32_t code;
    const char* name;
    const char* text;
};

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

int Fail(uint32_t code, const char* what)
{
    const char* name = "?";
    const char* text = what;
    for (const ErrorText& e : kErrors)
        if (e.code == code) {
            name = e.name;
            if (!text)
                text = e.text;
        }
    fprintf(stderr, "imgconv: error 0x%08X %s: %s\n", unsigned(code), name, text ? text : "failed");
    return 1;
}

bool ParseSize(const wchar_t* s, int* out)
{
    wchar_t* end = nullptr;
    const long v = wcstol(s, &end, 10);
    if (!end || *end != 0 || v < 1 || v > 1000000)
        return false;
    *out = int(v);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const char* usage = "usage: imgconv IN OUT.png [WIDTH HEIGHT] [--layers] [--preview]\n";
    XBitmapLoadInfo request;
    std::vector<wchar_t*> args;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--layers") == 0)
            request.renderLayers = true;
        else if (wcscmp(argv[i], L"--preview") == 0)
            request.allowPreview = true;
        else
            args.push_back(argv[i]);
    }
    if (args.size() != 2 && args.size() != 4) {
        fputs(usage, stderr);
        return Fail(XSTREAM_ERR_INVALID_ARG, "wrong arguments");
    }
    if (args.size() == 4 &&
        (!ParseSize(args[2], &request.requestedWidth) || !ParseSize(args[3], &request.requestedHeight))) {
        fputs(usage, stderr);
        return Fail(XSTREAM_ERR_INVALID_ARG, "WIDTH and HEIGHT are numbers from 1 to 1000000");
    }
    // SVG documents are rendered at the requested size.
    request.svgWidth = request.requestedWidth;
    request.svgHeight = request.requestedHeight;

    XFileReadStream in;
    if (!in.Open(args[0]))
        return Fail(XSTREAM_ERR_READ, "the input file cannot be opened");
    request.fileName = args[0];
    request.bitsPerPixel = 32;
    request.colorManagement = 1;
    request.readIccProfile = true;
    request.readExif = true;
    XBitmap bitmap;
    if (!XBitmapLoader::Load(&bitmap, in, request))
        return Fail(bitmap.errorCode, nullptr);

    int orientation = request.orientation;
    if (orientation == 0 && request.exif)
        orientation = request.exif->GetOrientation();

    XFileWriteStream out;
    if (!out.Open(args[1]))
        return Fail(XSTREAM_ERR_READ, "the output file cannot be created");
    XLibPng png;
    XBitmapEncodeOptions options;
    options.compressionLevel = kCompressionLevel;
    if (!png.Encode(&bitmap, &out, &options)) {
        XBitmapError e;
        png.GetError(&e);
        out.Close();
        DeleteFileW(args[1]);
        return Fail(e.code ? e.code : XBMP_ERR_ENCODE, nullptr);
    }
    if (!out.Close()) {
        DeleteFileW(args[1]);
        return Fail(XBMP_ERR_ENCODE, "the output file could not be written");
    }
    printf("orientation: %d\n", orientation);
    return 0;
}
