// A writer of PSD and PSB documents for tests: every section, layer records with tagged blocks
// and descriptors, channel data raw, PackBits, deflate and deflate with prediction, and the
// merged image raw or PackBits. Numbers are written big-endian; lengths that are 8 bytes in
// PSB follow the document's version. Every part can also be given as raw bytes, so that a
// test can make any damaged variant.
#pragma once
#include <cstdint>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace psdw {

using Bytes = std::vector<uint8_t>;

// Appends big-endian numbers and raw bytes.
struct Out {
    Bytes b;
    Out& U8(uint32_t v);
    Out& U16(uint32_t v);
    Out& U32(uint32_t v);
    Out& U64(uint64_t v);
    Out& I32(int32_t v) { return U32(uint32_t(v)); }
    Out& F64(double v);
    Out& Key(const char* four);   // four characters as stored
    Out& Raw(const Bytes& v);
    Out& Zeros(size_t n);
    // A length of 8 bytes when wide, else 4.
    Out& Len(uint64_t v, bool wide) { return wide ? U64(v) : U32(uint32_t(v)); }
};

// The keys whose tagged-block length is 8 bytes in PSB.
bool IsWideKey(const char* key);

// A tagged block: signature, key, length and data. In a layer record (tail false) an odd
// length is followed by one pad byte; in the section tail the data is padded to a multiple of 4.
Bytes Block(const char* key, const Bytes& data, bool psb, bool tail = false, const char* signature = "8BIM");
// An image resource block with its name padded to even length and its data padded likewise.
Bytes Resource(uint16_t id, const Bytes& data, const std::string& name = "", const char* signature = "8BIM");

// Descriptors. Items are key + type + value; list entries carry no key.
Bytes DescKey(const std::string& key);   // a 4-character key is stored with length 0
Bytes DescObjectBody(const std::string& classId, const std::vector<Bytes>& items);
Bytes DescListBody(const std::vector<Bytes>& entries);
Bytes DescLong(const std::string& key, int32_t v);
Bytes DescDouble(const std::string& key, double v);
Bytes DescUnitFloat(const std::string& key, const char* unit, double v);
Bytes DescBool(const std::string& key, bool v);
Bytes DescEnum(const std::string& key, const std::string& type, const std::string& value);
Bytes DescText(const std::string& key, const std::u16string& text);
Bytes DescTdta(const std::string& key, const Bytes& data);
Bytes DescObject(const std::string& key, const std::string& classId, const std::vector<Bytes>& items);
Bytes DescList(const std::string& key, const std::vector<Bytes>& entries);
// Value parts without a key, for list entries.
Bytes DescEntry(const char* type, const Bytes& value);
// A whole descriptor block body: version 16 and the top object.
Bytes Descriptor(const std::string& classId, const std::vector<Bytes>& items);
// An RGB colour object ("Clr " with "Rd  ", "Grn ", "Bl  ").
Bytes DescRgb(const std::string& key, double r, double g, double b);

// Vector masks: closed subpaths of knots given in document pixels, stored as fractions of the
// document's width and height in fixed point with 24 fraction bits.
struct PathKnot {
    double x = 0, y = 0;         // anchor
    double inX = 0, inY = 0;     // preceding control point
    double outX = 0, outY = 0;   // leaving control point
};
// A knot without handles.
PathKnot Corner(double x, double y);
struct Subpath {
    uint16_t operation = 1;   // 0 exclude, 1 combine, 2 subtract, 3 intersect
    std::vector<PathKnot> knots;
};
// A rectangle of four corners, clockwise on screen from the top left.
Subpath RectanglePath(double left, double top, double right, double bottom, uint16_t operation = 1);
// "vmsk"/"vsms" data: version 3, the flags, an initial fill rule record (empty), each subpath's
// length record and its knots.
Bytes VectorMaskData(const std::vector<Subpath>& subpaths, uint32_t width, uint32_t height, uint32_t flags = 0);
// "vstk" data: an enabled solid-colour stroke (width in pixels, alignment "strokeStyleAlignInside",
// "...Center" or "...Outside", colour 0..255) with butt caps and miter joins, dashes in stroke
// widths.
Bytes VectorStrokeData(double width, const char* alignment, double r, double g, double b, bool fillEnabled = true,
                       const std::vector<double>& dashes = {}, double dashOffset = 0);

// PackBits of one row.
Bytes PackBits(const uint8_t* row, size_t n);
// zlib data of the bytes (level 6).
Bytes Deflate(const Bytes& data);
// The forward prediction of rows of width samples of bps bytes (2: per 16-bit sample; 1 and 4:
// per byte, 4 also with the bytes of each row grouped by position first).
Bytes Predict(const Bytes& plane, int width, int bps);

// One channel's data in a layer record, with its compression word.
enum Compression { RAW = 0, RLE = 1, ZIP = 2, ZIP_PREDICTED = 3 };
Bytes ChannelData(Compression c, const Bytes& plane, int width, int height, int bps, bool psb);

struct Channel {
    int16_t id = 0;
    Bytes data;   // with its compression word
};

struct Layer {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<Channel> channels;
    const char* blendSignature = "8BIM";
    const char* blendKey = "norm";
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    uint8_t flags = 0;
    Bytes mask;            // layer mask data without its length field
    Bytes blendingRanges;  // without its length field
    std::string name = "Layer";
    std::vector<Bytes> blocks;   // tagged blocks, already encoded with Block
    bool rawExtra = false;       // extra: the whole extra data as given
    Bytes extra;
};

// A layer record over the rectangle, the rest at its defaults.
Layer LayerOver(int32_t top, int32_t left, int32_t bottom, int32_t right);

// A folder pair's blocks: the opening record's "lsct" (type 1) and the bounding divider (type 3).
Bytes SectionDivider(uint32_t type, bool psb, const char* blendKey = nullptr);

// The layer-info contents: count (negative when asked) and records, then channel data.
Bytes LayerInfo(const std::vector<Layer>& layers, bool psb, bool negativeCount = false);

struct Document {
    uint16_t version = 1;
    uint16_t channels = 3;
    uint32_t width = 4, height = 4;
    uint16_t depth = 8;
    uint16_t mode = 3;
    Bytes reserved = Bytes(6, 0);
    Bytes colorModeData;
    std::vector<Bytes> resources;   // encoded with Resource
    bool rawResources = false;      // resourceSection as the whole section body
    Bytes resourceSection;
    // Layer-and-mask section: either layers (layer info written whole) or a body given as is.
    std::vector<Layer> layers;
    bool negativeCount = false;
    bool layersInTail = false;      // empty layer info, the layers in an "Lr16"/"Lr32"/"Layr" block
    std::vector<Bytes> tailBlocks;  // blocks after the global mask info (encoded with tail = true)
    bool rawLayerSection = false;
    Bytes layerSection;             // body, without the length field
    // Image data: the compression and the planes (one per channel, rows packed, samples
    // big-endian); or the whole section as given.
    uint16_t mergedCompression = 0;
    std::vector<Bytes> planes;
    bool rawImageData = false;
    Bytes imageData;
    bool noImageData = false;

    bool Psb() const { return version == 2; }
    Bytes Build() const;
};

// The image-data section (compression word included) of planes.
Bytes MergedImage(uint16_t compression, const std::vector<Bytes>& planes, int width, int height,
                  int bps, bool psb);

// A 524-byte duotone description with 1 or 2 inks of 16-bit RGB colours (and the overprint).
Bytes DuotoneData(int inks, const uint16_t (*colors)[3], const uint16_t overprint[3]);
// A multichannel display-information resource body for the given colours.
Bytes DisplayInfo(const std::vector<std::array<uint16_t, 3>>& colors);

// Layer settings as the reader's blocks and descriptors hold them.
// A contour ("TrnS", "MpgS") running from (0, 0) to (255, endV): linear when endV is 255.
Bytes LinearContour(const char* key = "TrnS", double endV = 255);
// "lfx2" with the scale in percent, the master switch on and the given effect objects.
Bytes EffectsBlock(const std::vector<Bytes>& effects, double scale = 100, bool psb = false);
// Effect objects in the forms the effect renderer draws: a drop shadow, inner shadow or satin
// ("DrSh", "IrSh", "ChFX") without blur; an outer or inner glow ("OrGl", "IrGl"); an inner
// smooth bevel (direction "In  " or "Out ", angle 0, altitude 30, depth 100 %, black shadow and
// white highlight at 75 %); an inside stroke; a black-to-white linear gradient overlay at angle 0
// with smoothness 0; a pattern overlay. Colours 0..255, opacities in percent.
using Rgb = std::array<double, 3>;
Bytes ShadowEffect(const char* kind, double angle, double distance, Rgb color, double opacity, bool invert = false,
                   bool enabled = true);
Bytes GlowEffect(const char* kind, double size, Rgb color);
Bytes BevelEffect(double size, const char* direction);
Bytes StrokeEffect(double size, Rgb color, double opacity);
Bytes GradientOverlayEffect(double opacity);
Bytes PatternOverlayEffect(const std::string& id);
// A "Patt" block (for the section's tail) of one w x h RGB pattern: red, green and blue planes,
// the unwritten fourth entry, then the transparency plane; raw samples.
Bytes PatternBlock(const std::string& id, int w, int h, const Bytes& red, const Bytes& green, const Bytes& blue,
                   const Bytes& alpha);
// The same of one 1 x 1 pattern of colour (r, g, b) and alpha a.
Bytes PatternBlock(const std::string& id, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Adjustment blocks' data: a levels record (input floor, ceiling, output floor, ceiling, gamma
// x 100) appended; levels with the composite and red records given and every other record the
// identity, cut to bytes; curves with one curve per set bit through the points (input, output);
// hue/saturation with the colorize flag and triple, the master triple and one per-range value.
Out& LevelsRecord(Out& o, int inFloor, int inCeiling, int outFloor, int outCeiling, int gamma);
Bytes Levels(std::array<int, 5> composite, std::array<int, 5> red = {0, 255, 0, 255, 100}, size_t bytes = 292);
Bytes Curves(uint32_t bits, const std::vector<std::pair<int, int>>& points, uint8_t kind = 0);
Bytes HueSat(bool colorize, std::array<int, 3> col, std::array<int, 3> master, int rangeValue = 0);

}  // namespace psdw
