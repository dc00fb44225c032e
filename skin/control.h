// AControlBase: the base of every skin control and of the skin object itself.
//
// A control has its place in the control tree (parent, owned children) and in the layout tree
// (alignNode), a rectangle in skin coordinates, two pixel buffers (its content and a
// composition layer), an optional text part, the common skin attributes and a COM-style
// reference count. Controls are windowless and live on their skin's UI thread; only the
// reference count changes atomically.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/xstring.h"
#include "image/bitmap.h"
#include "skin/align.h"
#include "skin/skintypes.h"

class XXSkin;
class XXmlElement;
class XControlText;
class XSkinFileMan;
class ShadowWindow;

// The layout's view of a control: it hands the control its computed rectangle.
class IXAlignTarget : public IUnknown {
public:
    // Takes a new rectangle; 0 asks the layout to call again once the children are placed.
    virtual int SetRect(const RECT& rect) = 0;
};

// A rectangle both wider and taller than this is not taken by SetRect.
constexpr int XCONTROL_MAX_RECT_SIZE = 10000;
// The ncHitTest value of a control that reports none.
constexpr int XCONTROL_NO_HITTEST = -2;
// Largest size FitToText gives a control, as the layout saturates its coordinates.
constexpr int64_t XCONTROL_MAX_FIT = int64_t(1) << 30;

class AControlBase : public IXAlignTarget {
public:
    explicit AControlBase(XSkinSettings* settings);
    virtual ~AControlBase();
    AControlBase(const AControlBase&) = delete;
    AControlBase& operator=(const AControlBase&) = delete;

    // --- Virtual operations, in their order -------------------------------------------------
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // At zero the control deletes itself.
    ULONG STDMETHODCALLTYPE Release() override;
    int SetRect(const RECT& rect) override;
    // Gives the control a text: 1, or 0 when no text part can be made.
    virtual int SetText(const XString& text);
    virtual XString GetText();
    // Reads the common attributes of element; false after recording an error.
    virtual bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec);
    // Deletes the children and frees everything owned; restores the defaults.
    virtual void Reset();
    virtual void ApplyDPI();
    virtual int Paint(const RECT* dirty, XBitmap* target, const RECT& targetRect, const RECT* clip);
    virtual int OnMouseMove(POINT point, int keys);
    virtual void OnMouseLeave();
    virtual int OnMouseWheel(UINT keyState, UINT delta, POINT point);
    virtual int OnMouseHWheel(UINT keyState, UINT delta, POINT point);
    virtual int OnLButtonDown(POINT point, int nonClient);
    virtual int OnLButtonUp(POINT point, int nonClient);
    virtual int OnLButtonDblClk(POINT point);
    virtual int OnRButtonDown(POINT point);
    virtual int OnRButtonUp(POINT point);
    virtual int OnMButtonDown(POINT point);
    virtual int OnMButtonUp(POINT point);
    virtual int OnSetCursor(POINT point);
    // A key pressed while the control has the focus: the virtual key, the repeat count and the
    // key flags (scan code, extended, Alt and previous-state bits: the high word of the key
    // message's lParam). 1 when handled.
    virtual int OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual int OnNcHitTest(POINT point);
    virtual void OnShow(bool show);
    virtual int DrawContent(bool force);
    virtual int SetImageNum(int index);
    virtual int GetImageNum();
    virtual int GetImageCount();
    virtual int SetEnable(bool enable);
    virtual void ApplyEnable();
    virtual void AttachControl(AControlBase* control);
    virtual void AddItem(const XXmlElement* element);
    virtual int CanFocus();
    virtual void OnKillFocus();
    virtual bool HitTest(POINT point);
    virtual void OnTimer(UINT_PTR timer);
    virtual AControlBase* GetLinkedControl();

    // --- Operations for controls, the skin and hosts ------------------------------------------
    // An attribute of element, tried first with "D" appended when the skin is in dark mode.
    bool GetAttr(const XXmlElement* element, const wchar_t* name, XString& value) const;
    // Records a load error in the control's skin.
    void SetError(uint32_t code, const wchar_t* attribute, const wchar_t* value, int line,
                  int column);
    // Queues the control's rectangle for repainting.
    void Invalidate();
    std::shared_ptr<XSkinFileMan> GetFileMan() const;
    // Enters the control in its (root) skin's hover list unless it is the last entry already.
    void AddHover();
    // Posts a notification to the host window and tells the host callback.
    int PostNotify(UINT message, WPARAM wParam, LPARAM lParam);
    void SetShow(bool show);
    // Opacity clamped to 0-255; a control with its own opacity keeps pixels.
    void SetAlpha(int alpha);
    void SetPosition(float left, float top, float width, float height);
    void SetAlignSpec(const XAlignSpec& spec);
    int SetBold(bool bold);
    int SetUnderline(bool underline);
    SIZE GetTextExtent();
    void SetTooltip(const XString& text);
    // Language lookup of attribute texts: "$" alone takes key (when not empty) as the lookup
    // key; other texts starting with "$" are looked up whole; other texts stay as they are.
    XString ResolveText(const XString& text, const XString& key) const;
    void SetCapture();
    void ReleaseCapture();
    void FitToText(XAlignSpec& spec);
    void RedrawTree();
    void KillTimer();
    // The deepest shown descendant under point (skin coordinates).
    AControlBase* ChildFromPoint(POINT point, bool forInput);
    // Appends a created control to the children (the caller has taken its reference).
    void AppendChild(AControlBase* control);
    // Grows bitmap (and layer for layers) to the control's rectangle.
    void GrowBuffers();

    // --- Composition (skin coordinates throughout) ---------------------------------------------
    // Composes the control and its subtree into target, which lies at targetRect; only the
    // part inside dirty and clip changes.
    void Compose(const RECT& dirty, XBitmap* target, const RECT& targetRect, const RECT& clip);
    // Composes source (covering sourceRect) into target with opacity alpha, then the text when
    // withText is set. 0 when nothing of sourceRect lies in the area, else 1.
    int PaintTo(const RECT& dirty, XBitmap* source, const RECT& sourceRect, XBitmap* target,
                const RECT& targetRect, const RECT& clip, int alpha, bool withText);
    // True when a shown, opaque, fully opaque child (or one of its descendants) covers area.
    bool IsCoveredByOpaqueChild(const RECT& area) const;

    // --- Fields --------------------------------------------------------------------------------
    std::atomic<long> refCount{0};
    XSkinSettings* settings;
    XBitmap bitmap;
    XBitmap layer;
    RECT rect{};
    std::vector<AControlBase*> children;   // owned, in creation order
    int32_t line = 0;
    AControlBase* parent = nullptr;
    XAlignNode* alignNode = nullptr;
    int32_t linkedHover = 0;
    XControlText* text = nullptr;          // owned
    int32_t ncHitTest = XCONTROL_NO_HITTEST;
    int32_t hover = 0;
    int32_t autoUpdate = 1;
    bool isChildSkin = false;
    bool drawsNothing = false;
    bool opaque = false;
    bool textOnly = false;
    bool topLevel = false;
    bool overlay = false;
    XString name;
    XString tooltip;
    XString alt;
    int32_t id = 0;
    int32_t link = 0;
    int32_t command = 0;
    int32_t commandR = 0;
    int32_t commandM = 0;
    int32_t borderWidth = 0;
    uint32_t borderColor = 0;
    int32_t borderRound = 0;
    HCURSOR cursor = nullptr;              // owned when it was loaded from a file
    bool cursorOwned = false;
    int32_t resizeImageWithDPI = 1;
    bool tabStop = false;
    int32_t textEnabled = 1;
    int32_t enabled = 1;
    bool ignoreMouse = false;
    bool debug = false;
    bool autoHideTooltip = true;
    int32_t alpha = 255;
    int32_t alphaComposition = 0;
    int32_t blendMode = 0;
    bool alphaText = false;
    int32_t blur = 0;
    bool blurApplies = true;
    int32_t blurRound = 0;
    bool clearTopLevel = false;
    bool inputAllowed = true;
    int32_t captured = 0;
    XXSkin* skin = nullptr;
    ShadowWindow* shadowWindow = nullptr;  // owned
    XString tagName;                       // the document tag the control was made for

protected:
    // The base's SetRect, then DrawContent when the shown control with pixels changed size.
    int SetRectRedrawing(const RECT& newRect);
    // The base part of Reset, also run by the destructor.
    void ResetBase();

private:
    bool ReadIdAttribute(const XXmlElement* element, const wchar_t* attribute, int32_t& number);
};

// Default value of the "NonameControl-%d" counter's next number; the counter runs process-wide.
int NextNonameControlNumber();
