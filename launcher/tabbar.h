// MyTabBar: the launcher's group tabs, the skin element "MyTabs". One tab per group in group
// order, the current one marked by an indicator under its name, and an add-group area ("+")
// after the last tab. The main window fills it and answers the messages it posts:
// WM_LAUNCHER_TAB_SELECTED, WM_LAUNCHER_NEW_GROUP, WM_LAUNCHER_RENAME_GROUP and
// WM_LAUNCHER_TAB_MENU. It takes no keyboard focus and has no wheel or key handling.
//
// Every size is given at 96 DPI and scaled by the skin's DPI (the system DPI when the skin has
// none), truncated.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "skin/controls/static.h"

// Metrics at 96 DPI.
constexpr int TABBAR_START_OFFSET = 2;
constexpr int TABBAR_TEXT_MARGIN = 12;
constexpr int TABBAR_MIN_TAB_WIDTH = 56;
constexpr int TABBAR_MAX_TAB_WIDTH = 160;
constexpr int TABBAR_ADD_WIDTH = 32;
constexpr int TABBAR_HIGHLIGHT_INSET_X = 2;
constexpr int TABBAR_HIGHLIGHT_INSET_Y = 3;
constexpr int TABBAR_INDICATOR_HEIGHT = 3;
constexpr int TABBAR_MIN_INDICATOR_HALF = 8;

// Hit and state values besides tab indices.
constexpr int TABBAR_NONE = -1;
constexpr int TABBAR_ADD_AREA = -2;

// Colours (0x00BBGGRR), light and dark.
struct TabBarColours {
    COLORREF hover;        // a hovered tab that is not the current one, the hovered add area
    COLORREF drop;         // the tab under a file drag
    COLORREF currentText;  // name of the current tab
    COLORREF otherText;    // names of the other tabs and the "+"
    COLORREF indicator;    // under the current tab
};
constexpr TabBarColours TABBAR_LIGHT{0xEAEAEA, 0xFFE8CC, 0x1A1A1A, 0x5A5A5A, 0xC06700};
constexpr TabBarColours TABBAR_DARK{0x373737, 0x995400, 0xFFFFFF, 0xBEBEBE, 0xFFB460};

class MyTabBar : public XStatic {
public:
    struct Tab {
        XString name;
        RECT rect{};         // control-relative
        int textWidth = 0;   // measured, then limited to the room inside the tab
    };

    // The factory of "MyTabs": hostSlot is the host's MyTabBar* member. Null, and no control,
    // when the slot already holds a bar (one bar per host).
    static AControlBase* CreateInstance(void* hostSlot, XSkinSettings* settings);

    MyTabBar(XSkinSettings* settings, MyTabBar** slot);
    ~MyTabBar() override;

    // The static's attributes; then the bar takes mouse input, paints opaque and has a text
    // part for its font.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The static's DPI change, laid out anew: the metrics and the font changed even when the
    // width did not.
    void ApplyDPI() override;
    int OnMouseMove(POINT point, int keys) override;
    void OnMouseLeave() override;
    int OnLButtonDown(POINT point, int nonClient) override;
    int OnLButtonDblClk(POINT point) override;
    int OnRButtonUp(POINT point) override;
    int DrawContent(bool force) override;

    // One tab per name in order, current the current group; hover, drop highlight and the
    // laid-out width are reset and the bar repaints.
    void SetTabs(const std::vector<std::wstring>& names, size_t current);
    std::vector<std::wstring> TabNames() const;
    // The tab under a control-relative point; TABBAR_ADD_AREA for the add area, else
    // TABBAR_NONE. Uses the last layout.
    int TabFromPoint(POINT point) const;
    // The tab under a point of the window's client area; -1 for the add area, empty space, a
    // hidden or empty bar, or a skin that is not laid out.
    int TabFromWindowPoint(POINT point);
    // Places the tabs for the control's width; nothing when that width is the laid-out one.
    void Layout();
    // The sum of the tabs' natural widths (without the start offset and the add area).
    int GetNaturalWidth();
    // The tab a file drag is over (TABBAR_NONE for none); repaints when it changed.
    void SetDropHighlight(int index);
    // Forgets the width the tabs were laid out for.
    void ResetLayoutWidth() { layoutWidth = -1; }

    std::vector<Tab> tabs;
    RECT addRect{};
    int currentIndex = 0;
    int hoverIndex = TABBAR_NONE;
    int dropIndex = TABBAR_NONE;
    int layoutWidth = -1;

private:
    int Scaled(int value) const;
    // Measures every name with the bar's GDI font: text widths and natural widths.
    std::vector<int> MeasureNaturalWidths();
    const TabBarColours& Colours() const;
    void Repaint();
    // Lays out, then the hit under point.
    int Hit(POINT point);

    MyTabBar** slot;
};

class XXSkin;
// The bar in the launcher's title bar: as wide as its tabs' natural widths with the start offset
// and the add area, at most the title bar's room beside the menu and hide buttons ("TITLEBAR",
// "CMD_MENU", "CMD_HIDE") less 48 pixels at 96 DPI. Nothing when the skin lacks one of them or
// the title bar is not laid out yet.
void FitTabBarToTitleBar(XXSkin& skin, MyTabBar& bar);
