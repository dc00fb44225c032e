// psddump FILE: prints what the layered image reader sees in a PSD or PSB document: the header,
// the resources it used, the section boundaries, one line per layer record with, for a layer
// the compositor refuses, the reason in words, and the compositor's answer. Exit code 0; on a
// failure "psddump: error 0xXXXXXXXX NAME: text" (image/error_text.h; with the layer's index
// when a record fails) on standard output and 1.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/stream.h"
#include "image/error_text.h"
#include "image/errors.h"
#include "image/psd/psd_layers.h"
#include "image/psd/psd_render.h"
#include "image/psd/psd_tree.h"
#include "image/xlibpsd.h"

namespace {

// Prints "psddump: [WHERE: ]error 0xXXXXXXXX NAME: text" on standard output, what in place of
// the code's own words when given; returns the exit code 1.
int Fail(uint32_t code, const char* where = nullptr, const char* what = nullptr)
{
    const std::string line = XImageErrorLine(code, what);
    if (where)
        printf("psddump: %s: %s\n", where, line.c_str());
    else
        printf("psddump: %s\n", line.c_str());
    return 1;
}

std::string KeyText(uint32_t key)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(key >> shift);
        s += c >= 32 && c < 127 ? c : '?';
    }
    return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // A wrong argument count prints the usage on standard error and the failure line on standard
    // output.
    if (argc != 2) {
        fprintf(stderr, "usage: psddump FILE\n");
        return Fail(XSTREAM_ERR_INVALID_ARG, nullptr, "wrong arguments");
    }
    XFileReadStream in;
    if (!in.Open(argv[1]))
        return Fail(XSTREAM_ERR_READ, nullptr, "the file cannot be opened");
    XLibPsd psd;
    XBitmapLoadInfo request;
    // Requested so that the resources line can tell whether EXIF data was found.
    request.readExif = true;
    // Open fills the header, the resource facts and the section offsets used below. If it fails,
    // the run ends with the adapter's own error code.
    if (!psd.Open(in, request)) {
        XBitmapError e;
        return Fail(psd.GetError(&e)->code);
    }
    const PsdFileHeader& h = psd.header;
    printf("header: version %u (%s) channels %u size %ux%u depth %u mode %u\n", h.version,
           psd.isPsb ? "PSB" : "PSD", h.channels, unsigned(h.width), unsigned(h.height), h.depth, h.mode);
    printf("output: %dx%d bits %d format %d\n", request.width, request.height, request.naturalBitsPerPixel,
           request.sourceFormat);
    printf("resources: palette %d inks %zu icc %s exif %s alpha names %d merged %s\n", psd.palette.count,
           psd.inkColors.size(), psd.hasIccProfile ? "yes" : "no", request.exif ? "yes" : "no",
           psd.alphaNameCount, psd.hasMergedImage ? "yes" : "no");
    // The image data is reported as starting at the layer section's end, so the same offset is
    // printed twice.
    printf("sections: layers %lld..%lld image data %lld compression %d\n", (long long)psd.layerSectionStart,
           (long long)psd.layerSectionEnd, (long long)psd.layerSectionEnd, psd.mergedCompression);
    if (psd.artboardBounds.IsPresent())
        printf("artboard: %d,%d,%d,%d\n", psd.artboardBounds.left, psd.artboardBounds.top,
               psd.artboardBounds.right, psd.artboardBounds.bottom);
    else
        printf("artboard: none\n");

    // An empty layer section ends the run with exit code 0.
    if (psd.layerSectionEnd == psd.layerSectionStart) {
        printf("layers: none\n");
        return 0;
    }
    // The section is read through a sub-stream of exactly its length, so the record readers stop
    // at the section's end.
    if (!PsdSeekTo(in, psd.layerSectionStart))
        return Fail(XBMP_ERR_DECODE);
    XSubReadStream section;
    PsdOpenSubStream(section, in, psd.layerSectionEnd - psd.layerSectionStart);
    uint64_t length = 0;
    int count = 0;
    uint32_t code = PsdReadLayerSectionHeader(section, h, &length);
    if (code == 0)
        code = PsdReadLayerCount(section, &count);
    // A section whose header or count the reader does not take is reported as having no layers,
    // and the exit code is 0 rather than a failure.
    if (code == XBMP_ERR_UNSUPPORTED_FORMAT) {
        printf("layers: none\n");
        return 0;
    }
    if (code)
        return Fail(code, "layer section");
    printf("layers: %d (info %llu bytes)\n", count, (unsigned long long)length);
    for (int i = 0; i < count; ++i) {
        PsdLayerRecord rec;
        PsdArtboardInfo artboard;
        // Artboard information is collected only from the last record. A record that fails names
        // its index, e.g. "layer 3".
        if (!PsdReadLayerRecord(section, rec, h, i == count - 1 ? &artboard : nullptr, true)) {
            const std::string where = "layer " + std::to_string(i);
            return Fail(XBMP_ERR_CORRUPT, where.c_str());
        }
        printf("layer %d: section %u blend %s opacity %u flags %s%s rect %d,%d,%d,%d channels %zu%s\n", i,
               unsigned(rec.sectionType), KeyText(rec.blendMode).c_str(), rec.opacity,
               rec.visible ? "visible" : "hidden", rec.clipped ? ",clipped" : "", rec.bounds.top,
               rec.bounds.left, rec.bounds.bottom, rec.bounds.right, rec.channels.size(),
               rec.unsupported ? " unsupported" : "");
        const char* why = nullptr;
        // Section type 0 gets the full refusal check, told whether the layer would be drawn
        // (visible with opacity not 0). Other section types are explained only when they are
        // visible and marked unsupported.
        if (rec.sectionType == 0)
            why = PsdLayerRefusal(rec, h, rec.visible && rec.opacity != 0);
        else if (rec.visible && rec.unsupported)
            why = PsdUnsupportedReason(rec);
        if (why)
            printf("layer %d: refused: %s\n", i, why);
    }

    // The first pass consumed the section, so a fresh seek and a new sub-stream hand the
    // compositor the records from their start.
    XSubReadStream again;
    if (!PsdSeekTo(in, psd.layerSectionStart))
        return Fail(XBMP_ERR_DECODE);
    PsdOpenSubStream(again, in, psd.layerSectionEnd - psd.layerSectionStart);
    PsdCanvas canvas;
    PsdRefusal refusal;
    const uint32_t composed = PsdCompositeLayers(again, h, request, psd.artboardBounds, canvas, &refusal);
    // A composing failure is printed, but the exit code stays 0. The refusal names the layer when
    // its index is non-negative, and a missing reason reads "data do not fit".
    if (composed == 0)
        printf("compose: ok, %zu planes\n", canvas.planes.size());
    else if (refusal.layer >= 0)
        printf("compose: error 0x%08X at layer %d: %s\n", unsigned(composed), refusal.layer,
               refusal.reason ? refusal.reason : "data do not fit");
    else
        printf("compose: error 0x%08X: %s\n", unsigned(composed), refusal.reason ? refusal.reason : "data do not fit");
    return 0;
}
