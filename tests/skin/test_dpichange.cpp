// Switching a loaded skin to another DPI: layout specs convert between DPIs (percentages and
// maximum sizes stay), the tree is laid out at the new scale, child skins follow with their own
// specs and layout, images load again at the new scale, and a switch that cannot be made
// changes nothing. Expected rectangles are computed by hand for a 400 x 300 host.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "skin/fileman.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"

namespace {

std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The comparison goes through Show, so a mismatch prints both rectangles in full.
#define EXPECT_RECT(actual, l, t, r, b) EXPECT_EQ(Show(actual), Show(RECT{l, t, r, b}))

// Searches depth-first, parent before children, and returns the first control with the name, or
// null.
AControlBase* Find(AControlBase* control, const wchar_t* name) {
    if (control->name == name) return control;
    for (AControlBase* child : control->children)
        if (AControlBase* found = Find(child, name)) return found;
    return nullptr;
}

XAlignInsets Insets(float value) {
    XAlignInsets insets;
    insets.left = insets.top = insets.right = insets.bottom = value;
    return insets;
}

void ExpectInsets(const XAlignInsets& insets, float value, const char* what) {
    EXPECT_EQ(insets.left, value) << what;
    EXPECT_EQ(insets.top, value) << what;
    EXPECT_EQ(insets.right, value) << what;
    EXPECT_EQ(insets.bottom, value) << what;
}

// ---- Spec conversion ---------------------------------------------------------------------

XAlignSpec FullSpec() {
    // Each scaled field gets a distinct nonzero value, so a field scaled twice or not at all shows
    // up. Maxima and scrollOffset are set too, so the test can show they are left alone.
    XAlignSpec spec;
    spec.width = 100;
    spec.height = 40;
    spec.minWidth = 8;
    spec.minHeight = 16;
    spec.maxWidth = 200;
    spec.maxHeight = 300;
    spec.left = 12;
    spec.top = -20;
    spec.margin = Insets(4);
    spec.padding = Insets(2);
    spec.textPadding = Insets(6);
    spec.textMargin = Insets(10);
    spec.scrollWidth = 400;
    spec.scrollHeight = 800;
    spec.scrollStep = 32;
    spec.scrollOffset = 50;
    return spec;
}

TEST(SkinDpiChange, SpecConversionScalesSizesButNotPercentagesMaximaOrOffset) {
    XAlignNode* root = new XAlignNode(nullptr, FullSpec());
    XAlignSpec percent = FullSpec();
    // With widthPercent and heightPercent set, width and height are percentages, and they stay 50
    // and 25 under scaling.
    percent.widthPercent = 1;
    percent.width = 50;
    percent.heightPercent = 1;
    percent.height = 25;
    auto* child = new XAlignNode(root, percent);
    root->children.push_back(child);
    auto* grandchild = new XAlignNode(child, FullSpec());
    child->children.push_back(grandchild);

    // With true the scale is dpi/96, here × 1.5, and it reaches the grandchild through children.
    // Negative values scale too, so top -20 becomes -30.
    XAlignNode::ScaleForDpi(144, root, true);
    for (XAlignNode* node : {root, child, grandchild}) {
        const XAlignSpec& s = node->spec;
        if (node == child) {
            EXPECT_EQ(s.width, 50.0f);
            EXPECT_EQ(s.height, 25.0f);
        } else {
            EXPECT_EQ(s.width, 150.0f);
            EXPECT_EQ(s.height, 60.0f);
        }
        EXPECT_EQ(s.minWidth, 12.0f);
        EXPECT_EQ(s.minHeight, 24.0f);
        EXPECT_EQ(s.left, 18.0f);
        EXPECT_EQ(s.top, -30.0f);
        ExpectInsets(s.margin, 6, "margin");
        ExpectInsets(s.padding, 3, "padding");
        ExpectInsets(s.textPadding, 9, "text padding");
        ExpectInsets(s.textMargin, 15, "text margin");
        EXPECT_EQ(s.scrollWidth, 600.0f);
        EXPECT_EQ(s.scrollHeight, 1200.0f);
        EXPECT_EQ(s.scrollStep, 48.0f);
        // Maxima and scrollOffset are not converted.
        EXPECT_EQ(s.maxWidth, 200.0f);
        EXPECT_EQ(s.maxHeight, 300.0f);
        EXPECT_EQ(s.scrollOffset, 50);
    }

    // Back to 96 DPI and on to 120 (the other direction divides).
    XAlignNode::ScaleForDpi(144, root, false);
    EXPECT_EQ(std::memcmp(&grandchild->spec, &root->spec, sizeof(XAlignSpec)), 0);
    const XAlignSpec original = FullSpec();
    EXPECT_EQ(std::memcmp(&root->spec, &original, sizeof(XAlignSpec)), 0);
    // At 120 the ratio is 1.25, so width 100 becomes 125 and margin 4 becomes 5.
    XAlignNode::ScaleForDpi(120, root, true);
    EXPECT_EQ(root->spec.width, 125.0f);
    EXPECT_EQ(root->spec.margin.left, 5.0f);
    DeleteAlignNode(root);
}

TEST(SkinDpiChange, SpecConversionKeepsValuesFiniteAndRefusesNoDpi) {
    XAlignSpec huge;
    huge.width = FLT_MAX;
    huge.height = -FLT_MAX;
    huge.left = FLT_MAX / 2;
    XAlignNode* node = new XAlignNode(nullptr, huge);
    // Results are kept finite. FLT_MAX × 1.5 stays FLT_MAX and -FLT_MAX stays put. FLT_MAX / 2 ×
    // 1.5 still fits, and it equals the product taken in double and rounded to float once.
    XAlignNode::ScaleForDpi(144, node, true);
    EXPECT_EQ(node->spec.width, FLT_MAX);
    EXPECT_EQ(node->spec.height, -FLT_MAX);
    EXPECT_EQ(node->spec.left, float(double(FLT_MAX / 2) * 1.5));

    // Going from DPI 1 back to 96 multiplies by 96, so 0.75 × FLT_MAX overflows and is held at
    // FLT_MAX.
    XAlignNode::ScaleForDpi(1, node, false);   // times 96
    EXPECT_EQ(node->spec.left, FLT_MAX);

    // A DPI of 0 or below has no scale: nothing changes, and nothing divides by it.
    for (int dpi : {0, -96}) {
        for (bool toward : {true, false}) {
            XAlignNode::ScaleForDpi(dpi, node, toward);
            EXPECT_EQ(node->spec.width, FLT_MAX);
            EXPECT_EQ(node->spec.height, -FLT_MAX);
        }
    }
    XAlignNode::ScaleForDpi(144, nullptr, true);   // no tree: nothing happens
    DeleteAlignNode(node);
}

// ---- A loaded skin -----------------------------------------------------------------------

// "box" is docked left with a fixed width and margins, "capped" right with a width above its
// maximum, "half" on top at half the width that is left, and a child skin fills the rest.
const char kSkin[] =
    "<Static Name=\"box\" Align=\"left\" Width=\"100\" Margin=\"4,4,4,4\"/>\n"
    "<Static Name=\"capped\" Align=\"right\" Width=\"300\" MaxWidth=\"120\"/>\n"
    "<Static Name=\"half\" Align=\"top\" Width=\"50%\" Height=\"40\"/>\n"
    "<ChildSkin Name=\"panel\" Align=\"client\" File=\"panel.xml\"/>\n";
// In the panel, "inner" is a 10-high top strip with a margin of 2 on each side.
const char kPanel[] = "<Static Name=\"inner\" Align=\"top\" Height=\"10\" Margin=\"2,2,2,2\"/>\n";

struct DpiSkin {
    // The body is written as skin.xml beside panel.xml and a 10 x 10 img.png, loaded at dpi and
    // laid out in a 400 x 300 host. ok is false if either loading or sizing fails.
    explicit DpiSkin(const char* body, int dpi = 96) {
        folder.Write(L"skin.xml", SkinDocument(body));
        folder.Write(L"panel.xml", SkinDocument(kPanel));
        folder.Write(L"img.png", MakePng(10, 10, 0xFF0000FF));
        XSkinSettings settings;
        settings.dpi = dpi;
        ok = loaded.Load(folder.Folder(), L"skin.xml", settings);
        if (ok) ok = loaded.skin.OnSize(400, 300);
    }
    // Control returns null for an unknown name, so Spec and Rect need names that exist. Panel
    // needs "panel" to be an XXSkin.
    AControlBase* Control(const wchar_t* name) { return Find(&loaded.skin, name); }
    XAlignSpec& Spec(const wchar_t* name) { return Control(name)->alignNode->spec; }
    RECT Rect(const wchar_t* name) { return Control(name)->rect; }
    XXSkin* Panel() { return static_cast<XXSkin*>(Control(L"panel")); }

    SkinFolder folder;
    LoadedSkin loaded;
    bool ok = false;
};

TEST(SkinDpiChange, SwitchTo144ScalesSpecsAndLaysTheTreeOutAgain) {
    DpiSkin s(kSkin);
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    // At 96, box takes 4 + 100 + 4, so the rest starts at 108. capped is held to its 120 maximum
    // at 280..400. half is 50% of the 172 in between, which is 86 wide. panel fills below half,
    // and inner sits 2 inside it, 10 high.
    EXPECT_RECT(s.Rect(L"box"), 4, 4, 104, 296);
    EXPECT_RECT(s.Rect(L"capped"), 280, 0, 400, 300);
    EXPECT_RECT(s.Rect(L"half"), 108, 0, 194, 40);
    EXPECT_RECT(s.Rect(L"panel"), 108, 40, 280, 300);
    EXPECT_RECT(s.Rect(L"inner"), 110, 42, 278, 52);

    // SetDpi converts the specs in place, including the child skin's, and lays the tree out again
    // at the same host size.
    s.loaded.skin.SetDpi(144);
    EXPECT_EQ(s.loaded.skin.skinSettings.dpi, 144);
    EXPECT_EQ(s.Spec(L"box").width, 150.0f);
    ExpectInsets(s.Spec(L"box").margin, 6, "box margin");
    EXPECT_EQ(s.Spec(L"half").width, 50.0f);
    EXPECT_EQ(s.Spec(L"half").height, 60.0f);
    EXPECT_EQ(s.Spec(L"capped").width, 450.0f);
    EXPECT_EQ(s.Spec(L"capped").maxWidth, 120.0f);   // as loaded at 96 DPI
    // The child skin switches with its own settings and specs.
    EXPECT_EQ(s.Panel()->skinSettings.dpi, 144);
    EXPECT_EQ(s.Spec(L"inner").height, 15.0f);
    ExpectInsets(s.Spec(L"inner").margin, 3, "inner margin");

    // At 144, box's margin 6 and width 150 put the rest at 162. capped still takes 120, so half is
    // 50% of 118, giving 59 wide by 60 high. inner sits 3 inside the panel and is 15 high.
    EXPECT_RECT(s.Rect(L"box"), 6, 6, 156, 294);
    EXPECT_RECT(s.Rect(L"capped"), 280, 0, 400, 300);
    EXPECT_RECT(s.Rect(L"half"), 162, 0, 221, 60);
    EXPECT_RECT(s.Rect(L"panel"), 162, 60, 280, 300);
    EXPECT_RECT(s.Rect(L"inner"), 165, 63, 277, 78);
}

// Every layout node's spec, by the name of its control.
std::map<std::wstring, XAlignSpec> AllSpecs(AControlBase* control) {
    std::map<std::wstring, XAlignSpec> specs;
    if (control->alignNode) specs[control->name.ToStd()] = control->alignNode->spec;
    // A skin's own layout root is keyed by its name plus "/root", so it does not clash with its
    // control's node.
    if (auto* skin = dynamic_cast<XXSkin*>(control); skin && skin->alignTree.root)
        specs[control->name.ToStd() + L"/root"] = skin->alignTree.root->spec;
    // map::merge leaves a key already in specs untouched, so when two names are equal the first
    // one found is kept.
    for (AControlBase* child : control->children) specs.merge(AllSpecs(child));
    return specs;
}

TEST(SkinDpiChange, SwitchingBackRestoresEverySpecAndRectangle) {
    DpiSkin s(kSkin);
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    const std::map<std::wstring, XAlignSpec> before = AllSpecs(&s.loaded.skin);
    // root node, 4 controls, the child's root node and control, the tooltip's static
    ASSERT_EQ(before.size(), 9u);
    // Each step of 96 → 144 → 120 → 96 is exact for these values (100 → 150 → 125 → 100), so every
    // spec must come back byte for byte.
    s.loaded.skin.SetDpi(144);
    s.loaded.skin.SetDpi(120);
    s.loaded.skin.SetDpi(96);
    EXPECT_EQ(s.loaded.skin.skinSettings.dpi, 96);
    EXPECT_EQ(s.Panel()->skinSettings.dpi, 96);
    const std::map<std::wstring, XAlignSpec> after = AllSpecs(&s.loaded.skin);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, spec] : before) {
        const XAlignSpec& again = after.at(name);
        EXPECT_EQ(std::memcmp(&spec, &again, sizeof spec), 0)
            << std::string(name.begin(), name.end()) << ": width " << again.width << ", height "
            << again.height << ", margin " << again.margin.left;
    }
    EXPECT_RECT(s.Rect(L"box"), 4, 4, 104, 296);
    EXPECT_RECT(s.Rect(L"half"), 108, 0, 194, 40);
    EXPECT_RECT(s.Rect(L"inner"), 110, 42, 278, 52);
}

TEST(SkinDpiChange, SkinLoadedAt144SwitchesDownTo96) {
    // Loading at 144 scales Width to 150 and MaxWidth to 180 at load time. SetDpi later converts
    // the width back to 100 but keeps that maximum.
    DpiSkin s(kSkin, 144);
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    EXPECT_EQ(s.Spec(L"box").width, 150.0f);
    EXPECT_EQ(s.Spec(L"capped").maxWidth, 180.0f);
    s.loaded.skin.SetDpi(96);
    EXPECT_EQ(s.Spec(L"box").width, 100.0f);
    ExpectInsets(s.Spec(L"box").margin, 4, "box margin");
    EXPECT_EQ(s.Spec(L"capped").maxWidth, 180.0f);
    // The maximum read at 144 DPI still caps: "capped" takes 180, "half" 56 of the 112 left.
    EXPECT_RECT(s.Rect(L"box"), 4, 4, 104, 296);
    EXPECT_RECT(s.Rect(L"capped"), 220, 0, 400, 300);
    EXPECT_RECT(s.Rect(L"half"), 108, 0, 164, 40);
    // inner sits 2 inside the panel, which now spans 108..220.
    EXPECT_RECT(s.Rect(L"inner"), 110, 42, 218, 52);
}

TEST(SkinDpiChange, ChildSkinWhoseRectangleStaysIsLaidOutAtTheNewScale) {
    // The child skin fills the host at both DPIs, so the parent's pass does not hand it a new
    // rectangle; its own tree must still move to the new scale.
    DpiSkin s("<ChildSkin Name=\"panel\" Align=\"client\" File=\"panel.xml\"/>\n");
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    EXPECT_RECT(s.Rect(L"panel"), 0, 0, 400, 300);
    EXPECT_RECT(s.Rect(L"inner"), 2, 2, 398, 12);
    s.loaded.skin.SetDpi(144);
    EXPECT_RECT(s.Rect(L"panel"), 0, 0, 400, 300);
    // Margin 3 and height 15 at 144 give 3,3,397,18.
    EXPECT_RECT(s.Rect(L"inner"), 3, 3, 397, 18);
    s.loaded.skin.SetDpi(96);
    EXPECT_RECT(s.Rect(L"inner"), 2, 2, 398, 12);
}

TEST(SkinDpiChange, ImagesLoadAgainAtTheNewScale) {
    DpiSkin s(kSkin);
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    AControlBase* box = s.Control(L"box");
    XSkinFileMan& files = *s.loaded.skin.fileMan;
    const SkinImageRequest request = MakeSkinImageRequest();
    std::shared_ptr<XBitmap> at96 =
        files.LoadImage(L"img.png", 0, XSKIN_FRAMES_NONE, box->resizeImageWithDPI, request);
    ASSERT_TRUE(at96);
    EXPECT_EQ(at96->width, 10);
    EXPECT_EQ(at96->height, 10);
    ASSERT_FALSE(files.imageCache.empty());

    s.loaded.skin.SetDpi(144);
    // SetDpi empties the image cache, so the next load reads the file again at 1.5 times, turning
    // 10 into 15.
    EXPECT_TRUE(files.imageCache.empty());
    std::shared_ptr<XBitmap> at144 =
        files.LoadImage(L"img.png", 0, XSKIN_FRAMES_NONE, box->resizeImageWithDPI, request);
    ASSERT_TRUE(at144);
    EXPECT_EQ(at144->width, 15);
    EXPECT_EQ(at144->height, 15);
    EXPECT_EQ(at96->width, 10);   // a holder keeps its bitmap
}

TEST(SkinDpiChange, SwitchThatCannotBeMadeChangesNothing) {
    struct Case {
        const char* title;
        int dpi;
        bool dropFileMan;
    };
    const Case cases[] = {
        {"no DPI", 0, false},
        {"negative DPI", -144, false},
        {"root skin without a file manager", 144, true},
    };
    for (const Case& c : cases) {
        DpiSkin s(kSkin);
        ASSERT_TRUE(s.ok) << c.title;
        // The file manager is held here so it survives when a case drops it from the skin, which
        // lets the cache be checked. It is put back at the end of each pass.
        std::shared_ptr<XSkinFileMan> files = s.loaded.skin.fileMan;
        // This load leaves one image in the cache. A refused switch must keep that entry, both
        // skins' DPI, every spec and the layout.
        ASSERT_TRUE(files->LoadImage(L"img.png", 0, XSKIN_FRAMES_NONE, 1, MakeSkinImageRequest()));
        if (c.dropFileMan) s.loaded.skin.fileMan.reset();
        const std::map<std::wstring, XAlignSpec> before = AllSpecs(&s.loaded.skin);
        s.loaded.skin.SetDpi(c.dpi);
        EXPECT_EQ(s.loaded.skin.skinSettings.dpi, 96) << c.title;
        EXPECT_EQ(s.Panel()->skinSettings.dpi, 96) << c.title;
        EXPECT_EQ(files->imageCache.size(), 1u) << c.title;
        const std::map<std::wstring, XAlignSpec> after = AllSpecs(&s.loaded.skin);
        for (const auto& [name, spec] : before)
            EXPECT_EQ(std::memcmp(&spec, &after.at(name), sizeof spec), 0) << c.title;
        EXPECT_RECT(s.Rect(L"box"), 4, 4, 104, 296);
        s.loaded.skin.fileMan = files;
    }

    // A skin that is not loaded.
    XXSkin empty;
    empty.skinSettings.dpi = 96;
    // SetDpi on a skin with nothing loaded keeps its DPI setting.
    empty.SetDpi(144);
    EXPECT_EQ(empty.skinSettings.dpi, 96);
}

}  // namespace
