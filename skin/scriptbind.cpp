// The skin as host of its script engine: running script texts and script elements, and the
// engine's calls out. The skin's own built-in functions and the debug console come with the
// script binding; here a call the host does not answer is left unanswered.
#include "common/xml.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "skin/xmlutil.h"

bool XXSkin::DoScript(const XString& scriptText) {
    if (!loaded || running) return false;
    if (!script.globals) {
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
    if (ran) return true;

    const XString tokenText = script.errorToken.ToString();
    XString message = FormatString(L"ErrCode:0x%x ErrHint:'%s' Line:%d Col:%d Tok:%s",
                                   script.errorCode, script.errorHint.GetString(),
                                   int(script.errorToken.line), int(script.errorToken.column),
                                   tokenText.GetString());
    message += L" [";
    message += scriptText.Left(std::min(scriptText.GetLength(), XSKIN_SCRIPT_ERROR_TEXT));
    message += L"] ";
    SetLastError(XSKINERR_SCRIPT, XString(), message, int(script.errorToken.line),
                 int(script.errorToken.column));
    return false;
}

bool XXSkin::LoadScripts(const XXmlElement* element) {
    XString source;
    if (!GetAttr(element, L"src", source)) {
        SetLastError(XSKINERR_NO_SCRIPT_SOURCE, L"script", XString(), element->line, element->column);
        return false;
    }
    XString scriptText;
    if (!fileMan || !fileMan->ReadText(source, scriptText)) {
        const uint32_t code = fileMan && fileMan->LastReadRefused() ? XSKINERR_INVALID_VALUE
                                                                   : XSKINERR_OPEN_FILE;
        SetLastError(code, source, XString(), element->line, element->column);
        return false;
    }
    return DoScript(scriptText);
}

int XXSkin::CallFunc(const wchar_t* mangledName, XScriptValue* const* args, int argCount,
                     XScriptValue* result) {
    if (skinSettings.callback &&
        skinSettings.callback->CallFunc(mangledName, args, argCount, result))
        return 1;
    return 0;
}

void XXSkin::OnScriptPrint(const wchar_t*) {}
void XXSkin::OnScriptDebug(const wchar_t*) {}
void XXSkin::OnScriptError(const wchar_t*) {}
