// XRowResampler: a streaming area-average resampler that shrinks (or enlarges) an image row by
// row while it is decoded. It holds one source row and one row of accumulators, never a whole
// image. With 4 bytes per pixel colours are weighted by their alpha, so transparent pixels
// lend no colour to their neighbours.
#pragma once
#include <cstdint>
#include <vector>

class XRowResampler {
public:
    // The source and output columns that one output column covers, and the shares of its width
    // that its first and last source columns take (the columns between take D / S each).
    struct Column {
        int32_t first = 0;
        int32_t last = 0;
        double firstWeight = 0;
        double lastWeight = 0;
    };

    XRowResampler() = default;
    XRowResampler(const XRowResampler&) = delete;
    XRowResampler& operator=(const XRowResampler&) = delete;

    // False, changing nothing, when a size is below 1, bytesPerPixel is not 3 or 4, dstPixels is
    // null, or dstStride is below dstWidth x bytesPerPixel.
    bool Init(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bytesPerPixel,
              uint8_t* dstPixels, int dstStride);
    // Consumes the source row the caller has just written into row; writes every output row that
    // it completes. False before Init and after the last source row.
    bool ProcessRows();

    int32_t srcWidth = 0, srcHeight = 0, dstWidth = 0, dstHeight = 0;
    int32_t bytesPerPixel = 0;
    int32_t dstStride = 0;
    int32_t rowsIn = 0;    // source rows consumed
    int32_t rowsOut = 0;   // next output row to complete
    uint8_t* dstPixels = nullptr;
    std::vector<Column> columns;
    std::vector<uint8_t> row;            // srcWidth x bytesPerPixel: the caller's source row
    std::vector<double> items;           // B, G, R, alpha per output column of the current row
    std::vector<double> accumulators;    // the same, summed over the output row being built

private:
    void Horizontal();
    void EmitRow(int y);
};
