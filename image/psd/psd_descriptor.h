// Descriptors: the typed key-value trees in which many tagged blocks keep their settings.
//
// PsdReadDescriptor reads one whole into PsdDescriptorItem nodes, bounded by an item budget
// and a nesting limit; PsdScanDescriptor walks one without keeping it and picks out the few
// values its context asks for. Both start behind the u32 descriptor version (16), which the
// caller has checked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/stream.h"

// Nesting below the outermost descriptor (depth 0) that a descriptor may reach.
constexpr int kPsdDescriptorMaxDepth = 12;
// Items one descriptor may hold over all its levels.
constexpr int kPsdDescriptorItemBudget = 8192;
// The largest "profile" data item kept.
constexpr int64_t kPsdDescriptorMaxProfile = 16 * 1024 * 1024;
// The longest key, class id or enumeration value kept; longer ones are skipped.
constexpr int kPsdMaxKeyLength = 63;
// The longest "TEXT" kept.
constexpr uint32_t kPsdMaxTextUnits = 256;
// The descriptor version every descriptor block starts with.
constexpr uint32_t kPsdDescriptorVersion = 16;

struct PsdDescriptorItem {
    std::string key;        // empty for list entries and for keys longer than 63 characters
    std::string enumValue;  // value id of an "enum" item
    std::string classId;    // class id of an object item
    std::string text;       // "TEXT": units below 128 as themselves, others as '?'
    std::vector<uint8_t> data;   // "tdta" bytes, kept under the key "profile" only
    double value = 0;       // "long", "doub", "UntF", "bool" (true is 1)
    std::vector<PsdDescriptorItem> items;
};

// Reads a descriptor (an object, or a list when isList) into node. budget is the number of
// items still allowed; callers pass kPsdDescriptorItemBudget and depth 0.
bool PsdReadDescriptor(XReadStream& s, PsdDescriptorItem& node, bool isList, int depth, int& budget);
// The first child whose key equals key; a shared empty item when there is none (every further
// lookup on it answers itself).
const PsdDescriptorItem& PsdFindItem(const PsdDescriptorItem& node, const char* key);
// The colour of a colour object: "Gry " (0..100) gives (1 - gray / 100) x 255 for all three,
// else "Rd  ", "Grn ", "Bl  " must all be present within 0..255.
bool PsdReadDescriptorColor(const PsdDescriptorItem& item, double* r, double* g, double* b);
// Reads a class id, key or enumeration id (a length of 0 means 4) into out; an id longer than
// 63 characters is skipped and leaves out empty.
bool PsdReadKeyId(XReadStream& s, std::string& out);
// The blend key of an effect's "Md  " name; 0 for names without one.
uint32_t PsdBlendKeyFromName(const std::string& name);

// What the streaming scan picks out.
struct PsdScanResult {
    int32_t backgroundType = 1;                  // "artboardBackgroundType"
    int32_t top = -1, left = -1, bottom = -1, right = -1;   // "artboardRect"
    double color[3] = {-1, -1, -1};              // a colour object, 0..1
};
// What the scan of an effects descriptor picks out.
struct PsdEffectScan {
    bool masterSwitch = true;
    bool otherEnabled = false;        // an effect other than the solid fill is enabled
    bool solidFillEnabled = false;
    uint32_t solidFillBlendKey = 0x6E6F726Du;   // "norm"
    double solidFillOpacity = 100;
    double solidFillColor[3] = {-1, -1, -1};   // none while negative
};

// Scan contexts: what a level of the walk picks out.
enum PsdScanContext {
    PSD_SCAN_NONE = 0,       // nothing
    PSD_SCAN_TOP = 1,        // top of "SoCo" and the artboard blocks
    PSD_SCAN_RECT = 2,       // "artboardRect"
    PSD_SCAN_COLOR = 3,      // a colour object
    PSD_SCAN_CURVES_EDIT = 4,   // "CgEd"
    PSD_SCAN_EFFECTS = 5,    // top of "lfx2", "lfxs"
    PSD_SCAN_SOLID_FILL = 6, // the solid-fill effect
    PSD_SCAN_EFFECT = 7,     // any other effect object
};
// Walks a descriptor (object, or list when isList) without keeping it; false on a short read,
// an unknown type, any "tdta", nesting deeper than the limit or a value its context refuses.
bool PsdScanDescriptor(XReadStream& s, PsdScanResult& result, int context, bool isList, int depth,
                       PsdEffectScan* effect);
