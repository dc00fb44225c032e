/*
 * Shows a drag picture in a layered pop-up whose class has DefWindowProcW as its procedure. Show
 * replaces any earlier window, premultiplies 32-bit pixels and pushes them once with
 * UpdateLayeredWindow at the screen point minus the hot spot. MoveTo then only repositions the
 * window, and Destroy, also run by the destructor, removes it.
 */
#include "launcher/dragimage.h"

namespace {

bool RegisterDragImageClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = DRAG_IMAGE_WINDOW_CLASS;
    // A second Show finds the class already registered, and that counts as success.
    return RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// value * alpha / 255 for blue, green and red of every pixel.
void Premultiply(XBitmap& bitmap) {
    for (int y = 0; y < bitmap.height; ++y) {
        uint8_t* pixel = bitmap.pixels + int64_t(y) * bitmap.stride;
        for (int x = 0; x < bitmap.width; ++x, pixel += 4) {
            const unsigned alpha = pixel[3];
            // UpdateLayeredWindow with AC_SRC_ALPHA expects premultiplied colour. Example: blue
            // 200 with alpha 128 becomes 200 * 128 / 255 = 100.
            for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(pixel[c] * alpha / 255);
        }
    }
}

}  // namespace

bool DragImageWnd::Show(HWND owner, XBitmap& bitmap, POINT spot, POINT screenPoint) {
    Destroy();
    if (bitmap.IsEmpty()) return false;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterDragImageClass(instance)) return false;
    window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                             DRAG_IMAGE_WINDOW_CLASS, L"", WS_POPUP, 0, 0, bitmap.width, bitmap.height, owner,
                             nullptr, instance, nullptr);
    if (!window) return false;
    hotSpot = spot;
    if (bitmap.bitsPerPixel == 32) Premultiply(bitmap);

    bool updated = false;
    if (HDC source = bitmap.GetDC()) {
        POINT origin{0, 0};
        // The top-left is placed so the hot spot lies under the screen point: point (500, 300)
        // with hot spot (10, 20) gives (490, 280).
        POINT destination{screenPoint.x - hotSpot.x, screenPoint.y - hotSpot.y};
        SIZE size{bitmap.width, bitmap.height};
        // DRAG_IMAGE_ALPHA scales the whole picture on top of each pixel's own alpha.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, DRAG_IMAGE_ALPHA, AC_SRC_ALPHA};
        updated = UpdateLayeredWindow(window, nullptr, &destination, &size, source, &origin, 0, &blend, ULW_ALPHA) != FALSE;
        bitmap.ReleaseDC();
    }
    // A window that could not be painted is destroyed, so a failed Show leaves none.
    if (!updated) {
        Destroy();
        return false;
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return true;
}

void DragImageWnd::MoveTo(POINT screenPoint) {
    if (!window) return;
    SetWindowPos(window, nullptr, screenPoint.x - hotSpot.x, screenPoint.y - hotSpot.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DragImageWnd::Destroy() {
    if (window) DestroyWindow(window);
    window = nullptr;
}
