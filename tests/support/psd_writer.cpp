// The PSD and PSB writer of the tests.
#include "tests/support/psd_writer.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace psdw {

// Keeps only the low 8 bits of v. The wider writers below all build on it, most significant byte
// first.
Out& Out::U8(uint32_t v)
{
    b.push_back(uint8_t(v));
    return *this;
}
Out& Out::U16(uint32_t v)
{
    // For example, 0x1234 is written as 0x12 and then 0x34.
    return U8(v >> 8).U8(v);
}
Out& Out::U32(uint32_t v)
{
    return U16(v >> 16).U16(v);
}
Out& Out::U64(uint64_t v)
{
    return U32(uint32_t(v >> 32)).U32(uint32_t(v));
}
Out& Out::F64(double v)
{
    uint64_t bits;
    // The double's IEEE bits are copied whole and then written big-endian, like a 64-bit integer.
    memcpy(&bits, &v, 8);
    return U64(bits);
}
Out& Out::Key(const char* four)
{
    // Exactly four bytes are copied with no terminator check, so every key passed must have at
    // least four characters.
    for (int i = 0; i < 4; ++i)
        U8(uint8_t(four[i]));
    return *this;
}
Out& Out::Raw(const Bytes& v)
{
    b.insert(b.end(), v.begin(), v.end());
    return *this;
}
Out& Out::Zeros(size_t n)
{
    b.insert(b.end(), n, 0);
    return *this;
}

PathKnot Corner(double x, double y)
{
    return {x, y, x, y, x, y};
}

Subpath RectanglePath(double left, double top, double right, double bottom, uint16_t operation)
{
    return {operation, {Corner(left, top), Corner(right, top), Corner(right, bottom), Corner(left, bottom)}};
}

Bytes VectorMaskData(const std::vector<Subpath>& subpaths, uint32_t width, uint32_t height, uint32_t flags)
{
    // A coordinate is stored as its fraction of the document size times 2^24, rounded. For
    // example, x 50 on width 200 is 0.25 * 16777216 = 4194304.
    const auto fixed = [](double v, uint32_t size) { return int32_t(std::lround(v / size * 16777216.0)); };
    Out o;
    o.U32(3).U32(flags);
    // Every path record is 26 bytes, a 2-byte selector plus 24. This first one has selector 8 and
    // is otherwise zero.
    o.U16(8).U16(0).Zeros(22);   // the initial fill rule: empty
    for (const Subpath& sp : subpaths) {
        // A subpath record carries selector 0, the knot count, the operation and 20 zero bytes.
        // Each knot after it has selector 1 and its in, anchor and out points, each written y
        // before x.
        o.U16(0).U16(uint32_t(sp.knots.size())).U16(sp.operation).Zeros(20);
        for (const PathKnot& k : sp.knots)
            o.U16(1)
                .I32(fixed(k.inY, height)).I32(fixed(k.inX, width))
                .I32(fixed(k.y, height)).I32(fixed(k.x, width))
                .I32(fixed(k.outY, height)).I32(fixed(k.outX, width));
    }
    return o.b;
}

Bytes VectorStrokeData(double width, const char* alignment, double r, double g, double b, bool fillEnabled,
                       const std::vector<double>& dashes, double dashOffset)
{
    // Each dash length becomes a keyless "UntF" entry with unit "#Nne", collected for the dash-set
    // list below.
    std::vector<Bytes> dashItems;
    for (double d : dashes)
        dashItems.push_back(DescEntry("UntF", Out().Key("#Nne").F64(d).b));
    return Descriptor(
        "strokeStyle",
        {DescBool("strokeEnabled", true), DescBool("fillEnabled", fillEnabled),
         DescUnitFloat("strokeStyleLineWidth", "#Pxl", width),
         DescUnitFloat("strokeStyleLineDashOffset", "#Pnt", dashOffset),
         DescEnum("strokeStyleLineCapType", "strokeStyleLineCapType", "strokeStyleButtCap"),
         DescEnum("strokeStyleLineJoinType", "strokeStyleLineJoinType", "strokeStyleMiterJoin"),
         DescEnum("strokeStyleLineAlignment", "strokeStyleLineAlignment", alignment),
         DescEnum("strokeStyleBlendMode", "BlnM", "Nrml"), DescUnitFloat("strokeStyleOpacity", "#Prc", 100),
         DescObject("strokeStyleContent", "solidColorLayer", {DescRgb("Clr ", r, g, b)}),
         DescList("strokeStyleLineDashSet", dashItems)});
}

bool IsWideKey(const char* key)
{
    // Block checks this list, and only these keys get an 8-byte length when psb is true.
    static const char* const kWide[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                        "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    // memcmp compares exactly four bytes, so a longer key matches on its first four characters.
    for (const char* k : kWide)
        if (memcmp(k, key, 4) == 0)
            return true;
    return false;
}

Bytes Block(const char* key, const Bytes& data, bool psb, bool tail, const char* signature)
{
    Out o;
    o.Key(signature).Key(key);
    Bytes body = data;
    // The data is rounded up to a multiple of 4 with zeros. For example, 5 bytes become 8.
    if (tail)
        body.resize((body.size() + 3) & ~size_t(3));
    // In tail mode the written length includes the padding. Otherwise it is the true size, and the
    // pad byte added below is not counted.
    o.Len(tail ? body.size() : data.size(), psb && IsWideKey(key)).Raw(body);
    // For example, 5 data bytes in a layer record get length 5 and then one zero byte.
    if (!tail && (data.size() & 1))
        o.U8(0);
    return o.b;
}

Bytes Resource(uint16_t id, const Bytes& data, const std::string& name, const char* signature)
{
    Out o;
    // The name is written as a length byte followed by its characters, so names longer than 255
    // bytes do not fit in it.
    o.Key(signature).U16(id).U8(uint8_t(name.size()));
    for (char c : name)
        o.U8(uint8_t(c));
    // The length byte plus the characters is padded to even. An empty name takes 1 byte plus 1
    // pad, and "ab" takes 3 plus 1.
    if ((name.size() + 1) & 1)
        o.U8(0);
    // The data length is always 4 bytes, even in PSB, and the odd-size pad below is not counted in
    // it.
    o.U32(uint32_t(data.size())).Raw(data);
    if (data.size() & 1)
        o.U8(0);
    return o.b;
}

Bytes DescKey(const std::string& key)
{
    Out o;
    // For example, "Clr " is written as length 0 and its 4 bytes, while "strokeEnabled" is written
    // as 13 and its 13 bytes.
    o.U32(key.size() == 4 ? 0 : uint32_t(key.size()));
    for (char c : key)
        o.U8(uint8_t(c));
    return o.b;
}

Bytes DescObjectBody(const std::string& classId, const std::vector<Bytes>& items)
{
    Out o;
    // The object's Unicode name is a count of 1 followed by one zero UTF-16 unit.
    o.U32(1).U16(0);   // class name: one NUL unit
    o.Raw(DescKey(classId)).U32(uint32_t(items.size()));
    for (const Bytes& i : items)
        o.Raw(i);
    return o.b;
}

Bytes DescListBody(const std::vector<Bytes>& entries)
{
    Out o;
    o.U32(uint32_t(entries.size()));
    for (const Bytes& e : entries)
        o.Raw(e);
    return o.b;
}

namespace {
Bytes Item(const std::string& key, const char* type, const Bytes& value)
{
    Out o;
    // Key, a 4-character type and the value. Every keyed Desc* helper goes through this; DescEntry
    // is the same without the key.
    o.Raw(DescKey(key)).Key(type).Raw(value);
    return o.b;
}
}  // namespace

Bytes DescEntry(const char* type, const Bytes& value)
{
    Out o;
    o.Key(type).Raw(value);
    return o.b;
}
Bytes DescLong(const std::string& key, int32_t v)
{
    return Item(key, "long", Out().I32(v).b);
}
Bytes DescDouble(const std::string& key, double v)
{
    return Item(key, "doub", Out().F64(v).b);
}
Bytes DescUnitFloat(const std::string& key, const char* unit, double v)
{
    return Item(key, "UntF", Out().Key(unit).F64(v).b);
}
Bytes DescBool(const std::string& key, bool v)
{
    // The bool is stored as one byte, 1 or 0.
    return Item(key, "bool", Out().U8(v).b);
}
Bytes DescEnum(const std::string& key, const std::string& type, const std::string& value)
{
    Out o;
    o.Raw(DescKey(type)).Raw(DescKey(value));
    return Item(key, "enum", o.b);
}
Bytes DescText(const std::string& key, const std::u16string& text)
{
    Out o;
    // The count of UTF-16 units comes first, then each unit big-endian; no terminating unit is
    // added.
    o.U32(uint32_t(text.size()));
    for (char16_t c : text)
        o.U16(c);
    return Item(key, "TEXT", o.b);
}
Bytes DescTdta(const std::string& key, const Bytes& data)
{
    return Item(key, "tdta", Out().U32(uint32_t(data.size())).Raw(data).b);
}
Bytes DescObject(const std::string& key, const std::string& classId, const std::vector<Bytes>& items)
{
    return Item(key, "Objc", DescObjectBody(classId, items));
}
Bytes DescList(const std::string& key, const std::vector<Bytes>& entries)
{
    return Item(key, "VlLs", DescListBody(entries));
}
Bytes Descriptor(const std::string& classId, const std::vector<Bytes>& items)
{
    return Out().U32(16).Raw(DescObjectBody(classId, items)).b;
}
Bytes DescRgb(const std::string& key, double r, double g, double b)
{
    // The three channels become "doub" items in the order red, green, blue.
    return DescObject(key, "RGBC", {DescDouble("Rd  ", r), DescDouble("Grn ", g), DescDouble("Bl  ", b)});
}

// Each step emits either a run of 2 to 128 equal bytes, as header 257 - run and the byte, or up to
// 128 literals, as header count - 1 and the bytes. For example, AA AA AA 01 02 becomes 254 AA,
// then 1 01 02.
Bytes PackBits(const uint8_t* row, size_t n)
{
    Bytes out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        // The 128 cap keeps the header at 129 or more, and a lone byte leaves run at 1.
        while (i + run < n && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t lit = 1;
        // A literal stretch stops just before a byte equal to its successor, so that pair starts a
        // run on the next pass.
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && row[i + lit] == row[i + lit + 1]))
            ++lit;
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), row + i, row + i + lit);
        i += lit;
    }
    return out;
}

Bytes Deflate(const Bytes& data)
{
    // The buffer is sized for zlib's worst case and then trimmed to the size compress2 reports.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 6);
    out.resize(size);
    return out;
}

Bytes Predict(const Bytes& plane, int width, int bps)
{
    // Only whole rows are transformed; a trailing partial row in the plane stays as given.
    Bytes out = plane;
    const size_t rowBytes = size_t(width) * bps;
    for (size_t start = 0; start + rowBytes <= out.size(); start += rowBytes) {
        uint8_t* row = out.data() + start;
        if (bps == 2) {
            // The loop walks backward from the row's end so that each sample subtracts the
            // original previous sample, not an already differenced one. Differences wrap modulo
            // 65536. For example, samples 100 and 300 become 100 and 200.
            for (size_t i = rowBytes; i >= 4; i -= 2) {
                const uint16_t cur = uint16_t((row[i - 2] << 8) | row[i - 1]);
                const uint16_t prev = uint16_t((row[i - 4] << 8) | row[i - 3]);
                const uint16_t d = uint16_t(cur - prev);
                row[i - 2] = uint8_t(d >> 8);
                row[i - 1] = uint8_t(d);
            }
            continue;
        }
        if (bps == 4) {
            // For example, width 2 with samples A0A1A2A3 and B0B1B2B3 becomes A0 B0 A1 B1 A2 B2 A3
            // B3. The row then falls through to byte differencing.
            Bytes grouped(rowBytes);
            for (int i = 0; i < width; ++i)
                for (int k = 0; k < 4; ++k)
                    grouped[size_t(i + k * width)] = row[size_t(i * 4 + k)];
            memcpy(row, grouped.data(), rowBytes);
        }
        // Every bps except 2 ends here. Going backward keeps each byte differenced against its
        // original left neighbour, and the first byte stays unchanged.
        for (size_t i = rowBytes; i-- > 1;)
            row[i] = uint8_t(row[i] - row[i - 1]);
    }
    return out;
}

Bytes ChannelData(Compression c, const Bytes& plane, int width, int height, int bps, bool psb)
{
    Out o;
    o.U16(c);
    const size_t rowBytes = size_t(width) * bps;
    switch (c) {
    case RAW:
        o.Raw(plane);
        break;
    case RLE: {
        std::vector<Bytes> rows;
        // The plane must hold height rows of width * bps bytes. All rows are packed first, because
        // their byte counts precede the packed data.
        for (int y = 0; y < height; ++y)
            rows.push_back(PackBits(plane.data() + y * rowBytes, rowBytes));
        // Each count is 2 bytes, or 4 in PSB, and stays in row order.
        for (const Bytes& r : rows)
            psb ? o.U32(uint32_t(r.size())) : o.U16(uint32_t(r.size()));
        for (const Bytes& r : rows)
            o.Raw(r);
        break;
    }
    case ZIP:
        o.Raw(Deflate(plane));
        break;
    case ZIP_PREDICTED:
        o.Raw(Deflate(Predict(plane, width, bps)));
        break;
    }
    return o.b;
}

Bytes SectionDivider(uint32_t type, bool psb, const char* blendKey)
{
    Out o;
    o.U32(type);
    // Without a blend key the divider data is just the 4-byte type.
    if (blendKey)
        o.Key("8BIM").Key(blendKey);
    return Block("lsct", o.b, psb);
}

Bytes LayerInfo(const std::vector<Layer>& layers, bool psb, bool negativeCount)
{
    Out o;
    const int n = int(layers.size());
    // A negative count is stored in 16-bit two's complement. For example, 3 layers give 0xFFFD.
    o.U16(uint16_t(negativeCount ? -n : n));
    for (const Layer& l : layers) {
        o.I32(l.top).I32(l.left).I32(l.bottom).I32(l.right).U16(uint16_t(l.channels.size()));
        // Each channel's id goes with the length of its data, including the compression word, and
        // that length takes 8 bytes in PSB.
        for (const Channel& c : l.channels)
            o.U16(uint16_t(c.id)).Len(c.data.size(), psb);
        // The trailing zero is the filler byte that completes the fixed part of the record.
        o.Key(l.blendSignature).Key(l.blendKey).U8(l.opacity).U8(l.clipping).U8(l.flags).U8(0);
        Out extra;
        if (l.rawExtra) {
            extra.Raw(l.extra);
        } else {
            // Mask and blending ranges each get a 4-byte length, so empty ones are written as a
            // zero length.
            extra.U32(uint32_t(l.mask.size())).Raw(l.mask);
            extra.U32(uint32_t(l.blendingRanges.size())).Raw(l.blendingRanges);
            extra.U8(uint8_t(l.name.size()));
            for (char c : l.name)
                extra.U8(uint8_t(c));
            // The length byte plus the name is padded to a multiple of 4. For example, "Layer" is
            // 1 + 5 = 6 bytes, then two zeros.
            for (size_t n = l.name.size() + 1; n % 4 != 0; ++n)
                extra.U8(0);
            for (const Bytes& b : l.blocks)
                extra.Raw(b);
        }
        // This length covers everything written into extra, whether raw or built.
        o.U32(uint32_t(extra.b.size())).Raw(extra.b);
    }
    // Channel data follows all the records, in layer and then channel order, matching the lengths
    // written above.
    for (const Layer& l : layers)
        for (const Channel& c : l.channels)
            o.Raw(c.data);
    return o.b;
}

Bytes MergedImage(uint16_t compression, const std::vector<Bytes>& planes, int width, int height, int bps,
                  bool psb)
{
    Out o;
    o.U16(compression);
    // bps 0 means 1-bit rows of 8 pixels per byte, rounded up. For example, width 10 takes 2
    // bytes.
    const size_t rowBytes = bps == 0 ? size_t(width + 7) / 8 : size_t(width) * bps;
    // Compression 0 concatenates the planes, and any other value is written as PackBits.
    if (compression == 0) {
        for (const Bytes& p : planes)
            o.Raw(p);
        return o.b;
    }
    std::vector<Bytes> rows;
    // Rows are packed plane by plane, and all counts come before all packed data in that same
    // order.
    for (const Bytes& p : planes)
        for (int y = 0; y < height; ++y)
            rows.push_back(PackBits(p.data() + y * rowBytes, rowBytes));
    for (const Bytes& r : rows)
        psb ? o.U32(uint32_t(r.size())) : o.U16(uint32_t(r.size()));
    for (const Bytes& r : rows)
        o.Raw(r);
    return o.b;
}

Bytes Document::Build() const
{
    const bool psb = Psb();
    Out o;
    // Fixed header: signature, version, reserved bytes (however many are given), channels, height,
    // width, depth and mode.
    o.Key("8BPS").U16(version).Raw(reserved).U16(channels).U32(height).U32(width).U16(depth).U16(mode);
    o.U32(uint32_t(colorModeData.size())).Raw(colorModeData);
    Out res;
    // rawResources replaces the resource list with resourceSection as the whole body.
    if (rawResources)
        res.Raw(resourceSection);
    else
        for (const Bytes& r : resources)
            res.Raw(r);
    o.U32(uint32_t(res.b.size())).Raw(res.b);

    Out section;
    // A raw section body wins. Otherwise the section is built only when there are layers or tail
    // blocks, and is left empty with length 0 when there are none.
    if (rawLayerSection) {
        section.Raw(layerSection);
    } else if (!layers.empty() || !tailBlocks.empty()) {
        Bytes info = layers.empty() ? Bytes() : LayerInfo(layers, psb, negativeCount);
        if (layersInTail) {
            // The layer-info length and the global mask length are both 0, and the layers move
            // into a tail block chosen by depth.
            section.Len(0, psb).U32(0);
            const char* key = depth == 16 ? "Lr16" : depth == 32 ? "Lr32" : "Layr";
            section.Raw(Block(key, info, psb, true));
        } else {
            // Layer info is padded to even here, and the pad is counted in its length. The 0 after
            // it is the empty global mask info.
            if (info.size() & 1)
                info.push_back(0);
            section.Len(info.size(), psb).Raw(info).U32(0);
        }
        for (const Bytes& b : tailBlocks)
            section.Raw(b);
    }
    // The section length is 8 bytes in PSB.
    o.Len(section.b.size(), psb).Raw(section.b);

    if (noImageData)
        return o.b;
    if (rawImageData)
        return o.Raw(imageData).b;
    // Depth 1 gives bps 0 for bit rows; depths 8, 16 and 32 give 1, 2 and 4 bytes.
    const int bps = depth == 1 ? 0 : depth / 8;
    return o.Raw(MergedImage(mergedCompression, planes, int(width), int(height), bps, psb)).b;
}

Bytes DuotoneData(int inks, const uint16_t (*colors)[3], const uint16_t overprint[3])
{
    // Every field not set below stays zero.
    Bytes d(524, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        d[at] = uint8_t(v >> 8);
        d[at + 1] = uint8_t(v);
    };
    // Word 1 goes at offset 0 and the ink count at offset 2.
    put16(0, 1);
    put16(2, uint16_t(inks));
    static const uint16_t kCurve[13] = {0, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950, 1000};
    for (int i = 0; i < inks; ++i) {
        // Ink i's three colour words sit at 4 + 10i + 2. For example, ink 1 is at 16, 18 and 20.
        for (int k = 0; k < 3; ++k)
            put16(4 + 10 * i + 2 + 2 * k, colors[i][k]);
        // The same 13-point curve is written for each ink, at 300 + 28i. Ink 1 starts at 328.
        for (int k = 0; k < 13; ++k)
            put16(300 + 28 * i + 2 * k, kCurve[k]);
    }
    // Overprint colours are written only for two inks, at offsets 416, 418 and 420.
    if (inks == 2)
        for (int k = 0; k < 3; ++k)
            put16(414 + 2 + 2 * k, overprint[k]);
    return d;
}

Bytes DisplayInfo(const std::vector<std::array<uint16_t, 3>>& colors)
{
    Out o;
    o.U32(1);
    // After a leading 1, each colour takes 13 bytes: a zero word, three colour words, a zero word,
    // 100 and the byte 2.
    for (const auto& c : colors)
        o.U16(0).U16(c[0]).U16(c[1]).U16(c[2]).U16(0).U16(100).U8(2);
    return o.b;
}

Layer LayerOver(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    Layer l;
    l.top = top;
    l.left = left;
    l.bottom = bottom;
    l.right = right;
    return l;
}

Bytes LinearContour(const char* key, double endV)
{
    // Each point is a keyless "CrPt" object entry inside the curve list.
    const auto point = [](double h, double v) {
        return DescEntry("Objc", DescObjectBody("CrPt", {DescDouble("Hrzn", h), DescDouble("Vrtc", v)}));
    };
    return DescObject(key, "ShpC", {DescList("Crv ", {point(0, 0), point(255, endV)})});
}

Bytes EffectsBlock(const std::vector<Bytes>& effects, double scale, bool psb)
{
    // Scale and master switch come first, followed by the effects in the order given.
    std::vector<Bytes> items = {DescUnitFloat("Scl ", "#Prc", scale), DescBool("masterFXSwitch", true)};
    items.insert(items.end(), effects.begin(), effects.end());
    // A 4-byte zero precedes the descriptor inside the block data.
    return Block("lfx2", Out().U32(0).Raw(Descriptor("null", items)).b, psb);
}

namespace {

// An effect object: enabled, normal blend mode, opacity, then the kind's own items.
Bytes Effect(const std::string& key, const std::string& classId, double opacity, const std::vector<Bytes>& more,
             bool enabled = true)
{
    std::vector<Bytes> items = {DescBool("enab", enabled), DescEnum("Md  ", "BlnM", "Nrml"),
                                DescUnitFloat("Opct", "#Prc", opacity)};
    items.insert(items.end(), more.begin(), more.end());
    return DescObject(key, classId, items);
}

}  // namespace

Bytes ShadowEffect(const char* kind, double angle, double distance, Rgb c, double opacity, bool invert, bool enabled)
{
    // Only "ChFX" gets its contour under key "MpgS"; the other kinds use "TrnS". Blur is fixed at
    // 0, and the global-light flag is off.
    return Effect(kind, kind, opacity,
                  {DescRgb("Clr ", c[0], c[1], c[2]), DescBool("uglg", false), DescUnitFloat("lagl", "#Ang", angle),
                   DescUnitFloat("Dstn", "#Pxl", distance), DescUnitFloat("blur", "#Pxl", 0), DescBool("Invr", invert),
                   LinearContour(std::string(kind) == "ChFX" ? "MpgS" : "TrnS")},
                  enabled);
}

Bytes GlowEffect(const char* kind, double size, Rgb c)
{
    std::vector<Bytes> more = {DescRgb("Clr ", c[0], c[1], c[2]), DescUnitFloat("blur", "#Pxl", size),
                               DescEnum("GlwT", "BETE", "PrBL"), DescUnitFloat("Inpr", "#Prc", 100), LinearContour()};
    // Only the inner glow gets the source item "SrcE".
    if (std::string(kind) == "IrGl")
        more.push_back(DescEnum("glwS", "IGSr", "SrcE"));
    return Effect(kind, kind, 100, more);
}

Bytes BevelEffect(double size, const char* direction)
{
    // Unlike the other effects, this object is built directly and has no blend-mode or opacity
    // item.
    return DescObject("ebbl", "ebbl",
                      {DescBool("enab", true), DescEnum("bvlS", "BESl", "InrB"), DescEnum("bvlT", "bvlT", "SfBL"),
                       DescEnum("hglM", "BlnM", "normal"), DescEnum("sdwM", "BlnM", "normal"),
                       DescUnitFloat("blur", "#Pxl", size), DescUnitFloat("lagl", "#Ang", 0),
                       DescUnitFloat("Lald", "#Ang", 30), DescUnitFloat("srgR", "#Prc", 100),
                       DescUnitFloat("hglO", "#Prc", 75), DescUnitFloat("sdwO", "#Prc", 75),
                       DescEnum("bvlD", "BESs", direction), DescRgb("hglC", 255, 255, 255), DescRgb("sdwC", 0, 0, 0),
                       LinearContour()});
}

Bytes StrokeEffect(double size, Rgb c, double opacity)
{
    return Effect("FrFX", "FrFX", opacity,
                  {DescUnitFloat("Sz  ", "#Pxl", size), DescEnum("Styl", "FStl", "InsF"), DescEnum("PntT", "FrFl", "SClr"),
                   DescRgb("Clr ", c[0], c[1], c[2])});
}

Bytes GradientOverlayEffect(double opacity)
{
    // Each stop is a grey colour v, with its location and a midpoint of 50.
    const auto stop = [](int location, double v) {
        return DescEntry("Objc", DescObjectBody("Clrt", {DescRgb("Clr ", v, v, v), DescLong("Lctn", location),
                                                         DescLong("Mdpn", 50)}));
    };
    // The stops at 0 and 4096 run from black to white.
    return Effect("GrFl", "GrFl", opacity,
                  {DescUnitFloat("Angl", "#Ang", 0), DescEnum("Type", "GrdT", "Lnr "), DescBool("Dthr", false),
                   DescObject("Grad", "Grdn", {DescDouble("Intr", 0), DescList("Clrs", {stop(0, 0), stop(4096, 255)})})});
}

Bytes PatternOverlayEffect(const std::string& id)
{
    // Each byte of id becomes one UTF-16 unit of the pattern identifier.
    return Effect("patternFill", "patternFill", 100,
                  {DescObject("Ptrn", "Ptrn", {DescText("Idnt", std::u16string(id.begin(), id.end()))}),
                   DescBool("Algn", false), DescUnitFloat("Angl", "#Ang", 0)});
}

Bytes PatternBlock(const std::string& id, int w, int h, const Bytes& red, const Bytes& green, const Bytes& blue,
                   const Bytes& alpha)
{
    // Each channel is a record with an 8, two zeros, h, w, 8 and a zero byte, then the raw plane.
    // It is wrapped with a 1 and its byte length.
    const auto channel = [&](const Bytes& plane) {
        Out e;
        e.U32(8).U32(0).U32(0).U32(uint32_t(h)).U32(uint32_t(w)).U16(8).U8(0).Raw(plane);
        return Out().U32(1).U32(uint32_t(e.b.size())).Raw(e.b).b;
    };
    Out img;
    // The image header holds two zeros, h, w and 3, followed by the channels.
    img.U32(0).U32(0).U32(uint32_t(h)).U32(uint32_t(w)).U32(3);
    // The zero word after blue stands in the fourth channel slot, and alpha comes after it.
    img.Raw(channel(red)).Raw(channel(green)).Raw(channel(blue)).U32(0).Raw(channel(alpha));
    Out rec;
    // The pattern record starts with 1, 3, four zero bytes and a zero word, then the id as a
    // length byte and its characters.
    rec.U32(1).U32(3).Zeros(4).U32(0).U8(uint32_t(id.size())).Raw(Bytes(id.begin(), id.end()));
    // The word 3 comes next, then the image's byte length and the image.
    rec.U32(3).U32(uint32_t(img.b.size())).Raw(img.b);
    // The record is padded to a multiple of 4 before its length is written.
    while (rec.b.size() % 4)
        rec.U8(0);
    // A tail block that is never PSB-wide; its data is the record's length followed by the record.
    return Block("Patt", Out().U32(uint32_t(rec.b.size())).Raw(rec.b).b, false, true);
}

Bytes PatternBlock(const std::string& id, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Each plane is a single byte.
    return PatternBlock(id, 1, 1, {r}, {g}, {b}, {a});
}

Out& LevelsRecord(Out& o, int inFloor, int inCeiling, int outFloor, int outCeiling, int gamma)
{
    return o.U16(uint32_t(inFloor)).U16(uint32_t(inCeiling)).U16(uint32_t(outFloor)).U16(uint32_t(outCeiling)).U16(
        uint32_t(gamma));
}

Bytes Levels(std::array<int, 5> composite, std::array<int, 5> red, size_t bytes)
{
    Out o;
    o.U16(2);
    LevelsRecord(o, composite[0], composite[1], composite[2], composite[3], composite[4]);
    LevelsRecord(o, red[0], red[1], red[2], red[3], red[4]);
    // Records are appended until 2 + 29 * 10 = 292 bytes. Each added record is the identity (0 to
    // 255 in, 0 to 255 out, gamma 100).
    while (o.b.size() < 2 + 29 * 10)
        LevelsRecord(o, 0, 255, 0, 255, 100);
    // The result is cut, or zero-extended, to exactly bytes. The default of 292 keeps every
    // record.
    o.b.resize(bytes);
    return o.b;
}

Bytes Curves(uint32_t bits, const std::vector<std::pair<int, int>>& points, uint8_t kind)
{
    Out o;
    o.U8(kind).U16(1).U32(bits);
    // b &= b - 1 clears the lowest set bit, so there is one curve per set bit. For example, bits
    // 0b101 give two curves.
    for (uint32_t b = bits; b != 0; b &= b - 1) {
        o.U16(uint32_t(points.size()));
        // Each point is written output first, then input.
        for (const auto& p : points)
            o.U16(uint32_t(p.second)).U16(uint32_t(p.first));
    }
    return o.b;
}

Bytes HueSat(bool colorize, std::array<int, 3> col, std::array<int, 3> master, int rangeValue)
{
    Out o;
    // The words are 2, the colorize flag byte and a zero byte.
    o.U16(2).U8(colorize ? 1 : 0).U8(0);
    // Negative values are stored as 16-bit two's complement. For example, -20 becomes 0xFFEC.
    for (int v : col)
        o.U16(uint32_t(uint16_t(v)));
    for (int v : master)
        o.U16(uint32_t(uint16_t(v)));
    // There are six range records of 8 zero bytes and three words. Only the third record's first
    // word carries rangeValue.
    for (int i = 0; i < 6; ++i)
        o.Zeros(8).U16(uint32_t(uint16_t(i == 2 ? rangeValue : 0))).U16(0).U16(0);
    return o.b;
}

}  // namespace psdw
