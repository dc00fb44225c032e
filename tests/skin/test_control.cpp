// The control base: common attributes, rectangles and buffers, opacity, hit tests, the
// dirty-rectangle queue and reference counts.
#include <gtest/gtest.h>

#include <string>

#include "skin/builtin_controls.h"
#include "skin/skin.h"
#include "skin/textpart.h"
#include "tests/skin/skin_test_util.h"

namespace {

// A skin loaded from a one-document folder.
struct OneDocument {
    // The body is wrapped by SkinDocument, written as skin.xml and loaded. A failed load only
    // leaves ok false, so tests check ok before touching children.
    explicit OneDocument(const std::string& body, XSkinSettings settings = XSkinSettings()) {
        folder.Write(L"skin.xml", SkinDocument(body));
        ok = loaded.Load(folder.Folder(), L"skin.xml", settings);
    }
    // at() throws std::out_of_range for a missing child instead of reading past the list.
    AControlBase* Child(size_t i) { return loaded.skin.children.at(i); }
    // Members are destroyed in reverse order, so loaded goes before folder.
    SkinFolder folder;
    LoadedSkin loaded;
    bool ok = false;
};

TEST(SkinControl, UnnamedControlsCountUpAcrossSkins) {
    OneDocument first("<Static/>\n<Static Name=\"named\"/>\n<Static/>\n");
    ASSERT_TRUE(first.ok);
    OneDocument second("<Button/>\n");
    ASSERT_TRUE(second.ok);
    const XString a = first.Child(0)->name, b = first.Child(2)->name, c = second.Child(0)->name;
    // Unnamed controls get "NonameControl-" plus a counter that carries on across skins and skips
    // named controls. The third child gets n + 1 even though a named control sits between, and the
    // next skin's first button gets n + 2.
    ASSERT_EQ(a.Find(L"NonameControl-"), 0);
    // 14 is the length of "NonameControl-", so Mid(14) leaves just the number.
    const int n = _wtoi(a.Mid(14));
    EXPECT_STREQ(b, FormatString(L"NonameControl-%d", n + 1));
    EXPECT_STREQ(c, FormatString(L"NonameControl-%d", n + 2));
    EXPECT_STREQ(first.Child(1)->name, L"named");
}

TEST(SkinControl, CommonAttributes) {
    OneDocument doc(
        "<Static Debug=\"true\" Alt=\"Alt text\" ResizeImageWithDPI=\"0\" TabStop=\"1\" "
        "Enable=\"false\" IgnoreMouseEvent=\"true\" AutoHideTooltip=\"0\" AlphaText=\"1\" "
        "Blur=\"4\" BlurRound=\"2\" BlendMode=\"multiply\" ClearTopLevel=\"true\" Cursor=\"IDC_HAND\"/>\n"
        "<Static Blur=\"0\" BlurRound=\"5\" AlphaComposition=\"max\"/>\n"
        "<Static BlurRound=\"5\" AlphaComposition=\"Add\"/>\n"
        "<Static AlphaComposition=\"add\" Text=\"hello\"/>\n");
    ASSERT_TRUE(doc.ok) << doc.loaded.Error().GetString();
    AControlBase* c = doc.Child(0);
    EXPECT_TRUE(c->debug);
    EXPECT_EQ(c->alt, L"Alt text");
    EXPECT_EQ(c->resizeImageWithDPI, 0);
    EXPECT_TRUE(c->tabStop);
    // Enable="false" clears text enabling as well as enabled.
    EXPECT_EQ(c->enabled, 0);
    EXPECT_EQ(c->textEnabled, 0);
    EXPECT_TRUE(c->ignoreMouse);
    EXPECT_FALSE(c->autoHideTooltip);
    EXPECT_TRUE(c->alphaText);
    EXPECT_EQ(c->blur, 4);
    EXPECT_EQ(c->blurRound, 2);
    EXPECT_EQ(c->blendMode, 2);
    EXPECT_TRUE(c->clearTopLevel);
    EXPECT_EQ(c->cursor, LoadCursorW(nullptr, IDC_HAND));
    // Without a Text attribute there is no text part at all, not an empty one.
    EXPECT_EQ(c->text, nullptr);
    // The control records its source line. The first body line is 4, after the lines SkinDocument
    // puts before the body.
    EXPECT_EQ(c->line, 4);
    // Blur="0" still counts as given, so BorderRound-style rounding from BlurRound 5 is kept.
    EXPECT_EQ(doc.Child(1)->blurRound, 5);
    EXPECT_EQ(doc.Child(1)->alphaComposition, 2);
    EXPECT_EQ(doc.Child(2)->blurRound, 0);   // BlurRound is read only with Blur
    EXPECT_EQ(doc.Child(2)->alphaComposition, 0);
    // AlphaComposition is case-sensitive: "max" gives 2, "add" gives 1, and "Add" falls back to 0.
    EXPECT_EQ(doc.Child(3)->alphaComposition, 1);
    ASSERT_NE(doc.Child(3)->text, nullptr);
    EXPECT_EQ(doc.Child(3)->GetText(), L"hello");
}

TEST(SkinControl, Borders) {
    XSkinSettings settings;
    settings.dpi = 144;
    OneDocument doc("<Static BorderColor=\"#ff0000\" BorderRound=\"4\"/>\n"
                    "<Static BorderWidth=\"2\"/>\n"
                    "<Static BorderRound=\"4\"/>\n"
                    "<Static BorderWidth=\"2\" BorderColor=\"blue\" BorderRound=\"4\"/>\n",
                    settings);
    ASSERT_TRUE(doc.ok);
    // At 144 DPI a color alone gives an unscaled 1-pixel border, while BorderWidth 2 becomes 3 and
    // BorderRound 4 becomes 6. Colors carry an opaque alpha byte above COLORREF order, so red is
    // 0xFF0000FF, blue is 0xFFFF0000 and a width with no color gives opaque black. BorderRound
    // with neither width nor color leaves no border and drops the rounding too.
    EXPECT_EQ(doc.Child(0)->borderWidth, 1);
    EXPECT_EQ(doc.Child(0)->borderColor, 0xFF0000FFu);
    EXPECT_EQ(doc.Child(0)->borderRound, 6);
    EXPECT_EQ(doc.Child(1)->borderWidth, 3);
    EXPECT_EQ(doc.Child(1)->borderColor, 0xFF000000u);
    EXPECT_EQ(doc.Child(2)->borderWidth, 0);
    EXPECT_EQ(doc.Child(2)->borderRound, 0);
    EXPECT_EQ(doc.Child(3)->borderColor, 0xFFFF0000u);
}

// An Alpha attribute is kept in the range the blending takes, as SetAlpha keeps it.
TEST(SkinControl, AlphaIsClampedAtLoadAndBySetAlpha) {
    OneDocument doc("<Static Alpha=\"300\"/>\n<Static Alpha=\"-5\"/>\n<Static Alpha=\"128\"/>\n"
                    "<Static Alpha=\"0\"/>\n");
    ASSERT_TRUE(doc.ok);
    // 300 is clamped to 255 and -5 to 0.
    EXPECT_EQ(doc.Child(0)->alpha, 255);
    EXPECT_EQ(doc.Child(1)->alpha, 0);
    EXPECT_EQ(doc.Child(2)->alpha, 128);
    EXPECT_EQ(doc.Child(3)->alpha, 0);

    AControlBase* control = doc.Child(2);
    control->drawsNothing = true;
    // SetAlpha clamps the same way loading does, and it also clears drawsNothing.
    control->SetAlpha(300);
    EXPECT_EQ(control->alpha, 255);
    EXPECT_FALSE(control->drawsNothing);
    control->SetAlpha(-5);
    EXPECT_EQ(control->alpha, 0);
    control->SetAlpha(1);
    EXPECT_EQ(control->alpha, 1);
}

TEST(SkinControl, SetRectTakesAndGrowsBuffers) {
    OneDocument doc("<Static Color=\"red\"/>\n");
    ASSERT_TRUE(doc.ok);
    AControlBase* control = doc.Child(0);
    control->topLevel = false;
    // A 10001 x 10001 rectangle is refused and the rect keeps its old value. The same width with
    // height 10000 is accepted at the end.
    control->SetRect(RECT{0, 0, 10001, 10001});
    EXPECT_EQ(control->rect.right, 0);
    control->SetRect(RECT{0, 0, 40, 30});
    // An opaque control gets a back buffer sized to its rectangle but no layer.
    EXPECT_EQ(control->bitmap.width, 40);
    EXPECT_EQ(control->bitmap.height, 30);
    EXPECT_EQ(control->layer.pixels, nullptr);
    control->SetRect(RECT{5, 5, 25, 20});
    EXPECT_EQ(control->bitmap.width, 40);   // buffers only grow
    control->SetAlpha(100);                 // partial opacity needs a layer
    // The layer is sized to the current 20-wide rectangle, not to the larger 40-wide buffer.
    EXPECT_EQ(control->layer.width, 20);
    control->SetRect(RECT{0, 0, 10001, 10000});
    EXPECT_EQ(control->rect.right, 10001);

    // This is the same control as before. With drawsNothing set, SetRect does not allocate a
    // buffer again after Destroy.
    AControlBase* nothing = doc.Child(0);
    nothing->drawsNothing = true;
    nothing->bitmap.Destroy();
    nothing->SetRect(RECT{0, 0, 50, 50});
    EXPECT_EQ(nothing->bitmap.pixels, nullptr);
}

TEST(SkinControl, ChildFromPointPrefersTheLaterChild) {
    OneDocument doc("<Static Name=\"under\"/>\n<Static Name=\"over\"/>\n"
                    "<Static Name=\"hidden\" Show=\"false\"/>\n<Static Name=\"deaf\" IgnoreMouseEvent=\"1\"/>\n");
    ASSERT_TRUE(doc.ok);
    // Statics take no input unless enabled.
    for (int i = 0; i < 4; ++i) doc.Child(i)->enabled = 1;
    for (int i = 0; i < 4; ++i) doc.Child(i)->SetRect(RECT{0, 0, 100, 100});
    // Writing rect directly moves "over" to 50..150 without touching its buffers.
    doc.Child(1)->rect = RECT{50, 50, 150, 150};
    AControlBase* root = &doc.loaded.skin;
    // Children are searched from last to first, so the later sibling wins where rectangles
    // overlap. Hidden children are skipped, and a child that ignores the mouse is found only when
    // the second argument is true.
    EXPECT_EQ(root->ChildFromPoint(POINT{60, 60}, false)->name, L"over");
    EXPECT_EQ(root->ChildFromPoint(POINT{10, 10}, false)->name, L"under");
    EXPECT_EQ(root->ChildFromPoint(POINT{10, 10}, true)->name, L"deaf");
    EXPECT_EQ(root->ChildFromPoint(POINT{500, 500}, false), nullptr);
    root->inputAllowed = false;
    // With inputAllowed cleared on the root, nothing is found even when ignoring children are
    // included.
    EXPECT_EQ(root->ChildFromPoint(POINT{10, 10}, true), nullptr);
    root->inputAllowed = true;

    doc.Child(1)->ncHitTest = HTCAPTION;
    doc.Child(3)->ncHitTest = HTCLIENT;
    // The qualified call skips any XXSkin override. (120,120) lies only inside "over". At (10,10)
    // the answer comes from "deaf" even though it ignores the mouse, and a point over no child
    // gives XCONTROL_NO_HITTEST.
    EXPECT_EQ(root->AControlBase::OnNcHitTest(POINT{120, 120}), HTCAPTION);
    EXPECT_EQ(root->AControlBase::OnNcHitTest(POINT{10, 10}), HTCLIENT);
    EXPECT_EQ(root->AControlBase::OnNcHitTest(POINT{500, 500}), XCONTROL_NO_HITTEST);
}

TEST(SkinControl, DirtyRectanglesQueueOnce) {
    OneDocument doc("<Static/>\n<Static/>\n");
    ASSERT_TRUE(doc.ok);
    XXSkin& skin = doc.loaded.skin;
    // OnSize gives the root a 200 x 100 rectangle, which bounds the dirty rectangles below.
    // Anything already queued is cleared so the counts start at zero.
    skin.OnSize(200, 100);
    skin.dirtyRects.clear();
    AControlBase* a = doc.Child(0);
    AControlBase* b = doc.Child(1);
    a->SetRect(RECT{0, 0, 50, 50});
    b->SetRect(RECT{50, 0, 100, 50});
    a->Invalidate();
    a->Invalidate();
    // Invalidating the same control twice queues only one rectangle.
    EXPECT_EQ(skin.dirtyRects.size(), 1u);
    b->Invalidate();
    EXPECT_EQ(skin.dirtyRects.size(), 2u);
    MSG msg;
    int posted = 0;
    while (PeekMessageW(&msg, skin.messageWindow, WM_XSKIN_INVALIDATE, WM_XSKIN_INVALIDATE, PM_REMOVE)) ++posted;
    EXPECT_EQ(posted, 1);

    // ProcessInvalidate empties the queue. After that, a rectangle outside the root or with zero
    // width is not queued.
    skin.ProcessInvalidate();
    b->SetRect(RECT{300, 300, 400, 400});   // outside the root rectangle
    b->Invalidate();
    b->SetRect(RECT{10, 10, 10, 40});      // empty
    b->Invalidate();
    EXPECT_TRUE(skin.dirtyRects.empty());
}

TEST(SkinControl, ReferencesAndRelease) {
    XSkinSettings settings;
    auto* control = new XBasicControl(&settings);
    // A new control starts with no references, so the first AddRef returns 1.
    EXPECT_EQ(control->AddRef(), 1u);
    EXPECT_EQ(control->AddRef(), 2u);
    EXPECT_EQ(control->Release(), 1u);
    void* out = reinterpret_cast<void*>(1);
    // Even IUnknown is refused, and the out pointer is set to null on refusal.
    EXPECT_EQ(control->QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The last Release brings the count to 0, and the control is not deleted afterwards.
    EXPECT_EQ(control->Release(), 0u);
}

TEST(SkinControl, SetTextMakesATextPart) {
    OneDocument doc("<Static/>\n");
    ASSERT_TRUE(doc.ok);
    AControlBase* control = doc.Child(0);
    // With no text part, GetText returns an empty string.
    EXPECT_EQ(control->GetText(), L"");
    // SetText creates the text part on demand and returns 1.
    EXPECT_EQ(control->SetText(L"new text"), 1);
    ASSERT_NE(control->text, nullptr);
    EXPECT_EQ(control->GetText(), L"new text");
    EXPECT_EQ(control->SetBold(true), 1);
    EXPECT_EQ(control->text->desc.bold, 1);
    EXPECT_EQ(doc.Child(0)->SetUnderline(false), 1);
    // Reset drops the text part, after which the font setters return 0.
    control->Reset();
    EXPECT_EQ(control->text, nullptr);
    EXPECT_EQ(control->SetBold(true), 0);
}

TEST(SkinControl, ShowAndHideMarkTheLayoutNode) {
    OneDocument doc("<Static/>\n");
    ASSERT_TRUE(doc.ok);
    XXSkin& skin = doc.loaded.skin;
    AControlBase* control = doc.Child(0);
    skin.realignQueue.clear();
    control->SetShow(false);
    // SetShow writes into the layout node's spec and queues the control for realignment.
    EXPECT_EQ(control->alignNode->spec.show, 0);
    ASSERT_EQ(skin.realignQueue.size(), 1u);
    EXPECT_EQ(skin.realignQueue[0], control);
    control->SetPosition(1, 2, 3, 4);
    EXPECT_EQ(control->alignNode->spec.left, 1.0f);
    EXPECT_EQ(control->alignNode->spec.height, 4.0f);
    EXPECT_EQ(skin.realignQueue.size(), 1u);   // the same control is queued once in a row
}

}  // namespace
