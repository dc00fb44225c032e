// Vector masks and shape coverage: the "vmsk"/"vsms" block read into closed Bezier subpaths,
// and the geometry that turns them into 8-bit coverage: flattening, polygon offsets,
// anti-aliased scan conversion on 15 x 17 samples per pixel, the boolean combination of
// subpaths, the band of a vector stroke with its dashes, and the bounding rectangles of shapes.
// Nothing here writes colour.
#pragma once
#include <cstdint>
#include <vector>

#include "common/stream.h"
#include "image/psd/psd_read.h"

struct PsdFileHeader;
struct PsdFillSettings;
struct PsdLayerRecord;

// The most knots of one vector mask, the most points of a flattened path, the most pieces of
// a curve segment and of a dash walk.
constexpr uint64_t kPsdMaxPathKnots = 4096;
constexpr size_t kPsdMaxPathPoints = 262144;
constexpr int kPsdMaxCurvePieces = 512;
constexpr int64_t kPsdMaxDashPieces = 1000000;
// Scan conversion samples each pixel on this many sub-rows and sub-columns: 15 x 17 = 255.
constexpr int kPsdSubRows = 15;
constexpr int kPsdSubColumns = 17;
// The largest scan-conversion work of one shape: rows x points per subpath plus the pixels the
// coverage buffers are combined over, or the rows all dash pieces span; computed in 64 bits.
constexpr int64_t kPsdShapeBudget = 100000000;

// One knot as stored: preceding control point, anchor, leaving control point, each (vertical,
// horizontal) as fractions of the document's height and width.
struct PsdPathKnot {
    double v[6] = {0, 0, 0, 0, 0, 0};
};
// Subpath operations.
enum PsdPathOperation : uint16_t {
    PSD_PATH_EXCLUDE = 0,     // exclusive or
    PSD_PATH_COMBINE = 1,     // union
    PSD_PATH_SUBTRACT = 2,    // subtract front shape
    PSD_PATH_INTERSECT = 3,
};
struct PsdSubpath {
    uint64_t endKnot = 0;   // the running knot count at the subpath's end
    uint16_t operation = PSD_PATH_COMBINE;
};

// A layer's vector mask; empty knots mean the layer has none.
struct PsdVectorMask {
    std::vector<PsdPathKnot> knots;
    std::vector<PsdSubpath> subpaths;
    bool inverted = false;
    bool isRectangle = false;   // one axis-aligned rectangle without curves
    double rectMinX = 0, rectMinY = 0, rectMaxX = 0, rectMaxY = 0;   // fractions, when isRectangle

    bool Present() const { return !knots.empty(); }
};

// A point in document pixels: x to the right, y downwards.
struct PsdPoint {
    double x = 0, y = 0;
};
using PsdPolygon = std::vector<PsdPoint>;

// One row of coverage being gathered: spans of sub-columns added sub-row by sub-row, then
// written out as 8-bit coverage.
struct PsdCoverageRow {
    PsdCoverageRow(int32_t left, int64_t width)
        : left(left), width(width), partial(size_t(width), 0), full(size_t(width) + 1, 0) {}
    // Adds the sub-columns of [xa, xb) (document x, clamped to the row) to their pixels.
    void AddSpan(double xa, double xb);
    // Writes width samples and clears the row.
    void Flush(uint8_t* out);

    int32_t left;
    int64_t width;
    std::vector<int32_t> partial, full;   // per-pixel counts; full holds differences
};
// The y of sub-row s (0..14) of a pixel row: row + (s + 0.5) / 15, one step towards -infinity.
double PsdSubRowY(int64_t row, int s);
// A coverage buffer over rect filled with value; false beyond the memory budget.
bool PsdAllocateCoverage(const PsdRect& rect, std::vector<uint8_t>& coverage, uint8_t value);

// Reads the block (version 3, flags, 26-byte path records) into rec.vectorMask. False for what
// cannot be reproduced: a wrong version, a short record, open subpaths, clipboard records,
// unknown selectors, more than 4096 knots, a subpath of fewer than 2 knots, knots beyond their
// subpath or an operation above 3. A disabled mask, or one that rec's user mask already holds
// rendered, stores nothing.
bool PsdReadVectorMask(XReadStream& s, PsdLayerRecord& rec);

// Knots [first, end) as one closed polygon per subpath, in pixels, curves subdivided by their
// flatness; consecutive subpaths form one list. Empty when it would pass kPsdMaxPathPoints.
PsdPolygon PsdFlattenPath(const PsdVectorMask& m, const PsdFileHeader& h, size_t first, size_t end);
// Moves every vertex by d along its miter: inwards for d > 0 whatever the winding. Empty for a
// zero-length edge or a turn too sharp for a miter.
PsdPolygon PsdOffsetPolygon(const PsdPolygon& p, double d);
// Even-odd coverage (0..255) of the polygon over rect, rows top to bottom. False when the
// buffer is beyond the memory budget.
bool PsdRasterizePolygon(const PsdPolygon& p, const PsdRect& rect, std::vector<uint8_t>& coverage);
// Every subpath rasterised alone and combined by its operation. False for a subpath of fewer
// than 3 points, a flattening that overflows or work beyond kPsdShapeBudget.
bool PsdRasterizeSubpaths(const PsdVectorMask& m, const PsdFileHeader& h, const PsdRect& rect,
                          std::vector<uint8_t>& coverage);
// The band of the stroke of f around outer (the path already grown by the stroke's alignment)
// over rect: outer coverage minus the inner polygon's, or the union of the dashes. False when
// the inner polygon degenerates, an edge has no length, the dash walk passes kPsdMaxDashPieces
// or its pieces span more than kPsdShapeBudget rows together.
bool PsdRenderStroke(const PsdFillSettings& f, const PsdPolygon& outer, const PsdRect& rect,
                     const std::vector<uint8_t>& outerCoverage, std::vector<uint8_t>& band);
// Floor of the smallest and ceiling of the largest coordinates, clamped into limit.
PsdRect PsdPointsBounds(const PsdPolygon& points, const PsdRect& limit);
// The rectangle a fill layer with a vector mask draws in: the bounds of its knots' points and of
// the stroke's outward growth, or rect itself for inverted and subtracting shapes.
PsdRect PsdFillLayerBounds(const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdRect& rect);
// True when the shape's coverage rectangle is rect itself (inverted, or several subpaths
// starting with a subtraction), not the bounds of its points.
bool PsdShapeCoversAll(const PsdVectorMask& m);
