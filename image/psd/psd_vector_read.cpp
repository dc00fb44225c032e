// The vector mask block of a layer ("vmsk", "vsms"): closed subpaths of Bezier knots with their
// combine operations, the invert flag, and the test for a plain rectangle.
#include <algorithm>

#include "image/psd/psd_layers.h"
#include "image/psd/psd_vector.h"

namespace {

constexpr uint32_t kVectorMaskVersion = 3;
constexpr uint32_t kFlagInvert = 0x01, kFlagDisabled = 0x04;
// A path record: a u16 selector and 24 bytes.
constexpr int64_t kPathRecordSize = 26;
constexpr int64_t kRecordFieldsSkipped = 20;
// Knot coordinates are fixed-point numbers with 24 fraction bits.
constexpr double kFixedPointScale = 16777216.0;

enum Selector : uint16_t {
    CLOSED_LENGTH = 0,
    CLOSED_KNOT_LINKED = 1,
    CLOSED_KNOT_UNLINKED = 2,
    FILL_RULE = 6,
    INITIAL_FILL_RULE = 8,
};

// One axis-aligned rectangle without handles: every control point on its anchor, and every
// anchor sharing exactly one coordinate with the next.
void DetectRectangle(PsdVectorMask& m)
{
    if (m.subpaths.size() != 1 || m.knots.size() != 4)
        return;
    for (size_t i = 0; i < 4; ++i) {
        const double* k = m.knots[i].v;
        const double* n = m.knots[(i + 1) % 4].v;
        if (k[0] != k[2] || k[1] != k[3] || k[4] != k[2] || k[5] != k[3])
            return;
        if ((k[2] == n[2]) == (k[3] == n[3]))
            return;
    }
    m.isRectangle = true;
    m.rectMinY = m.rectMaxY = m.knots[0].v[2];
    m.rectMinX = m.rectMaxX = m.knots[0].v[3];
    for (const PsdPathKnot& k : m.knots) {
        m.rectMinY = std::min(m.rectMinY, k.v[2]);
        m.rectMaxY = std::max(m.rectMaxY, k.v[2]);
        m.rectMinX = std::min(m.rectMinX, k.v[3]);
        m.rectMaxX = std::max(m.rectMaxX, k.v[3]);
    }
}

}  // namespace

bool PsdReadVectorMask(XReadStream& s, PsdLayerRecord& rec)
{
    uint32_t version, flags;
    if (!PsdReadU32(s, &version) || version != kVectorMaskVersion || !PsdReadU32(s, &flags))
        return false;
    PsdVectorMask m;
    if ((flags & kFlagDisabled) || ((rec.maskFlags & 0x08) && !(rec.maskFlags & 0x02))) {
        rec.vectorMask = m;
        return true;
    }
    m.inverted = (flags & kFlagInvert) != 0;
    uint64_t running = 0;
    bool allPixels = false;
    while (PsdBytesLeft(s) >= kPathRecordSize) {
        uint16_t selector;
        if (!PsdReadU16(s, &selector))
            return false;
        if (selector == CLOSED_KNOT_LINKED || selector == CLOSED_KNOT_UNLINKED) {
            if (m.knots.size() >= running)
                return false;
            PsdPathKnot k;
            for (double& v : k.v) {
                int32_t fixed;
                if (!PsdReadI32(s, &fixed))
                    return false;
                v = fixed / kFixedPointScale;
            }
            m.knots.push_back(k);
            continue;
        }
        uint16_t a, b;
        if (!PsdReadU16(s, &a) || !PsdReadU16(s, &b) || !PsdSkip(s, kRecordFieldsSkipped))
            return false;
        switch (selector) {
        case CLOSED_LENGTH:
            if (b > PSD_PATH_INTERSECT || m.knots.size() != running || a < 2)
                return false;
            running += a;
            if (running > kPsdMaxPathKnots)
                return false;
            m.subpaths.push_back({running, b});
            break;
        case INITIAL_FILL_RULE:
            allPixels = a != 0;
            break;
        case FILL_RULE:
            break;
        default:   // open subpaths, the clipboard and anything unknown
            return false;
        }
    }
    if (m.subpaths.empty()) {
        if (!allPixels || m.inverted)
            return false;
        rec.vectorMask = PsdVectorMask{};
        return true;
    }
    if (allPixels || m.knots.size() != running)
        return false;
    if (m.subpaths.size() == 1 && m.subpaths[0].operation == PSD_PATH_SUBTRACT)
        m.inverted = !m.inverted;
    DetectRectangle(m);
    rec.vectorMask = std::move(m);
    return true;
}
