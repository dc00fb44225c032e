// Fill rendering: a gradient of one of five kinds or a repeating pattern painted into a layer
// raster over the layer's shape, with the colour functions of gradients and patterns.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "image/psd/psd_blend.h"
#include "image/psd/psd_fill_render.h"
#include "image/srgb.h"
#include "image/xlibpsd.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Gradient entries of the linear and perceptual interpolation tables, over 0..4096.
constexpr int kGradientTableSteps = 4096;
// A divisor this small or smaller counts as zero in the gradient length.
constexpr double kTinyDivisor = 1e-9;

double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// Float decoding for linear interpolation; inputs outside 0..1 clamp to the ends.
float SrgbToLinearF(float v)
{
    if (v <= 0)
        return 0;
    if (v >= 1)
        return 1;
    return v < 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

double LinearToSrgbD(double v)
{
    if (v <= 0)
        return 0;
    if (v >= 1)
        return 1;
    return v < 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

double SrgbToLinearD(double v)
{
    v = Clamp(v, 0, 1);
    return v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// sRGB (0..1) to the cube roots of the OKLab cone responses, and back.
void ToCones(const double* rgb, double* out)
{
    const double r = SrgbToLinearD(rgb[0]), g = SrgbToLinearD(rgb[1]), b = SrgbToLinearD(rgb[2]);
    out[0] = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    out[1] = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    out[2] = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
}

void FromCones(const double* c, double* rgb)
{
    // Cubing undoes the cube roots of ToCones before the matrix returns linear RGB; mixes outside
    // the gamut are clamped per channel.
    const double l = c[0] * c[0] * c[0], m = c[1] * c[1] * c[1], s = c[2] * c[2] * c[2];
    const double lin[3] = {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                           -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                           -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
    for (int k = 0; k < 3; ++k)
        rgb[k] = Clamp(LinearToSrgbD(lin[k]), 0, 1);
}

// The smoothed position between two stops: the midpoint remap, then the smoothness term.
void StopWeights(double f, double midpoint, double smoothness, double* g, double* h)
{
    *g = PsdMidpointRemap(f, midpoint);
    // At smoothness 0, h equals g; at 1 it lies halfway between g and the smoothstep 3g² - 2g³, so
    // g 0.25 gives h 0.203125. Both ends 0 and 1 stay fixed.
    const double s = smoothness * 0.5;
    *h = *g + s * (3 * *g * *g - 2 * *g * *g * *g - *g);
}

double TransparencyAt(const PsdFillSettings& f, double t)
{
    const std::vector<PsdTransparencyStop>& stops = f.transparencyStops;
    if (stops.empty())
        return 1;
    // Stop locations run 0..4096, so t is scaled to that range; the loop stops at the first stop
    // at or past q.
    const double q = Clamp(t, 0, 1) * kGradientTableSteps;
    size_t i = 0;
    while (i < stops.size() && stops[i].location < q)
        ++i;
    if (i == 0)
        return stops[0].opacity;
    if (i == stops.size())
        return stops.back().opacity;
    const PsdTransparencyStop& a = stops[i - 1];
    const PsdTransparencyStop& b = stops[i];
    double g, h;
    // Here a.location < q <= b.location, so the divisor is never zero, and a q on a stop yields
    // that stop's opacity.
    StopWeights((q - a.location) / (b.location - a.location), a.midpoint, f.smoothness, &g, &h);
    return a.opacity + (b.opacity - a.opacity) * h;
}

// The gradient's geometry over one raster.
struct Geometry {
    // cs and sn are the angle's cosine and sine, (cx, cy) the centre, L the length, R half of L
    // rounded down, and (vx, vy) the diamond's reference vector.
    double cs = 1, sn = 0, cx = 0, cy = 0, L = 1, R = 0, vx = 0, vy = 0;
    uint32_t type = 0;
};

bool IsLinearLike(uint32_t type)
{
    return type == PsdKey("Lnr ") || type == PsdKey("Rflc");
}

// The box a gradient spans: the document, or aligned with the layer its mask rectangle (a
// layer without a path) or the whole-pixel bounds of its path.
void GradientBox(const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdPolygon& path, double* x0, double* y0,
                 double* w, double* hh)
{
    *x0 = 0;
    *y0 = 0;
    *w = double(h.width);
    *hh = double(h.height);
    if (!rec.fill.alignWithLayer)
        return;
    if (!rec.vectorMask.Present()) {
        // Without a path the mask rectangle replaces the document only when bit 0x02 of maskFlags
        // is clear and maskBounds is not empty.
        if (!(rec.maskFlags & 0x02) && !rec.maskBounds.IsEmpty()) {
            *x0 = rec.maskBounds.left;
            *y0 = rec.maskBounds.top;
            *w = double(rec.maskBounds.Width());
            *hh = double(rec.maskBounds.Height());
        }
        return;
    }
    const PsdRect box = PsdPointsBounds(path, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    *x0 = box.left;
    *y0 = box.top;
    *w = double(box.Width());
    *hh = double(box.Height());
}

Geometry MakeGeometry(const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdPolygon& path)
{
    const PsdFillSettings& f = rec.fill;
    const bool knots = rec.vectorMask.Present();
    Geometry g;
    g.type = f.gradientType;
    const double a = f.angle * kPi / 180;
    g.cs = std::cos(a);
    g.sn = std::sin(a);
    double x0, y0, w, hh;
    GradientBox(rec, h, path, &x0, &y0, &w, &hh);
    // A box at x0 10 of width 100 with offset 0 puts cx at 60; with a path it becomes the pixel
    // centre 59.5, otherwise it stays floored at 60.
    g.cx = (f.offsetX + 0.5) * w + x0;
    g.cy = (f.offsetY + 0.5) * hh + y0;
    if (knots) {
        g.cx -= 0.5;
        g.cy -= 0.5;
    } else {
        g.cx = std::floor(g.cx);
        g.cy = std::floor(g.cy);
    }
    // With a path the length spans from the first pixel centre to the last.
    const double lw = knots ? w - 1 : w, lh = knots ? hh - 1 : hh;
    double L;
    if (IsLinearLike(g.type)) {
        // Linear and reflected gradients take the distance a line at the angle needs to cross the
        // box: lw at 0 degrees, the smaller of 141.4 and 70.7 at 45 degrees on 100 x 50. A
        // component near zero counts as unlimited.
        L = std::min(std::fabs(g.cs) <= kTinyDivisor ? DBL_MAX : lw / std::fabs(g.cs),
                     std::fabs(g.sn) <= kTinyDivisor ? DBL_MAX : lh / std::fabs(g.sn));
    } else {
        // The other kinds take the box's extent projected onto the direction.
        L = std::fabs(g.cs) * lw + std::fabs(g.sn) * lh;
    }
    // At least one pixel before scaling, so PositionAt never divides by less than the scale.
    g.L = std::max(L, 1.0) * f.gradientScale;
    g.R = std::floor(g.L / 2);
    if (g.type == PsdKey("Dmnd")) {
        const double A = std::max(std::floor(f.gradientScale * w * 0.5), 1.0);
        const double B = std::max(std::floor(f.gradientScale * hh * 0.5), 1.0);
        double vx, vy0;
        // At 0 degrees with A 50 this gives vx 50 and vy0 0, so PositionAt reduces to (|dx| +
        // |dy|) / 50 and t reaches 1 at a city-block distance of 50. Both branches keep the
        // components whole numbers.
        if (B * std::fabs(g.cs) >= A * std::fabs(g.sn)) {
            vx = std::copysign(A, g.cs);
            const double u = vx * g.sn / g.cs;
            const double k = std::trunc(u + std::copysign(1e-9, u));
            vy0 = std::floor((k + 1) * 0.5) * 2 - std::fmod(std::fabs(vx), 2.0);
        } else {
            vy0 = std::copysign(B, g.sn);
            const double u = vy0 * g.cs / g.sn;
            vx = std::trunc(u + std::copysign(1e-9, u));
            vy0 = vy0 - std::copysign(std::fmod(std::fabs(vy0 - vx), 2.0), vy0);
        }
        // A zero vector would make PositionAt divide by zero, so the unit direction is used
        // instead.
        if (vx == 0 && vy0 == 0) {
            g.vx = g.cs;
            g.vy = -g.sn;
        } else {
            g.vx = vx;
            g.vy = -vy0;
        }
    }
    return g;
}

double PositionAt(const Geometry& g, double x, double y, bool reverse)
{
    // p is the offset along the gradient direction, with dy negated because rows grow downward.
    const double dx = x - g.cx, dy = y - g.cy, p = dx * g.cs - dy * g.sn;
    double t;
    switch (g.type) {
    case PsdKey("Rdl "):
        // Radial: distance from the centre over R, so t is 1 at radius R.
        t = std::hypot(dx, dy) / std::max(g.R, 1.0);
        break;
    case PsdKey("Rflc"):
        t = 2 * std::fabs(p) / g.L;
        break;
    case PsdKey("Dmnd"):
        t = (std::fabs(dy * g.vy + dx * g.vx) + std::fabs(dy * g.vx - dx * g.vy)) / (g.vx * g.vx + g.vy * g.vy);
        break;
    case PsdKey("Angl"):
        // Angle: the polar angle of (p, cs * dy + sn * dx) in turns; adding 1 before fmod maps the
        // range -0.5..0.5 onto 0..1.
        t = std::fmod(std::atan2(g.cs * dy + g.sn * dx, p) / (2 * kPi) + 1, 1.0);
        break;
    default:
        // Linear: 0.5 at the centre; at angle 0 with L 100, a pixel 25 right of the centre gets
        // 0.75. t is not clamped here.
        t = p / g.L + 0.5;
        break;
    }
    return reverse ? 1 - t : t;
}

}  // namespace

double PsdMidpointRemap(double f, double m)
{
    // Moves the midpoint m to 0.5 while 0 and 1 stay put: with m 0.25, f 0.25 gives 0.5 and f
    // 0.625 gives 0.75.
    return f <= m ? f * 0.5 / m : (f - m) * 0.5 / (1 - m) + 0.5;
}

bool PsdCoverageWithinBudget(int64_t points, int64_t rows)
{
    int64_t cost;
    // Negative counts fail, and so does a product that overflows int64_t.
    return points >= 0 && rows >= 0 && PsdMulChecked(points, rows, &cost) && cost <= kPsdCoverageBudget;
}

void PsdGradientColorAt(const PsdFillSettings& f, double t, double* out)
{
    const std::vector<PsdColorStop>& stops = f.colorStops;
    if (stops.empty()) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const double q = Clamp(t, 0, 1) * kGradientTableSteps;
    size_t i = 0;
    // Stops at the first location greater than q, so A.location <= q < B.location and the divisor
    // is positive; a q on a stop makes that stop A.
    while (i < stops.size() && !(stops[i].location > q))
        ++i;
    // Before the first stop, or at or past the last, the end stop's colour is used unmixed.
    if (i == 0 || i == stops.size()) {
        const PsdColorStop& s = i == 0 ? stops.front() : stops.back();
        std::copy(s.color, s.color + 3, out);
        return;
    }
    const PsdColorStop& A = stops[i - 1];
    const PsdColorStop& B = stops[i];
    double g, h;
    StopWeights((q - A.location) / double(B.location - A.location), A.midpoint, f.smoothness, &g, &h);
    if (f.linearInterpolation) {
        for (int k = 0; k < 3; ++k) {
            const float a = SrgbToLinearF(float(A.color[k] / 255)), b = SrgbToLinearF(float(B.color[k] / 255));
            out[k] = LinearToSrgb(float(a + (b - a) * h)) * 255;
        }
        return;
    }
    if (f.perceptualInterpolation) {
        double a[3], b[3], ca[3], cb[3], mixed[3], rgb[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = A.color[k] / 255;
            b[k] = B.color[k] / 255;
        }
        // Mixed in the OKLab cone-root space and converted back, clamped.
        ToCones(a, ca);
        ToCones(b, cb);
        for (int k = 0; k < 3; ++k)
            mixed[k] = ca[k] + (cb[k] - ca[k]) * h;
        FromCones(mixed, rgb);
        for (int k = 0; k < 3; ++k)
            out[k] = rgb[k] * 255;
        return;
    }
    // At either end of the list the missing neighbour is A or B itself.
    const PsdColorStop& P = i >= 2 ? stops[i - 2] : A;
    const PsdColorStop& N = i + 1 < stops.size() ? stops[i + 1] : B;
    const double s = f.smoothness * 0.5;
    for (int k = 0; k < 3; ++k) {
        // The first term carries the neighbouring slopes into the segment; its factor g(1 - g)
        // vanishes at both stops, so each stop keeps its exact colour.
        const double v = ((A.color[k] - P.color[k]) * (1 - g) - (N.color[k] - B.color[k]) * g) * s * g * (1 - g) +
                         (B.color[k] - A.color[k]) * h + A.color[k];
        out[k] = Clamp(v, 0, 255);
    }
}

void PsdSamplePattern(const PsdFillSettings& f, double x, double y, double* color, double* alpha)
{
    const PsdLayersPrivate::PatternTile& t = *f.patternTile;
    const double u = (x - f.phaseX) / f.patternScale, v = (y - f.phaseY) / f.patternScale;
    const double fu = std::floor(u), fv = std::floor(v);
    // Wraps into 0..size - 1, negatives included: -3 in a tile of 10 gives 7.
    const auto wrap = [](double n, int32_t size) {
        double m = std::fmod(n, double(size));
        if (m < 0)
            m += size;
        return int64_t(m);
    };
    const auto sample = [&](int64_t i, int64_t j, int plane) -> double {
        const std::vector<uint8_t>& p = t.planes[plane];
        // A tile without this plane reads colour 0 and opacity 255.
        if (p.empty())
            return plane == 3 ? 255 : 0;
        return p[size_t(j * t.width + i)];
    };
    const int64_t i = wrap(fu, t.width), j = wrap(fv, t.height);
    if (u == fu && v == fv) {
        for (int k = 0; k < 3; ++k)
            color[k] = sample(i, j, k);
        *alpha = sample(i, j, 3);
        return;
    }
    // Bilinear filter over four texels, wrapping at the tile's right and bottom edges.
    const int64_t i1 = (i + 1) % t.width, j1 = (j + 1) % t.height;
    const double au = u - fu, av = v - fv;
    const int64_t xs[4] = {i, i1, i, i1}, ys[4] = {j, j, j1, j1};
    const double ws[4] = {(1 - au) * (1 - av), au * (1 - av), (1 - au) * av, au * av};
    double sum[3] = {0, 0, 0}, a = 0;
    for (int n = 0; n < 4; ++n) {
        // Colour is weighted by opacity and divided by the summed opacity, so transparent texels
        // add no colour; alpha stays on the 0..255 scale.
        const double w = ws[n] * sample(xs[n], ys[n], 3);
        a += w;
        for (int k = 0; k < 3; ++k)
            sum[k] += w * sample(xs[n], ys[n], k);
    }
    for (int k = 0; k < 3; ++k)
        color[k] = a > 0 ? sum[k] / a : 0;
    *alpha = a;
}

bool PsdRenderFill(const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdRect& rect,
                   std::vector<std::vector<uint8_t>>& planes, int bps)
{
    const PsdFillSettings& f = rec.fill;
    const PsdVectorMask& m = rec.vectorMask;
    const bool knots = m.Present(), stroke = f.strokeWidth != 0;
    // A stroke is drawn only for a single subpath that is not inverted.
    if (stroke && (m.inverted || m.subpaths.size() > 1))
        return false;
    const bool gradient = !f.colorStops.empty(), pattern = bool(f.patternTile);
    PsdPolygon path = PsdFlattenPath(m, h, 0, m.knots.size());
    if (knots && path.empty())
        return false;   // the flattened path would be too long
    if (path.empty() && (gradient || pattern)) {
        // Without a path the shape is the document rectangle.
        const double w = double(h.width), hh = double(h.height);
        path = {{0, 0}, {w, 0}, {w, hh}, {0, hh}};
    }
    // Fewer than three points enclose no area; this includes a solid colour without a path.
    if (path.size() < 3)
        return false;
    int64_t bytes;
    // width x height x bps is computed with overflow checks and must fit the budget; every plane
    // is zero-filled, so pixels outside the shape stay transparent.
    if (!PsdMul3Checked(std::max<int64_t>(rect.Width(), 0), std::max<int64_t>(rect.Height(), 0), bps, &bytes) ||
        !PsdWithinBudget(bytes))
        return false;
    for (std::vector<uint8_t>& p : planes)
        p.assign(size_t(bytes), 0);

    // The outer shape grows outwards by the part of the stroke outside the path.
    const PsdPolygon outer =
        f.strokeAlignment == 0 ? path : PsdOffsetPolygon(path, -(f.strokeWidth * f.strokeAlignment));
    if (outer.empty())
        return false;
    // A shape covering everything visits the whole raster, else only the outer shape's bounds
    // clipped to rect; an empty cover leaves the zeroed planes and succeeds.
    const PsdRect cover = PsdShapeCoversAll(m) ? rect : PsdPointsBounds(outer, rect);
    if (cover.IsEmpty())
        return true;
    // The rasterizing cost, path points times rows, is bounded before any coverage is built.
    if (!PsdCoverageWithinBudget(int64_t(path.size()), cover.Height()))
        return false;
    std::vector<uint8_t> c, band;
    // Without a path coverage is 255 across the cover; several subpaths rasterize from the mask
    // itself, which only happens without a stroke.
    const bool covered = !knots                    ? PsdAllocateCoverage(cover, c, 255)
                         : m.subpaths.size() == 1 ? PsdRasterizePolygon(outer, cover, c)
                                                  : PsdRasterizeSubpaths(m, h, cover, c);
    if (!covered)
        return false;
    // An inverted mask complements coverage: 200 becomes 55.
    if (m.inverted)
        for (uint8_t& v : c)
            v = uint8_t(255 - v);
    if (stroke) {
        if (!PsdRenderStroke(f, outer, cover, c, band))
            return false;
        // A stroke alone keeps only the band; with a fill and an offset stroke, the path's inside
        // joins the band by maximum. At alignment 0 outer is the path, so c already holds the
        // fill.
        if (!f.fillEnabled) {
            c = band;
        } else if (f.strokeAlignment != 0) {
            std::vector<uint8_t> inside;
            if (!PsdRasterizePolygon(path, cover, inside))
                return false;
            for (size_t i = 0; i < c.size(); ++i)
                c[i] = std::max(inside[i], band[i]);
        }
    }

    // The geometry uses the path without offset, so the stroke never moves or resizes the
    // gradient.
    const Geometry g = MakeGeometry(rec, h, path);
    std::vector<double> table;
    // Linear and perceptual colours are costly per pixel, so 4097 entries are computed once and
    // each pixel takes the entry nearest t * 4096.
    if (gradient && (f.linearInterpolation || f.perceptualInterpolation)) {
        table.resize(size_t(kGradientTableSteps + 1) * 3);
        for (int k = 0; k <= kGradientTableSteps; ++k)
            PsdGradientColorAt(f, double(k) / kGradientTableSteps, &table[size_t(k) * 3]);
    }
    // The last plane holds alpha; planes past the third repeat the third colour.
    const int N = int(planes.size()) - 1;
    const int64_t width = rect.Width(), coverWidth = cover.Width();
    for (int32_t y = cover.top; y < cover.bottom; ++y) {
        for (int32_t x = cover.left; x < cover.right; ++x) {
            const size_t ci = size_t(int64_t(y - cover.top) * coverWidth + (x - cover.left));
            if (c[ci] == 0)
                continue;
            double color[3], alpha = 1;
            if (pattern) {
                PsdSamplePattern(f, x, y, color, &alpha);
                alpha /= 255;
            } else if (!gradient) {
                for (int k = 0; k < 3; ++k)
                    color[k] = rec.solidColor[k] * 255;
            } else {
                const double t = PositionAt(g, x, y, f.reverse);
                if (table.empty()) {
                    PsdGradientColorAt(f, t, color);
                } else {
                    const size_t e = size_t(RoundHalfAway(Clamp(t, 0, 1) * kGradientTableSteps)) * 3;
                    std::copy(&table[e], &table[e] + 3, color);
                }
                alpha = TransparencyAt(f, t);
            }
            // share is the band's part of the pixel's coverage, capped at 1: band 128 of coverage
            // 255 gives about 0.5, mixing fill and stroke colours evenly; without a stroke it is
            // 0.
            const double share = band.empty() ? 0 : std::min(double(band[ci]) / c[ci], 1.0);
            // ci indexes the cover, pixel the whole raster rect in bytes.
            const int64_t pixel = (int64_t(y - rect.top) * width + (x - rect.left)) * bps;
            for (int k = 0; k < N; ++k) {
                const double fillColor = color[std::min(k, 2)], strokeColor = f.strokeColor[std::min(k, 2)];
                const double v = (fillColor + (strokeColor - fillColor) * share) / 255;
                PsdStoreSample(planes[size_t(k)].data() + pixel, bps, v);
            }
            // Alpha is coverage times the fill's own opacity from the pattern or transparency
            // stops.
            PsdStoreSample(planes[size_t(N)].data() + pixel, bps, c[ci] / 255.0 * alpha);
        }
    }
    return true;
}
