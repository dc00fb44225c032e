// The skin as host of its script engine: running script texts and script elements, the
// engine's calls out (the host first, then the skin's built-in functions) and its output to the
// debug console.
#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "common/xml.h"
#include "skin/attrparse.h"
#include "skin/console.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "skin/sysutil.h"
#include "skin/textpart.h"
#include "skin/xmlutil.h"

bool XXSkin::DoScript(const XString& scriptText) {
    // A DoScript reached while another is running returns false, as does one before the skin is
    // loaded.
    if (!loaded || running) return false;
    // Setup runs only while the engine has no globals. It predefines the id names, RECT, the
    // booleans and the event numbers, and hands the engine this skin as its host.
    if (!script.globals) {
        // Each id name becomes an int variable holding its number, so scripts can name controls.
        // byId turns those numbers back into controls.
        idTable->ForEachName([this](const XString& idName, int32_t number) {
            script.DefineIntVar(idName, number);
        });
        script.Run(L"struct RECT { int left; int top; int right; int bottom;  };");
        script.Run(L"int TRUE = 1; int true = 1;");
        script.Run(L"int FALSE = 0; int false = 0;");
        script.Run(FormatString(L"int SKINEVENT_ONSIZE    = %d;", int(SKINEVENT_ONSIZE)));
        script.Run(FormatString(L"int SKINEVENT_ONINIT\t = %d;", int(SKINEVENT_ONINIT)));
        script.Run(FormatString(L"int SKINEVENT_ONGUIINIT = %d;", int(SKINEVENT_ONGUIINIT)));
        script.Run(FormatString(L"int SKINEVENT_ONEDITCHANGE = %d;", int(SKINEVENT_ONEDITCHANGE)));
        script.host = this;
        script.running = 0;
        script.traceFlag = skinSettings.scriptDebug;
    }
    running = true;
    const int ran = script.Run(scriptText);
    running = false;
    // On failure the error is recorded with its position and printed to the debug console.
    if (ran) return true;

    const XString tokenText = script.errorToken.ToString();
    // The message holds the hex code, hint, line, column and token, followed by at most
    // XSKIN_SCRIPT_ERROR_TEXT characters of the script inside brackets.
    XString message = FormatString(L"ErrCode:0x%x ErrHint:'%s' Line:%d Col:%d Tok:%s",
                                   script.errorCode, script.errorHint.GetString(),
                                   int(script.errorToken.line), int(script.errorToken.column),
                                   tokenText.GetString());
    message += L" [";
    message += scriptText.Left(std::min(scriptText.GetLength(), XSKIN_SCRIPT_ERROR_TEXT));
    message += L"] ";
    SetLastError(XSKINERR_SCRIPT, XString(), message, int(script.errorToken.line),
                 int(script.errorToken.column));
    XScriptDebugPrint(1, L"Err at DoScript() - '%s'", scriptText.GetString());
    return false;
}

bool XXSkin::LoadScripts(const XXmlElement* element) {
    XString source;
    // A script element without src is an error at that element's position.
    if (!GetAttr(element, L"src", source)) {
        SetLastError(XSKINERR_NO_SCRIPT_SOURCE, L"script", XString(), element->line, element->column);
        return false;
    }
    XString scriptText;
    if (!fileMan || !fileMan->ReadText(source, scriptText)) {
        // A read the file manager refused is reported as an invalid value. Any other failure,
        // including having no file manager, is reported as an open-file error.
        const uint32_t code = fileMan && fileMan->LastReadRefused() ? XSKINERR_INVALID_VALUE
                                                                   : XSKINERR_OPEN_FILE;
        SetLastError(code, source, XString(), element->line, element->column);
        return false;
    }
    return DoScript(scriptText);
}

namespace {

// The built-in functions, in index order; the reduced build lacks the three marked ones.
const wchar_t* const kBuiltinNames[] = {
    L"start_random_noise@v", L"stop_random_noise@v", L"Show@i", L"Hide@i", L"Enable@i",
    L"Disable@i", L"Enable@s", L"Disable@s", L"GetShow@i", L"AlphaShow@ii", L"AlphaHide@ii",
    L"SetTextColor@is", L"SetTextHoverColor@is", L"SetAlpha@ii", L"SetAlpha@si",
    L"MoveControl@iii", L"SetTimer@ii", L"KillTimer@i", L"SetText@is", L"SetBold@si",
    L"SetUnderline@si", L"SetImageNum@ii", L"GetText@i", L"ApplyDPI@i", L"GetRect@i",
    L"SetRect@i(RECT)", L"Move@iii", L"Width@(RECT)", L"Height@(RECT)", L"SetWidth@ii",
    L"MessageBox@s", L"OpenUrl@s", L"CloseWindow@v", L"MinimizeWindow@v", L"MaximizeWindow@v",
    L"RestoreWindow@v", L"GetWindowRect@v", L"GetClientRect@v", L"MoveWindow@(RECT)",
    L"SetEventHandler@is", L"CheckBoxSetCheck@ii", L"CheckBoxGetCheck@i", L"IsDarkMode@v",
    L"SetBlendMode@is",
};
constexpr int kBuiltinCount = int(sizeof kBuiltinNames / sizeof kBuiltinNames[0]);
// The count ties these names to the argument-count table and to the case numbers in RunBuiltin.
static_assert(kBuiltinCount == 44, "the built-in table has 44 names");

// Index of the reduced build's missing names.
bool MissingInReduced(int index) {
#if TOVIK_REDUCED
    // These indices never enter the lookup map, so calls to them end as not found.
    return index == 12 || index == 42 || index == 43;
#else
    (void)index;
    return false;
#endif
}

// Timer of the message window that the noise built-ins start; it does nothing.
constexpr UINT_PTR kNoiseTimer = 5;
constexpr UINT kNoisePeriodMs = 5;
// The caption of the built-ins' message boxes.
constexpr const wchar_t* kMessageCaption = L"XSkin";

int32_t IntArg(XScriptValue* const* args, int index) {
    // Any value that is not an int is read as 0.
    const XScriptValue* value = args[index]->Deref();
    return value->tag == XSV_INT ? value->payload.intValue : 0;
}

XString StringArg(XScriptValue* const* args, int index) {
    const XScriptValue* value = args[index]->Deref();
    const wchar_t* text = value->GetText();
    // A value without text gives an empty string.
    return XString(text ? text : L"");
}

// The four int members of a RECT argument (left, top, right, bottom).
RECT RectArg(XScriptValue* const* args, int index) {
    // Members that are missing or not ints stay 0, and a non-struct value gives {0,0,0,0}.
    RECT r{};
    const XScriptValue* value = args[index]->Deref();
    if (value->tag != XSV_STRUCT || !value->payload.structValue) return r;
    const XScriptStruct* instance = value->payload.structValue;
    LONG* fields[4] = {&r.left, &r.top, &r.right, &r.bottom};
    for (int i = 0; i < 4 && i < instance->count; ++i) {
        const XScriptValue* member = instance->memberValues[i].Deref();
        if (member->tag == XSV_INT) *fields[i] = member->payload.intValue;
    }
    return r;
}

// value * numerator / denominator in 64 bits, truncated toward zero and kept in range.
int32_t ScaleInt(int64_t value, int numerator, int denominator) {
    // A zero denominator gives 0. ScaleInt(100,144,96) = 150; ScaleInt(-7,3,2) = -10.
    if (denominator == 0) return 0;
    const int64_t scaled = value * numerator / denominator;
    return int32_t(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
}

// True for the addresses OpenUrl may hand to the shell (ASCII case-insensitive schemes).
bool IsOpenableUrl(const XString& text) {
    static const wchar_t* const kSchemes[] = {L"http://", L"https://", L"mailto:"};
    for (const wchar_t* scheme : kSchemes) {
        const int length = int(wcslen(scheme));
        if (text.GetLength() < length) continue;
        bool same = true;
        for (int i = 0; i < length && same; ++i) {
            wchar_t c = text.GetAt(i);
            if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
            same = c == scheme[i];
        }
        if (same) return true;
    }
    return false;
}

}  // namespace

namespace {

// The check box behind a control, when it is one.
XCheckBoxAccess* AsCheckBox(AControlBase* control) { return dynamic_cast<XCheckBoxAccess*>(control); }

}  // namespace

int XXSkin::CallFunc(const wchar_t* mangledName, XScriptValue* const* args, int argCount,
                     XScriptValue* result) {
    // The host callback is asked first. When it handles a name, the built-in of the same name is
    // not run.
    if (skinSettings.callback && skinSettings.callback->CallFunc(mangledName, args, result))
        return 1;
    // The name map is built on the first call and reused afterwards.
    if (!builtinsBuilt) {
        for (int i = 0; i < kBuiltinCount; ++i)
            if (!MissingInReduced(i)) builtinMap[kBuiltinNames[i]] = i;
        builtinsBuilt = true;
    }
    // A null name is looked up as the empty string, which is never in the map.
    const auto found = builtinMap.find(mangledName ? mangledName : L"");
    if (found == builtinMap.end()) {
        XScriptDebugPrint(0, L"@@rXXSkin::CallFunc() - 함수를 찾을 수 없음: %s",
                          mangledName ? mangledName : L"");
        return 0;
    }
    // Argument checks are left to RunBuiltin; a known name always reports 1.
    RunBuiltin(found->second, args, argCount, result);
    return 1;
}

void XXSkin::RunBuiltin(int index, XScriptValue* const* args, int argCount, XScriptValue* result) {
    // The mangled name fixes the argument count; a shorter array is refused all the same.
    static const int kArgCounts[kBuiltinCount] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                                                  3, 2, 1, 2, 2, 2, 2, 1, 1, 1, 2, 3, 1, 1, 2,
                                                  1, 1, 0, 0, 0, 0, 0, 0, 1, 2, 2, 1, 0, 2};
    // An unknown index, too few arguments, or a null array when arguments are needed does nothing
    // and leaves the result unset.
    if (index < 0 || index >= kBuiltinCount || argCount < kArgCounts[index] ||
        (kArgCounts[index] > 0 && !args))
        return;
    // Script coordinates are taken at 96 dpi and scaled with this value.
    const int dpi = EffectiveDpi(skinSettings.dpi);
    // Yields null for a number that names no control.
    auto byId = [&](int argument) { return idTable->GetControl(IntArg(args, argument)); };
    AControlBase* control = nullptr;
    switch (index) {
    case 0:
        if (messageWindow) ::SetTimer(messageWindow, kNoiseTimer, kNoisePeriodMs, nullptr);
        break;
    case 1:
        if (messageWindow) ::KillTimer(messageWindow, kNoiseTimer);
        break;
    case 2:
    case 3:
        // Only controls with an align node can be shown or hidden.
        if ((control = byId(0)) && control->alignNode) control->SetShow(index == 2);
        break;
    case 4:
    case 5:
        if ((control = byId(0))) control->SetEnable(index == 4);
        break;
    case 6:
    case 7:
        EnableControl(StringArg(args, 0), index == 6);
        break;
    case 8:
        control = byId(0);
        // An unknown control reads as hidden.
        result->SetInt(control && control->alignNode ? control->alignNode->spec.show : 0);
        break;
    case 9:
    case 10:
        // A fade runs only for a positive duration; index 9 fades in.
        if (IntArg(args, 1) > 0) timeMan.StartFade(IntArg(args, 0), index == 9, IntArg(args, 1));
        break;
    case 11:
    case 12:
        // Both store the normal text colour.
        if ((control = byId(0)) && control->text) {
            control->text->desc.colour = uint32_t(ParseColorAttr(StringArg(args, 1)));
            control->Invalidate();
        }
        break;
    case 13:
        if ((control = byId(0))) control->SetAlpha(IntArg(args, 1));
        break;
    case 14:
        if ((control = GetControl(StringArg(args, 0)))) control->SetAlpha(IntArg(args, 1));
        break;
    case 15:
        if ((control = byId(0)) && control->alignNode)
            control->SetPosition(float(IntArg(args, 1)), float(IntArg(args, 2)),
                                 control->alignNode->spec.width, control->alignNode->spec.height);
        break;
    case 16:
        // The timer id passes through uint32_t, so a negative id becomes a large unsigned one.
        timeMan.StartScriptTimer(UINT_PTR(uint32_t(IntArg(args, 0))), UINT(IntArg(args, 1)));
        break;
    case 17:
        timeMan.KillScriptTimer(UINT_PTR(uint32_t(IntArg(args, 0))));
        break;
    case 18:
        if ((control = byId(0))) control->SetText(StringArg(args, 1));
        break;
    case 19:
        if ((control = GetControl(StringArg(args, 0)))) control->SetBold(IntArg(args, 1) != 0);
        break;
    case 20:
        if ((control = GetControl(StringArg(args, 0)))) control->SetUnderline(IntArg(args, 1) != 0);
        break;
    case 21:
        if ((control = byId(0))) control->SetImageNum(IntArg(args, 1));
        break;
    case 22:
        control = byId(0);
        result->SetString(control ? control->GetText() : XString());
        break;
    case 23:
        // At 144 dpi, 10 becomes 15.
        result->SetInt(ScaleInt(IntArg(args, 0), dpi, 96));
        break;
    case 24:
        if ((control = byId(0))) {
            // The rectangle is returned relative to the parent's top-left corner.
            RECT r = control->rect;
            if (control->parent) OffsetRect(&r, -control->parent->rect.left, -control->parent->rect.top);
            SetRectResult(result, r);
        }
        break;
    case 25:
        if ((control = byId(0))) {
            const RECT r = RectArg(args, 1);
            // Width and height are computed in 64 bits before the float conversion, so no int
            // subtraction can overflow.
            control->SetPosition(float(r.left), float(r.top), float(int64_t(r.right) - r.left),
                                 float(int64_t(r.bottom) - r.top));
        }
        break;
    case 26:
        // Only the position is dpi-scaled; the current size is kept.
        if ((control = byId(0)))
            control->SetPosition(float(ScaleInt(IntArg(args, 1), dpi, 96)),
                                 float(ScaleInt(IntArg(args, 2), dpi, 96)),
                                 float(control->rect.right - control->rect.left),
                                 float(control->rect.bottom - control->rect.top));
        break;
    case 27: {
        const RECT r = RectArg(args, 0);
        // The difference is clamped to the int32 range: a RECT of {INT32_MIN,0,INT32_MAX,0} gives
        // INT32_MAX.
        result->SetInt(int32_t(std::clamp<int64_t>(int64_t(r.right) - r.left, INT32_MIN, INT32_MAX)));
        break;
    }
    case 28: {
        const RECT r = RectArg(args, 0);
        result->SetInt(int32_t(std::clamp<int64_t>(int64_t(r.bottom) - r.top, INT32_MIN, INT32_MAX)));
        break;
    }
    case 29:
        if ((control = byId(0)) && control->alignNode) {
            // The spec is copied, only its width changed, and then applied as a whole.
            XAlignSpec spec = control->alignNode->spec;
            spec.width = float(IntArg(args, 1));
            control->SetAlignSpec(spec);
        }
        break;
    case 30:
        SkinMessageBox(hostWindow, StringArg(args, 0), kMessageCaption, MB_OK);
        break;
    case 31: {
        // Only web and mail addresses: a skin script must not start programs or open files.
        const XString address = StringArg(args, 0);
        if (IsOpenableUrl(address))
            SkinShellOpen(hostWindow, address);
        else
            XScriptDebugPrint(0, L"@@rOpenUrl refused: %s", address.GetString());
        break;
    }
    case 32:
        // Posting lets the close happen after the script returns.
        if (hostWindow) PostMessageW(hostWindow, WM_CLOSE, 0, 0);
        break;
    case 33:
        if (hostWindow) ShowWindow(hostWindow, SW_MINIMIZE);
        break;
    case 34:
        if (hostWindow) ShowWindow(hostWindow, SW_MAXIMIZE);
        break;
    case 35:
        if (hostWindow) ShowWindow(hostWindow, SW_RESTORE);
        break;
    case 36:
    case 37: {
        RECT r{};
        // The window rectangle is in screen coordinates and the client rectangle starts at 0. Both
        // are scaled to 96 dpi, so at 144 dpi 300 becomes 200. Without a window the result is
        // zero.
        if (hostWindow) (index == 36 ? GetWindowRect(hostWindow, &r) : GetClientRect(hostWindow, &r));
        SetRectResult(result, RECT{ScaleInt(r.left, 96, dpi), ScaleInt(r.top, 96, dpi),
                                   ScaleInt(r.right, 96, dpi), ScaleInt(r.bottom, 96, dpi)});
        break;
    }
    case 38: {
        const RECT r = RectArg(args, 0);
        if (hostWindow)
            MoveWindow(hostWindow, r.left, r.top, int(std::clamp<int64_t>(int64_t(r.right) - r.left, INT32_MIN, INT32_MAX)),
                       int(std::clamp<int64_t>(int64_t(r.bottom) - r.top, INT32_MIN, INT32_MAX)), TRUE);
        break;
    }
    case 39: {
        const int event = IntArg(args, 0);
        // A handler is stored at index event − 1. Events outside the range are reported in a
        // message box instead.
        if (event >= SKINEVENT_ONSIZE && event <= SKINEVENT_ONEDITCHANGE) {
            eventHandlers[event - 1] = StringArg(args, 1);
        } else {
            const XString message = FormatString(L"SetEventHandler failed - event:%d, handler:%s",
                                                 event, StringArg(args, 1).GetString());
            SkinMessageBox(hostWindow, message, kMessageCaption, MB_OK);
        }
        break;
    }
    case 40:
        if (XCheckBoxAccess* box = AsCheckBox(byId(0))) box->SetCheck(IntArg(args, 1));
        break;
    case 41: {
        XCheckBoxAccess* box = AsCheckBox(byId(0));
        result->SetInt(box ? box->GetCheck() : 0);
        break;
    }
#if !TOVIK_REDUCED
    case 42:
        result->SetInt(skinSettings.darkMode ? 1 : 0);
        break;
    case 43:
        if ((control = byId(0))) {
            const XString modeName = StringArg(args, 1);
            const int mode = ParseBlendMode(modeName);
            // Any valid mode is stored and the parent invalidated, because the blend takes place
            // while the parent is composed.
            if (mode == XSKIN_BLEND_INVALID) {
                SkinMessageBox(hostWindow, L"Error: Invalid blend mode: " + modeName, kMessageCaption,
                               MB_OK);
            } else {
                control->blendMode = mode;
                if (control->parent) control->parent->Invalidate();
            }
        }
        break;
#endif
    default:
        break;
    }
}

void XXSkin::SetRectResult(XScriptValue* result, const RECT& r) {
    // Nothing is set when there is no result or the RECT struct cannot be created.
    if (!result || !script.NewStruct(result, L"RECT")) return;
    result->SetStructInts(4, int(r.left), int(r.top), int(r.right), int(r.bottom));
}

void XXSkin::OnScriptPrint(const wchar_t* text) {
    // Script output goes to the console at level 1, errors at level 0.
    XScriptDebugPrint(1, L"script print() - %s", text ? text : L"");
}
void XXSkin::OnScriptDebug(const wchar_t* text) { XScriptDebugPrint(1, L"%s", text ? text : L""); }
void XXSkin::OnScriptError(const wchar_t* text) { XScriptDebugPrint(0, L"%s", text ? text : L""); }
