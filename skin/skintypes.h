// The small records a host and the controls share with the skin object: the skin settings, the
// host callback, a control-factory entry, the last-error record and a font description.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/xstring.h"

class AControlBase;
struct XScriptValue;

// What a host sets before loading a skin. The loader copies the record into the skin; every
// control of the skin points to that copy.
struct XSkinSettings {
    bool debugMode = false;               // loading shows "Error! Turn off debugMode" and goes on
    int32_t dpi = 0;                      // 0: the host window's DPI at load (system DPI without one)
    bool rightToLeft = false;             // mirrored layout and input
    bool darkMode = false;                // attributes are looked up with "D" appended first
    int32_t keepArchiveOpen = 1;          // 0: a root skin closes its archive after loading
    int32_t resizeBorder = 0;             // answer WM_NCHITTEST with sizing codes near the edges
    int32_t borderWidth = 0;              // sizing zones at 96 DPI; 0: system metrics, at most 8
    int32_t topBorderWidth = 0;           // top sizing zone at 96 DPI (with borderWidth only)
    int32_t cornerSize = 0;               // corner sizing zones at 96 DPI; 0 means 16
    int32_t postWmCommand = 1;            // delivered commands are also posted as WM_COMMAND
    int32_t fullScreen = 0;               // attach the full-screen handler at load
    int32_t alphaTransition = 1;          // buttons cross-fade their states by default
    int32_t alphaTransitionSpeed = 128;   // default fade speed of buttons
    int32_t alphaTransitionsOff = 0;      // no fades for buttons that name AlphaTransition
    class IXSkinCallback* callback = nullptr;   // the host's callback, not owned
    XString skinSection = L"SKIN";        // language section of the skin's "$" texts
    XString secondSection;                // tried when the skin section gives an empty text
    int32_t resetRegion = 1;              // clearing takes an applied region from the host window
    int32_t frameless = 0;                // popup frame style at load, no non-client area
    int32_t dropShadowFrame = 0;          // extend the DWM frame by 1 pixel when shadows are on
    int32_t extraStyle = 0x00030000;      // style bits added to the frameless style
    int32_t fontEngine = 0;               // 0 GDI, 2 DirectWrite; the loader turns 1 into 0
    int32_t scriptDebug = 0;              // the script engine's trace flag
    int32_t shadowWindowMode = 0;         // 0: no shadow focus windows for tab-stop buttons
    bool themedDefaults = true;           // built-in default images drawn with the system theme
    bool paintHost = true;                // the subclasser paints the host window
    bool dpiChange = false;               // the subclasser follows WM_DPICHANGED
    bool fullScreenOptions[4] = {true, true, false, false};
    bool fullScreenOption5 = true;
    int32_t zoomPercent = 0;              // texts use MulDiv(dpi, zoom, 100) when not 0
#if !TOVIK_REDUCED
    int32_t blendThreads = 4;             // threads for blend-mode composition (at most 8 used)
#else
    uint32_t staticFillColor = 0xFFFFFFFF;   // 0xAABBGGRR fill of a static without image, Color
                                             // and ClearColor
#endif
};

// The host's callback. The skin holds a pointer and never deletes it; every operation has a
// default body that does nothing.
class IXSkinCallback {
public:
    virtual ~IXSkinCallback() = default;
    // A control's command was delivered; name is its control-ID name.
    virtual void OnCommand(UINT id, const wchar_t* name) {}
    // The notification that is also posted to the host window.
    virtual void OnNotify(UINT message, WPARAM wParam, LPARAM lParam) {}
    // The client size changes; called before the layout pass.
    virtual void OnSizing(int width, int height) {}
    // After the layout pass and the size scripts.
    virtual void OnSized() {}
    // A script calls a function that neither the script nor the engine defines; asked before
    // the skin's own built-ins. args holds one pointer per signature letter of mangledName
    // ("SetText@is": two). True when the host answered.
    virtual bool CallFunc(const wchar_t* mangledName, XScriptValue* const* args,
                          XScriptValue* result) {
        return false;
    }
    // Asked once per loaded document before its init script runs; false fails the load.
    virtual bool OnBeforeInitScript() { return true; }
};

// Creates a host control for a registered tag; null when it cannot.
using XControlCreateFunc = AControlBase* (*)(void* hostSlot, XSkinSettings* settings);

// One host-registered control type.
struct XControlFactory {
    void* hostSlot = nullptr;             // handed back to create
    XControlCreateFunc create = nullptr;
    XString tag;                          // compared exactly
};

// The last load or attribute error of a skin. Code 0 means no error.
struct XSkinError {
    uint32_t code = 0;            // an XSKINERR value, or another family's code passed through
    uint32_t systemError = 0;     // the Win32 error or detail word that came with the code
    XString attribute;
    XString value;
    int32_t line = 0;
    int32_t column = 0;
    uint32_t xmlCode = 0;         // the XML reader's code of a parse error
    uint32_t xmlDetail = 0;
    int32_t xmlLine = 0;
    int32_t xmlColumn = 0;
};

// A font as a skin names it.
struct XFontDesc {
    XString face;
    float size = 9.0f;            // points
    int32_t bold = 0;
    int32_t italic = 0;
    int32_t underline = 0;
    uint32_t colour = 0;          // 0x00BBGGRR
    int32_t alphaMode = 0;
};
