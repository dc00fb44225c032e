// DragImageWnd: the picture that follows the mouse while items are dragged inside the list. A
// layered, click-through, non-activating top-most pop-up of its own class with no message
// handling of its own; one at a time per list.
#pragma once
#include <windows.h>

#include "image/bitmap.h"

constexpr const wchar_t* DRAG_IMAGE_WINDOW_CLASS = L"TovikdockDragImage";
// The drag picture's constant opacity over its own alpha.
constexpr BYTE DRAG_IMAGE_ALPHA = 180;

class DragImageWnd {
public:
    DragImageWnd() = default;
    ~DragImageWnd() { Destroy(); }
    DragImageWnd(const DragImageWnd&) = delete;
    DragImageWnd& operator=(const DragImageWnd&) = delete;

    // Destroys the window shown before, then shows bitmap (premultiplied in place when it has 32
    // bits) owned by owner with its hot spot at the screen point. False, and no window, for a
    // bitmap without pixels or when the window cannot be made or updated.
    bool Show(HWND owner, XBitmap& bitmap, POINT hotSpot, POINT screenPoint);
    // Puts the hot spot at the screen point.
    void MoveTo(POINT screenPoint);
    void Destroy();

    HWND window = nullptr;
    POINT hotSpot{};
};
