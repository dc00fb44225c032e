// The item list's painting, drag image, animation timer, edge auto-scroll and drop position.
#include "launcher/itemlist.h"

#include <algorithm>
#include <climits>

#include "common/lang.h"
#include "image/draw.h"
#include "skin/controls/controltext.h"
#include "skin/skin.h"

namespace {

constexpr ListColours kLight{0xFFFFFF, 0x1A1A1A, 0x969696, 0xFFE8CC, 0xFFD199, 0xFFF3E5, 0x646464,
                             0xC06700, 0xC2C2C2, 0x969696, 0x787878, 0xD77800, 0xC06700};
constexpr ListColours kDark{0x202020, 0xEBEBEB, 0x787878, 0x995400, 0xD77800, 0x373737, 0xAFAFAF,
                            0xFFB460, 0x5A5A5A, 0x828282, 0xA0A0A0, 0xFFB460, 0xD77800};
constexpr COLORREF kBadgeText = 0xFFFFFF;
constexpr uint32_t kOpaque = 0xFF000000;

// Clamps the 64-bit value into [low, high] before narrowing to int, as in the input file.
int ClampInt(int64_t value, int64_t low, int64_t high) {
    return int(std::max(low, std::min(value, high)));
}

// Paints with the stock DC brush, so no brush object is made or freed; the DC's brush colour is
// left changed.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// A rectangle with zero width or height counts as empty.
bool IsEmptyRect(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// An empty overlap comes back as an all-zero RECT, so callers test it with IsEmptyRect.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (IsEmptyRect(out)) out = RECT{};
    return out;
}

// Grows a 32-bit scratch bitmap to at least width x height; false when it cannot be had.
bool GrowScratch(XBitmap& scratch, int width, int height) {
    // Reuses the bitmap when it is already big enough. Otherwise each side grows to the larger of
    // the old and new sizes, so the bitmap never shrinks. Example: 40x100 asked for 80x20 becomes
    // 80x100.
    if (!scratch.IsEmpty() && scratch.bitsPerPixel == 32 && scratch.width >= width && scratch.height >= height)
        return true;
    return scratch.Create(std::max(width, scratch.width), std::max(height, scratch.height), 32);
}

}  // namespace

// Gives the light or dark table by reference to a constant with static lifetime.
const ListColours& GetListColours(bool dark) { return dark ? kDark : kLight; }

// Draws one cell at origin. The highlight is as tall as the wrapped text needs, capped at the
// cell's bottom margin. Returns the highlight rectangle, which is all zero when the entry is
// neither selected nor hovered; BeginDragImage uses it to decide which pixels stay visible.
RECT MyListControl::DrawEntry(HDC dc, const Entry& entry, POINT origin, bool selected, bool hovered) {
    const ListColours& colours = GetListColours(Dark());
    const int cellWidth = Scale(LIST_CELL_WIDTH), cellHeight = Scale(LIST_CELL_HEIGHT);
    const int margin = Scale(LIST_CELL_MARGIN), textTop = Scale(LIST_TEXT_TOP);
    RECT textRect{origin.x + margin, origin.y + textTop, origin.x + cellWidth - margin, origin.y + cellHeight - margin};
    RECT highlight{};
    if (selected || hovered) {
        RECT measured = textRect;
        // DT_CALCRECT only measures. The width is kept from textRect, so the wrapping matches the
        // real draw below.
        DrawTextW(dc, entry.text.GetString(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        const int textHeight = measured.bottom - measured.top;
        highlight = RECT{origin.x + margin, origin.y + margin, origin.x + cellWidth - margin,
                         std::min(origin.y + textTop + textHeight + margin, origin.y + cellHeight - margin)};
        FillSolid(dc, highlight, selected ? colours.selectedFill : colours.hoverFill);
        if (selected) {
            SetDCBrushColor(dc, colours.selectedFrame);
            FrameRect(dc, &highlight, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        }
    }
    if (entry.icon) {
        const int edge = GetIconSize();
        // The icon is centred across the cell width.
        DrawIconEx(dc, origin.x + (cellWidth - edge) / 2, origin.y + Scale(LIST_ICON_TOP), entry.icon, edge, edge, 0,
                   nullptr, DI_NORMAL);
    }
    SetTextColor(dc, entry.missing ? colours.missingText : colours.text);
    DrawTextW(dc, entry.text.GetString(), -1, &textRect, LIST_TEXT_FORMAT);
    return highlight;
}

// Fills the scratch bitmap with the colour at full alpha and blends it onto the control bitmap at
// the given opacity. It does nothing for an empty area or when the scratch bitmap cannot be had.
void MyListControl::BlendFill(const RECT& area, COLORREF colour, int opacity) {
    if (IsEmptyRect(area)) return;
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (!GrowScratch(scratch, width, height)) return;
    scratch.FillRect(RECT{0, 0, width, height}, colour | kOpaque);
    AlphaBlendBitmapOpacity(&scratch, opacity, &bitmap, area.left, area.top, 0, 0, width, height);
}

// Sets the palette background before the base draw. Returns 0 when the base draw fails; otherwise
// returns 1, even when there is nothing to paint.
int MyListControl::DrawContent(bool force) {
    const ListColours& colours = GetListColours(Dark());
    color = int32_t(colours.background);
    if (!XStatic::DrawContent(force)) return 0;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (bitmap.IsEmpty() || width <= 0 || height <= 0) return 1;

    // A change in icon size throws away the cached icons so they are loaded at the new size.
    if (GetIconSize() != iconSize) {
        iconSize = GetIconSize();
        FlushIcons();
    }
    const Layout layout = GetLayout();
    // The layout can shrink after a resize or removal, so the stored offset is pulled back into
    // range here.
    scrollOffset = ClampInt(scrollOffset, 0, layout.maxScroll);

    HDC dc = bitmap.GetDC();
    if (!dc) return 1;
    // Rebuilt on every paint. The rectangles are dimmed after GDI drawing, when the bitmap is
    // handled directly.
    missingIconRects.clear();
    const int contentWidth = layout.content.right;
    const int saved = SaveDC(dc);
    // Clipping to the content width keeps entries and the drop marker out of the scroll bar
    // column.
    IntersectClipRect(dc, 0, 0, contentWidth, height);
    if (text)
        if (HFONT font = text->GetHFont()) SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colours.text);

    const int cellWidth = layout.cellWidth, cellHeight = layout.cellHeight;
    if (entries.empty()) {
        const int inset = Scale(LIST_EMPTY_TEXT_INSET);
        RECT area{inset, 0, width - inset, height};
        const wchar_t* emptyText = XLangManager::Instance().GetText(L"TEXT_EMPTY_LIST", L"TEXT");
        if (!IsEmptyRect(area) && emptyText) {
            RECT measured = area;
            DrawTextW(dc, emptyText, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
            // Centres the empty-list text vertically: top = (height - text height) / 2, never
            // below 0.
            area.top = LONG(std::max(0, (height - int(measured.bottom - measured.top)) / 2));
            SetTextColor(dc, colours.emptyText);
            DrawTextW(dc, emptyText, -1, &area, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
        }
    }

    const int iconEdge = GetIconSize(), iconTop = Scale(LIST_ICON_TOP);
    // Starts at the first row that touches the top edge. Example: scrollOffset 250, cellHeight 100
    // and 4 columns start at entry 8, drawn at y -50.
    size_t index = size_t(scrollOffset / cellHeight) * size_t(layout.columns);
    int x = 0, y = -(scrollOffset % cellHeight), column = 0;
    // Stops at the first row that begins at or below the bottom edge.
    for (; index < entries.size() && y < height; ++index) {
        const Entry& entry = entries[index];
        DrawEntry(dc, entry, POINT{x, y}, entry.selected, int(index) == hoverIndex);
        if (entry.missing)
            missingIconRects.push_back(RECT{x + (cellWidth - iconEdge) / 2, y + iconTop, x + (cellWidth + iconEdge) / 2,
                                            y + iconTop + iconEdge});
        if (++column == layout.columns) {
            column = 0;
            x = 0;
            y += cellHeight;
        } else {
            x += cellWidth;
        }
    }

    // The drop marker is a vertical bar with caps at its top and bottom. It sits on the left edge
    // of markerColumn in markerRow; a column equal to the column count puts it on the right edge
    // of the last cell. The bar and caps are clamped inside the content width.
    if (dropIndex >= 0 && !entries.empty()) {
        const int64_t rowTop = int64_t(cellHeight) * markerRow - scrollOffset;
        if (rowTop + cellHeight > 0 && rowTop < height) {
            const int w = Scale(LIST_MARKER_WIDTH), cap = Scale(LIST_MARKER_CAP), inset = Scale(LIST_MARKER_INSET);
            const int barLeft =
                ClampInt(int64_t(cellWidth) * markerColumn - w / 2, 0, std::max(0, contentWidth - w));
            const int capLeft = ClampInt(int64_t(barLeft) + w / 2 - cap / 2, 0, std::max(0, contentWidth - cap));
            const int top = int(rowTop) + inset, bottom = int(rowTop) + cellHeight - inset;
            FillSolid(dc, RECT{barLeft, top, barLeft + w, bottom}, colours.marker);
            FillSolid(dc, RECT{capLeft, top, capLeft + cap, top + w}, colours.marker);
            FillSolid(dc, RECT{capLeft, bottom - w, capLeft + cap, bottom}, colours.marker);
        }
    }
    // The DC is restored before the scroll bar is painted, so the content clip no longer hides
    // that column.
    RestoreDC(dc, saved);

    if (layout.scrollBarWidth > 0) {
        FillSolid(dc, RECT{contentWidth, 0, width, height}, colours.background);
        RECT thumb = GetThumbRect(layout);
        const int insetX = Scale(LIST_THUMB_INSET_X), insetY = Scale(LIST_THUMB_INSET_Y);
        thumb = RECT{thumb.left + insetX, thumb.top + insetY, thumb.right - insetX, thumb.bottom - insetY};
        const COLORREF thumbColour = thumbDragOffset >= 0 ? colours.thumbDragged
                                     : thumbHover         ? colours.thumbHover
                                                          : colours.thumbIdle;
        if (!IsEmptyRect(thumb)) FillSolid(dc, thumb, thumbColour);
    }
    // Pending GDI drawing is flushed before the DC is released and the pixels are touched
    // directly.
    GdiFlush();
    bitmap.ReleaseDC();

    // GDI text and fills do not set the alpha byte, so the whole bitmap is made opaque before the
    // alpha blends below.
    SetBitmapAlpha(&bitmap, RECT{0, 0, width, height}, 255);

    // Entries whose target is missing get their icon dimmed by blending the background over it.
    for (const RECT& icon : missingIconRects) BlendFill(Intersect(icon, layout.content), colours.background,
                                                        LIST_MISSING_ICON_OPACITY);

    // The band is stored in content coordinates. The clamped scroll offset is subtracted to place
    // it in the view, and it is cut to the content area. It is drawn as a translucent fill inside
    // a one-pixel-scaled opaque border.
    if (bandActive) {
        const int s = ClampInt(scrollOffset, 0, layout.maxScroll);
        RECT band{std::min(bandStart.x, bandEnd.x), std::min(bandStart.y, bandEnd.y) - s,
                  std::max(bandStart.x, bandEnd.x), std::max(bandStart.y, bandEnd.y) - s};
        band = Intersect(band, layout.content);
        if (!IsEmptyRect(band)) {
            BlendFill(band, colours.band, LIST_BAND_OPACITY);
            const int edge = Scale(1);
            const uint32_t opaqueBand = colours.band | kOpaque;
            bitmap.FillRect(RECT{band.left, band.top, band.right, band.top + edge}, opaqueBand);
            bitmap.FillRect(RECT{band.left, band.bottom - edge, band.right, band.bottom}, opaqueBand);
            bitmap.FillRect(RECT{band.left, band.top, band.left + edge, band.bottom}, opaqueBand);
            bitmap.FillRect(RECT{band.right - edge, band.top, band.right, band.bottom}, opaqueBand);
        }
    }
    return 1;
}

// Draws the pressed entry, selected, into a cell-sized 32-bit image. When more than one entry is
// selected, a badge with the count is added. Alpha is then 0 everywhere except inside the
// highlight, so only the highlight shows. Returns false, leaving no image, when the press is
// invalid or the bitmap or DC cannot be had.
bool MyListControl::BeginDragImage(POINT mouse) {
    dragImage.Destroy();
    if (pressedIndex < 0 || size_t(pressedIndex) >= entries.size()) return false;
    const Layout layout = GetLayout();
    const ListColours& colours = GetListColours(Dark());
    if (!dragImage.Create(layout.cellWidth, layout.cellHeight, 32)) return false;
    HDC dc = dragImage.GetDC();
    if (!dc) {
        dragImage.Destroy();
        return false;
    }
    const int saved = SaveDC(dc);
    if (text)
        if (HFONT font = text->GetHFont()) SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colours.text);
    FillSolid(dc, RECT{0, 0, layout.cellWidth, layout.cellHeight}, colours.background);
    const RECT highlight = DrawEntry(dc, entries[size_t(pressedIndex)], POINT{0, 0}, true, false);

    const size_t selectedCount = GetSelectedIndices().size();
    if (selectedCount > 1) {
        const int d = Scale(LIST_BADGE_DIAMETER), inset = Scale(LIST_BADGE_INSET);
        RECT badge{highlight.right - inset - d, highlight.top + inset, highlight.right - inset, highlight.top + inset + d};
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, GetStockObject(DC_BRUSH));
        SetDCBrushColor(dc, colours.badge);
        // Ellipse leaves out the right and bottom edges, hence the +1.
        Ellipse(dc, badge.left, badge.top, badge.right + 1, badge.bottom + 1);
        SetTextColor(dc, kBadgeText);
        const std::wstring number = std::to_wstring(selectedCount);
        DrawTextW(dc, number.c_str(), -1, &badge, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    RestoreDC(dc, saved);
    GdiFlush();
    dragImage.ReleaseDC();
    SetBitmapAlpha(&dragImage, RECT{0, 0, layout.cellWidth, layout.cellHeight}, 0);
    SetBitmapAlpha(&dragImage, highlight, 255);

    // The hot spot is the press point inside the pressed cell. Example: pressedIndex 5 with 4
    // columns is row 1, column 1; with 100x80 cells, a press at (130, 100) and a scroll of 40 give
    // (30, 60).
    const int64_t row = pressedIndex / layout.columns, column = pressedIndex % layout.columns;
    dragHotSpot = POINT{ClampInt(int64_t(pressPoint.x) - column * layout.cellWidth, INT_MIN, INT_MAX),
                        ClampInt(int64_t(pressPoint.y) + ClampInt(scrollOffset, 0, layout.maxScroll) -
                                     int64_t(layout.cellHeight) * row,
                                 INT_MIN, INT_MAX)};
    const POINT offset = WindowOffset();
    dragScreenPoint = POINT{offset.x + mouse.x, offset.y + mouse.y};
    if (skin && skin->hostWindow) ClientToScreen(skin->hostWindow, &dragScreenPoint);
    return true;
}

// Calling this again while the timer runs does nothing.
void MyListControl::StartAnimationTimer() {
    if (timerRunning) return;
    // Without a timer window the flag stays set: animated scrolls then stand still.
    if (skin) skin->timeMan.StartControlTimer(this, LIST_TIMER_MS);
    timerRunning = true;
}

// The timer keeps running while an item drag, a band or a scroll animation is in progress. Each
// gesture end calls this so that the last of them stops it.
void MyListControl::StopTimerWhenIdle() {
    if (!timerRunning || dragging || bandActive || scrollOffset != scrollTarget) return;
    KillTimer();
    timerRunning = false;
}

bool MyListControl::SkinHoldsCapture() const {
    return skin && skin->hostWindow && GetCapture() == skin->hostWindow;
}

// Eases toward the target by a quarter of the remaining distance, at least 1 pixel. Example: a
// distance of 100 moves 25, then 18 of the remaining 75, and so on, ending in 1-pixel steps.
void MyListControl::OnTimer(UINT_PTR) {
    if (scrollTarget != scrollOffset) {
        const int distance = scrollTarget - scrollOffset;
        int step = distance / 4;
        if (step == 0) step = distance > 0 ? 1 : -1;
        scrollOffset += step;
        hoverIndex = -1;
        Repaint();
    }
    if (bandActive) {
        if (SkinHoldsCapture())
            UpdateBand(lastMouse);
        else
            EndBand();
    } else if (dragging) {
        UpdateDropPosition(lastMouse);
    }
    StopTimerWhenIdle();
}

// Scrolls only while the point is within a quarter cell of the top or bottom edge. The step is the
// capped time since the last call times the scaled speed per second, at least 1 pixel; for
// example, 50 ms at 600 gives 30. The tick is updated on every call, even outside the edge zones.
// Returns whether the offset changed.
bool MyListControl::AutoScroll(POINT point) {
    const uint64_t now = tickSource();
    const uint64_t elapsed = now - lastAutoScrollTick;
    lastAutoScrollTick = now;
    const Layout layout = GetLayout();
    const int height = layout.content.bottom;
    int direction = 0;
    if (point.y < layout.cellHeight / 4)
        direction = -1;
    else if (point.y >= height - layout.cellHeight / 4)
        direction = 1;
    else
        return false;
    const int64_t speed = Scale(LIST_AUTOSCROLL_SPEED);
    const int64_t step = std::max<int64_t>(1, int64_t(std::min(elapsed, LIST_AUTOSCROLL_MAX_ELAPSED)) * speed / 1000);
    const int offset = ClampInt(int64_t(ClampInt(scrollOffset, 0, layout.maxScroll)) + direction * step, 0,
                                layout.maxScroll);
    const bool changed = offset != scrollOffset;
    // Target and offset are set together, so this scroll is never animated.
    scrollTarget = scrollOffset = offset;
    if (changed) {
        hoverIndex = -1;
        Repaint();
    }
    return changed;
}

// Moves the band's end to the clamped point in content coordinates. It then recomputes every
// entry: an entry is selected if it was in the saved selection or if its cell, shrunk by the cell
// margin, overlaps the band. Entries the band no longer covers lose their selection unless they
// were saved.
void MyListControl::UpdateBand(POINT point) {
    AutoScroll(point);
    const Layout layout = GetLayout();
    bandEnd = POINT{ClampInt(point.x, 0, layout.content.right),
                    ClampInt(int64_t(ClampInt(point.y, 0, layout.content.bottom)) + scrollOffset, INT_MIN, INT_MAX)};
    const RECT band{std::min(bandStart.x, bandEnd.x), std::min(bandStart.y, bandEnd.y), std::max(bandStart.x, bandEnd.x),
                    std::max(bandStart.y, bandEnd.y)};
    const int shrink = Scale(LIST_CELL_MARGIN);
    for (size_t i = 0; i < entries.size(); ++i) {
        const int64_t row = int64_t(i) / layout.columns, column = int64_t(i) % layout.columns;
        const RECT cell{ClampInt(column * layout.cellWidth + shrink, INT_MIN, INT_MAX),
                        ClampInt(row * layout.cellHeight + shrink, INT_MIN, INT_MAX),
                        ClampInt((column + 1) * layout.cellWidth - shrink, INT_MIN, INT_MAX),
                        ClampInt((row + 1) * layout.cellHeight - shrink, INT_MIN, INT_MAX)};
        const bool saved = i < bandSavedSelection.size() && bandSavedSelection[i];
        entries[i].selected = saved || !IsEmptyRect(Intersect(cell, band));
    }
    Repaint();
}

int MyListControl::UpdateDropPosition(POINT point) {
    const bool scrolled = AutoScroll(point);
    const Layout layout = GetLayout();
    const int64_t count = int64_t(entries.size());
    int64_t index = 0, row = 0, column = 0;
    if (count > 0) {
        const int height = layout.content.bottom;
        // Points above or below the content map to the first or last visible row.
        const int y = height < 2 ? 0 : ClampInt(point.y, 0, height - 1);
        const int s = ClampInt(scrollOffset, 0, layout.maxScroll);
        // Rounds to the nearest cell boundary. Example: with cellWidth 100, x 160 gives column 2,
        // the gap before the third cell.
        column = ClampInt((int64_t(point.x) + layout.cellWidth / 2) / layout.cellWidth, 0, layout.columns);
        row = (int64_t(y) + s) / layout.cellHeight;
        index = row * layout.columns + column;
        // A drop past the last entry becomes count, and the marker goes just after the last entry,
        // on that entry's row.
        if (index >= count) {
            index = count;
            row = (count - 1) / layout.columns;
            column = (count - 1) % layout.columns + 1;
        }
    }
    // A scroll forces a repaint even when the marker stayed in the same place.
    if (scrolled || index != dropIndex || row != markerRow || column != markerColumn) {
        dropIndex = int(index);
        markerRow = int(row);
        markerColumn = int(column);
        Repaint();
    }
    return int(index);
}

void MyListControl::EndBand() {
    bandActive = false;
    bandSavedSelection.clear();
    StopTimerWhenIdle();
    if (SkinHoldsCapture()) ReleaseCapture();
    Repaint();
}

// Resets every item-press and drag field. A repaint happens only when a drop marker was showing,
// and the capture is released last.
void MyListControl::EndItemDrag() {
    pressedIndex = -1;
    dragging = false;
    dragWindow.Destroy();
    dragImage.Destroy();
    StopTimerWhenIdle();
    if (dropIndex >= 0) {
        dropIndex = -1;
        Repaint();
    }
    if (SkinHoldsCapture()) ReleaseCapture();
}

// A band is undone by restoring the saved selection. Returns true when a band or an actual drag
// was cancelled; a plain press that had not started dragging returns false.
bool MyListControl::CancelGesture() {
    if (bandActive) {
        for (size_t i = 0; i < entries.size() && i < bandSavedSelection.size(); ++i)
            entries[i].selected = bandSavedSelection[i];
        EndBand();
        return true;
    }
    if (pressedIndex >= 0) {
        const bool wasDragging = dragging;
        EndItemDrag();
        return wasDragging;
    }
    return false;
}
