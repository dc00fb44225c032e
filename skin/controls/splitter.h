// XSplitter: the skin control of the tag "Splitter". A static placed at the edge of a panel;
// dragging it with the left button changes the Width (left- or right-aligned panel) or the
// Height (top- or bottom-aligned panel) in the panel's layout description, between MinWidth
// (MinHeight) and the panel container's extent shortened by a negative MaxWidth (MaxHeight),
// and lays the skin out again at once. The panel is the splitter's parent control; a splitter
// without one does nothing. The new size lives only in the layout description.
//
// The uninstaller's reduced build has no splitter.
#pragma once
#include <windows.h>

#include <cstdint>

#include "skin/controls/static.h"

#if !TOVIK_REDUCED

class XSplitter : public XStatic {
public:
    explicit XSplitter(XSkinSettings* settings) : XStatic(settings) {}
    ~XSplitter() override = default;

    // The static's attributes; then a left or right splitter shows the west-east sizing cursor,
    // a top or bottom one the north-south cursor, and the splitter takes input.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // While the drag lasts: the parent's new size, stored and laid out at once. 0 when there is
    // nothing to resize.
    int OnMouseMove(POINT point, int keys) override;
    // Starts a drag from the cursor position and the parent's current size. Always 1.
    int OnLButtonDown(POINT point, int nonClient) override;
    // Ends the drag; the size reached stays. Always 1.
    int OnLButtonUp(POINT point, int nonClient) override;

    POINT startPoint{};        // screen position of the cursor at the press
    int32_t startWidth = 0;    // the parent's Width and Height at the press, truncated
    int32_t startHeight = 0;
};

#endif  // !TOVIK_REDUCED
