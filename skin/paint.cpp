// Painting: dirty rectangles are merged, widened by the controls that must be drawn whole, and
// composed into the layers of the top-level controls; the host window's WM_PAINT then copies
// the layers to the screen. Each control keeps its content in its own bitmap (DrawContent);
// composition only blends stored bitmaps.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/blend.h"
#include "image/blur.h"
#include "image/draw.h"
#include "skin/skin.h"
#include "skin/textpart.h"

namespace {

// Returns false when the rectangles do not overlap, including when they only share an edge.
// Callers chain calls with the same RECT as output and input, so each step narrows the area
// further.
bool Intersect(RECT& out, const RECT& a, const RECT& b) { return IntersectRect(&out, &a, &b) != 0; }

// Moves a rectangle from skin coordinates into a bitmap's own coordinates when given minus that
// bitmap's origin: {110,50,200,80} with the target at (100,40) becomes {10,10,100,40}.
RECT Offset(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Largest inset magnitude painting uses: added to a coordinate the layout keeps within 2^30,
// it stays inside 32 bits.
constexpr float kMaxPaintInset = float(1 << 28);

// Insets truncated to whole pixels, as the layout uses them, and saturated (NaN counts as 0).
RECT InsetsOf(const XAlignInsets& insets) {
    // Clamping happens before the int conversion, so infinities and huge floats become ±2^28
    // rather than an out-of-range cast. The cast truncates toward zero: 2.9 gives 2 and -2.9 gives
    // -2.
    const auto pixels = [](float value) {
        if (std::isnan(value)) return 0;
        return int(std::clamp(value, -kMaxPaintInset, kMaxPaintInset));
    };
    return RECT{pixels(insets.left), pixels(insets.top), pixels(insets.right), pixels(insets.bottom)};
}

// A control without an align node always counts as hidden.
bool IsShown(const AControlBase* control) {
    return control->alignNode && control->alignNode->spec.show;
}

// UnionRect returns outer unchanged only when inner adds nothing to it, so an empty inner also
// counts as contained.
bool Contains(const RECT& outer, const RECT& inner) {
    RECT both;
    UnionRect(&both, &outer, &inner);
    return EqualRect(&both, &outer) != 0;
}

// Draws the control's text into target, which lies at targetRect; clip in skin coordinates.
void DrawControlText(AControlBase* control, XBitmap* target, const RECT& targetRect,
                     const RECT& clip, int alpha) {
    // Both the text part and the align node are required, because the margins and padding come
    // from the align spec.
    if (!control->text || !control->alignNode) return;
    const XAlignSpec& spec = control->alignNode->spec;
    const RECT margin = InsetsOf(spec.textMargin);
    // The text box is the control's rectangle shrunk by the margin. With rect {100,40,300,80},
    // margins 4/2/4/2 and the target at (100,40), the next line yields {4,2,196,38}.
    RECT textRect{control->rect.left + margin.left, control->rect.top + margin.top,
                  control->rect.right - margin.right, control->rect.bottom - margin.bottom};
    textRect = Offset(textRect, -targetRect.left, -targetRect.top);
    // The clip is moved by the same offset so that text box and clip share the target's
    // coordinates.
    const RECT textClip = Offset(clip, -targetRect.left, -targetRect.top);
    // A control without settings always draws left-to-right.
    const bool rtl = control->settings && control->settings->rightToLeft;
    control->text->Draw(target, textRect, &textClip, InsetsOf(spec.textPadding),
                        control->textEnabled, control->hover, alpha, rtl ? 1 : 0);
}

// "max" composition: colours blend by source alpha, the target keeps the larger alpha.
void ComposeMax(const XBitmap* source, int sx, int sy, XBitmap* target, int dx, int dy, int w,
                int h) {
    // When there is nothing to copy, nothing is drawn.
    if (!XBitmap::ClipBlitRect(source, target, dx, dy, sx, sy, w, h)) return;
    for (int y = 0; y < h; ++y) {
        // Row offsets are computed in 64 bits so that y × stride cannot overflow int on tall
        // bitmaps. Pixels are 4 bytes each, with alpha in byte 3.
        const uint8_t* s = source->pixels + int64_t(sy + y) * source->stride + int64_t(sx) * 4;
        uint8_t* t = target->pixels + int64_t(dy + y) * target->stride + int64_t(dx) * 4;
        for (int x = 0; x < w; ++x, s += 4, t += 4) {
            const int sa = s[3];
            // With s=200, t=100 and sa=128, the colour is (25600+12700)/255 = 150.
            for (int c = 0; c < 3; ++c) t[c] = uint8_t((s[c] * sa + t[c] * (255 - sa)) / 255);
            // Because the larger alpha is kept, a faint source never lowers the coverage a target
            // already has.
            t[3] = uint8_t(std::max<int>(t[3], sa));
        }
    }
}

// Partial opacity without a blend mode: the source alpha scaled by alpha, blended over the
// target's own alpha.
void ComposeOpacity(const XBitmap* source, int sx, int sy, XBitmap* target, int dx, int dy, int w,
                    int h, int alpha) {
    if (!XBitmap::ClipBlitRect(source, target, dx, dy, sx, sy, w, h)) return;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = source->pixels + int64_t(sy + y) * source->stride + int64_t(sx) * 4;
        uint8_t* p = target->pixels + int64_t(dy + y) * target->stride + int64_t(dx) * 4;
        for (int x = 0; x < w; ++x, s += 4, p += 4) {
            // m is the source alpha scaled by the opacity (0..65025). Values of 255 or less mean
            // under one unit after the shift, so such pixels are left untouched. With sa=200 and
            // alpha=128, m=25600 and t=100.
            const int m = s[3] * alpha;
            if (m <= 255) continue;
            const int t = m >> 8;
            const int ta = p[3];
            // A fully transparent target takes the source colour outright, with the scaled alpha.
            if (ta == 0) {
                p[0] = s[0];
                p[1] = s[1];
                p[2] = s[2];
                p[3] = uint8_t(t);
            } else if (ta == 255) {
                // For an opaque target this is a linear blend weighted t/256, and its alpha stays
                // 255. With p=0, s=200 and t=100 the result is 78.
                for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * 256 + (s[c] - p[c]) * t) >> 8);
            } else {
                // k is the source's share of the combined coverage, scaled to 256. With t=100 and
                // ta=128: the denominator is 100+78=178, so k=143, and the new alpha is
                // 128+50=178.
                const int k = (t * 256) / (t + ((256 - t) * ta >> 8));
                for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * 256 + (s[c] - p[c]) * k) >> 8);
                p[3] = uint8_t(ta + ((256 - ta) * t >> 8));
            }
        }
    }
}

}  // namespace

// --- The skin's repaint ------------------------------------------------------------------------

void XXSkin::ProcessInvalidate() {
    // Pending realignment runs first, so the control rectangles used below are current.
    if (!realignQueue.empty()) ProcessPendingAlign();
    while (!dirtyRects.empty()) {
        RECT dirty = dirtyRects.front();
        dirtyRects.erase(dirtyRects.begin());
        // One pass: whatever overlaps the growing rectangle joins it.
        for (auto it = dirtyRects.begin(); it != dirtyRects.end();) {
            RECT common;
            // A queued rectangle passed before the union grew is not revisited here. It stays
            // queued and a later round of the outer loop takes it. Rectangles that only touch
            // edges stay separate.
            if (Intersect(common, *it, dirty)) {
                UnionRect(&dirty, &dirty, &*it);
                it = dirtyRects.erase(it);
            } else {
                ++it;
            }
        }
        // Widens the area to the whole rectangle of each shown control that must be redrawn
        // entirely.
        ExtendDirtyRect(root, dirty);

        // The top-level list is rebuilt each round, after any realignment.
        const std::vector<AControlBase*>& list = BuildTopLevelList();
        for (AControlBase* control : list) {
            RECT area;
            if (!Intersect(area, control->rect, dirty)) continue;
            // A control flagged to clear loses its whole layer, so the whole control must be
            // recomposed; a partial pass would leave the rest blank.
            if (control->clearTopLevel && !control->layer.IsEmpty()) {
                control->layer.Fill(0);
                area = control->rect;
            }
            // The area can be empty only when a cleared control's own rectangle is empty.
            if (IsRectEmpty(&area)) continue;
            // The layer lies at the control's rectangle, so that rectangle serves as both the
            // target origin and the clip.
            control->Compose(area, &control->layer, control->rect, control->rect);
        }

        // The window is mirrored under right-to-left: invalidate the mirrored columns.
        if (skinSettings.rightToLeft) {
            // Example: with a width of 800, columns 100..250 become 550..700.
            const int width = rect.right - rect.left;
            const RECT mirrored{width - dirty.right, dirty.top, width - dirty.left, dirty.bottom};
            dirty = mirrored;
        }
        // FALSE leaves the background unerased; the host's WM_PAINT later copies the layers over
        // this area.
        if (hostWindow) {
            ::InvalidateRect(hostWindow, &dirty, FALSE);
            // While the root skin holds capture, the window is painted at once instead of waiting
            // for the message queue.
            if (GetRootSkin()->captureFlag) UpdateWindow(hostWindow);
        }
    }
}

// Visits every descendant, including those under hidden parents. Because dirty grows in place,
// later siblings are tested against the enlarged rectangle.
void XXSkin::ExtendDirtyRect(AControlBase* control, RECT& dirty) {
    if (!control) return;
    for (AControlBase* child : control->children) {
        RECT common;
        const bool touched = IsShown(child) && Intersect(common, child->rect, dirty);
        // Blurred controls, partly transparent controls and controls with non-empty text are the
        // cases drawn as a whole.
        const bool whole = (child->blur != 0 || child->alpha < 255) ||
                           (child->text && !child->text->GetText().IsEmpty());
        if (touched && whole) UnionRect(&dirty, &dirty, &child->rect);
        ExtendDirtyRect(child, dirty);
    }
}

void XXSkin::Update() {
    // Repaint runs on the root skin, so a child skin's invalidations are processed in the root's
    // queue.
    XXSkin* rootSkin = GetRootSkin();
    rootSkin->ProcessInvalidate();
}

void XXSkin::RedrawAll() {
    // The tree is redrawn first, then fully invalidated. A child skin hands processing to its
    // parent's Update, which reaches the root.
    root->RedrawTree();
    root->Invalidate();
    if (childFlag && parentSkin)
        parentSkin->Update();
    else
        ProcessInvalidate();
}

// --- Composition of one control -----------------------------------------------------------------

int AControlBase::Paint(const RECT* dirty, XBitmap* target, const RECT& targetRect,
                        const RECT* clip) {
    // A 0 result tells Compose to skip the control's children as well.
    if (!dirty || !clip) return 0;
    return PaintTo(*dirty, &bitmap, rect, target, targetRect, *clip, 255, true);
}

// Searches depth first. A containing child that is not itself opaque may still be covered by one
// of its own descendants.
bool AControlBase::IsCoveredByOpaqueChild(const RECT& area) const {
    for (const AControlBase* child : children) {
        if (!Contains(child->rect, area)) continue;
        if (!child->drawsNothing && !IsRectEmpty(&child->rect) && IsShown(child) && child->opaque &&
            child->alpha == 255)
            return true;
        if (child->IsCoveredByOpaqueChild(area)) return true;
    }
    return false;
}

void AControlBase::Compose(const RECT& dirty, XBitmap* target, const RECT& targetRect,
                           const RECT& clip) {
    if (IsRectEmpty(&rect) || !target || target->IsEmpty()) return;
    // The area to repaint is target ∩ control ∩ clip ∩ dirty; if it is empty, nothing is drawn.
    RECT area;
    if (!Intersect(area, targetRect, rect) || !Intersect(area, area, clip) ||
        !Intersect(area, area, dirty))
        return;

    if (alpha == 255) {
        // An opaque descendant that covers the whole dirty rectangle makes drawing the control's
        // own bitmap pointless.
        if (!IsCoveredByOpaqueChild(dirty)) {
            if (Paint(&dirty, target, targetRect, &area) == 0) return;
        }
        // Children are clipped to this control's visible area.
        for (AControlBase* child : children) child->Compose(dirty, target, targetRect, area);
    } else if (!textOnly || !children.empty()) {
        // Partial opacity goes through the layer; without one the control and its children are not
        // drawn.
        if (layer.IsEmpty()) return;
        RECT part;
        Intersect(part, targetRect, rect);
        // A top-level control clears only its visible part, moved into layer coordinates. A child
        // skin clears the whole layer. Any other layer is drawn over as it stands.
        if (topLevel) {
            layer.FillRect(Offset(part, -rect.left, -rect.top), 0);
        } else if (isChildSkin) {
            layer.Fill(0);
        }
        // The content goes into the layer at full opacity. Text goes in too, unless alphaText
        // defers it so it can be drawn on the target with the control's alpha.
        PaintTo(rect, &bitmap, rect, &layer, rect, area, 255, !alphaText);
        // The layer lies at the control's rectangle for its children.
        for (AControlBase* child : children) child->Compose(dirty, &layer, rect, area);
        // A top-level control that is not a child skin stays in its layer for the host's WM_PAINT.
        // Every other layer is blended into the target with the control's alpha.
        if (!topLevel || isChildSkin) PaintTo(part, &layer, rect, target, targetRect, area, alpha, false);
        if (alphaText) DrawControlText(this, target, targetRect, area, alpha);
    } else {
        // A text-only control without children draws just its text, directly, with its alpha.
        if (topLevel && !layer.IsEmpty()) layer.Fill(0);
        DrawControlText(this, target, targetRect, area, alpha);
    }

    // Debug frames: margin box green, padding box blue, the rectangle red.
    if (alignNode && (debug || (skin && skin->debugFlag))) {
        const XAlignSpec& spec = alignNode->spec;
        RECT r = Offset(rect, -targetRect.left, -targetRect.top);
        // The right and bottom edges are pulled in by one so that the frame lies inside the
        // rectangle.
        r.right -= 1;
        r.bottom -= 1;
        const RECT m = InsetsOf(spec.margin), p = InsetsOf(spec.padding);
        target->DrawRect(RECT{r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom},
                         0xFF00FF00);
        target->DrawRect(RECT{r.left + p.left, r.top + p.top, r.right - p.right, r.bottom - p.bottom},
                         0xFFFF0000);
        target->DrawRect(r, 0xFF0000FF);
    }
}

int AControlBase::PaintTo(const RECT& dirty, XBitmap* source, const RECT& sourceRect,
                          XBitmap* target, const RECT& targetRect, const RECT& clip, int opacity,
                          bool withText) {
    // Drawing a bitmap onto itself, or drawing the root (no parent), counts as done. Only an empty
    // area returns 0.
    if (source == target || !parent) return 1;
    RECT area;
    if (!Intersect(area, sourceRect, dirty) || !Intersect(area, area, targetRect) ||
        !Intersect(area, area, clip))
        return 0;
    const RECT local = Offset(area, -targetRect.left, -targetRect.top);
    // The source offset is where the area starts inside the source. It cannot be negative because
    // the area lies within sourceRect.
    const int sx = std::max<int>(0, area.left - sourceRect.left);
    const int sy = std::max<int>(0, area.top - sourceRect.top);
    const int w = area.right - area.left, h = area.bottom - area.top;

    if (!drawsNothing) {
        // The blur acts on what the target already holds beneath the control's padding box, before
        // the control's bitmap is blended on top. Its strength is scaled by alpha: a blur of 10 at
        // alpha 128 gives 10×128/255 = 5.
        if (blurApplies && blur != 0 && alignNode && !topLevel) {
            const RECT pad = InsetsOf(alignNode->spec.padding);
            const int bw = w - pad.left - pad.right, bh = h - pad.top - pad.bottom;
            if (bw >= 1 && bh >= 1) {
                // An empty target ends painting before the blur, content and text.
                if (!target || target->IsEmpty()) return 1;
                const int strength = blur * alpha / 255;
                if (blurRound != 0)
                    BlurBitmapRectEx(target, strength, blurRound, local.left + pad.left,
                                     local.top + pad.top, bw, bh);
                else
                    BlurBitmapRect(target, strength, local.left + pad.left, local.top + pad.top, bw,
                                   bh, false);
            }
        }
        if (!textOnly && source && target && source->bitsPerPixel == 32 &&
            target->bitsPerPixel == 32) {
            if (target->IsEmpty()) return 1;
            // Blending uses one thread unless the settings supply a count; the reduced build
            // always uses one.
            int threads = 1;
#if !TOVIK_REDUCED
            if (settings) threads = settings->blendThreads;
#endif
            // The first matching case wins. Composition modes 1 and 2 at full opacity come first,
            // then a full-opacity copy of the control's own bitmap into its own layer, then any
            // blend mode, then a plain blend, then partial opacity.
            if (opacity == 255 && alphaComposition == 1) {
                AlphaBlendBitmap(source, target, local.left, local.top, sx, sy, w, h);
            } else if (opacity == 255 && alphaComposition == 2) {
                ComposeMax(source, sx, sy, target, local.left, local.top, w, h);
            } else if (opacity == 255 && source == &bitmap && target == &layer) {
                XBitmap::Draw(source, target, local.left, local.top, sx, sy, w, h, false);
            } else if (blendMode != 0) {
                // Only the block of the source that matches the repainted part.
                AlphaBlendBitmapRectParallel(blendMode, threads, source, sx, sy, w, h, target,
                                             opacity, local.left, local.top);
            } else if (opacity == 255) {
                AlphaBlendBitmap(source, target, local.left, local.top, sx, sy, w, h);
            } else {
                ComposeOpacity(source, sx, sy, target, local.left, local.top, w, h, opacity);
            }
        }
    }
    // Text is drawn at full alpha even when drawsNothing or textOnly skipped the bitmap.
    if (withText && text && alignNode && target && !target->IsEmpty())
        DrawControlText(this, target, targetRect, clip, 255);
    return 1;
}
