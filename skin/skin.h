// XXSkin: the skin object a host embeds to give one of its windows a skin.
//
// A host clears the skin (Clear or Reset), registers its own control tags
// (RegisterControlFactory), loads "skin.xml" from a folder or a stored ZIP archive (LoadSkin),
// then finds controls by name (GetControl) and reads GetLastErrorText when a load fails. The
// skin object is the root control of its tree; a ChildSkin element makes a second XXSkin that
// lives as a control inside its parent skin. Everything runs on the host window's thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/lang.h"
#include "common/xstring.h"
#include "script/xscript.h"
#include "skin/align.h"
#include "skin/control.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/hostwindow.h"
#include "skin/idtable.h"
#include "skin/skintypes.h"
#include "skin/timeman.h"

class XXmlElement;
class XSkinTooltip;

// What the check-box built-ins ("CheckBoxSetCheck@ii", "CheckBoxGetCheck@i") need of a check
// box; the check box control implements it.
class XCheckBoxAccess {
public:
    virtual ~XCheckBoxAccess() = default;
    virtual void SetCheck(int state) = 0;
    virtual int GetCheck() = 0;
};

// Registered window messages of the skin (RegisterXSkinMessages fills them).
extern UINT WM_XSKINNOTIFY_COMBOBOX_CHANGED;
extern UINT WM_XSKINNOTIFY_LISTBOX_SELCHANGE;
extern UINT WM_XSKINNOTIFY_LISTBOX_MOUSECLICK;
extern UINT WM_XSKINNOTIFY_LISTBOX_ACTIVEITEM;
extern UINT WM_XSKINNOTIFY_SLIDER_CHANGING;
extern UINT WM_XSKINNOTIFY_SLIDER_CHANGED;
extern UINT WM_XSKINNOTIFY_MOUSEOVER;
extern UINT WM_XSKINNOTIFY_MOUSELEAVE;
extern UINT WM_XSKIN_INVALIDATE;
extern UINT WM_XSKIN_PROCESSPOSTCOMMAND;
extern UINT WM_XSKIN_INVALIDATEALIGN;
extern UINT WM_XSKIN_PROCESS_NEXTPOPUPMENU;

// Registers the thirteen skin messages and stores the first twelve; returns the identifier of
// WM_XSKIN_KEYUP_NOTIFY, which nothing keeps.
UINT RegisterXSkinMessages();
// Whether the system is Windows 10 or later, asked once per process.
bool IsWindows10Cached();

// Window class, window name and property of a skin's message-only window.
constexpr const wchar_t* XSKIN_CLASS = L"XSKIN_CLASS";
constexpr const wchar_t* XSKIN_NAME = L"XSKIN_NAME";
constexpr const wchar_t* XSKIN_PROP = L"XSKIN_PROP";
// Timers of the message window.
constexpr UINT_PTR XSKIN_TIMER_TOOLTIP_SHOW = 1;
constexpr UINT_PTR XSKIN_TIMER_TOOLTIP_HIDE = 2;
constexpr UINT_PTR XSKIN_TIMER_MENU_SWITCH = 4;
// The language button the language menu opens under (CMD_SELECT_LANG), and how often the
// message window looks for another menu button while that menu is open.
constexpr int32_t XSKIN_LANGUAGE_BUTTON_ID = 32802;
constexpr UINT XSKIN_MENU_SWITCH_MS = 50;
// Names of the root control of a skin and of a child skin.
constexpr const wchar_t* XSKIN_ROOT_NAME = L"ROOT";
constexpr const wchar_t* XSKIN_CHILD_ROOT_NAME = L"CHILD_ROOT";
// Controls nest at most this deep in one tree, child skins included; deeper documents fail
// with XSKINERR_INTERNAL instead of exhausting the stack.
constexpr int XSKIN_MAX_TREE_DEPTH = 2000;
// The height WindowSize Height "fit2child" gives the window until the skin has loaded, and the
// height the first layout for it is made at.
constexpr int XSKIN_FIT_INITIAL_HEIGHT = 100;
constexpr int XSKIN_FIT_LAYOUT_HEIGHT = 3000;
// Characters of a failing script text kept in the error record.
constexpr int XSKIN_SCRIPT_ERROR_TEXT = 500;

// Event handler texts (SKINEVENT_ONSIZE = 1 ... SKINEVENT_ONEDITCHANGE = 4).
enum XSkinEvent : int {
    SKINEVENT_ONSIZE = 1,
    SKINEVENT_ONINIT = 2,
    SKINEVENT_ONGUIINIT = 3,
    SKINEVENT_ONEDITCHANGE = 4,
};

// The tooltip's options; the last three describe the pending show request.
struct XTooltipOptions {
    int32_t style = 0;             // 0 "control", 1 "window", 2 "hide"
    int32_t position = 0;          // 0 bottom, 1 top, 2 left, 3 right
    uint32_t colour = 0x00BCFFF1;
    uint32_t textColour = 0;
    int32_t showDelay = 0;         // milliseconds
    int32_t fontEngine = 0;
    int32_t dpi = 96;
    int32_t autoHide = 0;
    POINT cursor{-1, -1};
    AControlBase* requester = nullptr;
};

class XXSkin : public AControlBase, public IXScriptCallback {
public:
    XXSkin();
    ~XXSkin() override;

    // Clears the skin: windows, controls, timers, scripts, factories, settings and errors'
    // causes go; unless final the standard identifiers are defined again.
    void Clear(bool final);
    void Reset() override { Clear(false); }

    // --- Loading -----------------------------------------------------------------------------
    // Loads fileName from location (a folder or a stored ZIP archive) into host. fileName may
    // carry a sub-folder ending in "\"; after "/" or "|" only the last part is read, at the top
    // of the location. False with the error recorded.
    bool LoadSkin(HINSTANCE instance, HWND host, const XString& location, const XString& fileName,
                  const XString& idFile, const XSkinSettings& skinSettings);
    // Loads a document through an open file manager (child = 1 for a ChildSkin).
    bool Create(HINSTANCE instance, HWND host, const std::shared_ptr<XSkinFileMan>& fileMan,
                const XString& fileName, const XString& idFile, const XSkinSettings& skinSettings,
                int child);
#if TOVIK_REDUCED
    // Loads fileName from a ZIP held in memory (the block must outlive the skin) through the
    // host's archive reader, so every skin file, image and script comes from it. fileName may
    // carry a sub-folder before its last "\", "/" or "|", as for LoadFromFolder. False, doing
    // nothing, when the skin is already loaded; false with XSKINERR_OPEN_FILE and the
    // attribute "MemoryBuffer" when the archive does not open.
    bool LoadFromMemory(HINSTANCE instance, HWND host, const void* zipData, int64_t zipSize,
                        const XString& fileName, const XString& idFile,
                        const XSkinSettings& skinSettings);
#endif
    // Loads fileName, which may carry a sub-folder before its last "\", "/" or "|", from
    // folder. False, doing nothing, when the skin is already loaded; false with the file
    // manager's error (XSKINERR_OPEN_FILE when it has none) and the folder when it cannot open.
    bool LoadFromFolder(HINSTANCE instance, HWND host, const XString& folder,
                        const XString& fileName, const XString& idFile,
                        const XSkinSettings& skinSettings);
    bool CreateFromXml(HINSTANCE instance, HWND host, const std::shared_ptr<XSkinFileMan>& fileMan,
                       const XString& fileName, const XString& idFile,
                       const XSkinSettings& skinSettings, int child);
    bool LoadHead(const XXmlElement* head, int& width, int& height);
    bool CreateTooltip();
    // Creates the control of an element below parent; null after recording an error.
    AControlBase* CreateControl(const XXmlElement* element, AControlBase* parentControl,
                                XAlignSpec& spec);
    bool LoadControlIdFile(const XString& idFile);
    // Reads the layout attributes of element into spec (defaults first).
    bool LoadAlignAttributes(XAlignSpec& spec, const XXmlElement* element);

    // --- Control tree and child skins ------------------------------------------------------------
    bool CreateControls(AControlBase* parentControl, const XXmlElement* element);
    XXSkin* CreateChildSkin(const XXmlElement* element, XAlignSpec& spec);
    bool InitChildSkin(XXSkin* parent, const XString& file, const XXmlElement* element,
                       XAlignSpec& spec);
    int SetRect(const RECT& rect) override;
    void OnShow(bool show) override;
    // Switches a loaded skin and its child skins to another DPI: images reload, layout specs
    // and texts rescale, the tree is laid out and drawn again.
    void SetDpi(int dpi);

    // --- Lookups -----------------------------------------------------------------------------------
    AControlBase* GetControl(const XString& controlName);
    // Enters a command or control name with a fixed number; false, changing nothing, when the
    // name or the number is already known.
    bool DefineId(const XString& controlName, int32_t number);
    // The text of the control registered under number; empty when there is none.
    XString GetControlText(int32_t number);
    // Sets the text of the control found by name; nothing when there is none.
    void SetControlText(const XString& controlName, const XString& text);
    // Shows menu under the language button (the control numbered XSKIN_LANGUAGE_BUTTON_ID) for
    // owner and returns the chosen command, 0 when cancelled or when there is no such button.
    int TrackLanguageMenu(HWND owner, HMENU menu);
    void EnableControl(const XString& controlName, bool enable);
    void SetTextHoverColor(int32_t controlId, uint32_t colour);
    XString GetLangText(const XString& key);
    bool RegisterControlFactory(const XString& tag, XControlCreateFunc create, void* hostSlot);
    bool FindControlFactory(const XString& tag, XControlFactory& entry, bool askParent);
    XXSkin* GetRootSkin();

    // --- Errors ------------------------------------------------------------------------------------
    // code in the low half, detail in the high half.
    void SetLastError(uint64_t codeAndDetail, const XString& attribute, const XString& value,
                      int errorLine, int errorColumn);
    void SetXmlError(const XString& fileName, uint64_t xmlCodeAndDetail, int errorLine,
                     int errorColumn);
    // "%s Line:%d Col:%d", then " (attribute)" and " (value)" when not empty.
    XString GetLastErrorText();
    static XString GetErrorText(const XSkinError& error) { return GetSkinErrorText(error); }

    // --- Message window and deferred work -----------------------------------------------------
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void InvalidateRect(const RECT& dirty);
    void InvalidateAlign(AControlBase* control);
    void ProcessInvalidate();
    // Runs the queued layout requests: one pass over the tree, then the queued controls (or
    // their parents, for docked and hidden ones) are marked dirty; the queue is emptied.
    void ProcessPendingAlign();
    // Repaints now: ProcessInvalidate of the root skin.
    void Update();
    // Every control draws its content again, then the whole skin is repainted now.
    void RedrawAll();
    // Grows dirty by the controls below control that must be drawn whole (blur, partial
    // opacity, text).
    void ExtendDirtyRect(AControlBase* control, RECT& dirty);
    // Delivers the queued commands to the host (WM_COMMAND and the callback's OnCommand).
    void ProcessPostCommand();
    bool UpdateLayout();
    bool OnSize(int width, int height);
    const std::vector<AControlBase*>& BuildTopLevelList();
    void RebuildTopLevelList();

    // --- Input (skin coordinates for skin points, client coordinates for window points) -------
    // The control under a point of the skin, as mouse input finds it; null when none.
    AControlBase* ControlFromPoint(POINT point);
    int OnMouseMove(POINT point, int nonClient) override;
    void OnMouseLeave() override;
    int DispatchMouseDown(POINT point, int kind, int nonClient);
    int DispatchMouseUp(POINT point, int kind, int nonClient);
    int OnLButtonDown(POINT point, int nonClient) override;
    int OnLButtonUp(POINT point, int nonClient) override;
    int OnLButtonDblClk(POINT point) override;
    int OnRButtonDown(POINT point) override;
    int OnRButtonUp(POINT point) override;
    int OnMButtonDown(POINT point) override;
    int OnMButtonUp(POINT point) override;
    int DispatchMouseWheel(UINT keyState, UINT delta, bool horizontal);
    // A screen point's hit-test code; 0 lets the window's default handling answer.
    int OnNcHitTest(POINT screenPoint) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL SetCapture(AControlBase* control);
    void SetFocus(AControlBase* control);
    size_t AddHover(AControlBase* control);
    void ShowTooltip(AControlBase* control, bool show, bool autoHide, bool immediate);
    void HideTooltip();
    // Timers 1 and 2 of the message window: show or hide the tooltip.
    void OnTooltipTimer(UINT_PTR timer);
    // Timer 4 of the message window: hand an open popup menu over to another menu button.
    void OnMenuSwitchTimer();
    // WM_XSKIN_PROCESS_NEXTPOPUPMENU: open the next menu button's menu.
    void ProcessNextPopupMenu();

    // --- Scripts ------------------------------------------------------------------------------------
    bool DoScript(const XString& scriptText);
    bool LoadScripts(const XXmlElement* element);
    int CallFunc(const wchar_t* mangledName, XScriptValue* const* args, int argCount,
                 XScriptValue* result) override;
    void OnScriptPrint(const wchar_t* text) override;
    void OnScriptDebug(const wchar_t* text) override;
    void OnScriptError(const wchar_t* text) override;
    // Runs built-in function index (0..43) with the call's arguments.
    void RunBuiltin(int index, XScriptValue* const* args, int argCount, XScriptValue* result);
    // Makes result a RECT struct of the script holding r.
    void SetRectResult(XScriptValue* result, const RECT& r);

    // --- Members ---------------------------------------------------------------------------------------
    XSkinSettings skinSettings;
    AControlBase* root = this;
    bool childFlag = false;
    XXSkin* parentSkin = nullptr;
    bool loaded = false;
    // Counts clears and loads: code that hands control to the host (a menu button's command)
    // compares it afterwards to learn whether the controls it held still exist.
    uint64_t loadGeneration = 0;
    HWND hostWindow = nullptr;
    HWND messageWindow = nullptr;
    HINSTANCE instance = nullptr;
    XString skinFileName;
    XString idFileName;
    XString documentKey;          // the loaded document's name as a file-manager key
    std::shared_ptr<XSkinFileMan> fileMan;
    XAlignTree alignTree;
    XSkinIdTable* idTable = nullptr;
    XScript script;
    bool builtinsBuilt = false;
    std::unordered_map<std::wstring, int> builtinMap;   // mangled built-in name -> index
    XString eventHandlers[4];     // SKINEVENT_ONSIZE ... SKINEVENT_ONEDITCHANGE
    bool running = false;
    std::vector<RECT> dirtyRects;
    std::vector<AControlBase*> realignQueue;
    std::vector<int32_t> postedCommands;
    std::vector<AControlBase*> hoverList;
    AControlBase* hoverControl = nullptr;
    AControlBase* captureControl = nullptr;
    bool captureFlag = false;
    AControlBase* focusControl = nullptr;
    bool mouseTracking = false;
    uint64_t firstQueueTime = 0;
    std::vector<AControlBase*> topLevelList;
    std::shared_ptr<XSkinTooltip> tooltipObject;
    XTooltipOptions tooltipOptions;
    AControlBase* tooltipOwner = nullptr;
    XLangManager* textManager = nullptr;
    XFontDesc defaultFont;
    int32_t headWidth = 0;
    int32_t headHeight = 0;
    bool fitToChildren = false;
    int32_t debugFlag = 0;
    HRGN windowRegion = nullptr;
    bool regionApplied = false;
    HWND popupOwner = nullptr;
    int32_t popupCommand = 0;
    AControlBase* nextMenuButton = nullptr;
    bool menuSwitching = false;
    void* radioGroups = nullptr;
    std::vector<XControlFactory> factories;
    XSkinError lastError;
    XSkinMainWindowSubClasser subClasser;
    XSkinTimeMan timeMan;
    XFullscreenHandler* fullscreenHandler = nullptr;
    int32_t treeDepth = 0;        // nesting depth of the tree being built, child skins included

private:
    // Opens a new file manager with open (false: its error, when withFileManError and it has
    // one, else XSKINERR_OPEN_FILE, is recorded with openAttribute), then creates the skin from
    // documentName.
    bool LoadThrough(HINSTANCE instance, HWND host, const std::function<bool(XSkinFileMan&)>& open,
                     const XString& openAttribute, bool withFileManError, const XString& documentName,
                     const XString& idFile, const XSkinSettings& skinSettings);
    bool CreateControlsAt(AControlBase* parentControl, const XXmlElement* element, int depth);
    bool CreateMessageWindow();
    void ResetDefaultFont();
    void ApplyHostWindowOptions();
};
