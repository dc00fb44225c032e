// Fill, stroke and effect settings read from whole descriptors into plain records.
#include <cmath>

#include "image/psd/psd_fill.h"
#include "image/psd/psd_layers.h"

namespace {

// Presence means the found item has a non-empty key; this tells an absent entry from a present
// zero, as in the scale and alignment defaults.
bool Has(const PsdDescriptorItem& node, const char* key)
{
    return !PsdFindItem(node, key).key.empty();
}

double Value(const PsdDescriptorItem& node, const char* key)
{
    return PsdFindItem(node, key).value;
}

const std::string& Enum(const PsdDescriptorItem& node, const char* key)
{
    return PsdFindItem(node, key).enumValue;
}

bool Within(double v, double lo, double hi)
{
    // Every range check in this file goes through it, so a NaN read from a descriptor fails each
    // one.
    return v >= lo && v <= hi;   // false for NaN
}

bool Whole(double v)
{
    return std::isfinite(v) && v == std::floor(v);
}

// An angle in degrees reduced to 0..360; false when it is not finite.
bool Degrees(double v, double* out)
{
    if (!std::isfinite(v))
        return false;
    // std::fmod keeps the sign of v: -90 gives -90, which the next step turns into 270, and 725
    // gives 5.
    double a = std::fmod(v, 360.0);
    if (a < 0)
        a += 360;
    *out = a;
    return true;
}

uint32_t Key4(const std::string& s)
{
    // Packs four characters big-endian so they compare with PsdKey values; callers pass only
    // four-character strings.
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

bool IsNormal(const std::string& mode)
{
    return mode == "normal" || mode == "Nrml";
}

bool ReadColor(const PsdDescriptorItem& node, const char* key, double* rgb)
{
    return Has(node, key) && PsdReadDescriptorColor(PsdFindItem(node, key), rgb, rgb + 1, rgb + 2);
}

bool ReadPatternFill(const PsdDescriptorItem& d, PsdFillSettings& f)
{
    // Scales are stored in percent and become factors, 1 when absent, so 50 gives 0.5.
    f.patternId = PsdFindItem(PsdFindItem(d, "Ptrn"), "Idnt").text;
    f.patternScale = Has(d, "Scl ") ? Value(d, "Scl ") / 100 : 1;
    const PsdDescriptorItem& phase = PsdFindItem(d, "phase");
    f.phaseX = Value(phase, "Hrzn");
    f.phaseY = Value(phase, "Vrtc");
    // Refuses an empty id and any scale or phase outside its bounds.
    return !f.patternId.empty() && Within(f.patternScale, kPsdScaleMin, kPsdScaleMax) &&
           Within(f.phaseX, -kPsdPatternPhaseMax, kPsdPatternPhaseMax) &&
           Within(f.phaseY, -kPsdPatternPhaseMax, kPsdPatternPhaseMax);
}

bool ReadStroke(const PsdDescriptorItem& d, PsdFillSettings& f)
{
    // With the stroke disabled the result is just fillEnabled, so a layer with neither is refused
    // and no stroke field is written.
    f.fillEnabled = Value(d, "fillEnabled") != 0;
    if (Value(d, "strokeEnabled") == 0)
        return f.fillEnabled;
    f.strokeWidth = Value(d, "strokeStyleLineWidth");
    f.dashOffset = Value(d, "strokeStyleLineDashOffset");
    const std::string& align = Enum(d, "strokeStyleLineAlignment");
    // Alignment becomes 0, 0.5 or 1 for inside, centre and outside; any other value refuses the
    // stroke.
    if (align == "strokeStyleAlignInside")
        f.strokeAlignment = 0;
    else if (align == "strokeStyleAlignCenter")
        f.strokeAlignment = 0.5;
    else if (align == "strokeStyleAlignOutside")
        f.strokeAlignment = 1;
    else
        return false;
    // Written so that NaN also fails; lengths are kept in their stored order.
    for (const PsdDescriptorItem& dash : PsdFindItem(d, "strokeStyleLineDashSet").items) {
        if (!(dash.value > 0 && dash.value < kPsdDashMax))
            return false;
        f.dashes.push_back(dash.value);
    }
    const std::string& mode = Enum(d, "strokeStyleBlendMode");
    // Dashes must come in an even count, the colour comes from the Clr entry of the nested
    // strokeStyleContent, and the opacity is only range-checked, not stored.
    return f.strokeWidth > 0 && f.strokeWidth <= kPsdStrokeWidthMax && f.dashes.size() % 2 == 0 &&
           Enum(d, "strokeStyleLineJoinType") == "strokeStyleMiterJoin" &&
           Enum(d, "strokeStyleLineCapType") == "strokeStyleButtCap" &&
           (mode == "Nrml" || mode == "normal" || mode == "Mltp" || mode == "multiply") &&
           Within(Value(d, "strokeStyleOpacity"), 0, 100) && Within(f.dashOffset, -kPsdDashMax, kPsdDashMax) &&
           ReadColor(PsdFindItem(d, "strokeStyleContent"), "Clr ", f.strokeColor);
}

bool ReadGradient(const PsdDescriptorItem& d, PsdFillSettings& f)
{
    const std::string& type = Enum(d, "Type");
    if (type != "Lnr " && type != "Rdl " && type != "Rflc" && type != "Angl" && type != "Dmnd")
        return false;
    f.gradientType = Key4(type);
    // Optional: when absent both flags keep the values f already holds, and Gcls sets both to
    // false.
    if (Has(d, "gradientsInterpolationMethod")) {
        const std::string& method = Enum(d, "gradientsInterpolationMethod");
        if (method != "Gcls" && method != "Lnr " && method != "Perc")
            return false;
        f.linearInterpolation = method == "Lnr ";
        f.perceptualInterpolation = method == "Perc";
    }
    f.reverse = Value(d, "Rvrs") != 0;
    f.alignWithLayer = !Has(d, "Algn") || Value(d, "Algn") != 0;
    f.gradientScale = Has(d, "Scl ") ? Value(d, "Scl ") / 100 : 1;
    const PsdDescriptorItem& offset = PsdFindItem(d, "Ofst");
    // Offsets are stored in percent: 25 becomes 0.25.
    f.offsetX = Value(offset, "Hrzn") / 100;
    f.offsetY = Value(offset, "Vrtc") / 100;
    if (!Within(f.gradientScale, kPsdScaleMin, kPsdScaleMax) ||
        !Within(f.offsetX, -kPsdGradientOffsetMax, kPsdGradientOffsetMax) ||
        !Within(f.offsetY, -kPsdGradientOffsetMax, kPsdGradientOffsetMax))
        return false;
    const PsdDescriptorItem& grad = PsdFindItem(d, "Grad");
    // Intr of 4096 gives 1 and 2048 gives 0.5; anything above 4096 refuses the gradient.
    f.smoothness = Value(grad, "Intr") / 4096;
    if (!Within(f.smoothness, 0, 1))
        return false;
    bool allOpaque = true;
    // Locations must rise strictly; midpoints of 1 to 99 become 0.01 to 0.99, keeping both
    // divisors of PsdMidpointRemap, m and 1 - m, above zero.
    for (const PsdDescriptorItem& t : PsdFindItem(grad, "Trns").items) {
        const double location = Value(t, "Lctn"), opacity = Value(t, "Opct"), midpoint = Value(t, "Mdpn");
        if (!Within(location, 0, kPsdGradientLocationMax) || !Within(opacity, 0, 100) || !Within(midpoint, 1, 99) ||
            (!f.transparencyStops.empty() && !(location > f.transparencyStops.back().location)))
            return false;
        f.transparencyStops.push_back({location, opacity / 100, midpoint / 100});
        allOpaque &= opacity == 100;
    }
    // An empty transparencyStops thus means opaque throughout, whether every stop was at 100 or
    // there were none.
    if (allOpaque)
        f.transparencyStops.clear();
    if (!Degrees(Value(d, "Angl"), &f.angle))
        return false;
    for (const PsdDescriptorItem& c : PsdFindItem(grad, "Clrs").items) {
        const double location = Value(c, "Lctn"), midpoint = Value(c, "Mdpn");
        PsdColorStop stop;
        if (!Within(location, 0, kPsdGradientLocationMax) || !Within(midpoint, 1, 99) ||
            !ReadColor(c, "Clr ", stop.color))
            return false;
        // Truncated toward zero, 12.9 becoming 12; the order check below compares the unrounded
        // location with the previous stop's stored one.
        stop.location = int32_t(location);
        stop.midpoint = midpoint / 100;
        if (!f.colorStops.empty() && !(location > f.colorStops.back().location))
            return false;
        f.colorStops.push_back(stop);
    }
    // At least two colour stops are needed.
    return f.colorStops.size() >= 2;
}

// The kind-specific rules of one effect.
bool ReadEffectKind(const PsdDescriptorItem& fx, PsdEffectRecord& e)
{
    switch (e.kind) {
    // Reads through ReadGradient, since GrFl has no reader of its own there; dither must be off.
    case PsdKey("GrFl"):
        return PsdReadFillSettings(fx, e.kind, e.fill) && Value(fx, "Dthr") == 0 &&
               (!Has(fx, "gs99") || Enum(fx, "gs99") == "Gcls");
    case PsdKey("PtFl"):
        return PsdReadFillSettings(fx, e.kind, e.fill) && Value(fx, "Dthr") == 0 && Value(fx, "Angl") == 0 &&
               Value(fx, "Algn") == 0;
    // The size, taken from blur, must be 0, the angle a multiple of 90 and the distance whole;
    // ChFX reads its contour from MpgS, the others from TrnS.
    case PsdKey("DrSh"):
    case PsdKey("IrSh"):
    case PsdKey("ChFX"):
        e.invert = Value(fx, "Invr") != 0;
        return e.size == 0 && std::fmod(e.angle, 90.0) == 0 && Whole(e.distance) && ReadColor(fx, "Clr ", e.color) &&
               PsdIsLinearContour(PsdFindItem(fx, e.kind == PsdKey("ChFX") ? "MpgS" : "TrnS"));
    case PsdKey("OrGl"):
    case PsdKey("IrGl"):
        return Enum(fx, "GlwT") == "PrBL" && Value(fx, "Inpr") == 100 && ReadColor(fx, "Clr ", e.color) &&
               PsdIsLinearContour(PsdFindItem(fx, "TrnS")) &&
               (e.kind == PsdKey("OrGl") || Enum(fx, "glwS") == "SrcE");
    // e.opacity is replaced by sdwO over 100, overriding the Opct value PsdReadEffect stored; the
    // size still comes from blur and must be whole.
    case PsdKey("ebbl"):
        e.altitude = Value(fx, "Lald");
        e.depth = Value(fx, "srgR") / 100;
        e.opacity = Value(fx, "sdwO") / 100;
        e.highlightOpacity = Value(fx, "hglO") / 100;
        e.invert = Enum(fx, "bvlD") == "Out ";
        return Whole(e.size) && Within(e.size, 1, kPsdBevelSizeMax) && Enum(fx, "bvlS") == "InrB" &&
               Enum(fx, "bvlT") == "SfBL" && Enum(fx, "hglM") == "normal" && Enum(fx, "sdwM") == "normal" &&
               e.altitude > 0 && e.altitude < 90 && e.depth > 0 && e.depth <= kPsdBevelDepthMax &&
               Within(e.opacity, 0, 1) && Within(e.highlightOpacity, 0, 1) && Value(fx, "useShape") == 0 &&
               Value(fx, "useTexture") == 0 && Value(fx, "Sftn") == 0 && PsdIsLinearContour(PsdFindItem(fx, "TrnS")) &&
               ReadColor(fx, "sdwC", e.color) && ReadColor(fx, "hglC", e.highlightColor);
    // Replaces the size taken from blur with the Sz value.
    case PsdKey("FrFX"):
        e.size = Value(fx, "Sz  ");
        return Whole(e.size) && Within(e.size, 1, kPsdFrameSizeMax) && Enum(fx, "Styl") == "InsF" &&
               Enum(fx, "PntT") == "SClr" && Value(fx, "overprint") == 0 && ReadColor(fx, "Clr ", e.color);
    default:
        return false;
    }
}

}  // namespace

bool PsdReadFillSettings(const PsdDescriptorItem& item, uint32_t key, PsdFillSettings& fill)
{
    // PtFl and vstk have their own readers; every other key, GrFl included, is read as a gradient.
    if (key == PsdKey("PtFl"))
        return ReadPatternFill(item, fill);
    if (key == PsdKey("vstk"))
        return ReadStroke(item, fill);
    return ReadGradient(item, fill);
}

bool PsdIsLinearContour(const PsdDescriptorItem& contour)
{
    // Exactly two points, (0, 0) and (255, 255); the first must carry both coordinates explicitly.
    const std::vector<PsdDescriptorItem>& points = PsdFindItem(contour, "Crv ").items;
    return points.size() == 2 && Has(points[0], "Hrzn") && Value(points[0], "Hrzn") == 0 &&
           Has(points[0], "Vrtc") && Value(points[0], "Vrtc") == 0 && Value(points[1], "Hrzn") == 255 &&
           Value(points[1], "Vrtc") == 255;
}

bool PsdReadEffect(const PsdDescriptorItem& fx, PsdLayerRecord& rec)
{
    // A disabled effect is accepted and leaves no record.
    if (Value(fx, "enab") == 0)
        return true;
    // SoFi is refused, and a second enabled effect refuses the layer, so at most one is kept.
    if (fx.classId == "SoFi" || !rec.effects.empty())
        return false;
    PsdEffectRecord e;
    // Other class ids must have exactly four characters, which is what Key4 reads.
    if (fx.classId == "patternFill")
        e.kind = PsdKey("PtFl");
    else if (fx.classId.size() == 4)
        e.kind = Key4(fx.classId);
    else
        return false;
    // Every kind but the bevel must use normal mode; the bevel checks its own modes.
    if (e.kind != PsdKey("ebbl") && !IsNormal(Enum(fx, "Md  ")))
        return false;
    e.opacity = Has(fx, "Opct") ? Value(fx, "Opct") / 100 : 1;
    // Size and distance hold blur and Dstn until a kind replaces them.
    e.size = Value(fx, "blur");
    e.distance = Value(fx, "Dstn");
    if (!Within(e.opacity, 0, 1) || !Within(e.size, 0, kPsdEffectSizeMax) ||
        !Within(e.distance, 0, kPsdEffectDistanceMax) || !Degrees(Value(fx, "lagl"), &e.angle) ||
        Value(fx, "uglg") != 0 || Value(fx, "Nose") != 0 || Value(fx, "ShdN") != 0 || Value(fx, "Ckmt") != 0 ||
        !ReadEffectKind(fx, e))
        return false;
    rec.effects.push_back(std::move(e));
    return true;
}

bool PsdReadEffects(XReadStream& s, PsdLayerRecord& rec)
{
    // Beyond both version words, the root descriptor must carry Scl equal to 100.
    uint32_t effectsVersion, version;
    PsdDescriptorItem root;
    int budget = kPsdDescriptorItemBudget;
    if (!PsdReadU32(s, &effectsVersion) || effectsVersion != 0 || !PsdReadU32(s, &version) ||
        version != kPsdDescriptorVersion || !PsdReadDescriptor(s, root, false, 0, budget) ||
        !Has(root, "Scl ") || Value(root, "Scl ") != 100)
        return false;
    // A root item with a class id is one effect; one without is a list whose children are effects.
    // Any refusal stops the whole read.
    for (const PsdDescriptorItem& item : root.items) {
        if (!item.classId.empty()) {
            if (!PsdReadEffect(item, rec))
                return false;
            continue;
        }
        for (const PsdDescriptorItem& child : item.items)
            if (!PsdReadEffect(child, rec))
                return false;
    }
    return true;
}
