// Layer raster assembly: which channels of a layer are read and where they go, the rectangle a
// layer occupies, the placement and feather of its user mask, the planes of fill layers and
// shapes, the vector mask turned into alpha, and the checks that refuse a layer whose look
// cannot be reproduced.
#include <algorithm>
#include <cstring>

#include "image/errors.h"
#include "image/psd/psd_blend.h"
#include "image/psd/psd_channel.h"
#include "image/psd/psd_effects.h"
#include "image/psd/psd_fill_render.h"
#include "image/psd/psd_tree.h"

namespace {

// The normal blend key; the knockout check allows only it, and the final checks limit every other
// key to grayscale or RGB documents.
constexpr uint32_t kNorm = PsdKey("norm");

// Margins around the layer that a feathered mask may reach.
constexpr int32_t kFeatherMarginSmall = 1;   // up to 0.5
constexpr int32_t kFeatherMargin075 = 2;
constexpr int32_t kFeatherMargin1 = 3;
// FeatherBytes grows the already widened limit by this margin again, above and below, to size the
// feather's intermediate plane.
constexpr int32_t kFeatherMarginLarge = 5;

// Grayscale or RGB colour mode; PsdLayerRefusal pairs this with Depth8Or16 in most of its document
// checks.
bool GrayOrRgb(const PsdFileHeader& h)
{
    return h.mode == PSD_MODE_GRAYSCALE || h.mode == PSD_MODE_RGB;
}

bool Depth8Or16(const PsdFileHeader& h)
{
    return h.depth == 8 || h.depth == 16;
}

// A negative first solidColor component means no solid colour, so a layer is a fill when it has a
// non-negative solid colour, a gradient fill or a pattern.
bool IsFillLayer(const PsdLayerRecord& rec)
{
    return rec.solidColor[0] >= 0 || rec.hasGradientFill || rec.hasPattern;
}

// The overlap is taken component by component and not clamped: disjoint inputs give right <= left
// or bottom <= top, which IsEmpty then reports.
PsdRect Intersect(const PsdRect& a, const PsdRect& b)
{
    return {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
            std::min(a.right, b.right)};
}

// a + b within the signed 32-bit range.
bool Add32(int32_t a, int64_t b, int32_t* out)
{
    // The sum is formed in 64 bits, so a = INT32_MAX, b = 1 gives 2147483648 and answers false
    // instead of wrapping; out is left untouched on failure.
    const int64_t v = int64_t(a) + b;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = int32_t(v);
    return true;
}

// Feathers up to 0.5 reach 1 pixel, exactly 0.75 reaches 2, exactly 1.0 reaches 3, and any other
// value reaches 5; because the comparisons are exact, 0.8 falls to the 5-pixel margin.
int32_t FeatherMargin(double feather)
{
    if (feather <= 0.5)
        return kFeatherMarginSmall;
    if (feather == 0.75)
        return kFeatherMargin075;
    if (feather == 1.0)
        return kFeatherMargin1;
    return kFeatherMarginLarge;
}

// Bytes of one plane over r at bps bytes per sample; false beyond the memory budget.
bool PlaneBytes(const PsdRect& r, int bps, int64_t* out)
{
    // Negative extents are clamped to 0, so an empty or default rectangle costs 0 bytes; for
    // example 100 x 50 at bps 2 gives 10000.
    return PsdMul3Checked(std::max<int64_t>(r.Width(), 0), std::max<int64_t>(r.Height(), 0), bps, out) &&
           PsdWithinBudget(*out);
}

// The feather's output plane and its intermediate plane, which reaches a margin further.
int64_t FeatherBytes(const PsdRect& limit, int bps)
{
    // Only top and bottom grow, and both planes are counted at the grown size, hence 2 * n; an
    // overflowing size answers one byte past the budget so the caller's total is then refused by
    // Take.
    const PsdRect grown{limit.top - kFeatherMarginLarge, limit.left, limit.bottom + kFeatherMarginLarge, limit.right};
    int64_t n;
    return PlaneBytes(grown, bps, &n) ? 2 * n : kPsdMemoryBudget + 1;
}

// The alpha plane of a fill layer whose vector mask is a plain rectangle: each pixel's exact
// share of the rectangle's area.
void RectangleAlpha(const PsdVectorMask& m, const PsdFileHeader& h, const PsdRect& bounds, int bps,
                    std::vector<uint8_t>& alpha)
{
    // The rectangle's stored coordinates are scaled by the document's width and height into pixel
    // coordinates.
    const double x0 = h.width * m.rectMinX, x1 = h.width * m.rectMaxX;
    const double y0 = h.height * m.rectMinY, y1 = h.height * m.rectMaxY;
    // The overlap length of [a, b], clamped to 0..1; for pixel column 10 with x0 = 10.25 and x1 =
    // 30 it gives min(11, 30) - 10.25 = 0.75.
    const auto share = [](double a, double b) { return std::min(std::max(b - a, 0.0), 1.0); };
    const int64_t width = bounds.Width();
    // Rectangle coverage separates into a row factor times a column factor, so the column factors
    // are computed once and reused for every row.
    std::vector<double> columns(static_cast<size_t>(width));
    for (int64_t c = 0; c < width; ++c) {
        const double x = double(bounds.left + c);
        columns[size_t(c)] = share(std::max(x, x0), std::min(x + 1, x1));
    }
    // The plane is resized and zeroed to width x height samples of bps bytes, and the loops below
    // then write every sample in row order.
    alpha.assign(size_t(width * bounds.Height() * bps), 0);
    uint8_t* p = alpha.data();
    for (int64_t r = bounds.top; r < bounds.bottom; ++r) {
        const double row = share(std::max(double(r), y0), std::min(double(r) + 1, y1));
        // Each sample is the row share times the column share, e.g. 0.5 * 0.75 = 0.375 for a pixel
        // on a corner of the rectangle.
        for (int64_t c = 0; c < width; ++c, p += bps)
            PsdStoreSample(p, bps, row * columns[size_t(c)]);
    }
}

// A layer's vector mask rendered as black fill alpha over bounds, multiplied into its alpha plane
// (created opaque when absent). False when the shape cannot be rendered.
bool ApplyVectorMask(const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdRect& bounds, int N, int bps,
                     PsdLayerRaster& out)
{
    // The copy keeps the record's vector mask and fill settings for PsdRenderFill while its colour
    // is zeroed.
    PsdLayerRecord black = rec;
    std::fill(std::begin(black.solidColor), std::end(black.solidColor), 0.0);
    std::vector<std::vector<uint8_t>> scratch(1);   // the alpha plane alone: the colour is not used
    if (!PsdRenderFill(black, h, bounds, scratch, bps))
        return false;
    const std::vector<uint8_t>& s = scratch[0];
    std::vector<uint8_t>& alpha = out.planes[size_t(N)];
    if (alpha.empty())
        PsdFillPlane(alpha, int64_t(s.size()), bps, 1);
    // When the alpha plane already read differs in size from the rendered shape, the call fails
    // instead of multiplying over a partial range, and the caller refuses the layer.
    if (alpha.size() != s.size())
        return false;
    // Sample by sample, alpha becomes alpha times shape coverage, so an alpha of 0.5 under a shape
    // edge of 0.5 coverage ends at 0.25.
    for (size_t i = 0; i < s.size(); i += size_t(bps))
        PsdStoreSample(&alpha[i], bps, PsdFetchSample(&alpha[i], bps) * PsdFetchSample(&s[i], bps));
    return true;
}

// What rendering a shape over r takes beside the raster: three coverage buffers, and for a
// layer whose vector mask becomes its alpha a scratch alpha plane.
int64_t ShapeBytes(const PsdRect& r, int bps, bool scratchAlpha)
{
    // Coverage is one byte per pixel and counted three times; with scratchAlpha a plane at bps is
    // added, e.g. 100 x 100 at bps 2 gives 3 * 10000 + 20000 = 50000. Any overflow answers one
    // byte past the budget.
    int64_t plane, coverage, total;
    if (!PlaneBytes(r, bps, &plane) || !PlaneBytes(r, 1, &coverage) || !PsdMulChecked(coverage, 3, &total) ||
        (scratchAlpha && !PsdAddChecked(total, plane, &total)))
        return kPsdMemoryBudget + 1;
    return total;
}

// The words are stored only when a reason slot is given, and the unsupported-format code is always
// returned, so callers can return this directly.
uint32_t Refuse(const char** reason, const char* why)
{
    if (reason)
        *reason = why;
    return XBMP_ERR_UNSUPPORTED_FORMAT;
}

}  // namespace

// The bytes this hold had charged are released before it takes over o's budget and count; o is
// left empty, so a later Release on o gives nothing back twice.
PsdBudgetHold& PsdBudgetHold::operator=(PsdBudgetHold&& o) noexcept
{
    if (this != &o) {
        Release();
        budget = o.budget;
        bytes = o.bytes;
        o.budget = nullptr;
        o.bytes = 0;
    }
    return *this;
}

// A null budget only checks n against the limit. A hold already tied to another budget refuses,
// while repeated takes on one budget add up in bytes. Comparing n with the budget minus used
// avoids overflowing used + n.
bool PsdBudgetHold::Take(PsdBudget* b, int64_t n)
{
    if (!PsdWithinBudget(n))
        return false;
    if (!b)
        return true;
    if (budget && budget != b)
        return false;
    if (n > kPsdMemoryBudget - b->used)
        return false;
    b->used += n;
    budget = b;
    bytes += n;
    return true;
}

// Gives back every byte this hold charged and unties it, so a second call changes nothing.
void PsdBudgetHold::Release()
{
    if (budget)
        budget->used -= bytes;
    budget = nullptr;
    bytes = 0;
}

// An unsupportedKey of 0 gets the general settings message, and any key not listed here gets the
// adjustment message.
const char* PsdUnsupportedReason(const PsdLayerRecord& rec)
{
    switch (rec.unsupportedKey) {
    case 0:
        return "layer settings not reproduced (blending ranges beyond four channels, mask parameters or an "
               "empty fill layer)";
    case PsdKey("SoCo"):
        return "fill colour unreadable";
    case PsdKey("GdFl"):
        return "gradient fill settings not reproduced";
    case PsdKey("PtFl"):
        return "pattern fill settings not reproduced";
    case PsdKey("vstk"):
        return "vector stroke settings not reproduced";
    case PsdKey("vmsk"):
    case PsdKey("vsms"):
        return "vector mask not reproduced";
    case PsdKey("lfx2"):
    case PsdKey("lfxs"):
        // The same keys give two messages: when effects were parsed, the refusal concerns effects
        // beyond the colour overlay; otherwise their settings could not be read.
        return rec.hasEffects ? "layer effects other than the colour overlay not reproduced"
                              : "effect settings unreadable";
    case PsdKey("lrFX"):
        return "effects only in the older effects block";
    case PsdKey("lmfx"):
    case PsdKey("hue "):
    case PsdKey("clrd"):
    case PsdKey("grnA"):
        return "layer settings block not reproduced";
    case PsdKey("clrL"):
        return "colour lookup refused (needs an 8-bit document and an RGB device link)";
    case PsdKey("CgEd"):
        return "brightness/contrast settings beyond the legacy ones";
    default:
        return "adjustment settings outside what is reproduced";
    }
}

// Returns the first refusal in check order, or null. The drawing checks run only for drawn layers,
// while the divider and unsupported-record checks run for every layer, the latter only when it is
// visible.
const char* PsdLayerRefusal(const PsdLayerRecord& rec, const PsdFileHeader& h, bool drawn)
{
    const bool rgb = h.mode == PSD_MODE_RGB, gray = h.mode == PSD_MODE_GRAYSCALE;
    const bool fill = IsFillLayer(rec);
    if (drawn) {
        if (rec.hasBlendingRanges) {
            if (!GrayOrRgb(h) || !Depth8Or16(h))
                return "blend-if needs an 8- or 16-bit grayscale or RGB document";
            // For grayscale, every blending range from index 2 on must keep default source and
            // destination; the gray test in the loop condition ends it at once for other modes.
            for (size_t i = 2; gray && i < rec.blendingRanges.size(); ++i)
                if (!rec.blendingRanges[i].source.IsDefault() || !rec.blendingRanges[i].destination.IsDefault())
                    return "blend-if on a channel a grayscale document does not have";
        }
        if (rec.hasColorLookup && !(h.depth == 8 && rgb))
            return "colour lookup needs an 8-bit RGB document";
        if (rec.knockout != 0 || rec.blendChannelMask != 0) {
            if (h.depth != 8 || !rgb)
                return "knockout and channel restrictions need an 8-bit RGB document";
            // Channel-mask bits above the lowest three are refused, as is any other blend, clip,
            // adjustment, effect, fill or text feature alongside knockout.
            if ((rec.blendChannelMask & ~7u) != 0 || rec.blendMode != kNorm || rec.clipped ||
                PsdLayerHasAdjustment(rec) || rec.hasGradientMap || rec.hasEffects || rec.hasBlendingRanges ||
                fill || rec.colorOverlay.opacity != 0 || rec.isText)
                return "knockout and channel restrictions only on plain normal layers";
        }
        if (rec.vectorMask.Present() && !Depth8Or16(h))
            return "vector mask needs an 8- or 16-bit document";
        if (rec.maskFeather > 0 && !Depth8Or16(h))
            return "mask feather needs an 8- or 16-bit document";
        if (rec.colorOverlay.opacity != 0) {
            if (!GrayOrRgb(h))
                return "colour overlay needs a grayscale or RGB document";
            if (gray && PsdIsNonSeparableBlendMode(rec.colorOverlay.blendMode))
                return "colour overlay mixes colour channels in a grayscale document";
        }
        if (fill && (!GrayOrRgb(h) || !Depth8Or16(h)))
            return "fill layer needs an 8- or 16-bit grayscale or RGB document";
        if (PsdIsNonSeparableBlendMode(rec.blendMode) && (!rgb || h.depth == 32))
            return "blend key mixes colour channels: needs an 8- or 16-bit RGB document";
        // At depths other than 8, an rgbLut without rgbTable16 is refused.
        if (h.depth != 8 && !rec.rgbLut.empty() && rec.rgbTable16.empty())
            return "adjustment table missing for this depth";
        if (PsdLayerHasAdjustment(rec)) {
            if (gray && (!rec.photoFilter.empty() || !rec.selectiveColor.empty() || rec.vibrance[0] != 0 ||
                         !rec.channelMixer.empty() || !rec.hueSaturation.empty() || !rec.blackWhite.empty()))
                return "adjustment not available in a grayscale document";
            if (!rgb && !gray)
                return "adjustment needs a grayscale or RGB document";
            if (h.depth == 32)
                return "adjustment not available at depth 32";
            if (!PsdIsKnownBlendMode(rec.blendMode))
                return "unknown blend key";
        }
        if (rec.hasGradientMap &&
            (!Depth8Or16(h) || !GrayOrRgb(h) || !PsdIsKnownBlendMode(rec.blendMode)))
            return "gradient map needs an 8- or 16-bit grayscale or RGB document";
        // Gradient map entries are four values each, and in grayscale the first three must match,
        // so an entry 10, 10, 10, x passes while 10, 20, 10, x is refused.
        if (rec.hasGradientMap && gray)
            for (size_t k = 0; k + 3 < rec.gradientMapLut.size(); k += 4)
                if (rec.gradientMapLut[k] != rec.gradientMapLut[k + 1] ||
                    rec.gradientMapLut[k] != rec.gradientMapLut[k + 2])
                    return "gradient map with colours in a grayscale document";
    }
    // A group divider is refused here even when the layer would not be drawn.
    if (rec.sectionType != 0)
        return "group divider where a layer was expected";
    if (rec.visible && rec.unsupported)
        return PsdUnsupportedReason(rec);
    if (drawn) {
        if (!PsdIsKnownBlendMode(rec.blendMode))
            return "unknown blend key";
        if (!PsdIsBlendModeSupported(rec.blendMode, h.depth))
            return "blend key not available at depth 32";
        if (rec.blendMode != kNorm && !GrayOrRgb(h))
            return "blend keys other than normal need a grayscale or RGB document";
    }
    return nullptr;
}

// Each channel's stated length is compared with the bytes left before skipping, so a length past
// the end gives CORRUPT instead of a seek beyond the stream.
uint32_t PsdSkipChannels(XReadStream& s, const PsdLayerRecord& rec)
{
    for (const PsdChannelInfo& c : rec.channels)
        if (c.length > uint64_t(PsdBytesLeft(s)) || !PsdSkip(s, int64_t(c.length)))
            return XBMP_ERR_CORRUPT;
    return 0;
}

uint32_t PsdBuildLayerRaster(XReadStream& s, const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdRect& clip,
                             int N, bool keepShape, PsdHeldRaster& held, bool asGroup, PsdBudget* budget,
                             const char** reason)
{
    PsdLayerRaster& out = held.raster;
    // Depth 16 gives 2 bytes per sample, 32 gives 4, and any other depth 1.
    const int bps = h.depth == 16 ? 2 : h.depth == 32 ? 4 : 1;
    // This check comes before any bounds or budget work: effects on a visible, non-transparent
    // layer are refused when none were parsed or PsdCanRenderEffects rejects them over this clip.
    if (rec.visible && rec.opacity != 0 && rec.hasEffects &&
        (rec.effects.empty() || !PsdCanRenderEffects(rec, h, clip)))
        return Refuse(reason, "layer effects on a layer they are not drawn with (one effect on a plain, fully "
                              "opaque normal layer of an 8-bit RGB document)");

    // Groups, gradient maps and adjustments read no colour planes: their bounds are the whole
    // clip, and their channel data is only stepped over.
    const bool adjustmentLike = asGroup || rec.hasGradientMap || PsdLayerHasAdjustment(rec);
    const bool fill = IsFillLayer(rec);
    const PsdVectorMask& vector = rec.vectorMask;
    // Gradient and pattern fills, non-rectangular vector masks, strokes and inverted masks are
    // rendered as shapes; a solid fill with a plain rectangle mask uses RectangleAlpha instead.
    const bool shapeRendered = (fill && (rec.hasGradientFill || rec.hasPattern)) ||
                               (vector.Present() && !vector.isRectangle) || rec.fill.strokeWidth != 0 ||
                               vector.inverted;
    const bool fillShape = fill && shapeRendered;

    PsdRect bounds = adjustmentLike || fill ? clip : Intersect(rec.bounds, clip);
    if (fill && vector.Present())
        bounds = PsdFillLayerBounds(rec, h, clip);
    // drawn decides which refusal checks apply, whether the budget is taken and whether any
    // channel is read; an identity adjustment, a hidden or fully transparent layer, or empty
    // bounds leave the raster empty.
    const bool drawn = !rec.identityAdjustment && rec.visible && rec.opacity != 0 &&
                       (rec.fillOpacity != 0 || rec.knockout != 0 || keepShape) && !bounds.IsEmpty();
    if (const char* why = PsdLayerRefusal(rec, h, drawn))
        return Refuse(reason, why);

    // The user mask's rectangle, the margin a feather may reach, and the part kept.
    PsdRect maskRect = rec.maskBounds;
    // With bit 0x01 set and 0x02 clear, the mask rectangle is shifted by the layer's top-left,
    // e.g. a mask at 0, 0, 10, 10 on a layer at top 100, left 50 becomes 100, 50, 110, 60;
    // overflow is corrupt data.
    if (drawn && (rec.maskFlags & 0x01) && !(rec.maskFlags & 0x02)) {
        if (!Add32(maskRect.top, rec.bounds.top, &maskRect.top) ||
            !Add32(maskRect.bottom, rec.bounds.top, &maskRect.bottom) ||
            !Add32(maskRect.left, rec.bounds.left, &maskRect.left) ||
            !Add32(maskRect.right, rec.bounds.left, &maskRect.right))
            return XBMP_ERR_CORRUPT;
    }
    PsdRect limit = bounds;
    // The limit grows by the feather margin on all sides, e.g. feather 0.75 on 0, 0, 100, 100
    // gives -2, -2, 102, 102, so mask pixels just outside the layer can still feather into it.
    if (drawn && rec.maskFeather > 0) {
        const int32_t k = FeatherMargin(rec.maskFeather);
        if (!Add32(bounds.top, -k, &limit.top) || !Add32(bounds.left, -k, &limit.left) ||
            !Add32(bounds.bottom, k, &limit.bottom) || !Add32(bounds.right, k, &limit.right))
            return XBMP_ERR_CORRUPT;
    }
    const PsdRect maskClip = Intersect(maskRect, limit);
    // The mask is read only when bit 0x02 is clear and it overlaps the limit; otherwise channel -2
    // is skipped and no mask bytes are counted.
    const bool maskCounts = !(rec.maskFlags & 0x02) && !maskClip.IsEmpty();

    int64_t planeBytes = 0, maskBytes = 0;
    // The whole cost is held before any plane is assigned: N + 1 planes over bounds, the kept
    // mask, the feather planes and the shape buffers. For example N = 3 at 100 x 100 and bps 1
    // with no mask gives 4 * 10000 = 40000 bytes.
    if (drawn) {
        int64_t total;
        if (!PlaneBytes(bounds, bps, &planeBytes) || !PlaneBytes(maskCounts ? maskClip : PsdRect{}, bps, &maskBytes) ||
            !PsdMulChecked(planeBytes, N + 1, &total) || !PsdAddChecked(total, maskBytes, &total) ||
            (rec.maskFeather > 0 && !PsdAddChecked(total, FeatherBytes(limit, bps), &total)) ||
            (vector.Present() && !PsdAddChecked(total, ShapeBytes(bounds, bps, !fill), &total)) ||
            !held.hold.Take(budget, total))
            return XBMP_ERR_TOO_LARGE;
        // Indices 0 to N - 1 hold colour and index N holds alpha, all empty until a channel or a
        // fill writes them.
        out.planes.assign(size_t(N) + 1, {});
    }

    const bool psb = h.version == 2;
    for (const PsdChannelInfo& c : rec.channels) {
        if (c.length > uint64_t(PsdBytesLeft(s)))
            return XBMP_ERR_CORRUPT;
        const int64_t start = s.GetPosition();
        std::vector<uint8_t>* target = nullptr;
        PsdRect src = rec.bounds, dst = bounds;
        // Channel -2 is the user mask, read from its own rectangle into maskClip; -1 is alpha,
        // stored at index N. Other ids, and every channel of undrawn, adjustment-like or fill
        // layers, are only stepped over.
        if (c.id == -2) {
            if (drawn && maskCounts) {
                target = &out.mask;
                src = maskRect;
                dst = maskClip;
            }
        } else if (drawn && !adjustmentLike && !fill && c.id >= -1 && c.id < N) {
            target = &out.planes[size_t(c.id == -1 ? N : c.id)];
        }
        if (target) {
            // A second channel aimed at a plane that is already filled is corrupt data.
            if (!target->empty())
                return XBMP_ERR_CORRUPT;
            XSubReadStream sub;
            PsdOpenSubStream(sub, s, int64_t(c.length));
            // The sub-stream confines the read to this channel's stated length.
            const uint32_t code = PsdReadChannelData(sub, psb, bps, src, dst, *target, -1);
            if (code != 0)
                return code;
        }
        // Seeking to start + length keeps the next channel aligned however much the reader
        // consumed.
        if (!PsdSeekTo(s, start + int64_t(c.length)))
            return XBMP_ERR_CORRUPT;
    }
    // An undrawn layer gives an empty raster only after all its channel data is passed, so the
    // stream stands past the layer either way.
    if (!drawn) {
        out = PsdLayerRaster{};
        return 0;
    }

    if (fill && vector.isRectangle && !fillShape)
        RectangleAlpha(vector, h, bounds, bps, out.planes[size_t(N)]);
    // Fill colour planes take a uniform colour, with indices past 2 reusing solidColor[2]. On a
    // normal layer a missing colour channel is corrupt, while alpha may stay empty.
    for (int i = 0; i < N; ++i) {
        if (fill) {
            if (!fillShape)
                PsdFillPlane(out.planes[size_t(i)], planeBytes, bps, rec.solidColor[i < 3 ? i : 2]);
        } else if (!adjustmentLike && out.planes[size_t(i)].empty()) {
            return XBMP_ERR_CORRUPT;
        }
    }
    // A mask that counts must have been supplied by a -2 channel.
    if (maskCounts && out.mask.empty())
        return XBMP_ERR_CORRUPT;
    if (vector.Present() && !fill && !ApplyVectorMask(rec, h, bounds, N, bps, out))
        return Refuse(reason, "vector mask shape not reproduced");
    if (fillShape) {
        // A pattern fill whose tile is absent is refused before rendering.
        if (rec.hasPattern && !rec.fill.patternTile)
            return Refuse(reason, "pattern of a pattern fill missing");
        if (!PsdRenderFill(rec, h, bounds, out.planes, bps))
            return Refuse(reason, "fill shape not reproduced");
    }

    // The feather step may widen maskBounds from maskClip through its pointer.
    out.bounds = bounds;
    out.maskBounds = maskClip;
    if (rec.maskFeather > 0 && !out.mask.empty())
        PsdFeatherMask(rec, bounds, out.mask, &out.maskBounds, bps);
    return 0;
}
