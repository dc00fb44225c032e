// Layer effects: the canvas mask of a hard-edged layer, the per-kind effect layer (shadows,
// glows, satin, bevel, overlays) or the stroked copy of the layer, and their composite in order.
#include "image/psd/psd_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/errors.h"
#include "image/psd/psd_blend.h"
#include "image/psd/psd_fill_render.h"

namespace {

constexpr uint32_t kNorm = PsdKey("norm");
constexpr uint32_t kDropShadow = PsdKey("DrSh"), kInnerShadow = PsdKey("IrSh"), kOuterGlow = PsdKey("OrGl"),
                   kInnerGlow = PsdKey("IrGl"), kBevel = PsdKey("ebbl"), kSatin = PsdKey("ChFX"),
                   kStroke = PsdKey("FrFX"), kGradientOverlay = PsdKey("GrFl"), kPatternOverlay = PsdKey("PtFl");
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int kRgbPlanes = 3;

// The inside stroke's dilation table T[n][|k|][d]: coverage of a pixel whose row k rows away
// has its nearest zero d pixels off; entries not listed are 0.
constexpr uint8_t kStrokeTable[kPsdStrokeSizeMax + 1][kPsdStrokeReachMax + 1][kPsdStrokeReachMax + 1] = {
    {},
    {{255, 255}, {255, 150}},
    {{255, 255, 255}, {255, 255, 195}, {255, 195, 44}},
    {{255, 255, 255, 255}, {255, 255, 255, 195}, {255, 255, 255, 90}, {255, 195, 90}},
    {{255, 255, 255, 255, 255}, {255, 255, 255, 255, 195}, {255, 255, 255, 255, 135}, {255, 255, 255, 194},
     {255, 195, 135}},
    {{255, 255, 255, 255, 255, 255}, {255, 255, 255, 255, 255, 195}, {255, 255, 255, 255, 255, 135},
     {255, 255, 255, 255, 239, 30}, {255, 255, 255, 239, 88}, {255, 195, 135, 30}},
    {{255, 255, 255, 255, 255, 255, 255, 1}, {255, 255, 255, 255, 255, 255, 195}, {255, 255, 255, 255, 255, 255, 135},
     {255, 255, 255, 255, 255, 255, 75}, {255, 255, 255, 255, 255, 134}, {255, 255, 255, 255, 134},
     {255, 195, 135, 75}, {1}},
    {{255, 255, 255, 255, 255, 255, 255, 255}, {255, 255, 255, 255, 255, 255, 255, 195},
     {255, 255, 255, 255, 255, 255, 255, 135}, {255, 255, 255, 255, 255, 255, 255, 75},
     {255, 255, 255, 255, 255, 255, 179}, {255, 255, 255, 255, 255, 238, 28}, {255, 255, 255, 255, 179, 28},
     {255, 195, 135, 75}},
    {{255, 255, 255, 255, 255, 255, 255, 255, 255, 1}, {255, 255, 255, 255, 255, 255, 255, 255, 195},
     {255, 255, 255, 255, 255, 255, 255, 255, 135}, {255, 255, 255, 255, 255, 255, 255, 255, 75},
     {255, 255, 255, 255, 255, 255, 255, 224, 15}, {255, 255, 255, 255, 255, 255, 255, 73},
     {255, 255, 255, 255, 255, 255, 132}, {255, 255, 255, 255, 224, 73}, {255, 195, 135, 75, 15}, {1}},
};

// Rounds half away from zero into a byte, saturating.
uint8_t RoundByte(double v)
{
    // NaN fails both comparisons and gives 0; 127.5 rounds to 128, and 300 saturates to 255.
    return v >= 255 ? 255 : v > 0 ? uint8_t(std::round(v)) : 0;
}

int64_t RoundHalfAway(double v)
{
    return int64_t(std::round(v));
}

// The bytes the effect needs beyond the canvas mask: the effect layer's planes or the stroked
// copy, and the kind's own grids. False on overflow.
bool WorkBytes(const PsdEffectRecord& e, const PsdRect& bounds, int64_t w, int64_t h, int64_t* out)
{
    // The count is charged to the budget with the canvas mask, so it mirrors what each kind
    // allocates: for a stroke the two canvas byte buffers of PsdDilateMask plus a copy of the
    // layer's four planes; otherwise four canvas planes, plus the bordered distance grid and
    // column buffers for a glow, or the padded blur grid and line buffers for a bevel.
    int64_t px, planes;
    if (!PsdMulChecked(w, h, &px))
        return false;
    if (e.kind == kStroke) {
        // The dilation and its row distances, and a copy of the layer's planes.
        int64_t area;
        return PsdMulChecked(bounds.Width(), bounds.Height(), &area) && PsdMulChecked(area, kRgbPlanes + 1, &planes) &&
               PsdMulChecked(px, 2, out) && PsdAddChecked(*out, planes, out);
    }
    if (!PsdMulChecked(px, kRgbPlanes + 1, &planes))
        return false;
    int64_t grid = 0;
    if (e.kind == kOuterGlow || e.kind == kInnerGlow) {
        // The bordered grid of doubles, and per column the envelope (samples, vertices,
        // boundaries, result).
        if (!PsdMul3Checked(w + 2, h + 2, sizeof(double), &grid) || !PsdAddChecked(grid, (h + 3) * 4 * 8, &grid))
            return false;
    } else if (e.kind == kBevel) {
        const int64_t s = int64_t(e.size);
        if (!PsdMul3Checked(w + 2 * s + 4, h + 2 * s + 4, sizeof(double), &grid) ||
            !PsdAddChecked(grid, (std::max(w, h) + 2 * s + 4) * 2 * 8, &grid))
            return false;
    }
    return PsdAddChecked(planes, grid, out);
}

// The effect layer: three colour planes of the effect's colour and an empty alpha plane over
// the canvas.
PsdLayerRaster EffectRaster(const PsdEffectRecord& e, const PsdRect& rect, int64_t pixels)
{
    // Each colour plane holds the effect colour rounded to a byte; alpha starts at 0 and is filled
    // by the kind, so pixels a kind never touches stay transparent.
    PsdLayerRaster r;
    r.bounds = rect;
    r.planes.resize(kRgbPlanes + 1);
    for (int k = 0; k < kRgbPlanes; ++k)
        r.planes[size_t(k)].assign(size_t(pixels), RoundByte(e.color[k]));
    r.planes[kRgbPlanes].assign(size_t(pixels), 0);
    return r;
}

// The effect layer cut in place to the rectangle of its non-zero alpha: pixels of alpha 0 change
// nothing, and a shadow or glow usually covers a small part of the canvas.
void CropToAlpha(PsdLayerRaster& er)
{
    // Each row is scanned for its first and last non-zero alpha; the backward scan needs no bound
    // because it stops at x0 at the latest.
    const PsdRect R = er.bounds;
    const int64_t w = R.Width(), h = R.Height();
    const std::vector<uint8_t>& a = er.planes[kRgbPlanes];
    int64_t top = -1, bottom = -1, left = w, right = -1;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = &a[size_t(y * w)];
        int64_t x0 = 0, x1 = w - 1;
        while (x0 < w && row[x0] == 0)
            ++x0;
        if (x0 == w)
            continue;
        while (row[x1] == 0)
            --x1;
        top = top < 0 ? y : top;
        bottom = y;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (top < 0) {
        er.bounds = {R.top, R.left, R.top, R.left};
        return;
    }
    const int64_t cw = right - left + 1, ch = bottom - top + 1;
    if (cw == w && ch == h)
        return;
    // Each row moves towards the front of its plane, so the copy can stay in place.
    for (std::vector<uint8_t>& p : er.planes) {
        // Example: w 10 with non-zero alpha in rows 2..4 and columns 3..6 gives cw 4 and ch 3, and
        // crop row 0 is copied from index 23 to index 0.
        for (int64_t y = 0; y < ch; ++y)
            memmove(&p[size_t(y * cw)], &p[size_t((y + top) * w + left)], size_t(cw));
        p.resize(size_t(cw * ch));
    }
    er.bounds = {int32_t(R.top + top), int32_t(R.left + left), int32_t(R.top + top + ch), int32_t(R.left + left + cw)};
}

// The layer redrawn with its inside stroke over its own bounds.
PsdLayerRaster StrokedCopy(const PsdEffectRecord& e, const PsdLayerRaster& raster, const std::vector<uint8_t>& M,
                           const PsdRect& cr)
{
    PsdLayerRaster copy;
    copy.bounds = raster.bounds;
    copy.maskBounds = raster.maskBounds;
    copy.mask = raster.mask;
    copy.planes = raster.planes;
    const PsdRect& R = raster.bounds;
    const int64_t area = R.Width() * R.Height();
    // Resizing gives a layer with an empty alpha plane one; every entry inside R is overwritten
    // below.
    copy.planes[kRgbPlanes].resize(size_t(area));
    // D and M are indexed on the canvas, so ci shifts each layer pixel by the canvas origin.
    const std::vector<uint8_t> D = PsdDilateMask(M.data(), cr.Width(), cr.Height(), int(e.size));
    for (int32_t y = R.top; y < R.bottom; ++y)
        for (int32_t x = R.left; x < R.right; ++x) {
            const int64_t ri = (y - R.top) * R.Width() + (x - R.left);
            const size_t ci = size_t((y - cr.top) * cr.Width() + (x - cr.left));
            // Example: a 1, m 1 and opacity 0.5 give s 0.5, q 0.5 and total 1, so the colour lands
            // halfway between layer and stroke at full alpha; a 0, m 0.5 and opacity 1 give the
            // stroke colour at alpha 128.
            const double m = D[ci] / 255.0, a = M[ci] / 255.0;
            // The layer keeps what the stroke leaves of it: a stroke below full opacity mixes
            // over the layer instead of thinning it (q = a (1 - s), not a (1 - m)).
            const double s = m * e.opacity, q = a * (1 - s), total = q + s;
            for (int k = 0; k < kRgbPlanes; ++k) {
                uint8_t& c = copy.planes[size_t(k)][size_t(ri)];
                // Where neither layer nor stroke covers the pixel, colour and alpha are both 0.
                c = total > 0 ? RoundByte(255 * (q * c + s * e.color[k]) / (255 * total)) : 0;
            }
            copy.planes[kRgbPlanes][size_t(ri)] = RoundByte(255 * total);
        }
    return copy;
}

// The canvas mask at (x, y), 0 outside the canvas.
double MaskAt(const std::vector<uint8_t>& M, int64_t w, int64_t h, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x < w && y < h ? M[size_t(y * w + x)] / 255.0 : 0;
}

// Shadows, glows and satin: the effect alpha from the canvas mask, per canvas pixel.
void ShadeEffect(const PsdEffectRecord& e, const std::vector<uint8_t>& M, int64_t w, int64_t h,
                 std::vector<uint8_t>& alpha)
{
    const bool glow = e.kind == kOuterGlow || e.kind == kInnerGlow;
    std::vector<double> Q;
    // Only glows need the squared distance map: for the outer glow distances to the layer from
    // outside it, for the inner glow distances to the outside from within.
    if (glow)
        Q = PsdDistanceMap(M.data(), w, h, e.kind == kOuterGlow);
    const double angle = e.angle * kRadiansPerDegree;
    // Example: angle 90 and distance 5 give dx 0 and dy 5, so each pixel samples the mask 5 rows
    // up and a drop shadow appears 5 rows below the layer.
    const int64_t dx = RoundHalfAway(-e.distance * std::cos(angle)), dy = RoundHalfAway(e.distance * std::sin(angle));
    const double r = e.size + 1;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            const double o = M[i] / 255.0;
            double v = 0;
            if (glow) {
                // The glow falls linearly from one half at distance 0 to 0 at r = size + 1; e.g.
                // size 4 at distance 3 gives (5 - 3) / 10 = 0.2.
                v = (e.kind == kOuterGlow ? 1 - o : o) * std::max(0.0, (r - std::sqrt(Q[i])) / (2 * r));
            } else if (e.kind == kDropShadow) {
                // The drop shadow is the offset mask wherever the layer itself is absent.
                v = (1 - o) * MaskAt(M, w, h, x - dx, y - dy);
            } else if (e.kind == kInnerShadow) {
                const int64_t sx = x - dx, sy = y - dy;
                // The inner shadow covers layer pixels whose offset source is empty; a source
                // beyond the canvas counts as full shadow.
                v = sx >= 0 && sy >= 0 && sx < w && sy < h ? o * (1 - MaskAt(M, w, h, sx, sy)) : o;
            } else if (e.kind == kSatin) {
                // Satin compares the mask at two opposite offsets, keeping their difference, or
                // its complement when inverted, within the layer.
                const double d = std::fabs(MaskAt(M, w, h, x - dx, y - dy) - MaskAt(M, w, h, x + dx, y + dy));
                v = e.invert ? o * (1 - d) : o * d;
            }
            alpha[i] = RoundByte(v * e.opacity * 255);
        }
}

}  // namespace

// Effects are rendered in one narrow case only: a single effect on an 8-bit RGB layer at full
// opacity and fill with normal blend and mask flag 0x02 set, without blending ranges, clipping,
// text, adjustments, gradient map, solid colour or fill, and with bounds inside rect.
bool PsdCanRenderEffects(const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdRect& rect)
{
    return h.depth == 8 && h.mode == PSD_MODE_RGB && rec.effects.size() == 1 && rec.opacity == 255 &&
           rec.fillOpacity == 255 && rec.blendMode == kNorm && rec.colorOverlay.opacity == 0 &&
           !rec.hasBlendingRanges && (rec.maskFlags & 0x02) && rec.sectionType == 0 && !rec.clipped && !rec.isText &&
           !PsdLayerHasAdjustment(rec) && !rec.hasGradientMap && rec.gradientMapLut.empty() &&
           !rec.identityAdjustment && rec.solidColor[0] < 0 && rec.fill.colorStops.empty() &&
           rec.fill.patternId.empty() && rec.bounds.top >= rect.top && rec.bounds.left >= rect.left &&
           rec.bounds.bottom <= rect.bottom && rec.bounds.right <= rect.right;
}

// On 0 both the layer and its effect have been composited onto canvas; every nonzero code is
// returned before anything is drawn.
uint32_t PsdApplyLayerEffects(const PsdLayerRecord& rec, const PsdLayerRaster& raster, const PsdFileHeader& h,
                              PsdPlaneView canvas, PsdBudget* budget)
{
    const PsdRect& cr = canvas.rect;
    if (!PsdCanRenderEffects(rec, h, cr) || raster.planes.size() != kRgbPlanes + 1)
        return XBMP_ERR_UNSUPPORTED_FORMAT;
    const PsdEffectRecord& E = rec.effects.front();
    const int64_t w = cr.Width(), hh = cr.Height();
    int64_t pixels, work, total;
    PsdBudgetHold hold;
    // The whole working set is reserved from the budget before the mask or any effect buffer is
    // allocated.
    if (!PsdMulChecked(w, hh, &pixels) || !WorkBytes(E, raster.bounds, w, hh, &work) ||
        !PsdAddChecked(pixels, work, &total) || !hold.Take(budget, total))
        return XBMP_ERR_TOO_LARGE;

    // The canvas mask: the layer's alpha, hard-edged only.
    std::vector<uint8_t> M(size_t(pixels), 0);
    const PsdRect& R = raster.bounds;
    const std::vector<uint8_t>& alpha = raster.planes[kRgbPlanes];
    for (int32_t y = R.top; y < R.bottom; ++y)
        for (int32_t x = R.left; x < R.right; ++x) {
            const uint8_t a = alpha.empty() ? 255 : alpha[size_t((y - R.top) * R.Width() + (x - R.left))];
            // A partly transparent pixel declines the whole layer; the mask holds only 0 and 255.
            if (a != 0 && a != 255)
                return XBMP_ERR_UNSUPPORTED_FORMAT;
            M[size_t((y - cr.top) * w + (x - cr.left))] = a;
        }

    if (E.kind == kStroke) {
        // The stroked copy takes the layer's place, so the layer itself is not composited
        // separately.
        PsdCompositeRaster(rec, StrokedCopy(E, raster, M, cr), canvas, kRgbPlanes, 1);
        return 0;
    }
    PsdLayerRecord fx;
    fx.blendMode = kNorm;
    PsdLayerRaster er = EffectRaster(E, cr, pixels);
    std::vector<uint8_t>& ea = er.planes[kRgbPlanes];
    if (E.kind == kGradientOverlay || E.kind == kPatternOverlay) {
        // The effect's fill is rendered into the effect planes with the layer bounds as mask
        // bounds, then its alpha is multiplied by opacity and the canvas mask; fill alpha 255,
        // opacity 0.5 and mask 255 give 128.
        fx.fill = E.fill;
        fx.maskBounds = rec.bounds;
        fx.maskFlags = 0;
        // A pattern overlay without a tile, or a fill PsdRenderFill refuses, declines the layer.
        if ((E.kind == kPatternOverlay && !fx.fill.patternTile) || !PsdRenderFill(fx, h, cr, er.planes, 1))
            return XBMP_ERR_UNSUPPORTED_FORMAT;
        for (size_t i = 0; i < ea.size(); ++i)
            ea[i] = RoundByte(255 * (ea[i] / 255.0 * E.opacity * (M[i] / 255.0)));
        fx.maskFlags = 2;
    } else if (E.kind == kBevel) {
        // The bevel fills only effect pixels under the layer; the rest keep alpha 0.
        PsdRenderBevel(E, M.data(), w, hh, er.planes);
    } else {
        ShadeEffect(E, M, w, hh, ea);
    }
    CropToAlpha(er);
    const bool effectBelow = E.kind == kDropShadow || E.kind == kOuterGlow;
    // Drop shadow and outer glow go under the layer, every other kind over it.
    if (effectBelow)
        PsdCompositeRaster(fx, er, canvas, kRgbPlanes, 1);
    PsdCompositeRaster(rec, raster, canvas, kRgbPlanes, 1);
    if (!effectBelow)
        PsdCompositeRaster(fx, er, canvas, kRgbPlanes, 1);
    return 0;
}

std::vector<double> PsdDistanceMap(const uint8_t* mask, int64_t w, int64_t h, bool outer)
{
    // The grid has a one-pixel border that counts as outside the layer, so for the inner glow the
    // canvas edge is a target and for the outer glow it never is.
    const int64_t W = w + 2, H = h + 2;
    std::vector<double> g(size_t(W * H));
    const auto target = [&](int64_t x, int64_t y) {
        const bool inside = x > 0 && y > 0 && x <= w && y <= h && mask[(y - 1) * w + (x - 1)] != 0;
        return inside == outer;
    };
    // Along each row: the distance to the nearest target, squared.
    for (int64_t y = 0; y < H; ++y) {
        double* row = &g[size_t(y * W)];
        int64_t last = -1;
        for (int64_t x = 0; x < W; ++x) {
            if (target(x, y))
                last = x;
            // Forward pass: the distance from the last target to the left, -1 while none has been
            // seen.
            row[x] = last < 0 ? -1 : double(x - last);
        }
        last = -1;
        for (int64_t x = W - 1; x >= 0; --x) {
            if (target(x, y))
                last = x;
            if (last >= 0 && (row[x] < 0 || double(last - x) < row[x]))
                row[x] = double(last - x);
            // Example: W 6 with one target at x 2 gives 2, 1, 0, 1, 2, 3, squared to 4, 1, 0, 1,
            // 4, 9; a row without targets gets kPsdDistanceFar throughout.
            row[x] = row[x] < 0 ? kPsdDistanceFar : std::min(row[x] * row[x], kPsdDistanceFar);
        }
    }
    // Down each column: the lower envelope of the parabolas rooted at the row distances.
    std::vector<double> f(static_cast<size_t>(H)), z(static_cast<size_t>(H) + 1), d(static_cast<size_t>(H));
    std::vector<int64_t> v(static_cast<size_t>(H));
    for (int64_t x = 0; x < W; ++x) {
        for (int64_t y = 0; y < H; ++y)
            f[size_t(y)] = g[size_t(y * W + x)];
        int64_t k = 0;
        v[0] = 0;
        z[0] = -kPsdDistanceFar;
        z[1] = kPsdDistanceFar;
        for (int64_t q = 1; q < H; ++q) {
            const auto meet = [&](int64_t p) {
                // meet gives the row where the parabola rooted at q overtakes the one rooted at p;
                // v holds the roots kept on the envelope and z the boundaries between them.
                return ((f[size_t(q)] + double(q * q)) - (f[size_t(p)] + double(p * p))) / double(2 * q - 2 * p);
            };
            double s = meet(v[size_t(k)]);
            // Row values are at most kPsdDistanceFar, so s never falls to the first boundary.
            while (k > 0 && s <= z[size_t(k)])
                s = meet(v[size_t(--k)]);
            ++k;
            v[size_t(k)] = q;
            z[size_t(k)] = s;
            z[size_t(k) + 1] = kPsdDistanceFar;
        }
        k = 0;
        for (int64_t q = 0; q < H; ++q) {
            // Each row takes the parabola whose span contains it, giving the squared distance to
            // the nearest target anywhere in the grid.
            while (z[size_t(k) + 1] < double(q))
                ++k;
            const int64_t p = v[size_t(k)];
            d[size_t(q)] = double((q - p) * (q - p)) + f[size_t(p)];
        }
        for (int64_t y = 0; y < H; ++y)
            g[size_t(y * W + x)] = d[size_t(y)];
    }
    // The interior, packed to w x h in place (each row moves towards the front).
    for (int64_t y = 0; y < h; ++y)
        memmove(&g[size_t(y * w)], &g[size_t((y + 1) * W + 1)], size_t(w) * sizeof(double));
    g.resize(size_t(w * h));
    return g;
}

void PsdBoxPass(double* grid, int64_t w, int64_t h, int64_t n, bool alongRows, bool forward)
{
    // A box sum of n samples divided by n along every row or every column; the forward window
    // covers j..j+n-1, the backward j-n+1..j, and samples beyond the line count as 0.
    const int64_t lines = alongRows ? h : w, length = alongRows ? w : h;
    const int64_t step = alongRows ? 1 : w;
    // The line is copied first because writes to p land on samples the running sum still needs.
    std::vector<double> in(static_cast<size_t>(length));
    for (int64_t line = 0; line < lines; ++line) {
        double* p = alongRows ? grid + line * w : grid + line;
        for (int64_t j = 0; j < length; ++j)
            in[size_t(j)] = p[j * step];
        double sum = 0;
        if (forward) {
            // Example: n 2 over a, b, c gives (a+b)/2, (b+c)/2, c/2.
            for (int64_t j = 0; j < n && j < length; ++j)
                sum += in[size_t(j)];
            for (int64_t j = 0; j < length; ++j) {
                p[j * step] = sum / double(n);
                if (j + n < length)
                    sum += in[size_t(j + n)];
                sum -= in[size_t(j)];
            }
        } else {
            for (int64_t j = 0; j < length; ++j) {
                sum += in[size_t(j)];
                if (j - n >= 0)
                    sum -= in[size_t(j - n)];
                // Division is always by n, so windows cut by the line ends fade towards 0.
                p[j * step] = sum / double(n);
            }
        }
    }
}

void PsdRenderBevel(const PsdEffectRecord& e, const uint8_t* mask, int64_t w, int64_t h, PsdPlaneSet& effect)
{
    // The margin m = s + 2 leaves room for the blur to spread s - 1 pixels beyond the mask and for
    // the 3 x 3 gradient around it, so nothing is clipped at the canvas edge.
    const int64_t s = int64_t(e.size), m = s + 2;
    const int64_t gw = w + 2 * s + 4, gh = h + 2 * s + 4;
    std::vector<double> g(size_t(gw * gh), 0.0);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            g[size_t((y + m) * gw + x + m)] = mask[y * w + x] / 255.0;
    // A forward and a backward pass per axis combine into a triangular blur spanning 2s - 1
    // samples centred on each pixel.
    PsdBoxPass(g.data(), gw, gh, s, true, true);
    PsdBoxPass(g.data(), gw, gh, s, true, false);
    PsdBoxPass(g.data(), gw, gh, s, false, true);
    PsdBoxPass(g.data(), gw, gh, s, false, false);

    // K scales the Sobel gradient by depth x size / 8, negated when inverted.
    const double K = e.depth * e.size * 0.125 * (e.invert ? -1 : 1);
    const double a = e.angle * kRadiansPerDegree, el = e.altitude * kRadiansPerDegree;
    const double flat = std::sin(el), ca = std::cos(a), sa = std::sin(a), ce = std::cos(el);
    uint8_t shadow[kRgbPlanes], highlight[kRgbPlanes];
    for (int k = 0; k < kRgbPlanes; ++k) {
        shadow[k] = RoundByte(e.color[k]);
        highlight[k] = RoundByte(e.highlightColor[k]);
    }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = y * w + x;
            if (mask[i] == 0)
                continue;
            const double* c = &g[size_t((y + m) * gw + x + m)];
            const auto at = [&](int64_t dx, int64_t dy) { return c[dy * gw + dx]; };
            const double gx = (at(1, -1) + 2 * at(1, 0) + at(1, 1) - at(-1, -1) - 2 * at(-1, 0) - at(-1, 1)) * K;
            const double gy = (at(-1, 1) + 2 * at(0, 1) + at(1, 1) - at(-1, -1) - 2 * at(0, -1) - at(1, -1)) * K;
            // L is the cosine between the surface normal (-gx, -gy, 1) and the light (cos a cos
            // el, -sin a cos el, sin el); flat is what a level surface gets.
            const double L = (flat - gx * ca * ce + gy * sa * ce) / std::sqrt(gx * gx + 1 + gy * gy);
            const bool dark = L < flat;
            // t measures how far L departs from flat towards 0 or 1, so a level area has gradient
            // 0, L equal to flat and alpha 0.
            double t = dark ? (flat - L) / flat : (L - flat) / (1 - flat);
            t = std::min(std::max(t, 0.0), 1.0);
            const uint8_t* color = dark ? shadow : highlight;
            for (int k = 0; k < kRgbPlanes; ++k)
                effect[size_t(k)][size_t(i)] = color[k];
            // Shadow pixels use the effect colour and opacity, highlight pixels the highlight
            // colour and opacity.
            effect[kRgbPlanes][size_t(i)] = RoundByte(t * (dark ? e.opacity : e.highlightOpacity) * 255);
        }
}

std::vector<uint8_t> PsdDilateMask(const uint8_t* mask, int64_t w, int64_t h, int n)
{
    // Per row, each pixel's distance to the nearest zero of its row (or the row's end), capped
    // one beyond what the table reads.
    constexpr uint8_t kBeyond = kPsdStrokeReachMax + 1;
    std::vector<uint8_t> p(size_t(w * h), 0), out(size_t(w * h), 0);
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = mask + y * w;
        uint8_t* pr = &p[size_t(y * w)];
        for (int64_t x = 0; x < w;) {
            if (row[x] == 0) {
                ++x;
                continue;
            }
            int64_t end = x;
            while (end < w && row[end] != 0)
                ++end;
            for (int64_t i = x; i < end; ++i)
                pr[i] = uint8_t(std::min<int64_t>(std::min(i - x + 1, end - i), kBeyond));
            x = end;
        }
    }
    n = std::min(std::max(n, 1), kPsdStrokeSizeMax);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Pixels outside the mask stay 0, so the stroke lies inside the layer.
            if (mask[y * w + x] == 0)
                continue;
            uint8_t best = 0;
            // Each pixel looks n + 1 rows up and down its column and keeps the largest table
            // entry; rows beyond the image read distance 0, and distances past the table's reach
            // add nothing.
            for (int64_t k = -(n + 1); k <= n + 1; ++k) {
                const int64_t yy = y + k;
                const uint8_t d = yy >= 0 && yy < h ? p[size_t(yy * w + x)] : 0;
                if (d <= kPsdStrokeReachMax)
                    best = std::max(best, kStrokeTable[n][k < 0 ? -k : k][d]);
            }
            out[size_t(y * w + x)] = best;
        }
    return out;
}
