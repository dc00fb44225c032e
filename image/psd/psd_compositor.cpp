// The layer compositor: reads every layer record, walks the records bottom to top, opens and
// closes groups, composites each layer with the clipped layers resting on it, and leaves one
// plane per colour channel and an alpha plane. What it cannot reproduce exactly it refuses.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "image/errors.h"
#include "image/psd/psd_adjust.h"
#include "image/psd/psd_blend.h"
#include "image/psd/psd_effects.h"
#include "image/psd/psd_render.h"
#include "image/psd/psd_tree.h"

namespace {

// kPass is the blend key of a pass-through group.
constexpr uint32_t kNorm = PsdKey("norm"), kPass = PsdKey("pass");
// Knockout: 0 none, 1 shallow, 2 deep.
constexpr uint8_t kDeepKnockout = 2;

// The colour plane count of a mode. A return of 0 makes PsdCompositeLayers refuse the document;
// Lab counts as three planes.
int ColorChannels(uint16_t mode)
{
    switch (mode) {
    case PSD_MODE_GRAYSCALE:
        return 1;
    case PSD_MODE_RGB:
    case PSD_MODE_LAB:
        return 3;
    case PSD_MODE_CMYK:
        return 4;
    default:
        return 0;
    }
}

// Records the layer index (-1 for the whole document) and the reason, when there is somewhere to
// put them. It returns the code so that callers can write return refused.Set(...).
struct Refused {
    PsdRefusal* out;
    uint32_t Set(int layer, const char* why, uint32_t code = XBMP_ERR_UNSUPPORTED_FORMAT)
    {
        if (out) {
            out->layer = layer;
            out->reason = why;
        }
        return code;
    }
};

// The artboard group's set-up: why it cannot be reproduced, or null.
const char* ArtboardRefusal(const std::vector<PsdLayerRecord>& records, const PsdArtboardInfo& info,
                            const PsdArtboard& ab, const PsdFileHeader& h)
{
    // The artboard must be one group: a section type 3 record at the bottom and a type 1 or 2
    // record at the top, with nothing outside it.
    if (records.size() < 2 || records.front().sectionType != 3 ||
        (records.back().sectionType != 1 && records.back().sectionType != 2))
        return "artboard layers are not one group";
    if (info.rect.top != ab.top || info.rect.left != ab.left || info.rect.bottom != ab.bottom ||
        info.rect.right != ab.right)
        return "artboard rectangle differs from the layer survey's";
    if (h.mode != PSD_MODE_RGB)
        return "artboard outside an RGB document";
    const PsdLayerRecord& g = records.back();
    if (g.unsupported || g.hasEffects || g.knockout != 0 || g.blendChannelMask != 0 || g.clipped ||
        !(g.maskFlags & 0x02) || g.opacity != 255 || g.fillOpacity != 255 ||
        (g.blendMode != kPass && g.blendMode != kNorm))
        return "artboard group with properties";
    if (info.backgroundType < 1 || info.backgroundType > 4)
        return "artboard background type unknown";
    // PsdInitCanvas reads the first three colour entries for type 4, so a negative entry is
    // refused here.
    if (info.backgroundType == 4 && (info.color[0] < 0 || info.color[1] < 0 || info.color[2] < 0))
        return "artboard background colour missing";
    return nullptr;
}

bool HasTransparencyChannel(const PsdLayerRecord& r)
{
    // Channel id -1 is the transparency plane.
    return std::any_of(r.channels.begin(), r.channels.end(), [](const PsdChannelInfo& c) { return c.id == -1; });
}

// Why the base of a clipping chain cannot be reproduced where it stands, or null.
const char* BaseRefusal(const PsdLayerRecord& B, const PsdLayerRecord* group, bool clippedAbove, bool bottomTransparency)
{
    const bool restricted = B.blendChannelMask != 0;
    // Knockout and restriction rules apply only to a base that shows. The effects rule applies
    // whether or not it shows.
    if (B.visible && B.opacity != 0) {
        if (B.knockout > kDeepKnockout)
            return "knockout value unknown";
        if (B.knockout != 0 && restricted)
            return "knockout together with channel restrictions";
        if (B.knockout != 0 && group && group->blendMode == kPass)
            return "knockout inside a pass-through group";
        if (B.knockout == kDeepKnockout && group && group->blendMode != kNorm)
            return "deep knockout inside a group that is not normal";
        // At top level, knockout is admitted only over a bottom layer that has transparency.
        if (B.knockout != 0 && !group && !bottomTransparency)
            return "knockout at top level without a transparent bottom layer";
        if (restricted && group)
            return "channel restrictions inside a group";
        if ((B.knockout != 0 || restricted) && clippedAbove)
            return "knockout or channel restrictions under a clipped layer";
    }
    if (B.hasEffects && (B.clipped || group || clippedAbove))
        return "layer effects on a clipped layer, inside a group or under a clipped layer";
    if (B.visible && clippedAbove && (B.identityAdjustment || B.hasGradientMap || PsdLayerHasAdjustment(B)))
        return "adjustment as a clipping base";
    return nullptr;
}

// Knockout and channel restrictions of an 8-bit RGB base over the canvas.
bool Knockout(const PsdLayerRecord& B, const PsdLayerRaster& r, PsdPlaneSet& canvas, const PsdRect& cr, int N)
{
    const PsdRect& R = r.bounds;
    // 8-bit only: planes are indexed by byte, and coverage is taken with a sample size of 1.
    const uint8_t* alpha = r.planes[size_t(N)].empty() ? nullptr : r.planes[size_t(N)].data();
    for (int32_t y = R.top; y < R.bottom; ++y)
        for (int32_t x = R.left; x < R.right; ++x) {
            const int64_t ri = (y - R.top) * R.Width() + (x - R.left);
            const int64_t ci = (y - cr.top) * cr.Width() + (x - cr.left);
            const double X = B.opacity / 255.0 * PsdLayerCoverage(B, r, alpha, ri, x, y, 1);
            if (!(X > 0))
                continue;
            uint8_t& a = canvas[size_t(N)][size_t(ci)];
            // Restricted channels over a canvas pixel that is not fully opaque make the caller
            // refuse. BaseRefusal already rejects knockout together with restrictions, so nothing
            // has been written when this returns false.
            if (B.blendChannelMask != 0 && a < 255)
                return false;
            if (B.knockout == 0)
                continue;
            // P is the canvas weight left under coverage X and Q the layer's fill weight. With X 1
            // and fill 255, P is 0 and Q is 1, so the layer colour replaces the canvas and alpha
            // becomes 255.
            const double P = (1 - X) * (a / 255.0), Q = X * B.fillOpacity / 255;
            if (Q > 0)
                for (int ch = 0; ch < N; ++ch) {
                    uint8_t& c = canvas[size_t(ch)][size_t(ci)];
                    c = uint8_t(std::lround((P * c + Q * r.planes[size_t(ch)][size_t(ri)]) / (P + Q)));
                }
            a = uint8_t(std::min(255L, std::lround(255 * (P + Q))));
        }
    return true;
}

// The fill-first chain's result over the canvas by the base's own coverage.
void CrossfadeFillFirst(const PsdLayerRecord& B, const PsdLayerRaster& r, const std::vector<uint8_t>& saved,
                        PsdPlaneSet& canvas, const PsdRect& cr, int N, int bps)
{
    const PsdRect& R = r.bounds;
    for (int32_t y = R.top; y < R.bottom; ++y)
        for (int32_t x = R.left; x < R.right; ++x) {
            const int64_t ri = (y - R.top) * R.Width() + (x - R.left);
            const int64_t ci = (y - cr.top) * cr.Width() + (x - cr.left);
            // Coverage comes from the base's saved alpha, which blend-if may have weighted,
            // together with its mask. The value is then multiplied by opacity, with rounding to
            // levels at 8 bits.
            double Y = PsdLayerCoverage(B, r, saved.empty() ? nullptr : saved.data(), ri, x, y, bps);
            if (bps == 1)
                Y = PsdRound255(Y);
            Y *= B.opacity / 255.0;
            if (bps == 1)
                Y = PsdRound255(Y);
            if (!(Y > 0))
                continue;
            // Full coverage takes the fill-first result's bytes unchanged, alpha plane included.
            if (Y >= 1) {
                for (int ch = 0; ch <= N; ++ch)
                    memcpy(canvas[size_t(ch)].data() + ci * bps, r.planes[size_t(ch)].data() + ri * bps, size_t(bps));
                continue;
            }
            const double a = PsdFetchSample(r.planes[size_t(N)].data() + ri * bps, bps);
            const double b = PsdFetchSample(canvas[size_t(N)].data() + ci * bps, bps);
            const PsdAlphaShare split = PsdAlphaSplit(a * Y, b * (1 - Y), bps);
            for (int ch = 0; ch < N; ++ch) {
                const double s = PsdFetchSample(r.planes[size_t(ch)].data() + ri * bps, bps);
                const double d = PsdFetchSample(canvas[size_t(ch)].data() + ci * bps, bps);
                PsdStoreSample(canvas[size_t(ch)].data() + ci * bps, bps, split.share * s + (1 - split.share) * d);
            }
            PsdStoreSample(canvas[size_t(N)].data() + ci * bps, bps, split.alpha);
        }
}

// Unlike BaseRefusal, this test does not count identityAdjustment.
bool IsAdjustmentLayer(const PsdLayerRecord& L)
{
    return L.hasGradientMap || PsdLayerHasAdjustment(L);
}

// An adjustment layer or gradient map over the planes of view (the canvas, a base's raster or a
// group's content).
void ApplyAdjustmentLayer(const PsdLayerRecord& L, const PsdLayerRaster& lr, PsdPlaneView view, int N, int bps)
{
    if (L.hasGradientMap)
        PsdApplyGradientMap(L, lr, view, N, bps);
    else
        PsdApplyAdjustment(L, lr, view, N, bps);
}

bool ReportProgress(XBitmapLoadInfo& r, int index, int count)
{
    // Without a callback the walk always continues; otherwise any nonzero cancel flag stops it.
    if (!r.progress)
        return true;
    uint8_t cancel = 0;
    r.progress->OnProgress(index, count, &cancel, 0);
    return cancel == 0;
}

// One clipping chain: the base at index base and the clipped layers up to end (exclusive).
uint32_t CompositeChain(PsdTreeContext& t, XBitmapLoadInfo& r, int base, int end, int count, Refused& refused)
{
    std::vector<PsdLayerRecord>& records = *t.records;
    PsdLayerRecord& B = records[size_t(base)];
    const int N = t.channels, bps = t.bytesPerSample;
    // The fill-first form is used only when clipped layers sit on the base and blendClipped is 0.
    const bool fillFirst = end > base + 1 && B.blendClipped == 0;
    const PsdPlaneView canvasView{t.canvasRect, &t.canvas};
    PsdHeldRaster baseHeld;
    PsdLayerRaster& br = baseHeld.raster;
    std::vector<uint8_t> savedAlpha;
    bool fillFirstDone = false;
    for (int i = base; i < end; ++i) {
        if (!ReportProgress(r, i, count))
            return XBMP_ERR_CANCELLED;
        PsdLayerRecord& L = records[size_t(i)];
        const bool isBase = i == base;
        PsdHeldRaster clipHeld;
        PsdHeldRaster& held = isBase ? baseHeld : clipHeld;
        // The base is built against the whole canvas and clipped layers against the base's bounds.
        // When the base has no pixels, an empty rectangle is used.
        const PsdRect clip = isBase ? t.canvasRect : br.planes.empty() ? PsdRect{} : br.bounds;
        const char* why = nullptr;
        const uint32_t code = PsdBuildLayerRaster(*t.stream, L, *t.header, clip, N, isBase && fillFirst, held, false,
                                                  t.budget, &why);
        if (code != 0)
            return refused.Set(i, why, code);
        PsdLayerRaster& lr = held.raster;
        if (lr.planes.empty())
            continue;
        if (isBase) {
            // Here the overlay is applied to the base right away, and the closing step skips it.
            if (fillFirst && B.blendInterior && !IsAdjustmentLayer(L))
                PsdApplyColorOverlay(L, lr, N, bps, false);
            continue;
        }
        // The first clipped layer with pixels triggers the base's fill-first pass. Its own alpha
        // moves to savedAlpha and a zeroed alpha replaces it, so the base is composited over the
        // canvas before anything clips into it.
        if (fillFirst && !fillFirstDone) {
            savedAlpha = std::move(br.planes[size_t(N)]);
            const int64_t n = br.bounds.Width() * br.bounds.Height() * bps;
            // An empty savedAlpha means an opaque base. It is filled only when blend-if needs
            // somewhere to fold its weights.
            if (savedAlpha.empty() && B.hasBlendingRanges)
                PsdFillPlane(savedAlpha, n, bps, 1);
            br.planes[size_t(N)].assign(size_t(n), 0);
            PsdCompositeRasterFillFirst(B, br, canvasView, N, bps, &savedAlpha);
            fillFirstDone = true;
        }
        const PsdPlaneView baseView{br.bounds, &br.planes};
        // Adjustment layers go through PsdBlendIntoBase in both forms, because they recolour the
        // base's planes rather than blending a raster.
        if (fillFirst && !IsAdjustmentLayer(L)) {
            PsdApplyColorOverlay(L, lr, N, bps, false);
            PsdCompositeRasterFillFirst(L, lr, baseView, N, bps, nullptr);
        } else {
            PsdBlendIntoBase(L, lr, baseView, N, bps);
        }
    }
    if (br.planes.empty())
        return 0;
    if (IsAdjustmentLayer(B)) {
        // Clipped layers never rest on an adjustment layer: it changes what lies beneath.
        if (!t.stack.empty() && !t.stack.back().content.empty())
            ApplyAdjustmentLayer(B, br, {t.canvasRect, &t.stack.back().content}, N, bps);
        ApplyAdjustmentLayer(B, br, canvasView, N, bps);
        return 0;
    }
    if (fillFirst && !fillFirstDone) {
        // Clipped layers without pixels: the base still blends over the canvas first.
        savedAlpha = std::move(br.planes[size_t(N)]);
        const int64_t n = br.bounds.Width() * br.bounds.Height() * bps;
        if (savedAlpha.empty() && B.hasBlendingRanges)
            PsdFillPlane(savedAlpha, n, bps, 1);
        br.planes[size_t(N)].assign(size_t(n), 0);
        PsdCompositeRasterFillFirst(B, br, canvasView, N, bps, &savedAlpha);
        fillFirstDone = true;
    }
    // The overlay is applied here unless it was already applied to the base before its fill-first
    // pass.
    if (!(fillFirst && B.blendInterior))
        PsdApplyColorOverlay(B, br, N, bps, false);
    // Knockout writes the canvas itself, so a base with knockout is not composited again below.
    if ((B.knockout != 0 || B.blendChannelMask != 0) && !Knockout(B, br, t.canvas, t.canvasRect, N))
        return refused.Set(base, "channel restrictions over a transparent backdrop");
    // Inside a group, the base also goes onto the content of the innermost open group.
    if (!t.stack.empty() && !t.stack.back().content.empty() && B.fillOpacity != 0)
        PsdCompositeRaster(B, br, {t.canvasRect, &t.stack.back().content}, N, bps);
    if (fillFirst)
        CrossfadeFillFirst(B, br, savedAlpha, t.canvas, t.canvasRect, N, bps);
    else if (B.fillOpacity != 0 && B.knockout == 0 && B.effects.empty())
        PsdCompositeRaster(B, br, canvasView, N, bps);
    else if (B.fillOpacity != 0 && B.knockout == 0)
        if (const uint32_t code = PsdApplyLayerEffects(B, br, *t.header, canvasView, t.budget))
            return refused.Set(base, "layer effects on a layer with soft edges or an overlay that cannot be drawn",
                               code);
    return 0;
}

// True when a visible layer's fill or first effect names a pattern.
bool NeedsPatterns(const std::vector<PsdLayerRecord>& records)
{
    // Only the first effect's fill is checked for a pattern.
    for (const PsdLayerRecord& rec : records)
        if (rec.visible && (!rec.fill.patternId.empty() ||
                            (!rec.effects.empty() && !rec.effects.front().fill.patternId.empty())))
            return true;
    return false;
}

}  // namespace

void PsdBlendIntoBase(const PsdLayerRecord& L, PsdLayerRaster& lr, PsdPlaneView base, int N, int bps)
{
    // An adjustment layer recolours the base's planes; any other layer gets its overlay and is
    // then composited into the base.
    if (IsAdjustmentLayer(L)) {
        ApplyAdjustmentLayer(L, lr, base, N, bps);
        return;
    }
    PsdApplyColorOverlay(L, lr, N, bps, false);
    PsdCompositeRaster(L, lr, base, N, bps);
}

uint32_t PsdCompositeLayers(XReadStream& s, const PsdFileHeader& doc, XBitmapLoadInfo& r, const PsdArtboard& ab,
                            PsdCanvas& canvas, PsdRefusal* refusal)
{
    Refused refused{refusal};
    const int N = ColorChannels(doc.mode);
    if (N == 0)
        return refused.Set(-1, "colour mode not composited");
    if (doc.depth != 8 && doc.depth != 16 && doc.depth != 32)
        return refused.Set(-1, "depth not composited");
    const int bps = doc.depth / 8;
    const bool artboard = ab.IsPresent();
    PsdFileHeader h = doc;
    // An artboard narrows the canvas to its rectangle, and the header copy given to the layer code
    // carries that size.
    PsdRect canvasRect{0, 0, int32_t(doc.height), int32_t(doc.width)};
    if (artboard) {
        canvasRect = {ab.top, ab.left, ab.bottom, ab.right};
        h.width = uint32_t(ab.Width());
        h.height = uint32_t(ab.Height());
    }

    const int64_t sectionStart = s.GetPosition();
    uint64_t length = 0;
    if (const uint32_t code = PsdReadLayerSectionHeader(s, doc, &length))
        return code;
    XSubReadStream info;
    PsdOpenSubStream(info, s, int64_t(length));
    int count = 0;
    if (const uint32_t code = PsdReadLayerCount(info, &count))
        return code;
    std::vector<PsdLayerRecord> records(static_cast<size_t>(count));
    PsdArtboardInfo abInfo;
    // Only the last record, the artboard group, receives the artboard information.
    for (int i = 0; i < count; ++i)
        if (!PsdReadLayerRecord(info, records[size_t(i)], doc, artboard && i == count - 1 ? &abInfo : nullptr, true))
            return refused.Set(i, "layer record unreadable", XBMP_ERR_CORRUPT);
    for (PsdLayerRecord& rec : records)
        if (!(doc.mode == PSD_MODE_RGB && (doc.depth == 16 || !artboard)))
            rec.isText = false;
    if (NeedsPatterns(records)) {
        // Patterns are read from the start of the section, and the stream position is then
        // restored. Failing to restore the position is treated as corruption, apart from whether
        // the read itself succeeded.
        const int64_t here = s.GetPosition();
        const bool read = PsdSeekTo(s, sectionStart) && PsdReadPatterns(s, doc, records);
        if (!PsdSeekTo(s, here))
            return XBMP_ERR_CORRUPT;
        if (!read)
            return refused.Set(-1, "pattern of a visible fill missing or unreadable");
    }
    // Every channel must fit in what the layer information has left; lengths are compared one by
    // one, so that no sum can wrap.
    int64_t left = PsdBytesLeft(info);
    for (const PsdLayerRecord& rec : records)
        for (const PsdChannelInfo& c : rec.channels) {
            if (c.length > uint64_t(left))
                return refused.Set(-1, "channel data longer than the layer information", XBMP_ERR_CORRUPT);
            left -= int64_t(c.length);
        }

    int first = 0, last = count - 1;
    bool artboardVisible = false;
    if (artboard) {
        if (const char* why = ArtboardRefusal(records, abInfo, ab, doc))
            return refused.Set(count - 1, why);
        // The bottom record of the artboard group is never composited; its channel data is skipped
        // so the stream reaches the next record's data.
        if (const uint32_t code = PsdSkipChannels(info, records.front()))
            return code;
        artboardVisible = records.back().visible;
        first = 1;
        // A hidden artboard leaves last at 0, below first, so no layer is drawn and the range
        // check is skipped.
        last = artboardVisible ? count - 2 : 0;
    }
    const char* why = nullptr;
    if (last >= first)
        if (const uint32_t code = PsdValidateLayerRange(records, first, last + 1, &why))
            return refused.Set(-1, why, code);

    PsdBudget budget;
    PsdBudgetHold canvasHold;
    int64_t planeBytes, canvasBytes;
    // Each size is multiplied with overflow checks, and the whole canvas (N + 1 planes) is charged
    // to the budget before any plane is allocated.
    if (!PsdMul3Checked(canvasRect.Width(), canvasRect.Height(), bps, &planeBytes) ||
        !PsdMulChecked(planeBytes, N + 1, &canvasBytes) || !canvasHold.Take(&budget, canvasBytes))
        return XBMP_ERR_TOO_LARGE;
    PsdTreeContext t;
    t.stream = &info;
    t.records = &records;
    t.header = &h;
    t.canvasRect = canvasRect;
    t.channels = N;
    t.bytesPerSample = bps;
    t.budget = &budget;
    t.lastRendered = last;
    const bool white8 = doc.depth == 8 && (doc.mode == PSD_MODE_GRAYSCALE || doc.mode == PSD_MODE_RGB);
    // The artboard background is used only when the artboard is visible.
    PsdInitCanvas(t.canvas, planeBytes, N, bps, artboard && artboardVisible ? &abInfo : nullptr, white8);
    const bool bottomTransparency = !artboard && records[0].sectionType == 0 && HasTransparencyChannel(records[0]);

    int i = first;
    while (true) {
        while (i <= last && records[size_t(i)].sectionType != 0) {
            // A closing group takes the layers clipped onto it along.
            const int next = records[size_t(i)].sectionType == 3 ? i + 1 : PsdClipChainEnd(records, i, last);
            for (int j = i + 1; j < next; ++j)
                if (!ReportProgress(r, j, count))
                    return XBMP_ERR_CANCELLED;
            if (const uint32_t code = PsdGroupStep(t, i))
                return refused.Set(t.reasonLayer >= 0 ? t.reasonLayer : i, t.reason, code);
            i = next;
        }
        if (i > last)
            break;
        const int end = PsdClipChainEnd(records, i, last);
        PsdLayerRecord& B = records[size_t(i)];
        // The innermost open group decides which knockout and restriction rules apply to the base.
        const PsdLayerRecord* group = t.stack.empty() ? nullptr : &records[size_t(t.stack.back().headerIndex)];
        if (const char* baseWhy = BaseRefusal(B, group, end > i + 1, bottomTransparency))
            return refused.Set(i, baseWhy);
        // A clipped layer with nothing beneath it to clip to (the lowest of the document or of a
        // group) stands on its own.
        B.clipped = false;
        if (const uint32_t code = CompositeChain(t, r, i, end, count, refused))
            return code;
        i = end;
    }
    // With a preview in use, the finished canvas is reduced 8 x 8.
    if (r.allowPreview && r.previewUsed &&
        !PsdReduceCanvas8x8(t.canvas, h, canvasRect.Width(), canvasRect.Height(), canvasRect.Width(),
                            canvasRect.Height()))
        return XBMP_ERR_TOO_LARGE;
    canvas.planes = std::move(t.canvas);
    return 0;
}
