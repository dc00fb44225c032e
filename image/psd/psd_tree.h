// The layer tree: a layer's raster assembly with the checks that refuse what the compositor
// cannot reproduce, the validation of the group structure, the group steps, the 1/8 reduction
// of a finished canvas and the compositor that walks it all.
//
// Refusals answer XBMP_ERR_UNSUPPORTED_FORMAT with a reason in words (a static text); broken
// structures answer XBMP_ERR_CORRUPT.
#pragma once
#include <cstdint>
#include <vector>

#include "common/stream.h"
#include "image/loadinfo.h"
#include "image/psd/psd_composite.h"
#include "image/psd/psd_layers.h"
#include "image/xlibpsd.h"

// The most groups open at once.
constexpr int kPsdMaxGroupNesting = 64;

// What every plane, saved backdrop and raster of one composite takes from the memory budget.
struct PsdBudget {
    int64_t used = 0;
};
// A share of a budget, given back when the holder goes.
class PsdBudgetHold {
public:
    PsdBudgetHold() = default;
    ~PsdBudgetHold() { Release(); }
    PsdBudgetHold(PsdBudgetHold&& o) noexcept : budget(o.budget), bytes(o.bytes) { o.budget = nullptr; o.bytes = 0; }
    PsdBudgetHold& operator=(PsdBudgetHold&& o) noexcept;
    PsdBudgetHold(const PsdBudgetHold&) = delete;
    PsdBudgetHold& operator=(const PsdBudgetHold&) = delete;
    // Adds n bytes to the hold; false (and nothing taken) when the budget cannot give them.
    // Without a budget only the size itself is checked.
    bool Take(PsdBudget* b, int64_t n);
    void Release();

private:
    PsdBudget* budget = nullptr;
    int64_t bytes = 0;
};

// A raster together with its share of the budget.
struct PsdHeldRaster {
    PsdLayerRaster raster;
    PsdBudgetHold hold;
};

// Why a drawn layer cannot be reproduced in this document, or null when it can: the checks on
// blend-if, knockout, channel restrictions, masks, overlays, fill layers, blend keys and
// adjustments, the reader's own refusal (unsupported), and dividers given as layers.
const char* PsdLayerRefusal(const PsdLayerRecord& rec, const PsdFileHeader& h, bool drawn);
// Words for a block key that made the reader mark a layer unsupported.
const char* PsdUnsupportedReason(const PsdLayerRecord& rec);

// One layer's raster: the stream stands on the record's channel data and is left behind it.
// clip bounds the layer; keepShape keeps a layer whose fill opacity is 0; asGroup marks a group
// folder's copy. 0 with an empty raster when the layer is not drawn. *reason receives the words
// of a refusal.
uint32_t PsdBuildLayerRaster(XReadStream& s, const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdRect& clip,
                             int channels, bool keepShape, PsdHeldRaster& out, bool asGroup, PsdBudget* budget,
                             const char** reason);

// Resolves the effective visibility of records [first, end), links group end markers to their
// headers and refuses group set-ups that cannot be reproduced.
uint32_t PsdValidateLayerRange(std::vector<PsdLayerRecord>& records, int first, int end, const char** reason);

// An open group: its header, the backdrop saved when it opened (empty when its content draws
// straight into the canvas) and, for pass-through groups with properties, its content alone.
// A group with layers clipped onto it is drawn apart (isolated), pass-through or not.
struct PsdGroupFrame {
    int headerIndex = -1;
    bool isolated = false;
    PsdPlaneSet saved;
    PsdPlaneSet content;
    PsdBudgetHold hold;
};

// Everything the group steps and the compositor's loop share.
struct PsdTreeContext {
    XReadStream* stream = nullptr;
    std::vector<PsdLayerRecord>* records = nullptr;
    const PsdFileHeader* header = nullptr;
    PsdRect canvasRect;
    int channels = 0;
    int bytesPerSample = 1;
    std::vector<PsdGroupFrame> stack;
    PsdPlaneSet canvas;
    PsdBudget* budget = nullptr;
    int lastRendered = -1;   // the last record of the rendered range
    const char* reason = nullptr;
    int reasonLayer = -1;
};

// The index just past the clipped plain layers resting on record base, within records up to
// last; base + 1 when none does.
int PsdClipChainEnd(const std::vector<PsdLayerRecord>& records, int base, int last);
// Opens (end marker) or closes (header) the group of record index. A closing group takes the
// layers clipped onto it along (up to PsdClipChainEnd): they blend into its content before the
// group is drawn, or are skipped with it.
uint32_t PsdGroupStep(PsdTreeContext& t, int index);
// A clipped layer's raster, its colour overlay applied, blended into its base's planes: an
// adjustment layer or gradient map changes them, any other layer blends in by its mode; the
// base's alpha stays as it is. (Not the fill-first form.)
void PsdBlendIntoBase(const PsdLayerRecord& layer, PsdLayerRaster& raster, PsdPlaneView base, int channels,
                      int bytesPerSample);
// Reduces every plane by 8 in both directions in place (the 1/8 preview); false when the sizes
// do not agree.
bool PsdReduceCanvas8x8(PsdPlaneSet& planes, const PsdFileHeader& h, int64_t width, int64_t height,
                        int64_t requestedWidth, int64_t requestedHeight);
// Skips a record's channel data; XBMP_ERR_CORRUPT when a channel runs past the stream.
uint32_t PsdSkipChannels(XReadStream& s, const PsdLayerRecord& rec);
