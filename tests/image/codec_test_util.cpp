// Fixture writers of the image-loading tests.
#include "tests/image/codec_test_util.h"

#include <png.h>
#include <stdio.h>
#include <jpeglib.h>
#include <lcms2.h>

#include <cmath>
#include <csetjmp>

RawImage MakePicture(int w, int h, int channels)
{
    // The fixture is a smooth, deterministic picture, so decoder output can be compared with these
    // same samples; they are interleaved row by row, one byte per channel.
    RawImage im;
    im.width = w;
    im.height = h;
    im.channels = channels;
    im.samples.resize(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &im.samples[(size_t(y) * w + x) * channels];
            // Red ramps from 0 at the left edge to 255 at the right, e.g. w = 5 gives 0, 63, 127,
            // 191, 255; a one-pixel-wide picture divides by 1 instead of 0 and stays at 0.
            const uint8_t r = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
            const uint8_t g = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
            // Blue is a diagonal wave between 28 and 228, so every channel varies and swapped
            // channels show up in comparisons.
            const uint8_t b = uint8_t(128 + 100 * std::sin((x + y) * 0.2));
            // Alpha falls from 255 at the left edge to 55 at the right, so it never reaches full
            // transparency.
            const uint8_t a = uint8_t(255 - (x * 200 / (w > 1 ? w - 1 : 1)));
            // One and two channels hold grey as the mean of red and green (plus alpha for two);
            // any count above three is filled as RGBA.
            switch (channels) {
            case 1: p[0] = uint8_t((r + g) / 2); break;
            case 2: p[0] = uint8_t((r + g) / 2); p[1] = a; break;
            case 3: p[0] = r; p[1] = g; p[2] = b; break;
            default: p[0] = r; p[1] = g; p[2] = b; p[3] = a; break;
            }
        }
    return im;
}

namespace {

void PngAppend(png_structp png, png_bytep data, png_size_t n)
{
    // The io pointer is the Bytes vector that MakePng passes to png_set_write_fn, so each chunk
    // libpng emits is appended to the result.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

}  // namespace

Bytes MakePng(const RawImage& im, const PngOptions& o)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the write struct is released and an empty buffer
    // is returned after the test failure is recorded.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused the fixture";
        return {};
    }
    png_set_write_fn(png, &out, PngAppend, PngFlush);
    png_set_compression_level(png, o.compression);
    png_set_IHDR(png, info, png_uint_32(im.width), png_uint_32(im.height), o.bitDepth, o.colorType,
                 o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // The palette is read as RGB triples; trailing bytes that do not make a full triple are
    // dropped, e.g. 7 bytes give 2 entries.
    for (size_t i = 0; i + 2 < o.palette.size(); i += 3)
        palette.push_back({o.palette[i], o.palette[i + 1], o.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!o.trns.empty()) {
        if (o.colorType == PNG_COLOR_TYPE_PALETTE) {
            // For palette images tRNS holds one alpha per palette entry, in order.
            png_set_tRNS(png, info, o.trns.data(), int(o.trns.size()), nullptr);
        } else {
            png_color_16 c{};
            // For grey and RGB images the bytes are read as big-endian 16-bit values: {0x01, 0x02}
            // gives grey 0x0102; with six or more bytes the next pairs are also read as red, green
            // and blue.
            c.gray = uint16_t((o.trns[0] << 8) | o.trns[1]);
            if (o.trns.size() >= 6) {
                c.red = uint16_t((o.trns[0] << 8) | o.trns[1]);
                c.green = uint16_t((o.trns[2] << 8) | o.trns[3]);
                c.blue = uint16_t((o.trns[4] << 8) | o.trns[5]);
            }
            png_set_tRNS(png, info, nullptr, 0, &c);
        }
    }
    if (!o.iccProfile.empty())
        png_set_iCCP(png, info, "icc", 0, o.iccProfile.data(), png_uint_32(o.iccProfile.size()));
    if (!o.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(o.exif.size()), const_cast<png_bytep>(o.exif.data()));
    // A zero physX writes no pHYs chunk; otherwise both densities are written in pixels per metre.
    if (o.physX)
        png_set_pHYs(png, info, o.physX, o.physY, PNG_RESOLUTION_METER);
    std::vector<png_text> texts;
    for (const auto& t : o.texts) {
        png_text pt{};
        pt.compression = PNG_TEXT_COMPRESSION_NONE;
        pt.key = const_cast<char*>(t.first.c_str());
        pt.text = const_cast<char*>(t.second.c_str());
        pt.text_length = t.second.size();
        texts.push_back(pt);
    }
    if (!texts.empty())
        png_set_text(png, info, texts.data(), int(texts.size()));
    // A positive frame count makes the file an APNG; the zero play count means the animation loops
    // forever.
    if (o.frames > 0)
        png_set_acTL(png, info, png_uint_32(o.frames), 0);
    png_write_info(png, info);

    // Sixteen-bit samples take two bytes each, so the source rows are twice as wide.
    const size_t rowBytes = size_t(im.width) * im.channels * (o.bitDepth == 16 ? 2 : 1);
    std::vector<png_bytep> rows(size_t(im.height));
    Bytes packed;
    // Below eight bits the fixture is taken as one channel; samples are packed most significant
    // bits first. With depth 2 a row of width 5 takes 2 bytes and pixel 5 lands in byte 1 shifted
    // left by 4.
    if (o.bitDepth < 8) {
        // Samples are one per byte in the fixture; pack them into the bit depth.
        const size_t packedRow = (size_t(im.width) * o.bitDepth + 7) / 8;
        packed.assign(packedRow * im.height, 0);
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                const uint8_t v = im.samples[size_t(y) * im.width + x];
                const size_t bit = size_t(x) * o.bitDepth;
                packed[y * packedRow + bit / 8] |= uint8_t(v << (8 - o.bitDepth - bit % 8));
            }
        for (int y = 0; y < im.height; ++y)
            rows[y] = &packed[y * packedRow];
    } else {
        for (int y = 0; y < im.height; ++y)
            rows[y] = const_cast<png_bytep>(&im.samples[y * rowBytes]);
    }
    if (o.frames > 0) {
        // The default image is the first frame; the others repeat it.
        for (int f = 0; f < o.frames; ++f) {
            // Each frame covers the whole canvas at offset 0,0 and lasts 1/10 s, and replaces what
            // was there.
            png_write_frame_head(png, info, rows.data(), png_uint_32(im.width),
                                 png_uint_32(im.height), 0, 0, 1, 10, PNG_DISPOSE_OP_NONE,
                                 PNG_BLEND_OP_SOURCE);
            png_write_image(png, rows.data());
            png_write_frame_tail(png, info);
        }
    } else {
        png_write_image(png, rows.data());
    }
    // iTXt chunks are set only after the image data is written, so png_write_end places them after
    // IDAT, where readers must still find them.
    std::vector<png_text> late;
    for (const auto& t : o.itxts) {
        png_text pt{};
        pt.compression = PNG_ITXT_COMPRESSION_NONE;
        pt.key = const_cast<char*>(t.first.c_str());
        pt.text = const_cast<char*>(t.second.c_str());
        pt.itxt_length = t.second.size();
        late.push_back(pt);
    }
    if (!late.empty())
        png_set_text(png, info, late.data(), int(late.size()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

struct JpegFixtureError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
void JpegFixtureExit(j_common_ptr c)
{
    // Replaces libjpeg's default error exit, which ends the process, with a jump back to
    // MakeJpeg's recovery block.
    longjmp(reinterpret_cast<JpegFixtureError*>(c->err)->jump, 1);
}

}  // namespace

Bytes MakeJpeg(const RawImage& im, const JpegOptions& o)
{
    jpeg_compress_struct c{};
    JpegFixtureError err{};
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFixtureExit;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg failures land here: the compressor and any memory buffer are released and an empty
    // buffer is returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        free(mem);
        ADD_FAILURE() << "libjpeg refused the fixture";
        return {};
    }
    jpeg_create_compress(&c);
    // libjpeg allocates and grows mem as it writes, and size holds the final length once
    // compression ends.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(im.width);
    c.image_height = JDIMENSION(im.height);
    c.input_components = im.channels;
    c.in_color_space = J_COLOR_SPACE(o.colorSpace);
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    // These settings come after jpeg_set_defaults, which would otherwise reset them; with RGB
    // input component 0 is luma, so hSamp = vSamp = 2 gives 4:2:0 chroma subsampling.
    if (o.colorSpace == JCS_RGB) {
        c.comp_info[0].h_samp_factor = o.hSamp;
        c.comp_info[0].v_samp_factor = o.vSamp;
    }
    if (o.progressive)
        jpeg_simple_progression(&c);
    c.write_JFIF_header = o.jfif ? TRUE : FALSE;
    c.density_unit = UINT8(o.densityUnit);
    c.X_density = UINT16(o.xDensity);
    c.Y_density = UINT16(o.yDensity);
    // Markers can only be written between jpeg_start_compress and the first scanline, so APP1,
    // comments and the ICC profile go here.
    jpeg_start_compress(&c, TRUE);
    for (const Bytes& a : o.app1)
        jpeg_write_marker(&c, JPEG_APP0 + 1, a.data(), unsigned(a.size()));
    for (const Bytes& m : o.comments)
        jpeg_write_marker(&c, JPEG_COM, m.data(), unsigned(m.size()));
    if (!o.iccProfile.empty())
        jpeg_write_icc_profile(&c, o.iccProfile.data(), unsigned(o.iccProfile.size()));
    const size_t rowBytes = size_t(im.width) * im.channels;
    while (c.next_scanline < c.image_height) {
        // next_scanline is advanced by each jpeg_write_scanlines call, so this walks the rows in
        // order.
        JSAMPROW row = const_cast<JSAMPROW>(&im.samples[c.next_scanline * rowBytes]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(mem, mem + size);
    free(mem);
    return out;
}

Bytes SaveLcmsProfile(void* p)
{
    cmsUInt32Number n = 0;
    // The first call with no buffer only reports the size; the second fills the buffer. The
    // profile is closed here, so callers hand over ownership.
    cmsSaveProfileToMem(p, nullptr, &n);
    Bytes b(n);
    cmsSaveProfileToMem(p, b.data(), &n);
    cmsCloseProfile(p);
    return b;
}

Bytes LcmsSrgbProfile()
{
    return SaveLcmsProfile(cmsCreate_sRGBProfile());
}

Bytes GammaRgbProfile(double gamma)
{
    // D65 white point with the sRGB primaries; only the transfer curve differs from sRGB, and the
    // same curve serves all three channels.
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return SaveLcmsProfile(p);
}

namespace {

// CMYK ink (0..1) to Lab through sRGB values of the naive model.
int SampleCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    // Called once per grid node by the CLUT sampler, with ink amounts scaled to 0..65535. Cyan 1
    // with no black gives RGB (0, 1, 1), which is then converted to encoded Lab.
    auto toLab = static_cast<cmsHTRANSFORM>(cargo);
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const double rgb[3] = {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    // Returning TRUE lets the sampler go on to the next node.
    return TRUE;
}

}  // namespace

Bytes NaiveCmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine grid points on each of the four ink axes give 9^4 = 6561 nodes, each holding three Lab
    // outputs.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, SampleCmyk, toLab, 0);
    cmsPipelineInsertStage(a2b, cmsAT_BEGIN, clut);
    // Only the AToB0 table is written, so the profile converts CMYK to Lab but has no table for
    // the reverse direction.
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsPipelineFree(a2b);
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", "naive CMYK");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return SaveLcmsProfile(p);
}

// --- TIFF writer ----------------------------------------------------------------------------

Bytes TiffWriter::U16(uint16_t v) const
{
    // be selects big-endian ("MM") output; otherwise the bytes are little-endian ("II").
    return be ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
}

Bytes TiffWriter::U32(uint32_t v) const
{
    return be ? Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
              : Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

int TiffWriter::AddIfd()
{
    ifds.emplace_back();
    // The returned index names the IFD in Entry, Pointer and links.
    return int(ifds.size()) - 1;
}

void TiffWriter::Entry(int ifd, uint16_t tag, uint16_t type, uint32_t count, const Bytes& value)
{
    // A pointsTo of -1 marks an ordinary value; Pointer stores an IFD index there instead.
    ifds[size_t(ifd)].push_back({tag, type, count, value, -1});
}

void TiffWriter::Short(int ifd, uint16_t tag, uint16_t v)
{
    Entry(ifd, tag, 3, 1, U16(v));
}

void TiffWriter::Long(int ifd, uint16_t tag, uint32_t v)
{
    Entry(ifd, tag, 4, 1, U32(v));
}

void TiffWriter::Ascii(int ifd, uint16_t tag, const std::string& text)
{
    Entry(ifd, tag, 2, uint32_t(text.size()), Bytes(text.begin(), text.end()));
}

// type selects unsigned (5) or signed (10) rational; both are stored as numerator followed by
// denominator, eight bytes, so the value always goes out of line.
void TiffWriter::Rational(int ifd, uint16_t tag, uint32_t num, uint32_t den, uint16_t type)
{
    Bytes v = U32(num);
    Bytes d = U32(den);
    v.insert(v.end(), d.begin(), d.end());
    Entry(ifd, tag, type, 1, v);
}

void TiffWriter::Pointer(int ifd, uint16_t tag, int target)
{
    // The zero value is a placeholder; Build writes the target IFD's offset in its place.
    ifds[size_t(ifd)].push_back({tag, 4, 1, U32(0), target});
}

Bytes TiffWriter::Build(const Bytes& tail, uint32_t* tailOffset) const
{
    // Layout: header, then each IFD followed by its out-of-line values, then the tail.
    std::vector<uint32_t> at(ifds.size());
    // The first pass computes every IFD's offset before any byte is written, so pointers and next
    // links can refer forward. One IFD with 3 entries and one 6-byte value starts at 8 and takes 2
    // + 36 + 4 + 6 = 48 bytes.
    uint32_t pos = 8;
    for (size_t i = 0; i < ifds.size(); ++i) {
        at[i] = pos;
        pos += 2 + 12 * uint32_t(ifds[i].size()) + 4;
        for (const E& e : ifds[i])
            if (e.value.size() > 4)
                pos += uint32_t(e.value.size() + (e.value.size() & 1));
    }
    Bytes out = be ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    auto put = [&](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
    // With no IFDs the header still points at offset 8, just past itself.
    put(U32(ifds.empty() ? 8 : at[0]));
    for (size_t i = 0; i < ifds.size(); ++i) {
        put(U16(uint16_t(ifds[i].size())));
        uint32_t values = at[i] + 2 + 12 * uint32_t(ifds[i].size()) + 4;
        Bytes valueBytes;
        for (const E& e : ifds[i]) {
            put(U16(e.tag));
            put(U16(e.type));
            put(U32(e.count));
            if (e.pointsTo >= 0) {
                put(U32(at[size_t(e.pointsTo)]));
            } else if (e.value.size() > 4) {
                put(U32(values + uint32_t(valueBytes.size())));
                valueBytes.insert(valueBytes.end(), e.value.begin(), e.value.end());
                if (e.value.size() & 1)
                    valueBytes.push_back(0);
            } else {
                // Values of four bytes or fewer sit in the entry itself, left-aligned and padded
                // with zeros.
                Bytes v = e.value;
                v.resize(4, 0);
                put(v);
            }
        }
        uint32_t next = 0;
        // The next-IFD offset comes from links; if several pairs name this IFD the last one wins,
        // and none leaves 0, which ends the chain.
        for (const auto& l : links)
            if (l.first == int(i))
                next = at[size_t(l.second)];
        put(U32(next));
        put(valueBytes);
    }
    // The tail offset is counted from the TIFF header, the base that TIFF offsets use.
    if (tailOffset)
        *tailOffset = uint32_t(out.size());
    put(tail);
    return out;
}

Bytes TiffWriter::BuildExif(const Bytes& tail, uint32_t* tailOffset) const
{
    // In the Exif form the six-byte prefix comes first, so the tail lies tailOffset + 6 bytes into
    // the returned buffer.
    Bytes out = {'E', 'x', 'i', 'f', 0, 0};
    Bytes t = Build(tail, tailOffset);
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

Bytes MutateBytes(const Bytes& original, std::mt19937& rng, size_t protectedPrefix)
{
    Bytes b = original;
    const size_t n = b.size();
    // One of four mutations is picked at random; the bytes before protectedPrefix are left as they
    // are, except that truncation can cut anywhere, even inside them.
    switch (rng() % 4) {
    case 0:   // truncate
        b.resize(size_t(rng() % n));
        break;
    case 1: {  // flip a few bits
        const int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            const size_t at = protectedPrefix + rng() % (n - protectedPrefix);
            // One to eight single-bit flips at random positions past the prefix; a position drawn
            // twice can have its flip undone.
            b[at] ^= uint8_t(1u << (rng() % 8));
        }
        break;
    }
    case 2: {  // overwrite a run with random bytes
        const size_t at = protectedPrefix + rng() % (n - protectedPrefix);
        // A run of 1 to 16 random bytes, cut short at the end of the buffer.
        const size_t len = std::min<size_t>(1 + rng() % 16, n - at);
        for (size_t i = 0; i < len; ++i)
            b[at + i] = uint8_t(rng());
        break;
    }
    default: {  // overwrite with extreme values (sizes, lengths, counts)
        const size_t at = protectedPrefix + rng() % (n - protectedPrefix);
        const size_t len = std::min<size_t>(1 + rng() % 4, n - at);
        // One to four bytes set to all ones or all zeros, so length and count fields take their
        // largest or smallest values.
        const uint8_t v = (rng() & 1) ? 0xFF : 0x00;
        for (size_t i = 0; i < len; ++i)
            b[at + i] = v;
        break;
    }
    }
    return b;
}
