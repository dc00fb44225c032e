// The group structure of a layer list: validation of the dividers with the effective
// visibility of every record, the steps that open and close a group while compositing, and
// the 1/8 reduction of a finished canvas.
#include <algorithm>
#include <cstring>

#include "image/errors.h"
#include "image/psd/psd_render.h"
#include "image/psd/psd_tree.h"

namespace {

constexpr uint32_t kNorm = PsdKey("norm"), kPass = PsdKey("pass");
// Overlay modes that HeaderRefusal refuses on a group whose fill opacity is below 255.
constexpr uint32_t kOverlayKeysRefusedWithFill[] = {PsdKey("lbrn"), PsdKey("idiv"), PsdKey("div "), PsdKey("vLit"),
                                                    PsdKey("lLit"), PsdKey("hMix"), PsdKey("lddg"), PsdKey("diff")};

// Stores the reason when reason is non-null and returns the unsupported-format code, so each
// refusal yields both.
uint32_t Refuse(const char** reason, const char* why)
{
    if (reason)
        *reason = why;
    return XBMP_ERR_UNSUPPORTED_FORMAT;
}

bool IsHeader(const PsdLayerRecord& r)
{
    return r.sectionType == 1 || r.sectionType == 2;
}

// A pass-through group that changes nothing of its content's look.
bool IsPlainPassThrough(const PsdLayerRecord& r)
{
    // Such a group gets no canvas of its own and its content draws straight onto the canvas,
    // unless layers clip onto it.
    return r.blendMode == kPass && r.opacity == 255 && r.fillOpacity == 255 && (r.maskFlags & 0x02) &&
           !r.vectorMask.Present() && r.colorOverlay.opacity == 0 && !r.hasBlendingRanges;
}

// Why a visible group header cannot be reproduced, or null.
const char* HeaderRefusal(const PsdLayerRecord& r)
{
    if (r.isArtboard)
        return "artboard nested in the layer tree";
    if (r.clipped)
        return "clipped group";
    if (r.unsupported)
        return PsdUnsupportedReason(r);
    if (r.hasEffects)
        return "group effects not reproduced";
    if (r.knockout != 0 || r.blendChannelMask != 0)
        return "knockout or channel restrictions on a group";
    if (PsdLayerHasAdjustment(r) || r.hasGradientMap)
        return "adjustment on a group";
    // An overlay together with reduced fill opacity is refused for the listed overlay modes, or
    // when neither the overlay nor the group blends by norm.
    if (r.fillOpacity != 255 && r.colorOverlay.opacity != 0) {
        const uint32_t k = r.colorOverlay.blendMode;
        if (std::find(std::begin(kOverlayKeysRefusedWithFill), std::end(kOverlayKeysRefusedWithFill), k) !=
            std::end(kOverlayKeysRefusedWithFill))
            return "group colour overlay mode not reproduced with fill opacity";
        if (k != kNorm && r.blendMode != kNorm)
            return "group colour overlay and group mode both not normal with fill opacity";
    }
    return nullptr;
}

// Why a group that needs its own canvas cannot have one in this document, or null.
const char* GroupCanvasRefusal(const PsdLayerRecord& g, const PsdFileHeader& h)
{
    // Grayscale refuses modes that mix colour channels, CMYK allows only norm or pass without an
    // overlay, RGB allows any mode and other colour modes refuse; a pass group skips the depth
    // check.
    if (h.depth != 8 && h.depth != 16)
        return "group with properties needs an 8- or 16-bit document";
    const bool overlay = g.colorOverlay.opacity != 0;
    if (h.mode == PSD_MODE_GRAYSCALE) {
        if (PsdIsNonSeparableBlendMode(g.blendMode) ||
            (overlay && PsdIsNonSeparableBlendMode(g.colorOverlay.blendMode)))
            return "group mode mixes colour channels in a grayscale document";
    } else if (h.mode == PSD_MODE_CMYK) {
        if ((g.blendMode != kNorm && g.blendMode != kPass) || overlay)
            return "group mode or colour overlay in a CMYK document";
    } else if (h.mode != PSD_MODE_RGB) {
        return "group with properties in this colour mode";
    }
    if (g.blendMode != kPass && !PsdIsBlendModeSupported(g.blendMode, h.depth))
        return "group blend key not available";
    return nullptr;
}

// Why a visible group cannot be the base of the layers clipped onto it, or null. The clipped
// layers blend into the group's content drawn apart; a pass-through group is drawn apart only
// when that changes nothing, so every layer it holds must blend by "norm" without looking at
// what lies beneath the group (records first to header, exclusive).
const char* ClipBaseRefusal(const std::vector<PsdLayerRecord>& records, int first, int header)
{
    const PsdLayerRecord& H = records[size_t(header)];
    if (H.fillOpacity != 255 || H.colorOverlay.opacity != 0 || H.hasBlendingRanges || H.blendClipped == 0)
        return "group with fill opacity, colour overlay, blend-if or clipped layers blended apart as a clipping base";
    // A group that is not pass-through is always drawn on a new canvas, so its content needs no
    // further check.
    if (H.blendMode != kPass)
        return nullptr;
    for (int i = first; i < header; ++i) {
        const PsdLayerRecord& R = records[size_t(i)];
        // Hidden records, dividers and clipped plain layers are not checked.
        if (!R.visible || R.sectionType == 3 || (R.sectionType == 0 && R.clipped))
            continue;
        // Plain layers must blend by norm with no adjustment, gradient map, knockout, text or
        // blend-if; nested headers must blend by norm, or by pass at full fill, without overlay or
        // blend-if.
        const bool passes =
            R.sectionType == 0
                ? R.blendMode == kNorm && !PsdLayerHasAdjustment(R) && !R.hasGradientMap && !R.identityAdjustment &&
                      !R.hasBlendingRanges && R.knockout == 0 && !R.isText && R.blendClipped != 0
                : (R.blendMode == kNorm || (R.blendMode == kPass && R.fillOpacity == 255)) &&
                      R.colorOverlay.opacity == 0 && !R.hasBlendingRanges;
        if (!passes)
            return "pass-through group as a clipping base holding a layer that blends through it";
    }
    return nullptr;
}

int64_t PlaneBytesOf(const PsdTreeContext& t)
{
    return t.canvas.empty() ? 0 : int64_t(t.canvas[0].size());
}

// Runs at a divider (section type 3), which compositing meets before its group's content;
// validation stored headerIndex in the divider.
uint32_t OpenGroup(PsdTreeContext& t, int index)
{
    std::vector<PsdLayerRecord>& records = *t.records;
    if (const uint32_t code = PsdSkipChannels(*t.stream, records[size_t(index)]))
        return code;
    const int hi = records[size_t(index)].headerIndex;
    if (hi < 0 || size_t(hi) >= records.size())
        return XBMP_ERR_CORRUPT;
    const PsdLayerRecord& H = records[size_t(hi)];
    PsdGroupFrame frame;
    frame.headerIndex = hi;
    // Isolated means the visible header has layers clipped onto it, so PsdClipChainEnd reaches
    // past hi + 1.
    frame.isolated = H.visible && PsdClipChainEnd(records, hi, t.lastRendered) > hi + 1;
    // Hidden or plain pass-through groups get a frame with an empty saved canvas, which CloseGroup
    // reads as nothing of its own to composite.
    if (!H.visible || (IsPlainPassThrough(H) && !frame.isolated)) {
        t.stack.push_back(std::move(frame));
        return 0;
    }
    if (const char* why = frame.isolated ? ClipBaseRefusal(records, index + 1, hi) : nullptr) {
        t.reasonLayer = hi;
        return Refuse(&t.reason, why);
    }
    if (const char* why = GroupCanvasRefusal(H, *t.header)) {
        t.reasonLayer = hi;
        return Refuse(&t.reason, why);
    }
    // A second set of planes, frame.content, is needed only for a pass-through group that is not
    // isolated and carries an overlay, reduced fill opacity or blend-if.
    const bool content = H.blendMode == kPass && !frame.isolated &&
                         (H.colorOverlay.opacity != 0 || H.fillOpacity < 255 || H.hasBlendingRanges);
    const int64_t planeBytes = PlaneBytesOf(t);
    int64_t bytes;
    // The frame takes planeBytes x (channels + 1), doubled with content, from t.budget:
    // 1,000,000-byte planes with 3 channels and content take 8,000,000 bytes.
    if (!PsdMul3Checked(planeBytes, int64_t(t.channels) + 1, content ? 2 : 1, &bytes) ||
        !frame.hold.Take(t.budget, bytes))
        return XBMP_ERR_TOO_LARGE;
    frame.saved = std::move(t.canvas);
    // A pass-through group that is not isolated draws on a copy of its backdrop so its layers
    // blend with what lies beneath; any other group starts from a new canvas.
    if (H.blendMode == kPass && !frame.isolated) {
        t.canvas = frame.saved;
        if (content)
            PsdInitCanvas(frame.content, planeBytes, t.channels, t.bytesPerSample, nullptr, false);
    } else {
        PsdInitCanvas(t.canvas, planeBytes, t.channels, t.bytesPerSample, nullptr, false);
    }
    t.stack.push_back(std::move(frame));
    return 0;
}

// Skips the channel data of records [first, end).
uint32_t SkipRecords(PsdTreeContext& t, int first, int end)
{
    for (int i = first; i < end; ++i)
        if (const uint32_t code = PsdSkipChannels(*t.stream, (*t.records)[size_t(i)]))
            return code;
    return 0;
}

uint32_t CloseGroup(PsdTreeContext& t, int index)
{
    std::vector<PsdLayerRecord>& records = *t.records;
    // Runs at the header; the frame on top must be the one its divider opened, or the nesting is
    // corrupt.
    if (t.stack.empty() || t.stack.back().headerIndex != index)
        return XBMP_ERR_CORRUPT;
    PsdGroupFrame frame = std::move(t.stack.back());
    t.stack.pop_back();
    const PsdLayerRecord& H = records[size_t(index)];
    const int clipEnd = PsdClipChainEnd(records, index, t.lastRendered);
    if (frame.saved.empty())
        return SkipRecords(t, index, clipEnd);   // not drawn: nor are the layers clipped onto it

    // C turns the header into a plain normal layer so the raster built from it carries only the
    // group's mask; without a vector mask solidColor is all -1.
    PsdLayerRecord C = H;
    C.sectionType = 0;
    C.blendMode = kNorm;
    // A black fill renders the group's vector mask as the raster's alpha.
    std::fill(std::begin(C.solidColor), std::end(C.solidColor), H.vectorMask.Present() ? 0.0 : -1.0);
    PsdHeldRaster held;
    const uint32_t code = PsdBuildLayerRaster(*t.stream, C, *t.header, t.canvasRect, t.channels,
                                              H.colorOverlay.opacity != 0, held, true, t.budget, &t.reason);
    if (code != 0) {
        t.reasonLayer = index;
        return code;
    }
    PsdLayerRaster& raster = held.raster;
    // The working canvas becomes the group content and the saved backdrop becomes the canvas
    // again.
    PsdPlaneSet content = std::move(t.canvas);
    t.canvas = std::move(frame.saved);
    if (raster.planes.empty())   // not drawn: the group leaves its backdrop as it was
        return SkipRecords(t, index + 1, clipEnd);
    // The vector mask is baked into the raster before its planes are replaced with the group
    // content over the whole canvas rect.
    if (C.vectorMask.Present())
        PsdBakeMask(C, raster, t.canvasRect, t.bytesPerSample);
    raster.planes = std::move(content);
    raster.bounds = t.canvasRect;
    // The layers clipped onto the group blend into its content; its opacity, mask and mode then
    // apply to the whole.
    const PsdPlaneView contentView{t.canvasRect, &raster.planes};
    for (int i = index + 1; i < clipEnd; ++i) {
        PsdHeldRaster clipped;
        if (const uint32_t code = PsdBuildLayerRaster(*t.stream, records[size_t(i)], *t.header, t.canvasRect,
                                                      t.channels, false, clipped, false, t.budget, &t.reason)) {
            t.reasonLayer = i;
            return code;
        }
        if (!clipped.raster.planes.empty())
            PsdBlendIntoBase(records[size_t(i)], clipped.raster, contentView, t.channels, t.bytesPerSample);
    }
    // Only a pass-through group with its own content set merges it here.
    if (!frame.content.empty())
        PsdMergeGroupContent(raster, t.canvas, frame.content, t.channels, t.bytesPerSample);
    PsdApplyColorOverlayFill(C, raster, t.canvas, t.channels, t.bytesPerSample);
    // With an overlay, fill opacity counts as full for the composite below.
    if (C.colorOverlay.opacity != 0)
        C.fillOpacity = 255;
    // The header's own mode applies only without a content set and outside an isolated
    // pass-through, else norm; so pass reaches the crossfade only for a group drawn on a copy of
    // its backdrop.
    C.blendMode = frame.content.empty() && !(frame.isolated && H.blendMode == kPass) ? H.blendMode : kNorm;
    const PsdPlaneView view{t.canvasRect, &t.canvas};
    if (C.blendMode == kPass)
        PsdCrossfadeRaster(C, raster, view, t.channels, t.bytesPerSample);
    else
        PsdCompositeRaster(C, raster, view, t.channels, t.bytesPerSample);
    return 0;
}

}  // namespace

uint32_t PsdValidateLayerRange(std::vector<PsdLayerRecord>& records, int first, int end, const char** reason)
{
    std::vector<int> open;
    bool parentVisible = true;
    // Walks last to first, so a group's header (type 1 or 2) is met before its content and its
    // divider (type 3); visibility flows down through parentVisible.
    for (int i = end - 1; i >= first; --i) {
        PsdLayerRecord& R = records[size_t(i)];
        R.visible = parentVisible && R.visible;
        if (R.visible && !open.empty()) {
            const PsdLayerRecord& G = records[size_t(open.back())];
            // Inside a visible pass-through group, fill opacity or blend-if rules out nested
            // groups, and an overlay rules out nested groups, adjustments and layers whose
            // blendClipped is 0.
            if (G.blendMode == kPass) {
                if ((G.fillOpacity != 255 || G.hasBlendingRanges) && IsHeader(R))
                    return Refuse(reason, "group nested in a pass-through group with fill opacity or blend-if");
                if (G.colorOverlay.opacity != 0 &&
                    (IsHeader(R) || PsdLayerHasAdjustment(R) || R.hasGradientMap || R.identityAdjustment ||
                     R.blendClipped == 0))
                    return Refuse(reason, "layer not reproduced inside a pass-through group with a colour overlay");
            }
        }
        switch (R.sectionType) {
        case 0:
            break;
        case 1:
        case 2:
            if (int(open.size()) >= kPsdMaxGroupNesting)
                return Refuse(reason, "groups nested deeper than 64");
            open.push_back(i);
            // A hidden or zero-opacity header hides everything it holds; a visible one is checked.
            if (!R.visible || R.opacity == 0) {
                R.visible = false;
                parentVisible = false;
            } else {
                // True is enough here, since R.visible already includes every enclosing group's
                // visibility.
                parentVisible = true;
                if (const char* why = HeaderRefusal(R))
                    return Refuse(reason, why);
            }
            break;
        case 3:
            if (open.empty())
                return XBMP_ERR_CORRUPT;
            // The divider records its header and is never drawn itself; visibility returns to that
            // of the enclosing header, or true at top level.
            R.headerIndex = open.back();
            open.pop_back();
            R.visible = false;
            parentVisible = open.empty() ? true : records[size_t(open.back())].visible;
            break;
        default:
            return XBMP_ERR_CORRUPT;
        }
    }
    return open.empty() ? 0 : XBMP_ERR_CORRUPT;
}

// Example: base 4 with records 5 and 6 clipped plain layers and 7 not gives 7; with none clipped
// it gives base + 1; last bounds the scan inclusively.
int PsdClipChainEnd(const std::vector<PsdLayerRecord>& records, int base, int last)
{
    int end = base + 1;
    while (end <= last && records[size_t(end)].sectionType == 0 && records[size_t(end)].clipped)
        ++end;
    return end;
}

uint32_t PsdGroupStep(PsdTreeContext& t, int index)
{
    // A divider opens a group and every other record passed here closes one.
    return (*t.records)[size_t(index)].sectionType == 3 ? OpenGroup(t, index) : CloseGroup(t, index);
}

bool PsdReduceCanvas8x8(PsdPlaneSet& planes, const PsdFileHeader& h, int64_t W, int64_t H, int64_t f, int64_t hh)
{
    const int b = h.depth == 16 ? 2 : h.depth == 32 ? 4 : 1;
    for (std::vector<uint8_t>& plane : planes) {
        // Each plane must be non-empty, f and hh at least kPsdPreviewScale, and the reduced pixel
        // counts of W x H and f x hh equal.
        if (plane.empty() || f < kPsdPreviewScale || hh < kPsdPreviewScale || (W / 8) * (H / 8) != (f / 8) * (hh / 8) ||
            f > 268435455 / b)
            return false;
        const int64_t rowBytes = W * b, outRow = (f / 8) * b;
        // The reduction runs in place: the strip at row y writes output row y / 8, which for y = 0
        // overlaps the strip being read, so each strip is first copied aside.
        std::vector<uint8_t> rows(size_t(rowBytes * kPsdPreviewScale));
        for (int64_t y = 0; y + kPsdPreviewScale <= H; y += kPsdPreviewScale) {
            memcpy(rows.data(), plane.data() + y * rowBytes, rows.size());
            PsdDownscale8x8(rows.data(), rowBytes, W, b, plane.data() + (y / 8) * outRow, f / 8);
        }
        // The plane is then cut to (W/8) x (H/8) samples and its spare capacity released.
        plane.resize(size_t((W / 8) * (H / 8) * b));
        plane.shrink_to_fit();
    }
    return true;
}
