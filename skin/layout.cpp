// The layout pass over a skin's layout tree: docking, placing, stacking and centring each node
// inside what its parent leaves, fitting sizes to children and to the parent, clamping them,
// applying margins and paddings, and handing each control its rectangle.
//
// Arithmetic is done in 64 bits on sizes truncated from the layout's floats, and every value
// stored in a rectangle is held within +-XALIGN_MAX_COORD, so no size a skin writes can overflow.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "skin/align.h"
#include "skin/control.h"

namespace {

// Largest magnitude of a coordinate or size the layout works with.
constexpr int64_t XALIGN_MAX_COORD = int64_t(1) << 30;
// Height of the virtual area in which a scrolling container measures its content.
constexpr LONG XALIGN_SCROLL_AREA = 100000;
// Measuring visits per pass after which a measuring pass no longer completes a node for the
// content heights measured below it (it stops at the node's share, as everywhere else), so
// that no skin makes a pass cost more than this beyond the controls times the depth.
constexpr int64_t XALIGN_MEASURE_BUDGET = int64_t(1) << 20;

int64_t Clamp(int64_t value) { return std::clamp(value, -XALIGN_MAX_COORD, XALIGN_MAX_COORD); }

// A spec field truncated toward zero (NaN counts as 0).
int64_t Trunc(float value) {
    if (std::isnan(value)) return 0;
    if (value >= float(XALIGN_MAX_COORD)) return XALIGN_MAX_COORD;
    if (value <= -float(XALIGN_MAX_COORD)) return -XALIGN_MAX_COORD;
    return int64_t(value);
}

LONG Coord(int64_t value) { return LONG(Clamp(value)); }

int64_t WidthOf(const RECT& r) { return int64_t(r.right) - r.left; }
int64_t HeightOf(const RECT& r) { return int64_t(r.bottom) - r.top; }

RECT MakeRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return RECT{Coord(left), Coord(top), Coord(right), Coord(bottom)};
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool AllZero(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

bool IsDocked(int32_t mode) { return mode >= XALIGN_CLIENT && mode <= XALIGN_BOTTOM; }

// a * b / 100 rounded half away from zero, as MulDiv rounds.
int64_t MulDivPercent(int64_t a, int64_t b) {
    const int64_t product = a * b;
    const int64_t magnitude = (product < 0 ? -product : product) + 50;
    return product < 0 ? -(magnitude / 100) : magnitude / 100;
}

// r shrunk by insets, right and bottom not below left and top.
RECT Shrink(const RECT& r, const XAlignInsets& insets) {
    const int64_t left = int64_t(r.left) + Trunc(insets.left);
    const int64_t top = int64_t(r.top) + Trunc(insets.top);
    const int64_t right = std::max(left, int64_t(r.right) - Trunc(insets.right));
    const int64_t bottom = std::max(top, int64_t(r.bottom) - Trunc(insets.bottom));
    return MakeRect(left, top, right, bottom);
}

// r clamped into bounds shrunk by insets.
void ClampInto(RECT& r, const RECT& bounds, const XAlignInsets& insets) {
    r.left = Coord(std::max(int64_t(r.left), int64_t(bounds.left) + Trunc(insets.left)));
    r.top = Coord(std::max(int64_t(r.top), int64_t(bounds.top) + Trunc(insets.top)));
    r.right = Coord(std::min(int64_t(r.right), int64_t(bounds.right) - Trunc(insets.right)));
    r.bottom = Coord(std::min(int64_t(r.bottom), int64_t(bounds.bottom) - Trunc(insets.bottom)));
}

// The outer size along one axis (shared by MeasureWidth and MeasureHeight).
int MeasureAxis(float size, bool percent, float minSize, float maxSize, float marginA,
                float marginB, bool fixedSize, int availableSize, bool roundPercent,
                bool maxSignOfInteger) {
    const int64_t available = availableSize;
    const int64_t s = Trunc(size);
    const int64_t margins = Trunc(marginA) + Trunc(marginB);
    const int64_t maxValue = Trunc(maxSize);
    const int64_t w = s >= 0 ? s : s + available;
    int64_t result;
    if (percent)
        result = roundPercent ? MulDivPercent(available, w) : available * w / 100;
    else
        result = w + margins;
    const bool maxNegative = maxSignOfInteger ? maxValue < 0 : maxSize < 0.0f;
    const int64_t limit = maxNegative ? maxValue + available : std::min(available, maxValue + margins);
    if (!fixedSize) {
        const int64_t lower = margins + Trunc(minSize);
        result = std::min(limit, std::max(result, lower));
    }
    return int(Clamp(result));
}

}  // namespace

int XAlignNode::MeasureWidth(int available) const {
    return MeasureAxis(spec.width, spec.widthPercent != 0, spec.minWidth, spec.maxWidth,
                       spec.margin.left, spec.margin.right, spec.fixedSize != 0, available, true,
                       false);
}

int XAlignNode::MeasureHeight(int available) const {
    return MeasureAxis(spec.height, spec.heightPercent != 0, spec.minHeight, spec.maxHeight,
                       spec.margin.top, spec.margin.bottom, spec.fixedSize != 0, available, false,
                       true);
}

void XAlignTree::LayoutRect(const RECT& rect) {
    if (!root) return;
    MarkContentMeasures(root);
    m_measureBudget = XALIGN_MEASURE_BUDGET;
    RECT available = rect;
    Layout(root, available, rect, false);
}

bool XAlignTree::MarkContentMeasures(XAlignNode* node) {
    bool below = node->spec.scrollHeightFitChild != 0;
    for (XAlignNode* child : node->children) below = MarkContentMeasures(child) || below;
    node->measuresContent = below;
    return below;
}

RECT XAlignTree::MeasureChildren(XAlignNode* node, RECT area, RECT parentRect) {
    RECT S = area;
    node->stackRect = RECT{};
    for (XAlignNode* child : node->children) Layout(child, S, parentRect, true);
    if (!IsRectEmpty(&node->stackRect)) S.top = Coord(int64_t(S.top) + node->stackRect.bottom);
    RECT used{};
    SubtractRect(&used, &area, &S);
    return used;
}

bool XAlignTree::Place(XAlignNode* node, RECT& available, const RECT& parentRect, RECT& rect) {
    XAlignSpec& spec = node->spec;
    RECT& A = available;
    const RECT P = parentRect;
    const RECT entryA = A;
    RECT R{};

    if (spec.show) {
        // Fit to children: measure what the children take of the available rectangle.
        if (spec.fitChildWidth || spec.fitChildHeight) {
            const RECT used = MeasureChildren(node, A, P);
            if (spec.fitChildWidth)
                spec.width = float(std::min(WidthOf(A), WidthOf(used) + Trunc(spec.padding.left) +
                                                            Trunc(spec.padding.right)));
            if (spec.fitChildHeight)
                spec.height = float(std::min(HeightOf(A), HeightOf(used) + Trunc(spec.padding.top) +
                                                              Trunc(spec.padding.bottom)));
        }
        if (spec.fitParentWidth) spec.width = float(WidthOf(P));
        if (spec.fitParentHeight) spec.height = float(HeightOf(P));

        // A docked node after stacked siblings starts below their rows.
        if (node->parent && !AllZero(node->parent->stackRect) && IsDocked(spec.mode)) {
            A.top = Coord(std::min(int64_t(A.bottom), int64_t(A.top) + node->parent->stackRect.bottom));
            node->parent->stackRect = RECT{};
        }

        const int64_t outerW = Trunc(spec.width) + Trunc(spec.margin.left) + Trunc(spec.margin.right);
        const int64_t outerH = Trunc(spec.height) + Trunc(spec.margin.top) + Trunc(spec.margin.bottom);
        const int64_t w = node->MeasureWidth(int(Clamp(WidthOf(A))));
        const int64_t h = node->MeasureHeight(int(Clamp(HeightOf(A))));
        const int64_t widthOrAll = spec.width == 0.0f ? WidthOf(A) : w;
        const int64_t heightOrAll = spec.height == 0.0f ? HeightOf(A) : h;

        switch (spec.mode) {
        case XALIGN_FIXED:
        case XALIGN_HARDFIXED: {
            int64_t left = int64_t(P.left) + Trunc(spec.left);
            int64_t right = left + outerW;
            if (rightToLeft) {
                right = int64_t(P.right) - Trunc(spec.left);
                left = right - outerW;
            }
            const int64_t top = int64_t(P.top) + Trunc(spec.top);
            R = MakeRect(left, top, right, top + outerH);
            if (spec.mode == XALIGN_FIXED) ClampInto(R, P, spec.padding);
            break;
        }
        case XALIGN_STACK: {
            // A stacked node without a parent node is left out of the pass.
            if (!node->parent) return false;
            RECT& C = node->parent->stackRect;
            if (WidthOf(A) < WidthOf(C) + outerW) C = RECT{0, C.bottom, 0, C.bottom};
            R = MakeRect(int64_t(C.right) + A.left, int64_t(C.top) + A.top,
                         int64_t(C.right) + outerW + A.left, int64_t(C.top) + outerH + A.top);
            R.right = std::min(R.right, A.right);
            R.bottom = std::min(R.bottom, A.bottom);
            C.right = Coord(int64_t(C.right) + outerW);
            if (HeightOf(C) < outerH) C.bottom = Coord(int64_t(C.top) + outerH);
            break;
        }
        case XALIGN_CENTER:
        case XALIGN_TOP_CENTER: {
            const int64_t dx = std::max<int64_t>(0, (WidthOf(A) - widthOrAll) / 2);
            const int64_t dy =
                spec.mode == XALIGN_CENTER ? std::max<int64_t>(0, (HeightOf(A) - heightOrAll) / 2) : 0;
            R = MakeRect(int64_t(A.left) + dx, int64_t(A.top) + dy, int64_t(A.left) + dx + widthOrAll,
                         int64_t(A.top) + dy + heightOrAll);
            ClampInto(R, A, spec.padding);
            break;
        }
        case XALIGN_RIGHTBOTTOM:
        case XALIGN_LEFTBOTTOM:
        case XALIGN_RIGHTTOP:
        case XALIGN_LEFTTOP:
        case XALIGN_LEFTCENTER:
        case XALIGN_RIGHTCENTER: {
            const bool right = spec.mode == XALIGN_RIGHTBOTTOM || spec.mode == XALIGN_RIGHTTOP ||
                               spec.mode == XALIGN_RIGHTCENTER;
            const int64_t x = right ? int64_t(A.right) - outerW : int64_t(A.left);
            int64_t y;
            if (spec.mode == XALIGN_RIGHTBOTTOM || spec.mode == XALIGN_LEFTBOTTOM)
                y = int64_t(A.bottom) - outerH;
            else if (spec.mode == XALIGN_RIGHTTOP || spec.mode == XALIGN_LEFTTOP)
                y = A.top;
            else
                y = int64_t(A.top) + (HeightOf(A) - outerH) / 2;
            R = MakeRect(x, y, x + outerW, y + outerH);
            ClampInto(R, A, XAlignInsets{});
            break;
        }
        case XALIGN_CLIENT:
            R = A;
            break;
        case XALIGN_TOP:
        case XALIGN_BOTTOM: {
            const int64_t x = rightToLeft ? int64_t(A.right) - widthOrAll : int64_t(A.left);
            if (spec.mode == XALIGN_TOP) {
                R = MakeRect(x, A.top, x + widthOrAll, int64_t(A.top) + h);
                A.top = Coord(int64_t(A.top) + h);
            } else {
                R = MakeRect(x, int64_t(A.bottom) - h, x + widthOrAll, A.bottom);
                A.bottom = Coord(int64_t(A.bottom) - h);
            }
            break;
        }
        case XALIGN_LEFT:
            R = MakeRect(A.left, A.top, int64_t(A.left) + w, int64_t(A.top) + heightOrAll);
            A.left = Coord(int64_t(A.left) + w);
            break;
        case XALIGN_RIGHT:
            R = MakeRect(int64_t(A.right) - w, A.top, A.right, int64_t(A.top) + heightOrAll);
            A.right = Coord(int64_t(A.right) - w);
            break;
        default:
            break;
        }

        // Margins; a side that crosses its opposite stops at it.
        R = MakeRect(int64_t(R.left) + Trunc(spec.margin.left), int64_t(R.top) + Trunc(spec.margin.top),
                     int64_t(R.right) - Trunc(spec.margin.right),
                     int64_t(R.bottom) - Trunc(spec.margin.bottom));
        if (R.right < R.left) R.right = R.left;
        if (R.bottom < R.top) R.bottom = R.top;
    }

    // A node that gets less than its size hides for this pass and takes no space.
    if (spec.hideWhenSmall) {
        const bool narrow = spec.width != 0.0f && float(WidthOf(R)) < spec.width;
        const bool low = spec.height != 0.0f && float(HeightOf(R)) < spec.height;
        bool small;
        switch (spec.mode) {
        case XALIGN_LEFT:
        case XALIGN_RIGHT: small = narrow; break;
        case XALIGN_TOP:
        case XALIGN_BOTTOM: small = low; break;
        case XALIGN_CLIENT: small = false; break;
        default: small = narrow || low; break;
        }
        if (small) {
            R = RECT{};
            A = entryA;
        }
    }

    rect = R;
    return true;
}

void XAlignTree::Layout(XAlignNode* node, RECT& available, const RECT& parentRect, bool measuring) {
    if (!node) return;
    XAlignSpec& spec = node->spec;
    const RECT P = parentRect;
    const RECT entryA = available;
    const RECT entryRect = node->rect;
    RECT R;
    if (!Place(node, available, P, R)) return;
    if (measuring) {
        // A fitting parent has what it measures for: the node's share and fitted sizes. The
        // rest of a measuring pass only matters where a content height is measured below,
        // which later reads may see, so there it goes on while the budget lasts.
        if (m_measureBudget > 0) --m_measureBudget;
        if (!node->measuresContent || m_measureBudget == 0) return;
    }

    bool changed = false;
    if (spec.alwaysApply || !SameRect(R, node->rect)) {
        node->rect = R;
        changed = true;
    }

    RECT inner = Shrink(node->rect, spec.padding);
    RECT childParent = node->rect;

    // Scrolling container: the children lie in the content area, moved up by the offset.
    if (spec.scrollWidth >= 0.0f || spec.scrollHeight > 0.0f || spec.scrollWidthFitChild ||
        spec.scrollHeightFitChild) {
        if (spec.scrollHeightFitChild && P.left != P.right && P.top != P.bottom) {
            const RECT used = MeasureChildren(node, RECT{entryA.left, 0, entryA.right, XALIGN_SCROLL_AREA},
                                              RECT{P.left, 0, P.right, XALIGN_SCROLL_AREA});
            spec.scrollHeight =
                float(HeightOf(used) + Trunc(spec.padding.top) + Trunc(spec.padding.bottom));
        }
        if (spec.scrollHeight >= 0.0f) {
            const int64_t content = Trunc(spec.scrollHeight);
            if (!measuring)
                spec.scrollOffset = int32_t(std::clamp<int64_t>(
                    spec.scrollOffset, 0, std::max<int64_t>(0, content - HeightOf(inner))));
            const int64_t offset = spec.scrollOffset;
            inner = MakeRect(inner.left, int64_t(inner.top) - offset, inner.right,
                             int64_t(inner.top) + std::max(HeightOf(inner), content) - offset);
            childParent = MakeRect(childParent.left, int64_t(childParent.top) - offset, childParent.right,
                                   int64_t(childParent.top) + std::max(HeightOf(childParent), content) - offset);
        }
    }

    int applied = 1;
    if (changed && !measuring && node->target) applied = node->target->SetRect(node->rect);

    node->stackRect = RECT{};
    for (XAlignNode* child : node->children) {
        const RECT parentCopy = childParent;
        Layout(child, inner, parentCopy, measuring);
    }

    if (measuring)
        node->rect = entryRect;
    else if (applied == 0 && node->target)
        node->target->SetRect(node->rect);
}
