// XWindow: a native Win32 child window hosted in the skin, the control of the tag "Window".
//
// The control either creates a window of a given class (an edit field, a RichEdit field, a
// combo box ...) as a child of the host window, with the control's ID as its control ID, or
// adopts an existing child of the host window. The skin does not draw it: the layout gives it a
// rectangle and the control moves, shows, hides, enables, titles and focuses the window, hands
// it the control's font, and colours edit fields through XSkinControlSubClasser, a subclass of
// the host window that answers the WM_CTLCOLOR* messages. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/xstring.h"
#include "skin/control.h"
#include "skin/hostwindow.h"

// The host-window property that holds the window's XSkinControlSubClasser.
constexpr const wchar_t* XSKINCONTROLSUBCLASSER_PROP = L"XSKINCONTROLSUBCLASSERPROP";
// "No colour" in a colour entry.
constexpr uint32_t XSKIN_NO_COLOR = 0xFFFFFFFFu;
// Colours of dark-mode combo boxes and of the host's list boxes once one is registered.
constexpr COLORREF XSKIN_DARK_LIST_TEXT = 0xFFFFFF;
constexpr COLORREF XSKIN_DARK_LIST_BACKGROUND = 0x202020;
// Where a window that must not be seen is moved.
constexpr int XWINDOW_HIDDEN_POSITION = -10000;
// Longest window class name read from an adopted window.
constexpr int XWINDOW_CLASS_NAME_MAX = 1024;
// Default style of a created window: WS_CHILD | WS_VISIBLE.
constexpr DWORD XWINDOW_DEFAULT_STYLE = 0x50000000;
// The RichEdit library and class that stand in when "RichEdit20W" or "Edit" cannot be made.
constexpr const wchar_t* XWINDOW_RICHEDIT_LIBRARY = L"msftedit.dll";
constexpr const wchar_t* XWINDOW_RICHEDIT_CLASS = L"RICHEDIT50W";

// The colours of one child window.
struct XSkinControlColors {
    ~XSkinControlColors();

    int32_t kind = 0;                      // 0 edit colours, 1 dark-mode combo box
    HWND window = nullptr;
    HBRUSH normalBrush = nullptr;          // owned, null for a colour not given
    HBRUSH disabledBrush = nullptr;
    HBRUSH readOnlyBrush = nullptr;
    uint32_t textColor = XSKIN_NO_COLOR;
    uint32_t backgroundColor = XSKIN_NO_COLOR;
    uint32_t disabledBackgroundColor = XSKIN_NO_COLOR;
    uint32_t readOnlyTextColor = XSKIN_NO_COLOR;
    uint32_t readOnlyBackgroundColor = XSKIN_NO_COLOR;
};

// The colour subclass of one host window, found through the window's property.
class XSkinControlSubClasser : public XWindowSubclass {
public:
    // The subclasser of host, or a new one that subclasses it and sets the property; null when
    // either step fails (the window keeps its procedures and gets no property).
    static XSkinControlSubClasser* FindOrMake(HWND host);
    static XSkinControlSubClasser* Find(HWND host);

    // Adds (replaces) the edit-colour entry of child: a solid brush for each given background.
    void AddEditColors(HWND child, uint32_t text, uint32_t background,
                       uint32_t disabledBackground, uint32_t readOnlyText,
                       uint32_t readOnlyBackground);
    // Adds the entry of a dark-mode combo box and colours every list box of the window.
    void AddDarkComboBox(HWND child);
    // Deletes the entry of child; when none is left the subclass ends and the object deletes
    // itself. True when the subclass ended.
    bool RemoveEntry(HWND child);
    // Ends the subclass: entries deleted, property removed, subclass removed, object deleted.
    void End();

    bool ProcessMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result) override;

    std::unordered_map<HWND, std::unique_ptr<XSkinControlColors>> entries{17};
    uint8_t darkLists = 0;
    uint32_t darkListTextColor = XSKIN_DARK_LIST_TEXT;
    uint32_t darkListBackgroundColor = XSKIN_DARK_LIST_BACKGROUND;

private:
    XSkinControlSubClasser() = default;
    ~XSkinControlSubClasser() override = default;
    XSkinControlColors* EntryOf(HWND child);
};

class XWindow : public AControlBase {
public:
    explicit XWindow(XSkinSettings* settings);
    ~XWindow() override;

    // Places the native window at the rectangle (mirrored in a right-to-left skin), or out of
    // sight when it is empty or, with HideWhenSmall, sticks out of an ancestor.
    int SetRect(const RECT& rect) override;
    // The window text; its result.
    int SetText(const XString& text) override;
    XString GetText() override;
    // Reads the attributes and creates or adopts the window. False after recording
    // 0x0BADB202 (no window named), 0x0BADB306 (a window, ID or child not found) or 0x0BADB20C
    // (creation failed, also as RichEdit).
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The base's Reset; the window, the owns flag and the colour parent forgotten.
    void Reset() override;
    // The base's DPI change, then the new font to the window.
    void ApplyDPI() override;
    void OnShow(bool show) override;
    int SetEnable(bool enable) override;
    void ApplyEnable() override;
    // Gives the native window the keyboard focus: 1.
    int CanFocus() override;

    // Colours, RichEdit background, text, enabled state, font and the dark-mode combo box
    // theme of the window, with host as the colour parent.
    void LoadWindowAttributes(const XXmlElement* element, HWND host, const XString& className);

    HWND window = nullptr;
    int32_t ownsWindow = 0;
    HWND colourParent = nullptr;
    HMODULE richEditModule = nullptr;   // loaded by this control; freed with it
    XString richEditBackground;

private:
    // Loads the RichEdit library from the system folder once.
    void LoadRichEditLibrary();
    bool UsableForInput() const { return enabled && inputAllowed; }
};
