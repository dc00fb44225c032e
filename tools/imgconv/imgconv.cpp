// imgconv IN OUT.png [WIDTH HEIGHT] [--layers] [--preview]: loads any supported image through the
// loading pipeline, colour-managed to sRGB and optionally at a requested size (SVG documents are
// rendered at it), and saves the 32-bit result as PNG. --layers composes layered documents from
// their layers; --preview allows the fast 1/8 preview of large images. The EXIF orientation is
// reported, not applied: "orientation: N" on standard output (0 when the file states none).
//
// Exit codes: 0 on success; 1 with "imgconv: error 0xXXXXXXXX NAME: text" on standard error
// (image/error_text.h). A layered document whose layers the compositor refuses fails with
// --layers, its text naming the compositor's reason; without --layers a stored merged image is
// used.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "common/stream.h"
#include "common/strconv.h"
#include "image/error_text.h"
#include "image/errors.h"
#include "image/exif.h"
#include "image/imagetype.h"
#include "image/load.h"
#include "image/xlibpng.h"
#include "image/xlibpsd.h"

namespace {

// zlib's default level for the written PNG.
constexpr int kCompressionLevel = 6;

// Prints the failure on standard error, with what in place of the code's own words when given;
// returns the exit code 1.
int Fail(uint32_t code, const char* what)
{
    fprintf(stderr, "imgconv: %s\n", XImageErrorLine(code, what).c_str());
    return 1;
}

// A failed load. A layered document whose layers the compositor refused says so, with the
// compositor's reason, and, when it asked for the layers and the document stores a merged
// image, that the merged image is used without --layers.
int FailLoad(const XBitmap& bitmap, const XBitmapLoadInfo& request)
{
    const uint32_t code = bitmap.errorCode;
    if (code != XBMP_ERR_UNSUPPORTED_FORMAT || request.imageType != XIMAGE_TYPE_PSD || !request.decoder)
        return Fail(code, nullptr);
    const XLibPsd& psd = static_cast<const XLibPsd&>(*request.decoder);
    if (!psd.refusal.reason)
        return Fail(code, nullptr);
    std::string what = "the document's layers hold content this reader cannot reproduce (";
    if (psd.refusal.layer >= 0)
        what += "layer " + std::to_string(psd.refusal.layer) + ": ";
    what += psd.refusal.reason;
    what += ")";
    if (request.renderLayers && psd.hasMergedImage)
        what += "; without --layers the stored merged image is used";
    return Fail(code, what.c_str());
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
        return FailLoad(bitmap, request);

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
