// Loading a skin document: the folder or archive, the document, the host-window options, the
// message window, the Head, the controls, the scripts and the init script.
#include <dwmapi.h>

#include <new>
#include <utility>

#include "common/dpi.h"
#include "common/path.h"
#include "common/textdecode.h"
#include "common/xml.h"
#include "skin/attrparse.h"
#include "skin/builtin_controls.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "skin/sysutil.h"
#include "skin/xmlutil.h"

namespace {

// Style bits of the host window that a frameless style keeps.
constexpr LONG kKeptStyleBits = 0x3E7C0000;

// Packs the error code into the low 32 bits and the detail into the high 32 bits, so code 5 with
// detail 7 becomes 0x0000000700000005; a zero detail leaves the plain code.
uint64_t CodeAndDetail(uint32_t code, uint32_t detail) { return uint64_t(code) | uint64_t(detail) << 32; }

// The code a failed read of a skin file is reported with: the file manager's refusal or
// archive failure when it had one, else XSKINERR_OPEN_FILE.
uint64_t ReadFailure(const XSkinFileMan& files) {
    // A nonzero readError code wins, with its detail carried in the high half; only when the
    // manager recorded no code does the generic open-file error stand.
    if (files.readError.code != 0) return CodeAndDetail(files.readError.code, files.readError.detail);
    return XSKINERR_OPEN_FILE;
}

}  // namespace

// The manager keeps the settings pointer it is given; LoadThrough passes the skin's own
// skinSettings member, which CreateFromXml then overwrites from settingsIn.
std::shared_ptr<XSkinFileMan> MakeSkinFileMan(XSkinSettings* settings) {
    return std::make_shared<XSkinFileMan>(settings);
}

// Splits fileName into the folder the manager opens and the document name it reads, then hands the
// open step to LoadThrough as a lambda so the manager is created and opened there.
bool XXSkin::LoadSkin(HINSTANCE moduleInstance, HWND host, const XString& location,
                      const XString& fileName, const XString& idFile,
                      const XSkinSettings& settingsIn) {
    // A loaded skin is refused before anything is changed, with fileName as the error's attribute.
    if (loaded) {
        // A loaded skin is cleared before it loads again.
        SetLastError(XSKINERR_INVALID_PARAMETER, fileName, XString(), 0, 0);
        return false;
    }
    XString subFolder, documentName;
    // String work here can throw on allocation; any exception is reported as out of memory.
    try {
        subFolder = GetParentFolder(fileName);
        documentName = fileName;
        // Scans from the end for the last '/', '\\' or '|', so "skins/main|ui.xml" gives "ui.xml";
        // with no separator the whole name stays the document name.
        for (int i = fileName.GetLength(); i-- > 0;) {
            const wchar_t c = fileName.GetAt(i);
            if (c == L'/' || c == L'\\' || c == L'|') {
                documentName = fileName.Mid(i + 1);
                break;
            }
        }
    } catch (...) {
        SetLastError(XSKINERR_NOT_ENOUGH_MEMORY, XString(), XString(), 0, 0);
        return false;
    }
    // Captures by reference, which holds because LoadThrough runs the lambda before LoadSkin
    // returns.
    const auto open = [&](XSkinFileMan& files) { return files.Open(this, location, subFolder); };
    // Passing true lets the manager's own lastError explain a failed open, with location as the
    // reported attribute.
    return LoadThrough(moduleInstance, host, open, location, true, documentName, idFile, settingsIn);
}

// Clears lastError, makes a new file manager, runs the caller's open step and, on success, builds
// the skin as a top-level skin; XException and bad_alloc both end as out-of-memory errors.
bool XXSkin::LoadThrough(HINSTANCE moduleInstance, HWND host,
                         const std::function<bool(XSkinFileMan&)>& open, const XString& openAttribute,
                         bool withFileManError, const XString& documentName, const XString& idFile,
                         const XSkinSettings& settingsIn) {
    try {
        lastError = XSkinError();
        std::shared_ptr<XSkinFileMan> files = MakeSkinFileMan(&skinSettings);
        if (!open(*files)) {
            // Without withFileManError, or when the manager left a zero code, the failure is
            // reported as XSKINERR_OPEN_FILE.
            const XSkinFileError error = withFileManError ? files->lastError : XSkinFileError();
            SetLastError(error.code ? CodeAndDetail(error.code, error.detail) : uint64_t(XSKINERR_OPEN_FILE),
                         openAttribute, XString(), 0, 0);
            return false;
        }
        return Create(moduleInstance, host, files, documentName, idFile, settingsIn, 0);
    } catch (const XException&) {
    } catch (const std::bad_alloc&) {
    }
    SetLastError(XSKINERR_NOT_ENOUGH_MEMORY, XString(), XString(), 0, 0);
    return false;
}

// Only turns XException and bad_alloc from CreateFromXml into an out-of-memory error; a nonzero
// child builds a child skin.
bool XXSkin::Create(HINSTANCE moduleInstance, HWND host, const std::shared_ptr<XSkinFileMan>& files,
                    const XString& fileName, const XString& idFile, const XSkinSettings& settingsIn,
                    int child) {
    try {
        return CreateFromXml(moduleInstance, host, files, fileName, idFile, settingsIn, child);
    } catch (const XException&) {
    } catch (const std::bad_alloc&) {
    }
    SetLastError(XSKINERR_NOT_ENOUGH_MEMORY, XString(), XString(), 0, 0);
    return false;
}

// RegisterClassW's result is not checked, so a class already registered by an earlier skin does
// not stop the load; only a failed CreateWindowExW does. Relies on instance being set beforehand.
bool XXSkin::CreateMessageWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &XXSkin::WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = XSKIN_CLASS;
    RegisterClassW(&windowClass);
    // The HWND_MESSAGE parent makes a message-only window: never shown, it only receives the
    // posted queue messages and timers.
    messageWindow = CreateWindowExW(0, XSKIN_CLASS, XSKIN_NAME, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, instance, this);
    if (!messageWindow) return false;
    // Until the property is set WindowProc finds no owner and passes everything, WM_CREATE
    // included, to DefWindowProcW.
    SetPropW(messageWindow, XSKIN_PROP, this);
    return true;
}

// Child skins skip subclassing and full-screen handling; the frameless style and the drop-shadow
// frame apply to any skin with a host window.
void XXSkin::ApplyHostWindowOptions() {
    if (!childFlag) {
        // The IsAttached check keeps a later load from attaching the subclasser twice.
        if (!subClasser.IsAttached(hostWindow, this)) subClasser.Attach(hostWindow, this);
        if (skinSettings.fullScreen) {
            // The handler is created once and kept across loads; ResetState clears whatever an
            // earlier load left in it.
            if (!fullscreenHandler)
                fullscreenHandler = new XFullscreenHandler(skinSettings.fullScreenOptions,
                                                           skinSettings.fullScreenOption5);
            fullscreenHandler->ResetState();
            // SWP_FRAMECHANGED makes Windows recompute the non-client area with the handler in
            // place, without moving, sizing or reordering.
            if (fullscreenHandler->Attach(hostWindow))
                SetWindowPos(hostWindow, nullptr, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                                 SWP_FRAMECHANGED);
        }
    }
    if (skinSettings.frameless && hostWindow) {
        // The style is built from scratch, so every existing bit outside kKeptStyleBits and
        // extraStyle is dropped.
        LONG style = SkinCompositionEnabled()
                         ? LONG(WS_POPUP | WS_CAPTION | WS_THICKFRAME)
                         : LONG(WS_POPUP | WS_SYSMENU | WS_THICKFRAME);
        style |= skinSettings.extraStyle;
        style |= GetWindowLongW(hostWindow, GWL_STYLE) & kKeptStyleBits;
        SetWindowLongW(hostWindow, GWL_STYLE, style);
        SetWindowPos(hostWindow, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
#if !TOVIK_REDUCED
    if (skinSettings.dropShadowFrame && hostWindow && SkinDropShadowsEnabled()) {
        // The library is loaded only for this call and freed right after; if the export is missing
        // nothing is done. One-pixel margins extend the DWM frame into the client area.
        if (HMODULE dwm = LoadSystemLibrary(L"dwmapi.dll")) {
            using ExtendFrame = HRESULT(WINAPI*)(HWND, const MARGINS*);
            auto extend = reinterpret_cast<ExtendFrame>(
                reinterpret_cast<void*>(GetProcAddress(dwm, "DwmExtendFrameIntoClientArea")));
            const MARGINS margins{1, 1, 1, 1};
            if (extend) extend(hostWindow, &margins);
            FreeLibrary(dwm);
        }
    }
#endif
}

// The order matters: settings, id file, host options, message window, document, Head, controls;
// loaded is set only then, before scripts, archive closing, the top-level list and the init
// script.
bool XXSkin::CreateFromXml(HINSTANCE moduleInstance, HWND host,
                           const std::shared_ptr<XSkinFileMan>& files, const XString& fileName,
                           const XString& idFile, const XSkinSettings& settingsIn, int child) {
    if (loaded) {
        SetLastError(XSKINERR_INVALID_PARAMETER, fileName, XString(), 0, 0);
        return false;
    }
    // Counts every attempt that gets past the loaded check, including ones that fail later.
    ++loadGeneration;
    hostWindow = host;
#if !TOVIK_REDUCED
    if (settingsIn.debugMode) MessageBoxW(host, L"Error! Turn off debugMode", L"XSKIN", MB_OK);
#endif
    skinSettings = settingsIn;
    // A dpi of 0 means use the host window's dpi, or the system dpi when there is no host.
    if (skinSettings.dpi == 0)
        skinSettings.dpi = host ? GetWindowDpi(host) : XDpi::Instance().systemDpi;
    // A font engine of 1 is treated as 0.
    if (skinSettings.fontEngine == 1) skinSettings.fontEngine = 0;

    fileMan = files;
    documentKey = SkinDocumentKey(files.get(), fileName);
    childFlag = child != 0;
    isChildSkin = childFlag;
    // Child skins always take the fixed child root name.
    if (childFlag) name = XSKIN_CHILD_ROOT_NAME;
    idFileName = idFile;

    // The id file is read before the host window is touched, so a bad id file fails with the host
    // unchanged.
    if (!LoadControlIdFile(idFile)) return false;
    ApplyHostWindowOptions();

    // Must precede CreateMessageWindow, which registers the class and creates the window with this
    // instance.
    instance = moduleInstance;
    if (!CreateMessageWindow()) {
        // The Win32 error from the failed create goes into the detail half.
        SetLastError(CodeAndDetail(XSKINERR_INTERNAL, ::GetLastError()), XSKIN_CLASS, XString(), 0, 0);
        return false;
    }
    if (!timeMan.instance) timeMan.RegisterWindowClass(moduleInstance);

    skinFileName = fileName;
    XXmlDocument document;
    // The raw bytes land in document.raw; a missing manager or failed read is reported with
    // ReadFailure's code and the file name.
    if (!fileMan || !fileMan->ReadFile(fileName, document.raw, 2)) {
        SetLastError(fileMan ? ReadFailure(*fileMan) : uint64_t(XSKINERR_OPEN_FILE), fileName, XString(), 0, 0);
        return false;
    }
    if (!document.Parse()) {
        // Parse errors carry the parser's code and detail plus the line and column it stopped at.
        SetXmlError(fileName, CodeAndDetail(document.error.errorCode, document.error.errorDetail),
                    document.line, document.column);
        return false;
    }
    // The raw bytes are no longer needed once parsed; the buffer is reallocated at size zero
    // before the control load.
    document.raw.Alloc(0);

    // The root must be XSkin and must hold both Head and Body; Head is checked first.
    if (!(document.name == L"XSkin")) {
        SetLastError(XSKINERR_INVALID_ROOT_TAG, XString(), XString(), 0, 0);
        return false;
    }
    const XXmlElement* head = XmlFindChild(&document, L"Head");
    const XXmlElement* body = XmlFindChild(&document, L"Body");
    if (!head) {
        SetLastError(XSKINERR_NO_HEAD_TAG, XString(), XString(), 0, 0);
        return false;
    }
    if (!body) {
        SetLastError(XSKINERR_NO_BODY_TAG, XString(), XString(), 0, 0);
        return false;
    }

    int width = 0, height = 0;
    // LoadHead may already resize the host; its size is kept for the fit-to-children pass at the
    // end.
    if (!LoadHead(head, width, height)) return false;
    headWidth = width;
    headHeight = height;

    // The align tree is rebuilt with a client-mode root, and alignNode points at it so the Body's
    // controls start from the root.
    XAlignSpec rootSpec;
    rootSpec.mode = XALIGN_CLIENT;
    alignTree.Clear();
    alignTree.inUse = true;
    alignTree.rightToLeft = skinSettings.rightToLeft;
    alignTree.root = new XAlignNode(nullptr, rootSpec);
    alignNode = alignTree.root;
    if (!CreateControls(this, body)) return false;

    // loaded is set before the scripts so they see a loaded skin; a script failure below returns
    // false with loaded already true.
    CreateTooltip();
    loaded = true;

    // Processing-instruction scripts run first, then script elements, each pass in document order.
    for (const auto& node : document.children) {
        if (node->kind == XML_NODE_INSTRUCTION && node->name == L"script" && !DoScript(node->text))
            return false;
    }
    for (const auto& node : document.children) {
        if (node->kind == XML_NODE_ELEMENT && node->name == L"script" && !LoadScripts(node.get()))
            return false;
    }

#if !TOVIK_REDUCED
    // A top-level skin closes its archive after loading unless keepArchiveOpen is nonzero; child
    // skins leave it open.
    if (!childFlag && skinSettings.keepArchiveOpen == 0 && fileMan) fileMan->zip.Close();
#else
    if (!childFlag && skinSettings.keepArchiveOpen == 0 && fileMan) fileMan->CloseArchive();
#endif
    RebuildTopLevelList();

    // The callback can veto the init script, which fails the load with XSKINERR_SCRIPT_CALLER.
    if (skinSettings.callback && !skinSettings.callback->OnBeforeInitScript()) {
        SetLastError(XSKINERR_SCRIPT_CALLER, XString(), XString(), 0, 0);
        return false;
    }
    // Event ids start at 1. The handler is copied and emptied before it runs, so it runs once per
    // load, and its result is ignored.
    XString& initHandler = eventHandlers[SKINEVENT_ONINIT - 1];
    if (!initHandler.IsEmpty()) {
        const XString handler = initHandler;
        initHandler.Empty();
        DoScript(handler);
    }

    // For a fit2child height the layout runs at the Head width and XSKIN_FIT_LAYOUT_HEIGHT; if the
    // first child is top-aligned with a nonzero height, say 60 at width 400, the host becomes 400
    // by 60.
    if (fitToChildren && headWidth != 0 && hostWindow) {
        OnSize(headWidth, XSKIN_FIT_LAYOUT_HEIGHT);
        if (!children.empty() && children.front()->alignNode) {
            const XAlignSpec& first = children.front()->alignNode->spec;
            const int firstHeight = int(first.height);
            if (first.mode == XALIGN_TOP && firstHeight != 0)
                SetWindowPos(hostWindow, nullptr, 0, 0, headWidth, firstHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE |
                                 SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
        }
    }
    return true;
}

// An empty name means no id file. A path that exists on disk is read straight into the table; any
// other name is read through the file manager and decoded to text first.
bool XXSkin::LoadControlIdFile(const XString& idFile) {
    if (idFile.IsEmpty()) return true;
    if (PathFileExistsLong(idFile)) {
        if (!idTable->ReadFile(idFile)) {
            SetLastError(XSKINERR_CONTROL_ID_FILE, XString(), XString(), 0, 0);
            return false;
        }
        return true;
    }
    XBuffer bytes;
    XTextDecoder decoder;
    if (!fileMan || !fileMan->ReadFile(idFile, bytes, 2) ||
        !decoder.Decode(bytes.data, size_t(bytes.size), 0)) {
        // The decoder's error fields are copied even when the read itself failed and the decoder
        // never ran.
        idTable->decodeError = decoder.errorCode;
        idTable->decodeDetail = decoder.errorDetail;
        SetLastError(XSKINERR_CONTROL_ID_FILE, XString(), XString(), 0, 0);
        return false;
    }
    // A null decoded text loads as an empty string.
    idTable->LoadFile(decoder.text ? decoder.text : L"");
    return true;
}

bool XXSkin::LoadHead(const XXmlElement* head, int& width, int& height) {
    // Reset on each load so a Head without Debug leaves it off.
    debugFlag = 0;
    const int dpi = skinSettings.dpi;
    XString value;

    if (const XXmlElement* size = XmlFindChild(head, L"WindowSize")) {
        XString widthText, heightText;
        if (!XmlGetAttribute(size, L"Width", widthText)) {
            SetLastError(XSKINERR_NO_WINDOW_WIDTH, L"WindowSize", XString(), size->line, size->column);
            return false;
        }
        if (!XmlGetAttribute(size, L"Height", heightText)) {
            SetLastError(XSKINERR_NO_WINDOW_HEIGHT, L"WindowSize", XString(), size->line, size->column);
            return false;
        }
        // Widths and heights are scaled for the skin's dpi.
        width = ParseDpiInt(widthText, dpi);
        // "fit2child" starts at XSKIN_FIT_INITIAL_HEIGHT and sets fitToChildren for the final pass
        // in CreateFromXml.
        if (heightText == L"fit2child") {
            height = XSKIN_FIT_INITIAL_HEIGHT;
            fitToChildren = true;
        } else {
            height = ParseDpiInt(heightText, dpi);
        }
        // The host is resized at once to the Head size, keeping its position and z-order.
        if (hostWindow)
            SetWindowPos(hostWindow, nullptr, 0, 0, width, height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    if (const XXmlElement* style = XmlFindChild(head, L"Style")) {
        if (XmlGetAttribute(style, L"TooltipStyle", value)) {
            // Maps control, window and hide to 0, 1 and 2; any other value fails with the
            // attribute, the value and the Style element's position.
            if (value == L"control") tooltipOptions.style = 0;
            else if (value == L"window") tooltipOptions.style = 1;
            else if (value == L"hide") tooltipOptions.style = 2;
            else {
                SetLastError(XSKINERR_INVALID_TOOLTIP_STYLE, L"TooltipStyle", value, style->line,
                             style->column);
                return false;
            }
        }
        if (XmlGetAttribute(style, L"TooltipPosition", value)) {
            // Maps bottom, top, left and right to 0, 1, 2 and 3; unknown values fail the same way.
            if (value == L"left") tooltipOptions.position = 2;
            else if (value == L"right") tooltipOptions.position = 3;
            else if (value == L"top") tooltipOptions.position = 1;
            else if (value == L"bottom") tooltipOptions.position = 0;
            else {
                SetLastError(XSKINERR_INVALID_TOOLTIP_POSITION, L"TooltipPosition", value,
                             style->line, style->column);
                return false;
            }
        }
        if (XmlGetAttribute(style, L"TooltipColor", value))
            tooltipOptions.colour = uint32_t(ParseColorAttr(value));
        if (XmlGetAttribute(style, L"TooltipTextColor", value))
            tooltipOptions.textColour = uint32_t(ParseColorAttr(value));
        if (XmlGetAttribute(style, L"TooltipShowDelay", value))
            tooltipOptions.showDelay = ParseIntText(value);
        if (XmlGetAttribute(style, L"AlphaTransition", value))
            skinSettings.alphaTransition = ParseBoolAttr(value);
        if (XmlGetAttribute(style, L"AlphaTransitionSpeed", value))
            skinSettings.alphaTransitionSpeed = ParseIntText(value);
        if (XmlGetAttribute(style, L"Debug", value)) debugFlag = ParseBoolAttr(value);
    }

    if (const XXmlElement* font = XmlFindChild(head, L"DefaultFont")) {
        if (XmlGetAttribute(font, L"FontFace", value)) {
            // Points come from the pixel height: a height of -16 at 96 dpi gives 16 * 72 / 96 =
            // 12.
            if (value == L"DefaultGUIFont") {
                int fontHeight = 0;
                defaultFont.face = GetDefaultGuiFontFace(&fontHeight);
                defaultFont.size = float(-fontHeight) * 72.0f / float(EffectiveDpi(0));
            } else if (value == L"SystemIconFont") {
                XString face;
                int fontHeight = -12;
                // Unlike the GUI font, the icon font is measured at the skin's dpi, starting from
                // a height of -12.
                GetIconTitleFontForDpi(face, fontHeight, EffectiveDpi(dpi));
                defaultFont.face = face.IsEmpty() ? XString(L"System") : face;
                defaultFont.size = float(-fontHeight) * 72.0f / float(EffectiveDpi(dpi));
            } else {
                defaultFont.face = value;
                // Any other face starts at 9 points.
                defaultFont.size = 9.0f;
            }
        }
        // Read after FontFace, so an explicit FontSize overrides whatever size the face chose.
        if (XmlGetAttribute(font, L"FontSize", value)) defaultFont.size = ParseFloatText(value);
        if (XmlGetAttribute(font, L"FontColor", value))
            defaultFont.colour = uint32_t(ParseColorAttr(value));
        // Only the value "bold" sets bold; any other weight leaves the current setting.
        if (XmlGetAttribute(font, L"FontWeight", value) && value == L"bold") defaultFont.bold = 1;
        if (XmlGetAttribute(font, L"FontAlphaMode", value))
            defaultFont.alphaMode = ParseBoolAttr(value);
    }

    XString skinFont;
    // The text manager's skin font name, when it has a non-empty one, overrides every face set
    // above.
    if (textManager && textManager->GetSkinFontName(skinFont) && !skinFont.IsEmpty())
        defaultFont.face = skinFont;
    return true;
}

// Tries the built-in controls, then ChildSkin, then the host's factories; a control made here gets
// its parent, skin and tag and is deleted if its attributes fail, otherwise it goes to the caller.
AControlBase* XXSkin::CreateControl(const XXmlElement* element, AControlBase* parentControl,
                                    XAlignSpec& spec) {
    const XString& tag = element->name;
    AControlBase* control = nullptr;
    if (const XBuiltinControl* builtin = FindBuiltinControl(tag)) {
        // Built-in controls get no host slot, only the settings.
        control = builtin->create(nullptr, &skinSettings);
    } else if (tag == L"ChildSkin") {
        // Child skins come back as made by CreateChildSkin, without the parent, skin and tag setup
        // below.
        return CreateChildSkin(element, spec);
    } else {
        XControlFactory entry;
        if (!FindControlFactory(tag, entry, true)) {
            SetLastError(XSKINERR_INVALID_TAG, tag, XString(), element->line, element->column);
            return nullptr;
        }
        // A factory entry with no create function counts as making nothing.
        control = entry.create ? entry.create(entry.hostSlot, &skinSettings) : nullptr;
        if (!control) {
            // The host's factory made nothing: the load fails with a reason, not silently.
            SetLastError(XSKINERR_INTERNAL, tag, XString(), element->line, element->column);
            return nullptr;
        }
    }
    // Reached only by a built-in whose create returned null.
    if (!control) {
        SetLastError(XSKINERR_NOT_ENOUGH_MEMORY, tag, XString(), element->line, element->column);
        return nullptr;
    }
    control->parent = parentControl;
    control->skin = this;
    control->tagName = tag;
    if (!control->LoadAttributes(element, spec)) {
        delete control;
        return nullptr;
    }
    return control;
}

// Each align name has a normal mode and a mirrored mode used under right-to-left; for example
// "left" gives 14 normally and 15 under RTL.
bool XXSkin::LoadAlignAttributes(XAlignSpec& spec, const XXmlElement* element) {
    struct ModeName {
        const wchar_t* name;
        int32_t mode;
        int32_t rtlMode;
    };
    static const ModeName kModes[] = {
        {L"fixed", 1, 1}, {L"hardfixed", 2, 2}, {L"stack", 3, 3}, {L"center", 4, 4},
        {L"top_center", 5, 5}, {L"rightbottom", 6, 7}, {L"leftbottom", 7, 6},
        {L"righttop", 8, 9}, {L"lefttop", 9, 8}, {L"leftcenter", 10, 11},
        {L"rightcenter", 11, 10}, {L"client", 12, 12}, {L"top", 13, 13}, {L"left", 14, 15},
        {L"right", 15, 14}, {L"bottom", 16, 16},
    };
    // The spec is reset, so attributes not given keep default values.
    spec = XAlignSpec();
    const bool rtl = skinSettings.rightToLeft;
    const int dpi = EffectiveDpi(skinSettings.dpi);
    XString value;

    // A missing Align means top.
    if (!GetAttr(element, L"Align", value)) {
        spec.mode = XALIGN_TOP;
    } else {
        XString rtlValue;
        // Under RTL, AlignRTL replaces Align and is still mirrored: AlignRTL="left" gives mode 15.
        if (rtl && GetAttr(element, L"AlignRTL", rtlValue)) value = rtlValue;
        bool found = false;
        for (const ModeName& entry : kModes) {
            if (value == entry.name) {
                spec.mode = rtl ? entry.rtlMode : entry.mode;
                found = true;
                break;
            }
        }
        // Unknown names fail, reported with the skin file name and the bad value.
        if (!found) {
            SetLastError(XSKINERR_INVALID_ALIGN, skinFileName, value, element->line, element->column);
            return false;
        }
    }

    // fit2text, fit2child and fit2parent only set their flag; a trailing '%' stores the bare
    // number, so "50%" gives 50 with percent set; anything else is dpi-scaled.
    const auto readSize = [&](const wchar_t* attribute, float& size, int32_t& fitText,
                              int32_t& fitChild, int32_t& fitParent, int32_t& percent) {
        if (!GetAttr(element, attribute, value)) return;
        if (value == L"fit2text") {
            fitText = 1;
        } else if (value == L"fit2child") {
            fitChild = 1;
        } else if (value == L"fit2parent") {
            fitParent = 1;
        } else if (!value.IsEmpty() && value.GetAt(value.GetLength() - 1) == L'%') {
            percent = 1;
            size = ParseFloatText(value.Left(value.GetLength() - 1));
        } else {
            size = ParseDpiFloat(value, dpi);
        }
    };
    readSize(L"Width", spec.width, spec.fitTextWidth, spec.fitChildWidth, spec.fitParentWidth,
             spec.widthPercent);
    readSize(L"Height", spec.height, spec.fitTextHeight, spec.fitChildHeight,
             spec.fitParentHeight, spec.heightPercent);

    const struct {
        const wchar_t* name;
        float* field;
    } scaledInts[] = {
        {L"MinWidth", &spec.minWidth}, {L"MinHeight", &spec.minHeight},
        {L"MaxWidth", &spec.maxWidth}, {L"MaxHeight", &spec.maxHeight},
        {L"Left", &spec.left},         {L"Top", &spec.top},
    };
    // Each value is parsed as an integer and scaled by dpi over XDPI_BASE: at twice XDPI_BASE,
    // Left="10" becomes 20.
    for (const auto& entry : scaledInts)
        if (GetAttr(element, entry.name, value)) *entry.field = float(dpi) * float(ParseIntText(value)) / float(XDPI_BASE);

    // Parsed after Left, Top, Width and Height, so a Position overrides them.
    if (GetAttr(element, L"Position", value))
        ParseRectAttr(value, spec.left, spec.top, spec.width, spec.height, dpi);
    if (GetAttr(element, L"Show", value)) spec.show = ParseBoolAttr(value);

    const struct {
        const wchar_t* name;
        XAlignInsets* insets;
    } insets[] = {
        {L"Margin", &spec.margin}, {L"Padding", &spec.padding},
        {L"TextPadding", &spec.textPadding}, {L"TextMargin", &spec.textMargin},
    };
    // Insets are read as top, right, bottom, left; under RTL left and right are swapped for every
    // inset, given or not.
    for (const auto& entry : insets) {
        XAlignInsets& inset = *entry.insets;
        if (GetAttr(element, entry.name, value))
            ParseRectAttr(value, inset.top, inset.right, inset.bottom, inset.left, dpi);
        if (rtl) std::swap(inset.left, inset.right);
    }
    if (GetAttr(element, L"HideWhenSmall", value)) spec.hideWhenSmall = ParseBoolAttr(value);
    if (GetAttr(element, L"FixedSize", value)) spec.fixedSize = ParseBoolAttr(value);
    return true;
}
