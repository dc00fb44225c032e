// Switching a loaded skin to another DPI: the layout specs are converted back to 96 DPI and on
// to the new DPI, images load again, the controls rebuild their text parts, and the tree is
// laid out and drawn again. Child skins switch with their parent.
#include <cfloat>
#include <cmath>
#include <deque>
#include <vector>

#include "common/dpi.h"
#include "skin/attrparse.h"
#include "skin/controls/nativewindow.h"
#include "skin/controls/groupbox.h"
#include "skin/skin.h"

namespace {

// A converted spec value, kept finite: out of float's range it stops at the largest float, and
// a value that is not a number becomes 0 (as the layout reads it).
float ClampToFiniteFloat(double value) {
    if (std::isnan(value)) return 0.0f;
    if (value > double(FLT_MAX)) return FLT_MAX;
    if (value < -double(FLT_MAX)) return -FLT_MAX;
    return float(value);
}

// value times numerator / denominator, computed in double so that no intermediate product
// overflows.
void ScaleValue(float& value, int numerator, int denominator) {
    value = ClampToFiniteFloat(double(value) * numerator / denominator);
}

void ScaleInsets(XAlignInsets& insets, int numerator, int denominator) {
    ScaleValue(insets.left, numerator, denominator);
    ScaleValue(insets.top, numerator, denominator);
    ScaleValue(insets.right, numerator, denominator);
    ScaleValue(insets.bottom, numerator, denominator);
}

// The window of a native-window host control that has one, else null; those windows are
// repainted after a DPI switch.
HWND NativeWindowOf(AControlBase* control) {
    auto* host = dynamic_cast<XWindow*>(control);
    return host ? host->window : nullptr;
}

}  // namespace

void XAlignNode::ScaleForDpi(int dpi, XAlignNode* node, bool towardDpi) {
    if (!node || dpi <= 0) return;
    // Children first, without recursion: a deep tree must not exhaust the stack. The nodes are
    // listed parent before child and converted from the end of the list.
    std::vector<XAlignNode*> order{node};
    for (size_t i = 0; i < order.size(); ++i)
        for (XAlignNode* child : order[i]->children)
            if (child) order.push_back(child);

    const int numerator = towardDpi ? dpi : XDPI_BASE;
    const int denominator = towardDpi ? XDPI_BASE : dpi;
    for (size_t i = order.size(); i-- > 0;) {
        XAlignSpec& spec = order[i]->spec;
        if (!spec.widthPercent) ScaleValue(spec.width, numerator, denominator);
        if (!spec.heightPercent) ScaleValue(spec.height, numerator, denominator);
        ScaleValue(spec.minWidth, numerator, denominator);
        ScaleValue(spec.minHeight, numerator, denominator);
        ScaleValue(spec.left, numerator, denominator);
        ScaleValue(spec.top, numerator, denominator);
        ScaleInsets(spec.margin, numerator, denominator);
        ScaleInsets(spec.padding, numerator, denominator);
        ScaleInsets(spec.textPadding, numerator, denominator);
        ScaleInsets(spec.textMargin, numerator, denominator);
        ScaleValue(spec.scrollWidth, numerator, denominator);
        ScaleValue(spec.scrollHeight, numerator, denominator);
        ScaleValue(spec.scrollStep, numerator, denominator);
    }
}

void XXSkin::SetDpi(int dpi) {
    // A DPI of 0 or below has no scale; the skin keeps the one it has.
    if (!loaded || dpi <= 0) return;
    if (!childFlag) {
        if (!fileMan) return;
        fileMan->ClearImageCache();
    }

    // The specs were read at the effective DPI: the system DPI when the settings carry none.
    int oldDpi = EffectiveDpi(skinSettings.dpi);
    if (oldDpi <= 0) oldDpi = XDPI_BASE;
    skinSettings.dpi = dpi;
    XAlignNode::ScaleForDpi(oldDpi, alignTree.root, false);
    XAlignNode::ScaleForDpi(dpi, alignTree.root, true);

    // Breadth-first from the skin itself; a child skin switches its own subtree.
    std::vector<XXSkin*> childSkins;
    std::vector<HWND> nativeWindows;
    std::deque<AControlBase*> queue{this};
    while (!queue.empty()) {
        AControlBase* control = queue.front();
        queue.pop_front();
        auto* childSkin = dynamic_cast<XXSkin*>(control);
        if (childSkin && childSkin != this && childSkin->childFlag) {
            childSkins.push_back(childSkin);
            continue;
        }
        control->ApplyDPI();
        for (AControlBase* child : control->children)
            if (child) queue.push_back(child);
        if (HWND window = NativeWindowOf(control)) nativeWindows.push_back(window);
    }

    for (XXSkin* childSkin : childSkins) childSkin->SetDpi(dpi);

    if (childFlag) {
        tooltipObject.reset();
        // The parent's layout pass hands this skin a rectangle only when it changes; with the
        // same rectangle the tree would keep its old scale, so it is laid out here at the new
        // one. A new rectangle lays it out again.
        if (!IsRectEmpty(&rect)) alignTree.LayoutRect(rect);
        return;
    }
    alignTree.LayoutRect(rect);
    ApplySkinWindowRegion(this);
    CreateTooltip();
    RedrawAll();
    for (HWND window : nativeWindows)
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
}
