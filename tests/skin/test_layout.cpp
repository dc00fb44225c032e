// The layout engine: every alignment mode, margins and paddings, percentages, minimum and
// maximum sizes, stacking, fitting to children and to the parent, HideWhenSmall, the fixed
// modes, right-to-left mirroring, scrolling containers, the notification of controls, and
// laying out loaded skins at 96 and 144 DPI. Every expected rectangle is computed by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/dump.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// Two RECTs are equal only when all four edges match. HasDirty relies on this to find one exact
// rectangle among the skin's dirty rectangles.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Formats a rectangle as "left,top,right,bottom". The tests compare these strings rather than
// RECTs, so a failed check prints both rectangles readably.
std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The expected edges are built into a RECT first, so both sides go through the same LONG fields
// before they are turned into text.
#define EXPECT_RECT(actual, l, t, r, b) EXPECT_EQ(Show(actual), Show(RECT{l, t, r, b}))

// Only the mode, the size and the left/top offsets are set here; every other field keeps the value
// XAlignSpec starts with. A width or height of 0 is passed on unchanged: the "top, no width" case
// below shows a top-docked child with width 0 spanning the whole parent.
XAlignSpec Spec(int32_t mode, float width = 0, float height = 0) {
    XAlignSpec spec;
    spec.mode = mode;
    spec.width = width;
    spec.height = height;
    spec.left = 0;
    spec.top = 0;
    return spec;
}

// Takes the edges in left, top, right, bottom order. This differs from the order of the Margin and
// Padding attributes in the skin documents further down.
XAlignInsets Insets(float left, float top, float right, float bottom) {
    XAlignInsets insets;
    insets.left = left;
    insets.top = top;
    insets.right = right;
    insets.bottom = bottom;
    return insets;
}

// A layout tree under a client-docked root node.
struct Tree {
    // The root is created with no parent. With the default client mode it fills the whole
    // rectangle given to Run, which EachAlignModePlacesAChildInItsParent checks for every mode.
    explicit Tree(XAlignSpec rootSpec = Spec(XALIGN_CLIENT)) {
        tree.root = new XAlignNode(nullptr, rootSpec);
    }
    // With no parent given, the node goes under the root. The node gets its parent through the
    // constructor and is also appended to the parent's children. The order of Add calls is
    // therefore the sibling order, and the docking tests show that order decides which sibling
    // takes its share first.
    XAlignNode* Add(const XAlignSpec& spec, XAlignNode* parent = nullptr) {
        if (!parent) parent = tree.root;
        auto* node = new XAlignNode(parent, spec);
        parent->children.push_back(node);
        return node;
    }
    // Lays out the whole tree in a rectangle whose top-left corner is at the origin, so every
    // expected rectangle is in the same coordinates as the numbers given here.
    void Run(LONG width, LONG height) { tree.LayoutRect(RECT{0, 0, width, height}); }
    XAlignTree tree;
};

// A control that records the rectangles the layout hands it.
class RecordingControl : public AControlBase {
public:
    // Counts every SetRect call, remembers the last rectangle and returns a chosen answer. This
    // lets a test see both how often the layout tells a control and what it says.
    explicit RecordingControl(XSkinSettings* settings) : AControlBase(settings) {}
    int SetRect(const RECT& rect) override {
        ++calls;
        last = rect;
        // ControlsAreToldOnlyOfChanges shows the effect of the return value: with 0 the layout
        // calls this control a second time once its children are placed; with 1 it does not.
        return answer;
    }
    int calls = 0;
    RECT last{};
    int answer = 1;
};

// One row of the alignment table: the mode, the child's width and the direction, with the
// rectangle the child must get in a 200 x 100 root.
struct ModeCase {
    const char* title;
    int32_t mode;
    float width;
    bool rightToLeft;
    RECT expected;
};

// Worked values: center gives (200 - 40) / 2 = 80 across and (100 - 20) / 2 = 40 down. Rightbottom
// gives 200 - 40 = 160 and 100 - 20 = 80. A fixed child mirrored right-to-left starts at 200 - 10
// - 40 = 150. Top and bottom with a width move to the right edge when mirrored, while lefttop does
// not move. Mode 17 and none both leave the child empty.
TEST(SkinLayout, EachAlignModePlacesAChildInItsParent) {
    // A 40 x 20 child (Left 10, Top 5 for the fixed modes) in a 200 x 100 root.
    const ModeCase cases[] = {
        {"fixed", XALIGN_FIXED, 40, false, {10, 5, 50, 25}},
        {"hardfixed", XALIGN_HARDFIXED, 40, false, {10, 5, 50, 25}},
        {"stack", XALIGN_STACK, 40, false, {0, 0, 40, 20}},
        {"center", XALIGN_CENTER, 40, false, {80, 40, 120, 60}},
        {"top_center", XALIGN_TOP_CENTER, 40, false, {80, 0, 120, 20}},
        {"rightbottom", XALIGN_RIGHTBOTTOM, 40, false, {160, 80, 200, 100}},
        {"leftbottom", XALIGN_LEFTBOTTOM, 40, false, {0, 80, 40, 100}},
        {"righttop", XALIGN_RIGHTTOP, 40, false, {160, 0, 200, 20}},
        {"lefttop", XALIGN_LEFTTOP, 40, false, {0, 0, 40, 20}},
        {"leftcenter", XALIGN_LEFTCENTER, 40, false, {0, 40, 40, 60}},
        {"rightcenter", XALIGN_RIGHTCENTER, 40, false, {160, 40, 200, 60}},
        {"client", XALIGN_CLIENT, 40, false, {0, 0, 200, 100}},
        {"top", XALIGN_TOP, 40, false, {0, 0, 40, 20}},
        {"top, no width", XALIGN_TOP, 0, false, {0, 0, 200, 20}},
        {"bottom", XALIGN_BOTTOM, 40, false, {0, 80, 40, 100}},
        {"left", XALIGN_LEFT, 40, false, {0, 0, 40, 20}},
        {"right", XALIGN_RIGHT, 40, false, {160, 0, 200, 20}},
        {"none", XALIGN_NONE, 40, false, {0, 0, 0, 0}},
        {"outside the table", 17, 40, false, {0, 0, 0, 0}},
        {"fixed, right-to-left", XALIGN_FIXED, 40, true, {150, 5, 190, 25}},
        {"hardfixed, right-to-left", XALIGN_HARDFIXED, 40, true, {150, 5, 190, 25}},
        {"top, right-to-left", XALIGN_TOP, 40, true, {160, 0, 200, 20}},
        {"bottom, right-to-left", XALIGN_BOTTOM, 40, true, {160, 80, 200, 100}},
        {"lefttop, right-to-left", XALIGN_LEFTTOP, 40, true, {0, 0, 40, 20}},
    };
    // Each case builds a fresh tree, so no earlier layout or written-back size can affect it. Left
    // 10 and top 5 are set for every mode, but only the fixed modes use them; stack and lefttop
    // still start at 0,0.
    for (const ModeCase& c : cases) {
        Tree t;
        t.tree.rightToLeft = c.rightToLeft;
        XAlignSpec spec = Spec(c.mode, c.width, 20);
        spec.left = 10;
        spec.top = 5;
        XAlignNode* child = t.Add(spec);
        t.Run(200, 100);
        EXPECT_EQ(Show(child->rect), Show(c.expected)) << c.title;
        // The root's own rectangle must not depend on its child's mode.
        EXPECT_RECT(t.tree.root->rect, 0, 0, 200, 100) << c.title;
    }
}

// Top-docked siblings are taken in order from the remaining room: 0-10, 10-30 and 30-60. The
// client child gets what is left, 60-100, but takes none of it away. So the later bottom child
// still takes 90-100 and overlaps the client. Left and right then share the band 60-90 that
// remains between them.
TEST(SkinLayout, DockedSiblingsTakeTheirShareInOrderAndClientDoesNot) {
    Tree t;
    XAlignNode* a = t.Add(Spec(XALIGN_TOP, 0, 10));
    XAlignNode* b = t.Add(Spec(XALIGN_TOP, 0, 20));
    XAlignNode* c = t.Add(Spec(XALIGN_TOP, 0, 30));
    XAlignNode* client = t.Add(Spec(XALIGN_CLIENT));
    XAlignNode* bottom = t.Add(Spec(XALIGN_BOTTOM, 0, 10));
    XAlignNode* left = t.Add(Spec(XALIGN_LEFT, 15, 0));
    XAlignNode* right = t.Add(Spec(XALIGN_RIGHT, 25, 0));
    t.Run(200, 100);
    EXPECT_RECT(a->rect, 0, 0, 200, 10);
    EXPECT_RECT(b->rect, 0, 10, 200, 30);
    EXPECT_RECT(c->rect, 0, 30, 200, 60);
    EXPECT_RECT(client->rect, 0, 60, 200, 100);
    EXPECT_RECT(bottom->rect, 0, 90, 200, 100);   // overlaps the client
    EXPECT_RECT(left->rect, 0, 60, 15, 90);
    EXPECT_RECT(right->rect, 175, 60, 200, 90);
}

// The root's padding (10, 5, 20, 15) leaves an inner area of 10,5 to 180,85. The top child's
// margin moves its box to 11,7 and 177,27. Its own padding (6, 7, 8, 9) gives its client child
// 17,14 to 169,18. Below it the client starts at 5 + 26 = 31. The 4 x 4 centred child sits at 10 +
// (170 - 4) / 2 = 93 and 31 + (54 - 4) / 2 = 56.
TEST(SkinLayout, MarginsAndPaddings) {
    XAlignSpec rootSpec = Spec(XALIGN_CLIENT);
    rootSpec.padding = Insets(10, 5, 20, 15);
    Tree t(rootSpec);
    XAlignSpec topSpec = Spec(XALIGN_TOP, 0, 20);
    topSpec.margin = Insets(1, 2, 3, 4);
    topSpec.padding = Insets(6, 7, 8, 9);
    XAlignNode* top = t.Add(topSpec);
    XAlignNode* inner = t.Add(Spec(XALIGN_CLIENT), top);
    XAlignNode* client = t.Add(Spec(XALIGN_CLIENT));
    XAlignNode* tiny = t.Add(Spec(XALIGN_CENTER, 4, 4), client);
    t.Run(200, 100);
    // Root inner: (10, 5, 180, 85); the top child takes 20 + 2 + 4 = 26 pixels.
    EXPECT_RECT(top->rect, 11, 7, 177, 27);
    EXPECT_RECT(inner->rect, 17, 14, 169, 18);
    EXPECT_RECT(client->rect, 10, 31, 180, 85);
    EXPECT_RECT(tiny->rect, 93, 56, 97, 60);
}

// Margins of 60 + 60 in a width of 100 leave no room, so the right edge is held at the left edge,
// 60. A width of -300 means the room minus 300, here 100 - 300 = -200. This gives an empty
// rectangle, placed below the 10 rows the first child took.
TEST(SkinLayout, NegativeRoomGivesEmptyRectangles) {
    Tree t;
    XAlignSpec spec = Spec(XALIGN_TOP, 0, 10);
    spec.margin = Insets(60, 0, 60, 0);
    XAlignNode* child = t.Add(spec);
    XAlignSpec negative = Spec(XALIGN_LEFTTOP, -300, 10);
    XAlignNode* small = t.Add(negative);
    t.Run(100, 50);
    EXPECT_RECT(child->rect, 60, 0, 60, 10);
    EXPECT_RECT(small->rect, 0, 10, 0, 20);
}

// One measuring case: the spec, the room handed to both measure calls, and the width and height
// expected back.
struct MeasureCase {
    const char* title;
    XAlignSpec spec;
    int available;
    int width;
    int height;
};

// The lambda gives both axes the same size, clamps, percentage flag and margins, so each case
// checks MeasureWidth and MeasureHeight with one spec. Worked values: 50% of 101 is 50.5, which
// the width rounds to 51 and the height truncates to 50. Margins of 3 on each side add 6. A
// 5-pixel margin is not added to a percentage. A maximum of -50 means 200 - 50 = 150.
TEST(SkinLayout, MeasuredSizes) {
    auto make = [](float size, float minSize, float maxSize, bool percent, bool fixed, float margin) {
        XAlignSpec spec = Spec(XALIGN_TOP, size, size);
        spec.minWidth = spec.minHeight = minSize;
        spec.maxWidth = spec.maxHeight = maxSize;
        spec.widthPercent = spec.heightPercent = percent;
        spec.fixedSize = fixed;
        spec.margin = Insets(margin, margin, margin, margin);
        return spec;
    };
    const MeasureCase cases[] = {
        {"plain", make(50, 0, 65535, false, false, 0), 200, 50, 50},
        {"margins added", make(50, 0, 65535, false, false, 3), 200, 56, 56},
        {"50% of 101: width rounds, height truncates", make(50, 0, 65535, true, false, 0), 101, 51, 50},
        {"percentage without margins", make(50, 0, 65535, true, false, 5), 200, 100, 100},
        {"negative size is the room minus it", make(-10, 0, 65535, false, false, 0), 200, 190, 190},
        {"minimum raises", make(10, 30, 65535, false, false, 0), 200, 30, 30},
        {"maximum lowers", make(100, 0, 60, false, false, 0), 200, 60, 60},
        {"maximum below minimum wins", make(50, 80, 60, false, false, 0), 200, 60, 60},
        {"negative maximum is the room minus it", make(300, 0, -50, false, false, 0), 200, 150, 150},
        {"the room bounds the size", make(300, 0, 65535, false, false, 0), 200, 200, 200},
        {"fixed size skips the clamps", make(300, 400, 10, false, true, 0), 200, 300, 300},
        {"huge sizes saturate", make(3e38f, 0, 3e38f, false, true, 3e38f), 200, 1 << 30, 1 << 30},
    };
    for (const MeasureCase& c : cases) {
        // A parentless node is measured on its own. The available room is passed straight in, with
        // no tree or layout pass around it.
        XAlignNode node(nullptr, c.spec);
        EXPECT_EQ(node.MeasureWidth(c.available), c.width) << c.title;
        EXPECT_EQ(node.MeasureHeight(c.available), c.height) << c.title;
    }
}

// In a 101 x 101 root, the left child's 50% becomes 51 pixels and the top child's 25% becomes 25
// rows, matching the rounding and truncation above. The bottom child's height of 5 is raised to
// its minimum of 12, so it spans 89-101. The fixed-size right child keeps 300 pixels, so its left
// edge is 101 - 300 = -199, within the band 25-89 its siblings left.
TEST(SkinLayout, PercentagesAndClampsInDockedChildren) {
    Tree t;
    XAlignSpec half = Spec(XALIGN_LEFT, 50, 0);
    half.widthPercent = 1;
    XAlignNode* left = t.Add(half);
    XAlignSpec quarter = Spec(XALIGN_TOP, 0, 25);
    quarter.heightPercent = 1;
    XAlignNode* top = t.Add(quarter);
    XAlignSpec clamped = Spec(XALIGN_BOTTOM, 0, 5);
    clamped.minHeight = 12;
    XAlignNode* bottom = t.Add(clamped);
    XAlignSpec fixed = Spec(XALIGN_RIGHT, 300, 0);
    fixed.fixedSize = 1;
    XAlignNode* right = t.Add(fixed);
    t.Run(101, 101);
    EXPECT_RECT(left->rect, 0, 0, 51, 101);
    EXPECT_RECT(top->rect, 51, 0, 101, 25);
    EXPECT_RECT(bottom->rect, 51, 89, 101, 101);
    EXPECT_RECT(right->rect, -199, 25, 101, 89);   // keeps its width past the parent's edge
}

// The first row holds a (40) and b (40). C needs 40 + 1 + 3 = 44 more pixels, and 80 + 44 > 100,
// so it starts a new row at 20, the height of the row's tallest child. Its margins move it to
// 1,22. D follows at x = 44. The second row is 21 high because of c's margins, so the docked
// sibling starts at 20 + 21 = 41.
TEST(SkinLayout, StackedChildrenFlowInRowsAndADockedSiblingFollows) {
    Tree t;
    XAlignNode* a = t.Add(Spec(XALIGN_STACK, 40, 10));
    XAlignNode* b = t.Add(Spec(XALIGN_STACK, 40, 20));
    XAlignSpec third = Spec(XALIGN_STACK, 40, 15);
    third.margin = Insets(1, 2, 3, 4);   // 44 x 21 with its margins
    XAlignNode* c = t.Add(third);
    XAlignNode* d = t.Add(Spec(XALIGN_STACK, 40, 5));
    XAlignNode* below = t.Add(Spec(XALIGN_TOP, 0, 10));
    XAlignNode* after = t.Add(Spec(XALIGN_STACK, 30, 30));
    t.Run(100, 100);
    EXPECT_RECT(a->rect, 0, 0, 40, 10);
    EXPECT_RECT(b->rect, 40, 0, 80, 20);
    EXPECT_RECT(c->rect, 1, 22, 41, 37);   // a new row at 20
    EXPECT_RECT(d->rect, 44, 20, 84, 25);
    EXPECT_RECT(below->rect, 0, 41, 100, 51);
    // The docked sibling reset the cursor: the next stacked child starts at the new top.
    EXPECT_RECT(after->rect, 0, 51, 30, 81);
}

// A root in stack mode is given an empty rectangle, and its client child gets one as well instead
// of filling the 50 x 50 area.
TEST(SkinLayout, StackedRootNodeIsLeftOut) {
    XAlignTree tree;
    tree.root = new XAlignNode(nullptr, Spec(XALIGN_STACK, 10, 10));
    XAlignNode* child = new XAlignNode(tree.root, Spec(XALIGN_CLIENT));
    tree.root->children.push_back(child);
    tree.LayoutRect(RECT{0, 0, 50, 50});
    EXPECT_RECT(tree.root->rect, 0, 0, 0, 0);
    EXPECT_RECT(child->rect, 0, 0, 0, 0);
}

// Three containers fit themselves to their children. The box writes 10 + 20 + 2 + 3 = 35 into its
// own spec height. The bar writes 30 + 20 = 50 into its spec width. The flow container counts its
// stacked rows.
TEST(SkinLayout, FitToChildren) {
    Tree t;
    XAlignSpec column = Spec(XALIGN_TOP);
    column.fitChildHeight = 1;
    column.padding = Insets(0, 2, 0, 3);
    XAlignNode* box = t.Add(column);
    XAlignNode* first = t.Add(Spec(XALIGN_TOP, 0, 10), box);
    XAlignNode* second = t.Add(Spec(XALIGN_TOP, 0, 20), box);
    XAlignNode* rest = t.Add(Spec(XALIGN_CLIENT));

    XAlignSpec row = Spec(XALIGN_LEFT);
    row.fitChildWidth = 1;
    XAlignNode* bar = t.Add(row, rest);
    t.Add(Spec(XALIGN_LEFT, 30, 0), bar);
    t.Add(Spec(XALIGN_LEFT, 20, 0), bar);

    XAlignSpec flow = Spec(XALIGN_TOP);
    flow.fitChildHeight = 1;
    XAlignNode* stacked = t.Add(flow, rest);
    // Six 40-wide stacked children share the 150 pixels right of the bar. Three fit in a row (120)
    // and a fourth would need 160, so there are two 10-high rows, and the fourth child opens the
    // second row at 35 + 10 = 45.
    for (int i = 0; i < 6; ++i) t.Add(Spec(XALIGN_STACK, 40, 10), stacked);

    t.Run(200, 100);
    EXPECT_FLOAT_EQ(box->spec.height, 35.0f);   // 10 + 20 + paddings 2 and 3
    EXPECT_RECT(box->rect, 0, 0, 200, 35);
    EXPECT_RECT(first->rect, 0, 2, 200, 12);
    EXPECT_RECT(second->rect, 0, 12, 200, 32);
    EXPECT_RECT(rest->rect, 0, 35, 200, 100);
    EXPECT_FLOAT_EQ(bar->spec.width, 50.0f);
    EXPECT_RECT(bar->rect, 0, 35, 50, 100);
    // Six 40-wide stacked children in the 150 pixels right of the bar: two rows of three.
    EXPECT_FLOAT_EQ(stacked->spec.height, 20.0f);
    EXPECT_RECT(stacked->rect, 50, 35, 200, 55);
    EXPECT_RECT(stacked->children[3]->rect, 50, 45, 90, 55);
}

// The size written into the spec is the whole run rectangle, 120 x 80, not the padded inner width
// of 110. The placed rectangle is still held inside the available area, which starts at the
// 10-pixel padding.
TEST(SkinLayout, FitToParent) {
    XAlignSpec rootSpec = Spec(XALIGN_CLIENT);
    rootSpec.padding = Insets(10, 0, 0, 0);
    Tree t(rootSpec);
    XAlignSpec spec = Spec(XALIGN_LEFTBOTTOM, 0, 0);
    spec.fitParentWidth = 1;
    spec.fitParentHeight = 1;
    XAlignNode* child = t.Add(spec);
    t.Run(120, 80);
    EXPECT_FLOAT_EQ(child->spec.width, 120.0f);
    EXPECT_FLOAT_EQ(child->spec.height, 80.0f);
    EXPECT_RECT(child->rect, 10, 0, 120, 80);   // clamped into the available rectangle
}

// At width 80 the 100-wide side panel does not fit. It and its child become empty, and the panel
// takes no room, so the client keeps all 80 pixels. At 120 the panel fits and the client gets
// 100-120. The centred child asks for 200 rows in a 100-row parent, so it hides at both widths.
TEST(SkinLayout, HideWhenSmall) {
    for (const LONG width : {80, 120}) {
        Tree t;
        XAlignSpec spec = Spec(XALIGN_LEFT, 100, 0);
        spec.hideWhenSmall = 1;
        XAlignNode* side = t.Add(spec);
        XAlignNode* child = t.Add(Spec(XALIGN_CLIENT), side);
        XAlignNode* rest = t.Add(Spec(XALIGN_CLIENT));
        XAlignSpec centred = Spec(XALIGN_CENTER, 10, 200);
        centred.hideWhenSmall = 1;
        XAlignNode* tall = t.Add(centred);
        t.Run(width, 100);
        if (width == 80) {
            EXPECT_RECT(side->rect, 0, 0, 0, 0);
            EXPECT_RECT(child->rect, 0, 0, 0, 0);
            EXPECT_RECT(rest->rect, 0, 0, 80, 100);   // the 80 pixels stay available
        } else {
            EXPECT_RECT(side->rect, 0, 0, 100, 100);
            EXPECT_RECT(child->rect, 0, 0, 100, 100);
            EXPECT_RECT(rest->rect, 100, 0, 120, 100);
        }
        EXPECT_RECT(tall->rect, 0, 0, 0, 0);   // its height test fails
    }
}

// A node with show set to 0 is emptied together with its descendants and takes no space, so the
// next top-docked sibling starts at row 0.
TEST(SkinLayout, HiddenNodeIsEmptyAndTakesNoSpace) {
    Tree t;
    XAlignSpec hidden = Spec(XALIGN_TOP, 0, 30);
    hidden.show = 0;
    XAlignNode* gone = t.Add(hidden);
    XAlignNode* child = t.Add(Spec(XALIGN_CLIENT), gone);
    XAlignNode* next = t.Add(Spec(XALIGN_TOP, 0, 10));
    t.Run(50, 50);
    EXPECT_RECT(gone->rect, 0, 0, 0, 0);
    EXPECT_RECT(child->rect, 0, 0, 0, 0);
    EXPECT_RECT(next->rect, 0, 0, 50, 10);
}

// The panel sits at 20,10 and is 300 x 100, and its children's offsets are measured from that
// corner. A fixed child at offset 280 is cut at the panel's right edge, 320; hardfixed keeps 340.
// At offset 500 the fixed child is empty at 520, while hardfixed spans 520-560. At offset -30 the
// left edge is raised to 20, and the right edge stays at -10 + 40 = 30.
TEST(SkinLayout, FixedIsClampedAndHardfixedIsNot) {
    Tree t;
    XAlignSpec panelSpec = Spec(XALIGN_FIXED, 300, 100);
    panelSpec.left = 20;
    panelSpec.top = 10;
    XAlignNode* panel = t.Add(panelSpec);
    const struct {
        int32_t mode;
        float left;
        RECT expected;
    } cases[] = {
        {XALIGN_FIXED, 280, {300, 15, 320, 25}},
        {XALIGN_HARDFIXED, 280, {300, 15, 340, 25}},
        {XALIGN_FIXED, 500, {520, 15, 520, 25}},   // past the right edge: empty
        {XALIGN_HARDFIXED, 500, {520, 15, 560, 25}},
        {XALIGN_FIXED, -30, {20, 15, 30, 25}},
    };
    // Keeps the nodes in case order so each one can be checked against its expected rectangle
    // after the single layout run.
    std::vector<XAlignNode*> nodes;
    for (const auto& c : cases) {
        XAlignSpec spec = Spec(c.mode, 40, 10);
        spec.left = c.left;
        spec.top = 5;
        nodes.push_back(t.Add(spec, panel));
    }
    XAlignSpec padded = Spec(XALIGN_FIXED, 40, 10);
    padded.left = 0;
    // Left and top stay 0, so without padding the node would start at the panel's corner, 20,10.
    // Its padding of 5 raises only the left and top edges, to 25,15. The right and bottom edges
    // stay at 20 + 40 = 60 and 10 + 10 = 20.
    padded.padding = Insets(5, 5, 0, 0);   // its own padding narrows the clamp
    XAlignNode* paddedNode = t.Add(padded, panel);
    t.Run(400, 200);
    EXPECT_RECT(panel->rect, 20, 10, 320, 110);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(Show(nodes[i]->rect), Show(cases[i].expected)) << i;
    EXPECT_RECT(paddedNode->rect, 25, 15, 60, 20);
}

// Content 500 high in a 200-high box allows offsets up to 300. The requested 400 is lowered to 300
// and written back into the spec, and children move up by that amount, so a top child at 0 lands
// at -300. A negative offset is raised to 0 on the next run.
TEST(SkinLayout, ScrollingContainerClampsItsOffsetAndMovesItsChildren) {
    Tree t;
    XAlignSpec spec = Spec(XALIGN_CLIENT);
    spec.scrollHeight = 500;
    spec.scrollOffset = 400;
    XAlignNode* box = t.Add(spec);
    XAlignNode* first = t.Add(Spec(XALIGN_TOP, 0, 10), box);
    t.Run(100, 200);
    EXPECT_EQ(box->spec.scrollOffset, 300);
    EXPECT_RECT(box->rect, 0, 0, 100, 200);
    EXPECT_RECT(first->rect, 0, -300, 100, -290);

    box->spec.scrollOffset = -5;
    t.Run(100, 200);
    EXPECT_EQ(box->spec.scrollOffset, 0);
    EXPECT_RECT(first->rect, 0, 0, 100, 10);
}

// The fitted scroll height is three children of 100 plus the paddings 4 and 6, which gives 310.
// The inner height is 200 - 10 = 190, so the offset of 1000 is lowered to 310 - 190 = 120. The
// first child then starts at 4 - 120 = -116, and the third at 4 + 200 - 120 = 84.
TEST(SkinLayout, ScrollHeightFitsTheChildren) {
    Tree t;
    XAlignSpec spec = Spec(XALIGN_CLIENT);
    spec.scrollHeightFitChild = 1;
    spec.scrollOffset = 1000;
    spec.padding = Insets(0, 4, 0, 6);
    XAlignNode* box = t.Add(spec);
    for (int i = 0; i < 3; ++i) t.Add(Spec(XALIGN_TOP, 0, 100), box);
    t.Run(100, 200);
    EXPECT_FLOAT_EQ(box->spec.scrollHeight, 310.0f);
    EXPECT_EQ(box->spec.scrollOffset, 120);   // 310 - the inner height 190
    EXPECT_RECT(box->children[0]->rect, 0, -116, 100, -16);
    EXPECT_RECT(box->children[2]->rect, 0, 84, 100, 184);
}

// The box fits its height to its child, so the layout measures it before placing it. The call
// counts check that this measuring step does not reach any control, and that a control is told
// again only when its rectangle changes or its node is set to always apply.
TEST(SkinLayout, ControlsAreToldOnlyOfChanges) {
    XSkinSettings settings;
    Tree t;
    XAlignSpec column = Spec(XALIGN_TOP);
    column.fitChildHeight = 1;
    XAlignNode* box = t.Add(column);
    auto* boxControl = new RecordingControl(&settings);
    // SetTarget ties each node to the control that receives its rectangle. The controls are
    // created with the same settings object, which lives for the whole test.
    box->SetTarget(boxControl);
    XAlignNode* inner = t.Add(Spec(XALIGN_TOP, 0, 10), box);
    auto* innerControl = new RecordingControl(&settings);
    inner->SetTarget(innerControl);
    XAlignSpec always = Spec(XALIGN_BOTTOM, 0, 5);
    always.alwaysApply = 1;
    XAlignNode* bottom = t.Add(always);
    auto* bottomControl = new RecordingControl(&settings);
    bottom->SetTarget(bottomControl);

    // The measuring of the box tells nobody; each control hears its rectangle once.
    boxControl->answer = 0;   // asks again once its children are placed
    t.Run(100, 50);
    EXPECT_EQ(boxControl->calls, 2);
    EXPECT_RECT(boxControl->last, 0, 0, 100, 10);
    EXPECT_EQ(innerControl->calls, 1);
    EXPECT_RECT(innerControl->last, 0, 0, 100, 10);
    EXPECT_EQ(bottomControl->calls, 1);

    // The same size again: only the always-applied control hears of it.
    boxControl->answer = 1;
    t.Run(100, 50);
    EXPECT_EQ(boxControl->calls, 2);
    EXPECT_EQ(innerControl->calls, 1);
    EXPECT_EQ(bottomControl->calls, 2);

    // With a narrower width the inner node's rectangle changes, so its control is told again, this
    // time of the 80-wide rectangle.
    t.Run(80, 50);
    EXPECT_EQ(innerControl->calls, 2);
    EXPECT_RECT(innerControl->last, 0, 0, 80, 10);
}

// ---- Loaded skins --------------------------------------------------------------------------

struct LaidOutSkin {
    // The body is wrapped into a full document by SkinDocument and written as skin.xml, then
    // loaded with the requested DPI and direction. The result goes to ok rather than failing here,
    // so each test can assert on it with its own message.
    LaidOutSkin(const std::string& body, int dpi, bool rightToLeft) {
        folder.Write(L"skin.xml", SkinDocument(body));
        XSkinSettings settings;
        settings.dpi = dpi;
        settings.rightToLeft = rightToLeft;
        ok = loaded.Load(folder.Folder(), L"skin.xml", settings);
    }
    // Searches depth-first, the control before its children. It returns the first control with the
    // given name, or null if no control in the subtree has it.
    static AControlBase* Find(AControlBase* control, const wchar_t* name) {
        if (control->name == name) return control;
        for (AControlBase* child : control->children)
            if (AControlBase* found = Find(child, name)) return found;
        return nullptr;
    }
    AControlBase* Control(const wchar_t* name) { return Find(&loaded.skin, name); }
    // A missing control gives -1 on every edge, a rectangle none of the tests expect, so the
    // comparison fails and prints it.
    RECT Rect(const wchar_t* name) {
        AControlBase* control = Control(name);
        return control ? control->rect : RECT{-1, -1, -1, -1};
    }
    SkinFolder folder;
    LoadedSkin loaded;
    bool ok = false;
};

// The Margin and Padding attributes list top, right, bottom, left. Margin "2,4,6,8" puts the head
// at left 8, top 2 and right 200 - 4 = 196, and its bottom margin of 6 is added to the height
// taken. Side's 50% is a share of the width. "gone" is hidden, so it takes no room inside rest.
const char kDocument[] =
    "<Static Name=\"head\" Align=\"top\" Height=\"20\" Margin=\"2,4,6,8\"/>\n"
    "<Static Name=\"side\" Align=\"left\" Width=\"50%\"/>\n"
    "<Static Name=\"fix\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"20\" Height=\"10\"/>\n"
    "<Static Name=\"rest\" Align=\"client\" Padding=\"4,4,4,4\">\n"
    "  <Static Name=\"inner\" Align=\"client\"/>\n"
    "  <Static Name=\"gone\" Align=\"top\" Height=\"10\" Show=\"0\"/>\n"
    "</Static>\n";

// The five rectangles expected for one DPI and direction. "gone" is left out because it is empty
// in every case.
struct DocumentCase {
    int dpi;
    bool rightToLeft;
    RECT head, side, fix, rest, inner;
};

// At 144 DPI every pixel value is multiplied by 1.5. The head becomes 30 high with margins 3, 6, 9
// and 12, so it takes 3 + 30 + 9 = 42 rows, and rest's padding becomes 6. The side's 50% still
// gives 100. Mirrored, the fixed control starts at 200 - 10 - 20 = 170, or 200 - 15 - 30 = 155 at
// 144 DPI.
TEST(SkinLayout, LoadedSkinAtEachDpiAndDirection) {
    const DocumentCase cases[] = {
        // 96 DPI: the head takes 20 + 2 + 6 pixels; 50% of 200 is 100.
        {96, false, {8, 2, 196, 22}, {0, 28, 100, 100}, {10, 10, 30, 20}, {100, 28, 200, 100},
         {104, 32, 196, 96}},
        // 144 DPI: sizes, margins, paddings and offsets are half as large again; not the 50%.
        {144, false, {12, 3, 194, 33}, {0, 42, 100, 100}, {15, 15, 45, 30}, {100, 42, 200, 100},
         {106, 48, 194, 94}},
        // Right-to-left: left and right margins swap, "left" docks right, fixed counts from the
        // right edge.
        {96, true, {4, 2, 192, 22}, {100, 28, 200, 100}, {170, 10, 190, 20}, {0, 28, 100, 100},
         {4, 32, 96, 96}},
        {144, true, {6, 3, 188, 33}, {100, 42, 200, 100}, {155, 15, 185, 30}, {0, 42, 100, 100},
         {6, 48, 94, 94}},
    };
    for (const DocumentCase& c : cases) {
        const std::string title = std::to_string(c.dpi) + (c.rightToLeft ? " rtl" : " ltr");
        LaidOutSkin s(kDocument, c.dpi, c.rightToLeft);
        ASSERT_TRUE(s.ok) << title;
        // OnSize lays out the whole loaded skin at 200 x 100. Every rectangle checked below comes
        // from this one call.
        ASSERT_TRUE(s.loaded.skin.OnSize(200, 100));
        EXPECT_RECT(s.loaded.skin.rect, 0, 0, 200, 100) << title;
        EXPECT_EQ(Show(s.Rect(L"head")), Show(c.head)) << title;
        EXPECT_EQ(Show(s.Rect(L"side")), Show(c.side)) << title;
        EXPECT_EQ(Show(s.Rect(L"fix")), Show(c.fix)) << title;
        EXPECT_EQ(Show(s.Rect(L"rest")), Show(c.rest)) << title;
        EXPECT_EQ(Show(s.Rect(L"inner")), Show(c.inner)) << title;
        EXPECT_RECT(s.Rect(L"gone"), 0, 0, 0, 0) << title;
    }
}

TEST(SkinLayout, QueuedRequestsRunOnePassFromTheMessageWindow) {
    LaidOutSkin s(kDocument, 96, false);
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.loaded.skin.OnSize(200, 100));
    // Runs whatever is already waiting, so the state checked after SetShow comes from that call
    // alone.
    PumpMessagesUntilIdle();
    AControlBase* head = s.Control(L"head");
    ASSERT_NE(head, nullptr);
    head->SetShow(false);
    // Hiding the head only queues a request; the layout has not run, so the side still starts
    // below the head.
    EXPECT_FALSE(s.loaded.skin.realignQueue.empty());
    EXPECT_RECT(s.Rect(L"side"), 0, 28, 100, 100);   // nothing moves before the batch runs
    PumpMessagesUntilIdle();
    EXPECT_TRUE(s.loaded.skin.realignQueue.empty());
    EXPECT_RECT(s.Rect(L"head"), 0, 0, 0, 0);
    EXPECT_RECT(s.Rect(L"side"), 0, 0, 100, 100);
    // Once the queued pass has run, rest starts at row 0 and the 4-pixel padding gives inner 104,4
    // to 196,96.
    EXPECT_RECT(s.Rect(L"inner"), 104, 4, 196, 96);
}

// Checks for one exact rectangle among the skin's dirty rectangles, using the operator== above.
bool HasDirty(const XXSkin& skin, const RECT& r) {
    for (const RECT& dirty : skin.dirtyRects)
        if (dirty == r) return true;
    return false;
}

// SetPosition takes left, top, width and height, so the fixed control moves to 50,60 to 70,70. The
// dirty list is cleared only after both requests are made, so the two rectangles counted below
// come from ProcessPendingAlign alone. That call runs the queue directly, without pumping
// messages.
TEST(SkinLayout, PendingRequestsMarkTheControlOrItsParentDirty) {
    LaidOutSkin s(kDocument, 96, false);
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.loaded.skin.OnSize(200, 100));
    PumpMessagesUntilIdle();
    s.Control(L"fix")->SetPosition(50, 60, 20, 10);
    s.Control(L"inner")->SetShow(false);
    s.loaded.skin.dirtyRects.clear();
    s.loaded.skin.ProcessPendingAlign();
    EXPECT_TRUE(s.loaded.skin.realignQueue.empty());
    EXPECT_RECT(s.Rect(L"fix"), 50, 60, 70, 70);
    // The placed control repaints its new place; the hidden docked one its parent.
    EXPECT_TRUE(HasDirty(s.loaded.skin, RECT{50, 60, 70, 70}));
    // The hidden control is docked, so its parent rest, at 100,28 to 200,100, is marked instead of
    // the control.
    EXPECT_TRUE(HasDirty(s.loaded.skin, RECT{100, 28, 200, 100}));
    EXPECT_EQ(s.loaded.skin.dirtyRects.size(), 2u);
}

// While the host window is minimised, UpdateLayout lays out in an empty rectangle, so the skin and
// its children become empty. After the window is restored, OnSize puts them back where the
// full-size layout had them.
TEST(SkinLayout, MinimisedHostLaysOutInAnEmptyRectangle) {
    LaidOutSkin s(kDocument, 96, false);
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.loaded.skin.OnSize(200, 100));
    ShowWindow(s.loaded.host, SW_MINIMIZE);
    ASSERT_TRUE(s.loaded.skin.UpdateLayout());
    EXPECT_RECT(s.loaded.skin.rect, 0, 0, 0, 0);
    EXPECT_RECT(s.Rect(L"rest"), 0, 0, 0, 0);
    ShowWindow(s.loaded.host, SW_RESTORE);
    ASSERT_TRUE(s.loaded.skin.OnSize(200, 100));
    EXPECT_RECT(s.Rect(L"rest"), 100, 28, 200, 100);
}

// The ChildSkin control loads panel.xml and lays out that tree inside its own rectangle, 0,30 to
// 100,80. The box's margin of 4 gives 4,34 to 96,76, and the 10-high bottom line takes rows 66-76.
TEST(SkinLayout, ChildSkinLaysOutItsOwnTreeInItsRectangle) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml",
                             SkinDocument("<Static Name=\"top\" Align=\"top\" Height=\"30\"/>\n"
                                          "<ChildSkin Name=\"panel\" Align=\"client\" File=\"panel.xml\"/>\n")));
    ASSERT_TRUE(folder.Write(L"panel.xml",
                             SkinDocument("<Static Name=\"box\" Align=\"client\" Margin=\"4,4,4,4\">\n"
                                          "  <Static Name=\"line\" Align=\"bottom\" Height=\"10\"/>\n"
                                          "</Static>\n")));
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder()));
    ASSERT_TRUE(loaded.skin.OnSize(100, 80));
    // The three children are the top static, the child skin and the skin's tooltip static, in that
    // order, which is why the panel is at index 1.
    ASSERT_EQ(loaded.skin.children.size(), 3u);   // and the tooltip's static
    AControlBase* panel = loaded.skin.children[1];
    EXPECT_RECT(panel->rect, 0, 30, 100, 80);
    ASSERT_EQ(panel->children.size(), 1u);
    AControlBase* box = panel->children[0];
    EXPECT_RECT(box->rect, 4, 34, 96, 76);
    ASSERT_EQ(box->children.size(), 1u);
    EXPECT_RECT(box->children[0]->rect, 4, 66, 96, 76);
}

// ---- Nesting ------------------------------------------------------------------------------

// Skins that nest fitting containers in scroll containers, stacks, docked and centred
// controls, in both directions. Each is laid out at two sizes in turn (the second pass starts
// from what the first fitted), and the whole tree is compared with the rectangles the pass gave
// before the fitting measurement was made linear.
struct NestingCase {
    // The title identifies the case in failure messages. The body is the skin content that
    // SkinDocument wraps.
    const char* title;
    bool rightToLeft;
    const char* body;
    // Each line of the dump gives the depth, the class, the name, one further field and the
    // rectangle.
    const char* expected;   // FormatSkinTree at 300 x 200, then at 170 x 420
};

// Each body is loaded at 96 DPI, so its attribute values are pixels. The expected text is the dump
// at 300 x 200 followed by the dump at 170 x 420. Every dump ends with the skin's tooltip static
// at depth 1, with an empty rectangle.
const NestingCase kNestingCases[] = {
    {"fit2child column in a scroll container that measures its content", false,
     "<Scroll Name=\"sc\" Align=\"client\" ScrollHeight=\"fit2child\" Padding=\"2,3,4,5\">\n"
     "  <Static Name=\"col\" Align=\"top\" Height=\"fit2child\" Padding=\"1,1,1,1\">\n"
     "    <Static Name=\"a\" Align=\"top\" Height=\"30\"/>\n"
     "    <Static Name=\"row\" Align=\"top\" Width=\"fit2child\" Height=\"fit2child\">\n"
     "      <Static Name=\"b\" Align=\"left\" Width=\"40\" Height=\"25\"/>\n"
     "      <Static Name=\"c\" Align=\"left\" Width=\"fit2child\" Height=\"20\">\n"
     "        <Static Name=\"d\" Align=\"left\" Width=\"15\"/>\n"
     "      </Static>\n"
     "    </Static>\n"
     "  </Static>\n"
     "  <Static Name=\"tail\" Align=\"top\" Height=\"150\"/>\n"
     "  <Static Name=\"last\" Align=\"top\" Height=\"fit2child\">\n"
     "    <Static Name=\"e\" Align=\"top\" Height=\"60%\"/>\n"
     "  </Static>\n"
     "</Scroll>\n",
     "0 XSkin ROOT 0 0,0,300,200\n"
     "1 Scroll sc 0 0,0,300,200\n"
     "2 Static col 0 5,2,297,65537\n"
     "3 Static a 0 6,3,296,33\n"
     "3 Static row 0 6,33,61,65536\n"
     "4 Static b 0 6,33,46,58\n"
     "4 Static c 0 46,33,61,53\n"
     "5 Static d 0 46,33,61,53\n"
     "2 Static tail 0 5,65537,297,65687\n"
     "2 Static last 0 5,65687,297,78044\n"
     "3 Static e 0 5,65687,297,73101\n"
     "1 Static ToolTip -1 0,0,0,0\n"
     "0 XSkin ROOT 0 0,0,170,420\n"
     "1 Scroll sc 0 0,0,170,420\n"
     "2 Static col 0 5,2,167,65537\n"
     "3 Static a 0 6,3,166,33\n"
     "3 Static row 0 6,33,61,65536\n"
     "4 Static b 0 6,33,46,58\n"
     "4 Static c 0 46,33,61,53\n"
     "5 Static d 0 46,33,61,53\n"
     "2 Static tail 0 5,65537,167,65687\n"
     "2 Static last 0 5,65687,167,78044\n"
     "3 Static e 0 5,65687,167,73101\n"
     "1 Static ToolTip -1 0,0,0,0\n"},
    {"scroll containers inside fitting containers", false,
     "<Static Name=\"outer\" Align=\"top\" Height=\"fit2child\" Padding=\"3,3,3,3\">\n"
     "  <Scroll Name=\"sc1\" Align=\"top\" Height=\"80\" ScrollHeight=\"fit2child\">\n"
     "    <Static Name=\"f1\" Align=\"top\" Height=\"fit2child\">\n"
     "      <Static Name=\"g1\" Align=\"top\" Height=\"70\"/>\n"
     "      <Static Name=\"g2\" Align=\"top\" Height=\"fit2parent\"/>\n"
     "    </Static>\n"
     "  </Scroll>\n"
     "  <Scroll Name=\"sc2\" Align=\"left\" Width=\"fit2child\" Height=\"40\" ScrollHeight=\"300\">\n"
     "    <Static Name=\"h1\" Align=\"left\" Width=\"33\"/>\n"
     "  </Scroll>\n"
     "</Static>\n"
     "<Static Name=\"rest\" Align=\"client\"/>\n",
     "0 XSkin ROOT 0 0,0,300,200\n"
     "1 Static outer 0 0,0,300,200\n"
     "2 Scroll sc1 0 3,3,297,83\n"
     "3 Static f1 0 3,3,297,65538\n"
     "4 Static g1 0 3,3,297,73\n"
     "4 Static g2 0 3,73,297,65538\n"
     "2 Scroll sc2 0 3,83,36,123\n"
     "3 Static h1 0 3,83,36,383\n"
     "1 Static rest 0 0,200,300,200\n"
     "1 Static ToolTip -1 0,0,0,0\n"
     "0 XSkin ROOT 0 0,0,170,420\n"
     "1 Static outer 0 0,0,170,420\n"
     "2 Scroll sc1 0 3,3,167,83\n"
     "3 Static f1 0 3,3,167,65538\n"
     "4 Static g1 0 3,3,167,73\n"
     "4 Static g2 0 3,73,167,65538\n"
     "2 Scroll sc2 0 3,83,36,123\n"
     "3 Static h1 0 3,83,36,383\n"
     "1 Static rest 0 0,420,170,420\n"
     "1 Static ToolTip -1 0,0,0,0\n"},
    {"stacks in fitting containers and fitting containers in stacks", false,
     "<Static Name=\"flow\" Align=\"top\" Height=\"fit2child\" Padding=\"4,4,4,4\">\n"
     "  <Static Name=\"s1\" Align=\"stack\" Width=\"70\" Height=\"20\"/>\n"
     "  <Static Name=\"s2\" Align=\"stack\" Width=\"70\" Height=\"35\" Margin=\"1,2,3,4\"/>\n"
     "  <Static Name=\"s3\" Align=\"stack\" Width=\"fit2child\" Height=\"fit2child\">\n"
     "    <Static Name=\"t1\" Align=\"left\" Width=\"30\" Height=\"12\"/>\n"
     "    <Static Name=\"t2\" Align=\"top\" Width=\"25\" Height=\"18\"/>\n"
     "  </Static>\n"
     "  <Static Name=\"s4\" Align=\"stack\" Width=\"90\" Height=\"10\"/>\n"
     "  <Static Name=\"after\" Align=\"top\" Height=\"10\"/>\n"
     "</Static>\n"
     "<Static Name=\"side\" Align=\"left\" Width=\"fit2child\">\n"
     "  <Static Name=\"u1\" Align=\"stack\" Width=\"40\" Height=\"40\"/>\n"
     "  <Static Name=\"u2\" Align=\"stack\" Width=\"40\" Height=\"50\"/>\n"
     "</Static>\n",
     "0 XSkin ROOT 0 0,0,300,200\n"
     "1 Static flow 0 0,0,300,200\n"
     "2 Static s1 0 4,4,74,24\n"
     "2 Static s2 0 78,5,148,40\n"
     "2 Static s3 0 4,43,296,196\n"
     "3 Static t1 0 4,43,34,55\n"
     "3 Static t2 0 34,43,59,61\n"
     "2 Static s4 0 4,235,94,235\n"
     "2 Static after 0 4,196,296,196\n"
     "1 Static side 0 0,200,0,200\n"
     "2 Static u1 0 0,200,0,200\n"
     "2 Static u2 0 0,240,0,240\n"
     "1 Static ToolTip -1 0,0,0,0\n"
     "0 XSkin ROOT 0 0,0,170,420\n"
     "1 Static flow 0 0,0,170,420\n"
     "2 Static s1 0 4,4,74,24\n"
     "2 Static s2 0 78,5,148,40\n"
     "2 Static s3 0 4,43,166,416\n"
     "3 Static t1 0 4,43,34,55\n"
     "3 Static t2 0 34,43,59,61\n"
     "2 Static s4 0 4,455,94,455\n"
     "2 Static after 0 4,416,166,416\n"
     "1 Static side 0 0,420,0,420\n"
     "2 Static u1 0 0,420,0,420\n"
     "2 Static u2 0 0,460,0,460\n"
     "1 Static ToolTip -1 0,0,0,0\n"},
    {"right-to-left fitting rows with margins and fixed children", true,
     "<Static Name=\"bar\" Align=\"top\" Height=\"fit2child\" Margin=\"2,4,6,8\" Padding=\"1,2,3,4\">\n"
     "  <Static Name=\"l1\" Align=\"left\" Width=\"fit2child\" Height=\"fit2child\">\n"
     "    <Static Name=\"m1\" Align=\"left\" Width=\"20\" Height=\"15\"/>\n"
     "    <Static Name=\"m2\" Align=\"right\" Width=\"fit2child\" Height=\"22\">\n"
     "      <Static Name=\"n1\" Align=\"left\" Width=\"11\"/>\n"
     "      <Static Name=\"n2\" Align=\"fixed\" Left=\"3\" Top=\"2\" Width=\"5\" Height=\"5\"/>\n"
     "    </Static>\n"
     "  </Static>\n"
     "  <Static Name=\"r1\" Align=\"right\" Width=\"fit2child\" AlignRTL=\"left\">\n"
     "    <Static Name=\"p1\" Align=\"left\" Width=\"17\"/>\n"
     "  </Static>\n"
     "  <Static Name=\"k1\" Align=\"stack\" Width=\"30\" Height=\"9\"/>\n"
     "</Static>\n"
     "<Static Name=\"body\" Align=\"client\" Width=\"fit2child\" Height=\"fit2child\">\n"
     "  <Static Name=\"q1\" Align=\"top\" Height=\"12\" Width=\"50\"/>\n"
     "  <Static Name=\"q2\" Align=\"bottom\" Height=\"7\"/>\n"
     "</Static>\n",
     "0 XSkin ROOT 0 0,0,300,200\n"
     "1 Static bar 0 4,2,292,194\n"
     "2 Static l1 0 6,3,288,191\n"
     "3 Static m1 0 268,3,288,18\n"
     "3 Static m2 0 6,3,17,25\n"
     "4 Static n1 0 6,3,17,25\n"
     "4 Static n2 0 9,5,14,10\n"
     "2 Static r1 0 6,3,6,191\n"
     "3 Static p1 0 6,3,6,191\n"
     "2 Static k1 0 6,3,6,12\n"
     "1 Static body 0 0,200,300,200\n"
     "2 Static q1 0 250,200,300,200\n"
     "2 Static q2 0 0,200,300,200\n"
     "1 Static ToolTip -1 0,0,0,0\n"
     "0 XSkin ROOT 0 0,0,170,420\n"
     "1 Static bar 0 4,2,162,414\n"
     "2 Static l1 0 6,3,158,411\n"
     "3 Static m1 0 138,3,158,18\n"
     "3 Static m2 0 6,3,17,25\n"
     "4 Static n1 0 6,3,17,25\n"
     "4 Static n2 0 9,5,14,10\n"
     "2 Static r1 0 6,3,6,411\n"
     "3 Static p1 0 6,3,6,411\n"
     "2 Static k1 0 6,3,6,12\n"
     "1 Static body 0 0,420,170,420\n"
     "2 Static q1 0 120,420,170,420\n"
     "2 Static q2 0 0,420,170,420\n"
     "1 Static ToolTip -1 0,0,0,0\n"},
    {"centred, cornered, clamped and hidden children of fitting containers", false,
     "<Static Name=\"box\" Align=\"center\" Width=\"fit2child\" Height=\"fit2child\" Padding=\"5,5,5,5\">\n"
     "  <Static Name=\"v1\" Align=\"top\" Height=\"20\" Width=\"60\" MinHeight=\"25\"/>\n"
     "  <Static Name=\"v2\" Align=\"top\" Height=\"fit2child\" MaxHeight=\"30\">\n"
     "    <Static Name=\"w1\" Align=\"top\" Height=\"50\"/>\n"
     "  </Static>\n"
     "  <Static Name=\"v3\" Align=\"top\" Height=\"40\" Show=\"0\"/>\n"
     "  <Static Name=\"v4\" Align=\"left\" Width=\"500\" HideWhenSmall=\"1\"/>\n"
     "  <Static Name=\"v5\" Align=\"rightbottom\" Width=\"10\" Height=\"10\"/>\n"
     "</Static>\n"
     "<Static Name=\"corner\" Align=\"lefttop\" Width=\"fit2child\" Height=\"fit2child\">\n"
     "  <Static Name=\"x1\" Align=\"top_center\" Width=\"30\" Height=\"12\"/>\n"
     "  <Static Name=\"x2\" Align=\"top\" Height=\"fit2child\" FixedSize=\"1\">\n"
     "    <Static Name=\"y1\" Align=\"top\" Height=\"-150\"/>\n"
     "  </Static>\n"
     "</Static>\n",
     "0 XSkin ROOT 0 0,0,300,200\n"
     "1 Static box 0 5,67,295,132\n"
     "2 Static v1 0 10,72,70,97\n"
     "2 Static v2 0 10,97,290,127\n"
     "3 Static w1 0 10,97,290,127\n"
     "2 Static v3 0 0,0,0,0\n"
     "2 Static v4 0 0,0,0,0\n"
     "2 Static v5 0 280,127,290,127\n"
     "1 Static corner 0 0,0,300,50\n"
     "2 Static x1 0 135,0,165,12\n"
     "2 Static x2 0 0,0,300,0\n"
     "3 Static y1 0 0,0,300,0\n"
     "1 Static ToolTip -1 0,0,0,0\n"
     "0 XSkin ROOT 0 0,0,170,420\n"
     "1 Static box 0 5,177,165,242\n"
     "2 Static v1 0 10,182,70,207\n"
     "2 Static v2 0 10,207,160,237\n"
     "3 Static w1 0 10,207,160,237\n"
     "2 Static v3 0 0,0,0,0\n"
     "2 Static v4 0 0,0,0,0\n"
     "2 Static v5 0 150,237,160,237\n"
     "1 Static corner 0 0,0,170,270\n"
     "2 Static x1 0 70,0,100,12\n"
     "2 Static x2 0 0,0,170,120\n"
     "3 Static y1 0 0,0,170,0\n"
     "1 Static ToolTip -1 0,0,0,0\n"},
    {"a fitting container that hides when small, holding a scroll container", false,
     "<Static Name=\"small\" Align=\"left\" Width=\"fit2child\" Height=\"250\" HideWhenSmall=\"1\">\n"
     "  <Scroll Name=\"sc\" Align=\"top\" Width=\"40\" Height=\"30\" ScrollHeight=\"fit2child\">\n"
     "    <Static Name=\"z1\" Align=\"top\" Height=\"90\"/>\n"
     "  </Scroll>\n"
     "</Static>\n"
     "<Static Name=\"fill\" Align=\"client\"/>\n",
     "0 XSkin ROOT 0 0,0,300,200\n"
     "1 Static small 0 0,0,300,200\n"
     "2 Scroll sc 0 0,0,40,30\n"
     "3 Static z1 0 0,0,40,90\n"
     "1 Static fill 0 300,0,300,200\n"
     "1 Static ToolTip -1 0,0,0,0\n"
     "0 XSkin ROOT 0 0,0,170,420\n"
     "1 Static small 0 0,0,170,250\n"
     "2 Scroll sc 0 0,0,40,30\n"
     "3 Static z1 0 0,0,40,90\n"
     "1 Static fill 0 170,0,170,420\n"
     "1 Static ToolTip -1 0,0,0,0\n"},
    {"twelve levels of alternating docking, all fitting, with siblings at each level", false,
     "<Static Name=\"n1\" Align=\"top\" Height=\"fit2child\" Padding=\"1,1,1,1\">"
     "<Static Name=\"n2\" Align=\"left\" Width=\"fit2child\" Height=\"fit2child\" Margin=\"1,2,1,2\">"
     "<Static Name=\"n3\" Align=\"top\" Width=\"fit2child\" Height=\"fit2child\" Padding=\"2,0,2,0\">"
     "<Static Name=\"n4\" Align=\"left\" Width=\"fit2child\" Height=\"fit2child\">"
     "<Static Name=\"n5\" Align=\"top\" Height=\"fit2child\" Width=\"fit2child\">"
     "<Static Name=\"n6\" Align=\"stack\" Width=\"fit2child\" Height=\"fit2child\">"
     "<Static Name=\"n7\" Align=\"left\" Width=\"fit2child\" Height=\"fit2child\" Padding=\"1,1,1,1\">"
     "<Static Name=\"n8\" Align=\"right\" Width=\"fit2child\" Height=\"fit2child\">"
     "<Static Name=\"n9\" Align=\"bottom\" Height=\"fit2child\" Width=\"fit2child\">"
     "<Static Name=\"n10\" Align=\"top\" Width=\"fit2child\" Height=\"fit2child\">"
     "<Static Name=\"n11\" Align=\"left\" Width=\"9\" Height=\"7\"/>"
     "<Static Name=\"n11b\" Align=\"left\" Width=\"4\" Height=\"12\"/>"
     "</Static>"
     "<Static Name=\"s10\" Align=\"top\" Height=\"3\" Width=\"20\"/>"
     "</Static></Static>"
     "<Static Name=\"s8\" Align=\"left\" Width=\"6\"/>"
     "</Static></Static>"
     "<Static Name=\"s6\" Align=\"stack\" Width=\"15\" Height=\"4\"/>"
     "</Static></Static></Static>"
     "<Static Name=\"s3\" Align=\"top\" Height=\"5\"/>"
     "</Static>"
     "<Static Name=\"s2\" Align=\"client\"/>"
     "</Static>\n",
     "0 XSkin ROOT 0 0,0,300,200\n"
     "1 Static n1 0 0,0,300,200\n"
     "2 Static n2 0 3,2,297,198\n"
     "3 Static n3 0 3,2,297,198\n"
     "4 Static n4 0 3,4,297,196\n"
     "5 Static n5 0 3,4,297,196\n"
     "6 Static n6 0 3,4,297,196\n"
     "7 Static n7 0 3,4,297,196\n"
     "8 Static n8 0 4,5,296,195\n"
     "9 Static n9 0 4,5,296,195\n"
     "10 Static n10 0 4,5,17,195\n"
     "11 Static n11 0 4,5,13,12\n"
     "11 Static n11b 0 13,5,17,17\n"
     "10 Static s10 0 4,195,24,195\n"
     "8 Static s8 0 4,5,4,195\n"
     "6 Static s6 0 3,196,18,196\n"
     "3 Static s3 0 3,198,297,198\n"
     "2 Static s2 0 299,1,299,199\n"
     "1 Static ToolTip -1 0,0,0,0\n"
     "0 XSkin ROOT 0 0,0,170,420\n"
     "1 Static n1 0 0,0,170,420\n"
     "2 Static n2 0 3,2,167,418\n"
     "3 Static n3 0 3,2,167,418\n"
     "4 Static n4 0 3,4,167,416\n"
     "5 Static n5 0 3,4,167,416\n"
     "6 Static n6 0 3,4,167,416\n"
     "7 Static n7 0 3,4,167,416\n"
     "8 Static n8 0 4,5,166,415\n"
     "9 Static n9 0 4,5,166,415\n"
     "10 Static n10 0 4,5,17,415\n"
     "11 Static n11 0 4,5,13,12\n"
     "11 Static n11b 0 13,5,17,17\n"
     "10 Static s10 0 4,415,24,415\n"
     "8 Static s8 0 4,5,4,415\n"
     "6 Static s6 0 3,416,18,416\n"
     "3 Static s3 0 3,418,167,418\n"
     "2 Static s2 0 169,1,169,419\n"
     "1 Static ToolTip -1 0,0,0,0\n"},
};

// A container that measures its scroll content height at the bottom of 400 levels that fit
// their height: every measuring pass above it goes on through the children, which the pass
// limits, so the layout ends at once with the rectangles the rules give.
TEST(SkinLayout, ContentMeasuredBelowADeepFittingChain) {
    // Builds 400 top-docked levels, each fitting its height to its only child, with a 30-high
    // container at the bottom whose scroll height fits its 50-high content. Every level must end
    // up at 30 rows and the scroll height at 50.
    Tree t;
    XAlignNode* parent = t.tree.root;
    std::vector<XAlignNode*> chain;
    for (int i = 0; i < 400; ++i) {
        XAlignSpec spec = Spec(XALIGN_TOP);
        spec.fitChildHeight = 1;
        parent = t.Add(spec, parent);
        chain.push_back(parent);
    }
    XAlignSpec box = Spec(XALIGN_TOP, 0, 30);
    box.scrollHeightFitChild = 1;
    XAlignNode* scroll = t.Add(box, parent);
    XAlignNode* content = t.Add(Spec(XALIGN_TOP, 0, 50), scroll);
    // The second pass runs one pixel narrower and starts from the sizes the first pass wrote into
    // the specs. The rectangles must be the same apart from the width.
    for (int pass = 0; pass < 2; ++pass) {
        t.Run(200 - pass, 100);
        // ASSERT stops at the first wrong level instead of reporting up to 400 failures.
        for (XAlignNode* node : chain) ASSERT_EQ(Show(node->rect), Show(RECT{0, 0, 200 - pass, 30}));
        EXPECT_FLOAT_EQ(scroll->spec.scrollHeight, 50.0f);
        EXPECT_RECT(scroll->rect, 0, 0, 200 - pass, 30);
        EXPECT_RECT(content->rect, 0, 0, 200 - pass, 50);
    }
}

// Each case is laid out at 300 x 200 and then at 170 x 420 in the same loaded skin. Both dumps are
// joined and compared as one text, so any change at any depth fails with the whole tree shown.
TEST(SkinLayout, NestedFittingGivesTheRectanglesOfTheMeasuringPass) {
    for (const NestingCase& c : kNestingCases) {
        LaidOutSkin s(c.body, 96, c.rightToLeft);
        // If loading fails, the loader's error text is added to the message, converted to UTF-8
        // for the test output.
        ASSERT_TRUE(s.ok) << c.title << ": " << Utf8(s.loaded.Error().GetString());
        ASSERT_TRUE(s.loaded.skin.OnSize(300, 200)) << c.title;
        XString dump = FormatSkinTree(&s.loaded.skin);
        ASSERT_TRUE(s.loaded.skin.OnSize(170, 420)) << c.title;
        dump += FormatSkinTree(&s.loaded.skin);
        EXPECT_EQ(Utf8(dump.GetString()), c.expected) << c.title;
    }
}

}  // namespace
