/*
 * Implements the splitter's drag. A press records the screen cursor position and the parent
 * panel's layout Width and Height. Each captured mouse move turns the cursor's offset since the
 * press into a new size in the parent's align spec, bounded by the minimum, the maximum and the
 * container's extent. It then has the skin lay out and repaint at once. Releasing the button only
 * ends the capture.
 */
#include "skin/controls/splitter.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

#if !TOVIK_REDUCED

#include <algorithm>
#include <cmath>

#include "skin/attrparse.h"
#include "skin/skin.h"

namespace {

// A layout float truncated toward zero into the int range (NaN counts as 0).
int32_t TruncToInt(float value) {
    if (std::isnan(value)) return 0;
    // 2147483520 is the largest float below 2^31; at or above it the int conversion would
    // overflow.
    if (value >= 2147483520.0f) return INT32_MAX;
    if (value <= -2147483520.0f) return INT32_MIN;
    return int32_t(value);
}

// The new size of a drag: start + move, raised to the minimum, then lowered to the limit that
// the maximum and the container's extent give (a negative maximum keeps that many pixels of the
// extent free).
float DraggedSize(int64_t start, int64_t move, float minimum, float maximum, int64_t extent) {
    // Example: start 200, move -150, minimum 80, maximum -50, extent 600 gives limit 550 and size
    // 50, raised to 80. The limit is applied last, so it wins over a larger minimum.
    const int64_t maxValue = TruncToInt(maximum);
    int64_t limit;
    if (maxValue >= 0)
        limit = std::min(maxValue, extent);
    else
        limit = extent + maxValue;
    int64_t size = start + move;
    size = std::max<int64_t>(size, TruncToInt(minimum));
    size = std::min(size, limit);
    return float(size);
}

}  // namespace

bool XSplitter::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!XStatic::LoadAttributes(element, alignSpec)) return false;
    const wchar_t* cursorName = nullptr;
    if (alignSpec.mode == XALIGN_LEFT || alignSpec.mode == XALIGN_RIGHT)
        cursorName = L"IDC_SIZEWE";
    else if (alignSpec.mode == XALIGN_TOP || alignSpec.mode == XALIGN_BOTTOM)
        cursorName = L"IDC_SIZENS";
    if (cursorName) {
        // Only a cursor this control owns is destroyed; the parsed sizing cursor is marked as not
        // owned.
        if (cursor && cursorOwned) DestroyCursor(cursor);
        cursor = ParseCursorAttr(cursorName, GetFileMan());
        cursorOwned = false;
    }
    enabled = 1;
    return true;
}

int XSplitter::OnLButtonDown(POINT, int) {
    // Nothing to resize without a parent panel.
    if (!parent || !parent->alignNode) return 1;
    // Screen coordinates keep the offset independent of where the relayout moves the splitter
    // under the cursor.
    GetCursorPos(&startPoint);
    SetCapture();
    startWidth = TruncToInt(parent->alignNode->spec.width);
    startHeight = TruncToInt(parent->alignNode->spec.height);
    return 1;
}

int XSplitter::OnMouseMove(POINT point, int keys) {
    AControlBase::OnMouseMove(point, keys);
    if (!captured) return 0;
    // The container, the parent's own layout parent, supplies the extent that caps the size.
    if (!parent || !parent->alignNode || !parent->alignNode->parent) return 0;
    POINT cursorPoint{};
    GetCursorPos(&cursorPoint);
    XAlignSpec& spec = parent->alignNode->spec;
    const RECT& container = parent->alignNode->parent->rect;
    const int64_t extentX = int64_t(container.right) - container.left;
    const int64_t extentY = int64_t(container.bottom) - container.top;
    const int64_t dx = int64_t(cursorPoint.x) - startPoint.x;
    const int64_t dy = int64_t(cursorPoint.y) - startPoint.y;
    switch (spec.mode) {
    case XALIGN_LEFT:
        spec.width = DraggedSize(startWidth, dx, spec.minWidth, spec.maxWidth, extentX);
        break;
    case XALIGN_RIGHT:
        // A right- or bottom-docked panel grows as the cursor moves away from that edge, hence the
        // negated offset.
        spec.width = DraggedSize(startWidth, -dx, spec.minWidth, spec.maxWidth, extentX);
        break;
    case XALIGN_TOP:
        spec.height = DraggedSize(startHeight, dy, spec.minHeight, spec.maxHeight, extentY);
        break;
    case XALIGN_BOTTOM:
        spec.height = DraggedSize(startHeight, -dy, spec.minHeight, spec.maxHeight, extentY);
        break;
    default:
        break;
    }
    if (skin) {
        skin->InvalidateAlign(parent);
        if (skin->childFlag)
            skin->GetRootSkin()->Update();
        else
            skin->ProcessInvalidate();
    }
    return 1;
}

int XSplitter::OnLButtonUp(POINT, int) {
    if (captured) ReleaseCapture();
    return 1;
}

AControlBase* CreateSplitterControl(void*, XSkinSettings* settings) { return new XSplitter(settings); }

#endif  // !TOVIK_REDUCED
