// The descriptor item tree and the streaming descriptor scan.
#include "image/psd/psd_descriptor.h"

#include <cmath>
#include <cstring>

#include "image/psd/psd_read.h"

namespace {

// Reads descriptors from a stream. Each object has a skipped Unicode name, a class key and a count
// of items, and each item has a key, a four-character type and a value; lists carry values with no
// keys. PsdReadDescriptor builds a PsdDescriptorItem tree, bounded by nesting depth, a shared item
// budget and the bytes left, and PsdFindItem and PsdReadDescriptorColor read values back from it.
// PsdScanDescriptor walks the same layout without storing it, passing down a context that
// ChildContext derives from each nested key, so artboard bounds, colours and effect settings can
// be picked out. Both readers stop at the first item they cannot parse or refuse.
constexpr uint32_t kObjc = PsdKey("Objc"), kGlbO = PsdKey("GlbO"), kVlLs = PsdKey("VlLs"),
                   kText = PsdKey("TEXT"), kLong = PsdKey("long"), kDoub = PsdKey("doub"),
                   kUntF = PsdKey("UntF"), kEnum = PsdKey("enum"), kBool = PsdKey("bool"),
                   kTdta = PsdKey("tdta");

// Links a blend mode name to its four-character blend key; entries with no short name match only
// by long name.
struct BlendName {
    const char* shortName;
    const char* longName;
    uint32_t key;
};
constexpr BlendName kBlendNames[] = {
    {"Nrml", "normal", PsdKey("norm")},     {"Mltp", "multiply", PsdKey("mul ")},
    {"H   ", "hue", PsdKey("hue ")},        {"Scrn", "screen", PsdKey("scrn")},
    {"Ovrl", "overlay", PsdKey("over")},    {"SftL", "softLight", PsdKey("sLit")},
    {"HrdL", "hardLight", PsdKey("hLit")},  {"Dfrn", "difference", PsdKey("diff")},
    {"Xclu", "exclusion", PsdKey("smud")},  {"Drkn", "darken", PsdKey("dark")},
    {"Lghn", "lighten", PsdKey("lite")},    {"Strt", "saturation", PsdKey("sat ")},
    {"Clr ", "color", PsdKey("colr")},      {"Lmns", "luminosity", PsdKey("lum ")},
    {"CDdg", "colorDodge", PsdKey("div ")}, {"CBrn", "colorBurn", PsdKey("idiv")},
    {nullptr, "linearBurn", PsdKey("lbrn")},   {nullptr, "linearDodge", PsdKey("lddg")},
    {nullptr, "linearLight", PsdKey("lLit")},  {nullptr, "vividLight", PsdKey("vLit")},
    {nullptr, "pinLight", PsdKey("pLit")},     {nullptr, "hardMix", PsdKey("hMix")},
    {nullptr, "darkerColor", PsdKey("dkCl")},  {nullptr, "lighterColor", PsdKey("lgCl")},
    {nullptr, "blendSubtraction", PsdKey("fsub")}, {nullptr, "blendDivide", PsdKey("fdiv")},
};

bool ReadType(XReadStream& s, uint32_t* type)
{
    return PsdReadU32(s, type);
}

// "TEXT": u32 count and count UTF-16 units; kept when short enough.
bool ReadText(XReadStream& s, std::string* out)
{
    uint32_t count;
    // The count is checked against the bytes left, at two bytes per unit, before anything is read.
    if (!PsdReadU32(s, &count) || int64_t(count) * 2 > PsdBytesLeft(s))
        return false;
    // A null target or an over-long string is skipped whole instead of stored.
    if (!out || count > kPsdMaxTextUnits)
        return PsdSkip(s, int64_t(count) * 2);
    out->clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t unit;
        if (!PsdReadU16(s, &unit))
            return false;
        // Zero units are dropped and non-ASCII units become '?', so the units 'A', 0x00E9, 0 read
        // as "A?".
        if (unit != 0)
            out->push_back(unit < 128 ? char(unit) : '?');
    }
    return true;
}

// For UntF, a four-byte unit key comes before the double and is skipped unread.
bool ReadFinite(XReadStream& s, bool unit, double* v)
{
    if (unit && !PsdSkip(s, 4))
        return false;
    return PsdReadF64(s, v);
}

// The context a nested object or list of the scan is walked in.
int ChildContext(int context, const std::string& key)
{
    // EFFECT holds for every deeper level. From EFFECTS, "SoFi" leads to SOLID_FILL, and its "Clr
    // " leads to COLOR.
    switch (context) {
    case PSD_SCAN_TOP:
        return key == "artboardRect" ? PSD_SCAN_RECT : key == "Clr " ? PSD_SCAN_COLOR : PSD_SCAN_NONE;
    case PSD_SCAN_EFFECTS:
        return key == "SoFi" ? PSD_SCAN_SOLID_FILL : PSD_SCAN_EFFECT;
    case PSD_SCAN_SOLID_FILL:
        return key == "Clr " ? PSD_SCAN_COLOR : PSD_SCAN_NONE;
    case PSD_SCAN_EFFECT:
        return PSD_SCAN_EFFECT;
    default:
        return PSD_SCAN_NONE;
    }
}

// A real number of the scan in its context; false when the context refuses it.
bool ScanNumber(int context, const std::string& key, double v, PsdScanResult& result,
                PsdEffectScan* effect)
{
    if (context == PSD_SCAN_RECT) {
        // Rectangle values must be whole numbers in 0..INT32_MAX; anything else refuses the whole
        // scan.
        if (!(v >= 0 && v <= 2147483647.0) || v != std::floor(v))
            return false;
        const int32_t i = int32_t(v);
        if (key == "Top ")
            result.top = i;
        else if (key == "Left")
            result.left = i;
        else if (key == "Btom")
            result.bottom = i;
        else if (key == "Rght")
            result.right = i;
    } else if (context == PSD_SCAN_COLOR) {
        // Colours go to the effect's solid fill when an effect is being scanned, otherwise to the
        // document colour.
        double* color = effect ? effect->solidFillColor : result.color;
        if (key == "Gry ") {
            // Gray is a percentage of ink, inverted to a 0..1 level: Gry 25 gives 0.75 in all
            // three channels. Out-of-range values are ignored, not refused.
            if (v >= 0 && v <= 100)
                color[0] = color[1] = color[2] = 1 - v / 100;
        } else if (v >= 0 && v <= 255) {
            if (key == "Rd  ")
                color[0] = v / 255;
            else if (key == "Grn ")
                color[1] = v / 255;
            else if (key == "Bl  ")
                color[2] = v / 255;
        }
    } else if (context == PSD_SCAN_SOLID_FILL && effect && key == "Opct") {
        effect->solidFillOpacity = v;
    }
    return true;
}

}  // namespace

bool PsdReadKeyId(XReadStream& s, std::string& out)
{
    out.clear();
    uint32_t length;
    if (!PsdReadU32(s, &length))
        return false;
    // A zero length stands for a four-character key.
    if (length == 0)
        length = 4;
    // An over-long key is skipped and leaves out empty; the result is then only that of the skip.
    if (length > uint32_t(kPsdMaxKeyLength))
        return PsdSkip(s, length);
    char buf[kPsdMaxKeyLength];
    if (!XReadStream::ReadExact(s, buf, length))
        return false;
    out.assign(buf, length);
    return true;
}

uint32_t PsdBlendKeyFromName(const std::string& name)
{
    // The first entry whose short or long name matches wins; unknown names give 0.
    for (const BlendName& b : kBlendNames)
        if ((b.shortName && name == b.shortName) || name == b.longName)
            return b.key;
    return 0;
}

bool PsdReadDescriptor(XReadStream& s, PsdDescriptorItem& node, bool isList, int depth, int& budget)
{
    if (depth > kPsdDescriptorMaxDepth)
        return false;
    // Lists have no class header; objects skip their Unicode name and read the class key into
    // classId.
    if (!isList && (!PsdSkipUnicodeString(s) || !PsdReadKeyId(s, node.classId)))
        return false;
    uint32_t count;
    // Each item needs at least four bytes for its type, so a count whose count * 4 exceeds the
    // bytes left is refused. The count is also charged to a budget shared by the whole tree,
    // before any children are read.
    if (!PsdReadU32(s, &count) || int64_t(count) > budget || int64_t(count) * 4 > PsdBytesLeft(s))
        return false;
    budget -= int(count);
    node.items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The item is appended before it is parsed, so a failure leaves a partly filled node
        // behind.
        node.items.emplace_back();
        PsdDescriptorItem& item = node.items.back();
        uint32_t type;
        if ((!isList && !PsdReadKeyId(s, item.key)) || !ReadType(s, &type))
            return false;
        switch (type) {
        case kObjc:
        case kGlbO:
            if (!PsdReadDescriptor(s, item, false, depth + 1, budget))
                return false;
            break;
        case kVlLs:
            if (!PsdReadDescriptor(s, item, true, depth + 1, budget))
                return false;
            break;
        case kText:
            if (!ReadText(s, &item.text))
                return false;
            break;
        case kLong: {
            int32_t v;
            if (!PsdReadI32(s, &v))
                return false;
            item.value = v;
            break;
        }
        case kDoub:
        case kUntF:
            // Only finite numbers are kept; NaN or infinity fails the read.
            if (!ReadFinite(s, type == kUntF, &item.value) || !std::isfinite(item.value))
                return false;
            break;
        case kEnum: {
            std::string typeId;
            // The enum type key is read and dropped; only the value is stored.
            if (!PsdReadKeyId(s, typeId) || !PsdReadKeyId(s, item.enumValue))
                return false;
            break;
        }
        case kBool: {
            uint8_t b;
            if (!PsdReadU8(s, &b))
                return false;
            item.value = b ? 1 : 0;
            break;
        }
        case kTdta: {
            uint32_t length;
            if (!PsdReadU32(s, &length) || int64_t(length) > PsdBytesLeft(s))
                return false;
            // Raw data is kept only under the key "profile" and only up to
            // kPsdDescriptorMaxProfile bytes; other data is skipped.
            if (item.key != "profile") {
                if (!PsdSkip(s, length))
                    return false;
                break;
            }
            if (int64_t(length) > kPsdDescriptorMaxProfile)
                return false;
            item.data.resize(length);
            if (!XReadStream::ReadExact(s, item.data.data(), length))
                return false;
            break;
        }
        default:
            // An unknown type has no known size, so parsing cannot go on past it.
            return false;
        }
    }
    return true;
}

const PsdDescriptorItem& PsdFindItem(const PsdDescriptorItem& node, const char* key)
{
    // The first match wins; a missing key returns a shared static item, recognisable by its empty
    // key.
    static const PsdDescriptorItem kEmpty;
    const size_t n = strlen(key);
    for (const PsdDescriptorItem& item : node.items)
        if (item.key.size() == n && memcmp(item.key.data(), key, n) == 0)
            return item;
    return kEmpty;
}

bool PsdReadDescriptorColor(const PsdDescriptorItem& item, double* r, double* g, double* b)
{
    const PsdDescriptorItem& gray = PsdFindItem(item, "Gry ");
    // Gray takes priority over RGB and is scaled to 0..255: Gry 100 gives 0 and Gry 0 gives 255.
    if (!gray.key.empty()) {
        if (!(gray.value >= 0 && gray.value <= 100))
            return false;
        *r = *g = *b = (1 - gray.value / 100) * 255;
        return true;
    }
    const PsdDescriptorItem* c[3] = {&PsdFindItem(item, "Rd  "), &PsdFindItem(item, "Grn "),
                                     &PsdFindItem(item, "Bl  ")};
    // Red, green and blue must all be present and within 0..255, the same scale as the output.
    for (const PsdDescriptorItem* i : c)
        if (i->key.empty() || !(i->value >= 0 && i->value <= 255))
            return false;
    *r = c[0]->value;
    *g = c[1]->value;
    *b = c[2]->value;
    return true;
}

bool PsdScanDescriptor(XReadStream& s, PsdScanResult& result, int context, bool isList, int depth,
                       PsdEffectScan* effect)
{
    if (depth > kPsdDescriptorMaxDepth)
        return false;
    std::string key;
    // The class key lands in key but is cleared before the first item, so it never reaches
    // ChildContext.
    if (!isList && (!PsdSkipUnicodeString(s) || !PsdReadKeyId(s, key)))
        return false;
    uint32_t count;
    // There is no item budget here; depth and the bytes left bound the walk.
    if (!PsdReadU32(s, &count) || int64_t(count) * 4 > PsdBytesLeft(s))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type;
        key.clear();
        if ((!isList && !PsdReadKeyId(s, key)) || !ReadType(s, &type))
            return false;
        switch (type) {
        case kObjc:
        case kGlbO:
        case kVlLs:
            // Inside a list, items have no key, so objects nested there get their context from an
            // empty key.
            if (!PsdScanDescriptor(s, result, ChildContext(context, key), type == kVlLs, depth + 1,
                                   effect))
                return false;
            break;
        case kText:
            if (!ReadText(s, nullptr))
                return false;
            break;
        case kLong: {
            int32_t v;
            if (!PsdReadI32(s, &v))
                return false;
            // Integers set the background type and trigger the curves-edit refusal. In rectangle
            // context they are ignored, so only doubles set the bounds.
            if (context == PSD_SCAN_TOP && key == "artboardBackgroundType")
                result.backgroundType = v;
            else if (context == PSD_SCAN_CURVES_EDIT && (key == "Brgh" || key == "Cntr") && v != 0)
                return false;
            else if (context != PSD_SCAN_RECT && !ScanNumber(context, key, v, result, effect))
                return false;
            break;
        }
        case kDoub:
        case kUntF: {
            double v;
            if (!ReadFinite(s, type == kUntF, &v) || !ScanNumber(context, key, v, result, effect))
                return false;
            break;
        }
        case kEnum: {
            std::string typeId, value;
            if (!PsdReadKeyId(s, typeId) || !PsdReadKeyId(s, value))
                return false;
            // The solid fill's mode is mapped to a blend key, 0 when the name is unknown.
            if (context == PSD_SCAN_SOLID_FILL && effect && key == "Md  ")
                effect->solidFillBlendKey = PsdBlendKeyFromName(value);
            break;
        }
        case kBool: {
            uint8_t b;
            if (!PsdReadU8(s, &b))
                return false;
            // A true Auto flag in curves-edit context refuses the scan.
            if (context == PSD_SCAN_CURVES_EDIT && key == "Auto" && b)
                return false;
            if (effect && context == PSD_SCAN_EFFECTS && key == "masterFXSwitch")
                effect->masterSwitch = b != 0;
            else if (effect && key == "enab" && b) {
                if (context == PSD_SCAN_SOLID_FILL)
                    effect->solidFillEnabled = true;
                else
                    effect->otherEnabled = true;
            }
            break;
        }
        // Unlike PsdReadDescriptor, this scan refuses raw data rather than skipping it.
        default:   // "tdta" and unknown types
            return false;
        }
    }
    return true;
}
