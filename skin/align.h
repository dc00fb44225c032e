// The layout data of a skin: each control's layout description (XAlignSpec, read from the
// layout attributes of its element), its node in the skin's layout tree (XAlignNode), and the
// tree (XAlignTree). Sizes in a description are pixels at the skin's current DPI.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

// Alignment modes (the Align attribute).
enum XAlignMode : int32_t {
    XALIGN_NONE = 0,
    XALIGN_FIXED = 1,
    XALIGN_HARDFIXED = 2,
    XALIGN_STACK = 3,
    XALIGN_CENTER = 4,
    XALIGN_TOP_CENTER = 5,
    XALIGN_RIGHTBOTTOM = 6,
    XALIGN_LEFTBOTTOM = 7,
    XALIGN_RIGHTTOP = 8,
    XALIGN_LEFTTOP = 9,
    XALIGN_LEFTCENTER = 10,
    XALIGN_RIGHTCENTER = 11,
    XALIGN_CLIENT = 12,
    XALIGN_TOP = 13,
    XALIGN_LEFT = 14,
    XALIGN_RIGHT = 15,
    XALIGN_BOTTOM = 16,
};

// Four float insets; margins and paddings are written top, right, bottom, left in skins.
struct XAlignInsets {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// The unset value of Width, Height, Left, Top and the scroll sizes.
constexpr float XALIGN_UNSET = -1.0f;
// The default upper bound of MaxWidth and MaxHeight.
constexpr float XALIGN_MAX_SIZE = 65535.0f;

struct XAlignSpec {
    int32_t mode = XALIGN_NONE;
    float width = XALIGN_UNSET;
    float height = XALIGN_UNSET;
    float minWidth = 0.0f;
    float minHeight = 0.0f;
    float maxWidth = XALIGN_MAX_SIZE;
    float maxHeight = XALIGN_MAX_SIZE;
    float left = XALIGN_UNSET;
    float top = XALIGN_UNSET;
    int32_t widthPercent = 0;
    int32_t heightPercent = 0;
    int32_t fitTextWidth = 0;
    int32_t fitTextHeight = 0;
    int32_t fitChildWidth = 0;
    int32_t fitChildHeight = 0;
    int32_t fitParentWidth = 0;
    int32_t fitParentHeight = 0;
    XAlignInsets margin;
    XAlignInsets padding;
    XAlignInsets textPadding;
    XAlignInsets textMargin;
    int32_t show = 1;
    int32_t hideWhenSmall = 0;
    int32_t fixedSize = 0;
    int32_t alwaysApply = 0;
    float scrollWidth = XALIGN_UNSET;
    float scrollHeight = XALIGN_UNSET;
    float scrollStep = 0.0f;
    int32_t scrollOffset = 0;
    int32_t scrollWidthFitChild = 0;
    int32_t scrollHeightFitChild = 0;
};

class AControlBase;

// A control's node in its skin's layout tree. It holds one reference to its target control.
struct XAlignNode {
    XAlignNode(XAlignNode* parent, const XAlignSpec& spec);
    // Deletes the child nodes, empties the rectangles and releases the target.
    ~XAlignNode();
    XAlignNode(const XAlignNode&) = delete;
    XAlignNode& operator=(const XAlignNode&) = delete;

    // Makes control the node's target, taking a reference on it.
    void SetTarget(AControlBase* control);
    // The node's outer width (margins included) in an available width, after the percentage,
    // the negative-size rule and the minimum and maximum clamps (skipped with fixedSize).
    int MeasureWidth(int available) const;
    // The same for the height; its percentage truncates instead of rounding.
    int MeasureHeight(int available) const;
    // Converts the sizes of node's subtree (children first) between 96 DPI and dpi: toward
    // dpi multiplies by dpi / 96, the other way by 96 / dpi. Percentages, MaxWidth, MaxHeight
    // and scrollOffset keep their values.
    static void ScaleForDpi(int dpi, XAlignNode* node, bool towardDpi);

    XAlignSpec spec;
    std::vector<XAlignNode*> children;   // owned, in creation order
    RECT rect{};
    RECT stackRect{};
    AControlBase* target = nullptr;      // one reference held
    XAlignNode* parent = nullptr;
    bool measuresContent = false;        // this node or one below measures its scroll content height
};

// Deletes the node a pointer holds and sets the pointer to null.
void DeleteAlignNode(XAlignNode*& node);

// A skin's layout tree.
struct XAlignTree {
    XAlignTree() = default;
    ~XAlignTree() { Clear(); }
    XAlignTree(const XAlignTree&) = delete;
    XAlignTree& operator=(const XAlignTree&) = delete;

    // Deletes the root node and so the whole tree.
    void Clear() { DeleteAlignNode(root); }

    // Lays the whole tree out in rect (both the available and the parent rectangle).
    void LayoutRect(const RECT& rect);
    // Lays node and its subtree out: available is what the siblings before it left of the
    // parent's inner rectangle and shrinks by what a docked node takes; parentRect is the
    // parent's whole rectangle. A measuring pass tells no control and puts the node
    // rectangles back, keeping what it fitted in the specs.
    //
    // Cost: a node that fits to its children measures them in a measuring pass, which places
    // each child (fitting it first) and stops there: that is all the parent reads. Each node is
    // so visited once more per fitting ancestor above it, linear in the controls times the
    // depth. Only above a node that measures its scroll content height (whose measured value
    // a later read may see) does a measuring pass go on through the children, and only until
    // the pass has made a bounded number of measuring visits.
    void Layout(XAlignNode* node, RECT& available, const RECT& parentRect, bool measuring);

    XAlignNode* root = nullptr;
    bool rightToLeft = false;
    bool inUse = false;

private:
    // Steps up to the node's rectangle: fits its sizes (to its children, measured, and to the
    // parent), takes its share of available or moves the parent's stack cursor, applies the
    // margins and HideWhenSmall. False for a stacked node without a parent node, which is left
    // out of the pass.
    bool Place(XAlignNode* node, RECT& available, const RECT& parentRect, RECT& rect);
    // The band of area that node's children take, each measured in what the ones before it
    // left (stacked rows included), with parentRect as their parent rectangle.
    RECT MeasureChildren(XAlignNode* node, RECT area, RECT parentRect);
    // Sets measuresContent through node's subtree; true when it is set on node.
    static bool MarkContentMeasures(XAlignNode* node);

    int64_t m_measureBudget = 0;   // measuring visits left in this pass
};
