// Image loading benchmark: JPEG and PNG files of photographic content at 1, 12 and 24
// megapixels, made at run time, decoded through the loading pipeline into 32-bit bitmaps and,
// in the same run, by libjpeg-turbo and libpng called directly into a plain buffer of the same
// layout. Prints each pipeline time over the direct time: the pipeline's own overhead.
//
// Cases: JPEG 4:2:0 and 4:4:4 at full size, JPEG 4:2:0 at a requested size that the pipeline
// decodes at 1/4 (against a direct decode at 1/4), PNG RGB and RGBA.
//
// Usage: image_bench [seconds per case, default 2] [largest megapixels: 1, 12 or 24, default 24]
//                    [heap: the pipeline's bitmaps in heap memory instead of DIB sections]
#include <windows.h>

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench/image/bench_util.h"
#include "image/load.h"

namespace {

// Pairs libjpeg's error manager with a jump buffer; mgr must stay the first member, since
// JpegJumpOut casts the err pointer, which points at mgr, back to the whole struct.
struct JpegErrorJump {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// Replaces error_exit, which would otherwise end the process, with a longjmp back to the caller's
// setjmp.
void JpegJumpOut(j_common_ptr c)
{
    longjmp(reinterpret_cast<JpegErrorJump*>(c->err)->jump, 1);
}

// Encodes interleaved R,G,B rows as a quality 90 baseline JPEG in memory; any libjpeg error ends
// the program.
Bytes EncodeJpeg(const std::vector<uint8_t>& rgb, int w, int h, int sampling)
{
    jpeg_compress_struct c{};
    JpegErrorJump err{};
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegJumpOut;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        fprintf(stderr, "image_bench: JPEG encoding failed\n");
        exit(1);
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    // Set after jpeg_set_defaults, which would reset them; only luma changes, so with chroma left
    // at 1 by 1, sampling 2 gives 4:2:0 and sampling 1 gives 4:4:4.
    c.comp_info[0].h_samp_factor = sampling;
    c.comp_info[0].v_samp_factor = sampling;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * w * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocated mem; the bytes are copied out so that buffer can be freed here.
    Bytes out(mem, mem + size);
    free(mem);
    return out;
}

// Write callback: appends each chunk of output to the Bytes that EncodePng set as the io pointer.
void PngAppend(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void PngNoFlush(png_structp) {}

// Encodes 8-bit rows as non-interlaced PNG at zlib level 6; channels 4 gives an RGBA header and
// any other value an RGB one, while rows still step by channels bytes.
Bytes EncodePng(const std::vector<uint8_t>& px, int w, int h, int channels)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        fprintf(stderr, "image_bench: PNG encoding failed\n");
        exit(1);
    }
    png_set_write_fn(png, &out, PngAppend, PngNoFlush);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(&px[size_t(y) * w * channels]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// --- The direct decoders: the libraries' own memory sources, B,G,R,A rows into malloc'd memory.

bool DirectJpeg(const Bytes& file, int scale)
{
    jpeg_decompress_struct c{};
    JpegErrorJump err{};
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegJumpOut;
    // Volatile because it changes after setjmp and is read after longjmp, where a plain local may
    // hold a stale value.
    uint8_t* volatile pixels = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        free(pixels);
        return false;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&c, TRUE);
    // scale_num keeps its default of 1, so the output is 1/scale of the picture: at scale 4 a 6000
    // by 4000 file comes out 1500 by 1000.
    c.scale_denom = unsigned(scale);
    // libjpeg-turbo's four-byte B,G,R,A output, the same layout as the pipeline's 32-bit bitmaps.
    c.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&c);
    const size_t stride = size_t(c.output_width) * 4;
    pixels = static_cast<uint8_t*>(malloc(stride * c.output_height));
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = pixels + stride * c.output_scanline;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    free(pixels);
    return true;
}

struct MemoryReader {
    const Bytes* file;
    size_t pos;
};
void PngReadMemory(png_structp png, png_bytep data, png_size_t n)
{
    auto* m = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Compares with the bytes left rather than pos + n, so it cannot wrap; a short file raises
    // png_error, which jumps to DirectPng's failure branch.
    if (n > m->file->size() - m->pos)
        png_error(png, "short");
    memcpy(data, m->file->data() + m->pos, n);
    m->pos += n;
}

bool DirectPng(const Bytes& file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&file, 0};
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(pixels);
        free(rows);
        return false;
    }
    png_set_read_fn(png, &reader, PngReadMemory);
    png_read_info(png, info);
    // Brings any PNG to 8-bit B,G,R,A: palette and gray are expanded, 16-bit samples cut to 8, the
    // order swapped, and a 0xFF alpha byte added after when the file has none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const size_t stride = size_t(w) * 4;
    // One block for the picture plus the table of row pointers that png_read_image wants; the
    // pixels are dropped unused, as only the decode is timed.
    pixels = static_cast<uint8_t*>(malloc(stride * h));
    rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * h));
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = pixels + stride * y;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    free(pixels);
    free(rows);
    return true;
}

// --- The pipeline.

int g_allocKind = XBITMAP_ALLOC_DIB;

// Loads into a 32-bit bitmap of g_allocKind, at the requested size when given; true only if the
// load succeeds and the result has 32 bits per pixel, since a false return makes Timed end the
// program.
bool PipelineLoad(const Bytes& file, int requestedWidth = 0, int requestedHeight = 0)
{
    XBitmap bitmap;
    XBitmapLoadInfo request;
    request.kind = g_allocKind;
    request.bitsPerPixel = 32;
    request.requestedWidth = requestedWidth;
    request.requestedHeight = requestedHeight;
    return XBitmapLoader::LoadFromMemory(&bitmap, file.data(), int64_t(file.size()), request) &&
           bitmap.bitsPerPixel == 32;
}

}  // namespace

int main(int argc, char** argv)
{
    // atof and atoi give 0 on text that is no number; a budget of 0 still times each pair three
    // times.
    const double budget = argc > 1 ? atof(argv[1]) : 2.0;
    const int largest = argc > 2 ? atoi(argv[2]) : 24;
    if (argc > 3 && strcmp(argv[3], "heap") == 0)
        g_allocKind = XBITMAP_ALLOC_HEAP;
    const Size sizes[] = {{"1MP", 1152, 864}, {"12MP", 4000, 3000}, {"24MP", 6000, 4000}};
    printf("image_bench: best of runs by turns within %.1f s per case; ratio = pipeline / direct;"
           " pipeline bitmaps in %s\n",
           budget, g_allocKind == XBITMAP_ALLOC_HEAP ? "heap memory" : "DIB sections");
    for (const Size& s : sizes) {
        // Sizes count in whole megapixels, rounded down: 1152 by 864 is 995,328 pixels, so 0,
        // while 4000 by 3000 is 12 and is skipped when largest is 1.
        if ((s.w * int64_t(s.h)) / 1000000 > largest)
            continue;
        // The seed 1 content serves both JPEG samplings and the RGB PNG.
        const std::vector<uint8_t> rgb = MakePhoto(s.w, s.h, 3, 1);
        for (int sampling : {2, 1}) {
            const Bytes jpeg = EncodeJpeg(rgb, s.w, s.h, sampling);
            Compare(sampling == 2 ? "jpeg 4:2:0" : "jpeg 4:4:4", s, jpeg.size(), budget,
                    [&] { return PipelineLoad(jpeg); }, [&] { return DirectJpeg(jpeg, 1); });
            if (sampling == 2) {
                // A request that the pipeline meets by decoding at 1/4.
                const int rw = s.w / 4, rh = s.h / 4;
                // A quarter of each side, 1500 by 1000 at 24MP, the same size DirectJpeg gives at
                // scale 4.
                Compare("jpeg 4:2:0 at 1/4", s, jpeg.size(), budget,
                        [&] { return PipelineLoad(jpeg, rw, rh); }, [&] { return DirectJpeg(jpeg, 4); });
            }
        }
        const Bytes pngRgb = EncodePng(rgb, s.w, s.h, 3);
        Compare("png rgb", s, pngRgb.size(), budget, [&] { return PipelineLoad(pngRgb); },
                [&] { return DirectPng(pngRgb); });
        // A seed 2 picture whose alpha dips inside the soft shape, so the RGBA PNG holds varying
        // transparency.
        const std::vector<uint8_t> rgba = MakePhoto(s.w, s.h, 4, 2);
        const Bytes pngRgba = EncodePng(rgba, s.w, s.h, 4);
        Compare("png rgba", s, pngRgba.size(), budget, [&] { return PipelineLoad(pngRgba); },
                [&] { return DirectPng(pngRgba); });
    }
    return 0;
}
