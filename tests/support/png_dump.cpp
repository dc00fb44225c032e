/*
 * Writes a pixel buffer in blue-green-red(-alpha) byte order to an 8-bit RGB or RGBA PNG file
 * through libpng, and builds the paths where tests save such files. WritePng checks its arguments,
 * opens the file, and sets up libpng's write and info structures. It then copies each row into a
 * scratch buffer in red-green-blue order and passes it to libpng. A libpng error longjmps back to
 * the setjmp, and both success and failure reach the same cleanup.
 */
#include "tests/support/png_dump.h"

#include <windows.h>
#include <png.h>
#include <cstdio>
#include <vector>

namespace {
// Because the error longjmp lands inside WritePng, this destructor still closes the file on every
// return after the open.
struct FileCloser {
    FILE* f;
    ~FileCloser() { if (f) fclose(f); }
};
}  // namespace

bool WritePng(const std::wstring& path, const void* pixels, int width, int height, int stride,
              int bitsPerPixel) {
    // Only 24 and 32 bits pass this check, so channels below is 3 or 4.
    if (!pixels || width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
    int channels = bitsPerPixel / 8;
    // A row must hold width pixels. For example, width 10 at 32 bits needs an absolute stride of
    // at least 40. The 64-bit math keeps the product from overflowing.
    if (int64_t(std::abs(stride)) < int64_t(width) * channels) return false;
    FileCloser file{_wfopen(path.c_str(), L"wb")};
    if (!file.f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(size_t(width) * channels);
    // A longjmp leaves ok false, so the function reports failure.
    volatile bool ok = false;   // set after setjmp: must survive a longjmp
    // setjmp returns nonzero when libpng raises an error, which skips straight to the cleanup.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file.f);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                     channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const auto* base = static_cast<const unsigned char*>(pixels);
        for (int y = 0; y < height; ++y) {
            // Bottom-up memory (negative stride) starts with the picture's last row.
            const unsigned char* src = stride >= 0 ? base + int64_t(y) * stride
                                                   : base + int64_t(height - 1 - y) * -stride;
            for (int x = 0; x < width; ++x) {   // BGR(A) to RGB(A)
                // Bytes 0 and 2 of each pixel are swapped; green and alpha keep their places.
                row[size_t(x) * channels + 0] = src[x * channels + 2];
                row[size_t(x) * channels + 1] = src[x * channels + 1];
                row[size_t(x) * channels + 2] = src[x * channels + 0];
                if (channels == 4) row[size_t(x) * channels + 3] = src[x * channels + 3];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    // info is null when its creation failed, and libpng is then given no info struct to free.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

std::wstring TestArtifactPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = L"";
    // The call returns 0 when the variable is unset, and MAX_PATH or more when the value does not
    // fit. Either way the name is used alone, relative to the current directory.
    DWORD n = GetEnvironmentVariableW(L"TOVIK_TEST_ARTIFACTS", folder, MAX_PATH);
    std::wstring path = (n > 0 && n < MAX_PATH) ? std::wstring(folder) + L"\\" : std::wstring();
    return path + name;
}
