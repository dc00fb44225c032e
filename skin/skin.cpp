/*
 * Builds and tears down an XXSkin and answers its simple lookups. The constructor makes the id
 * table, ties the timer manager to the skin and calls Clear, which puts every field back to its
 * unloaded default and, unless final, re-enters the standard dialog identifiers. Controls are
 * found in two steps, name to number and number to control, through the id table. Control
 * factories are looked up first in the skin and then up the chain of parent skins. Errors are kept
 * in one record that each setter rebuilds from scratch and GetLastErrorText formats.
 */
#include "skin/skin.h"

#include <versionhelpers.h>

#include "common/dpi.h"
#include "skin/controls/checkbox.h"
#include "skin/textpart.h"

namespace {

// The standard dialog identifiers every cleared skin knows, in the order they are entered.
const struct {
    const wchar_t* name;
    int32_t number;
} kStandardIds[] = {
    {L"IDOK", IDOK}, {L"IDCANCEL", IDCANCEL}, {L"IDYES", IDYES},
    {L"IDNO", IDNO}, {L"IDCLOSE", IDCLOSE}, {L"IDRETRY", IDRETRY},
};

}  // namespace

bool IsWindows10Cached() {
    // A function-local static is initialised once, on the first call.
    static const bool isWindows10 = IsWindows10OrGreater();
    return isWindows10;
}

XXSkin::XXSkin() : AControlBase(&skinSettings) {
    // The id table must exist before Clear, which clears it and defines ids in it.
    idTable = new XSkinIdTable();
    timeMan.owner = this;
    // RegisterWindowMessageW never returns 0 on success, so a zero here means no skin in this
    // process has registered the messages yet.
    if (WM_XSKIN_INVALIDATE == 0) RegisterXSkinMessages();
    Clear(false);
}

XXSkin::~XXSkin() {
    // Clear runs while idTable still exists, since it uses it; the table is deleted last.
    Clear(true);
    delete fullscreenHandler;
    fullscreenHandler = nullptr;
    idTable->Clear();
    delete idTable;
    idTable = nullptr;
}

void XXSkin::ResetDefaultFont() {
    defaultFont = XFontDesc();
    defaultFont.face = L"System";
    XString face;
    int height = -12;
    // A nonpositive system DPI falls back to XDPI_BASE, so the division below never uses zero.
    const int systemDpi = XDpi::Instance().systemDpi > 0 ? XDpi::Instance().systemDpi : XDPI_BASE;
    GetIconTitleFontForDpi(face, height, systemDpi);
    if (height == 0) height = -12;
    if (!face.IsEmpty()) defaultFont.face = face;
    // Converts a pixel height to points: a height of -12 at 96 DPI gives 12 × 72 / 96 = 9.0.
    defaultFont.size = float(-height) * 72.0f / float(systemDpi);
}

void XXSkin::Clear(bool final) {
    loaded = false;
    // Code that handed control to the host sees the changed generation and knows its controls are
    // gone.
    ++loadGeneration;
    postedCommands.clear();
    hoverList.clear();
    dirtyRects.clear();
    realignQueue.clear();

    tooltipOptions.requester = nullptr;
    tooltipObject.reset();
    tooltipOptions = XTooltipOptions();

    alignTree.Clear();
    alignTree.inUse = false;
    idTable->Clear();
    if (!final)
        for (const auto& entry : kStandardIds) idTable->DefineId(entry.name, entry.number);

    layer.Destroy();
    // isChildSkin is kept across ResetBase, so clearing a child skin leaves it a child skin.
    const bool wasChildSkin = isChildSkin;
    AControlBase::ResetBase();
    isChildSkin = wasChildSkin;
    name = XSKIN_ROOT_NAME;
    tagName = L"XSkin";
    parent = nullptr;
    skin = this;

    timeMan.Clear();
    subClasser.Detach();

    // This must come before hostWindow is nulled and skinSettings are reset below, since it reads
    // both.
    if (!final && regionApplied && hostWindow && skinSettings.resetRegion)
        SetWindowRgn(hostWindow, nullptr, TRUE);

    focusControl = nullptr;
    tooltipOwner = nullptr;
    hoverControl = nullptr;
    skinFileName.Empty();
    idFileName.Empty();
    documentKey.Empty();
    mouseTracking = false;
    hostWindow = nullptr;
    instance = nullptr;
    textManager = &XLangManager::Instance();

    factories.clear();
    skinSettings = XSkinSettings();
    headWidth = headHeight = 0;
    fitToChildren = false;
    debugFlag = 0;

    if (messageWindow) {
        ::KillTimer(messageWindow, XSKIN_TIMER_TOOLTIP_SHOW);
        ::KillTimer(messageWindow, XSKIN_TIMER_TOOLTIP_HIDE);
        ::KillTimer(messageWindow, XSKIN_TIMER_MENU_SWITCH);
        DestroyWindow(messageWindow);
        messageWindow = nullptr;
    }

    if (windowRegion) DeleteObject(windowRegion);
    windowRegion = nullptr;
    regionApplied = false;
    captureControl = nullptr;
    captureFlag = false;

    ResetDefaultFont();
    DeleteRadioGroups(radioGroups);
    radioGroups = nullptr;

    for (XString& handler : eventHandlers) handler.Empty();
    script.Unload();
    // running is reset, so OnScriptTimer does not keep dropping ticks after a clear.
    running = false;
    // A file manager that outlives this skin (a host may hold it) no longer asks it for texts.
    if (fileMan && fileMan->owner == this) fileMan->owner = nullptr;
    fileMan.reset();

    rect = RECT{};
    topLevelList.clear();
    popupOwner = nullptr;
    popupCommand = 0;
    nextMenuButton = nullptr;
    menuSwitching = false;
    treeDepth = 0;
}

AControlBase* XXSkin::GetControl(const XString& controlName) {
    int32_t number = 0;
    // Returns null for an unknown name, without touching the control table.
    if (!idTable->FindId(controlName, number)) return nullptr;
    return idTable->GetControl(number);
}

void XXSkin::EnableControl(const XString& controlName, bool enable) {
    if (AControlBase* control = GetControl(controlName)) control->SetEnable(enable);
}

void XXSkin::SetTextHoverColor(int32_t controlId, uint32_t colour) {
    AControlBase* control = idTable->GetControl(controlId);
    // Writes the text's colour and repaints; does nothing for an unknown id or a control without
    // text.
    if (!control || !control->text) return;
    control->text->desc.colour = colour;
    control->Invalidate();
}

XString XXSkin::GetLangText(const XString& key) {
    // Without a text manager, the key itself comes back.
    if (!textManager) return key;
    const wchar_t* found = textManager->GetText(key, skinSettings.skinSection);
    XString text(found ? found : L"");
    // The second section is asked only when the first gives an empty text and a second section is
    // named; a key missing from both yields an empty string.
    if (text.IsEmpty() && !skinSettings.secondSection.IsEmpty()) {
        found = textManager->GetText(key, skinSettings.secondSection);
        text = found ? found : L"";
    }
    return text;
}

bool XXSkin::RegisterControlFactory(const XString& tag, XControlCreateFunc create, void* hostSlot) {
    for (const XControlFactory& entry : factories)
        if (entry.tag == tag) return false;
    XControlFactory entry;
    entry.hostSlot = hostSlot;
    entry.create = create;
    entry.tag = tag;
    factories.push_back(entry);
    return true;
}

bool XXSkin::FindControlFactory(const XString& tag, XControlFactory& entry, bool askParent) {
    for (const XControlFactory& candidate : factories) {
        if (candidate.tag == tag) {
            entry = candidate;
            return true;
        }
    }
    // The skin's own factories come first, so a child skin can override a tag its parents also
    // know.
    if (askParent && childFlag && parentSkin) return parentSkin->FindControlFactory(tag, entry, true);
    return false;
}

XXSkin* XXSkin::GetRootSkin() {
    XXSkin* current = this;
    while (current->childFlag && current->parentSkin) current = current->parentSkin;
    return current;
}

void XXSkin::SetLastError(uint64_t codeAndDetail, const XString& attribute, const XString& value,
                          int errorLine, int errorColumn) {
    // The record is rebuilt, so XML fields from an earlier error do not linger. 0x0000000500000007
    // gives code 7 and systemError 5.
    lastError = XSkinError();
    lastError.code = uint32_t(codeAndDetail);
    lastError.systemError = uint32_t(codeAndDetail >> 32);
    lastError.attribute = attribute;
    lastError.value = value;
    lastError.line = errorLine;
    lastError.column = errorColumn;
}

void XXSkin::SetXmlError(const XString& fileName, uint64_t xmlCodeAndDetail, int errorLine,
                         int errorColumn) {
    lastError = XSkinError();
    lastError.code = XSKINERR_XML_PARSE;
    // For XML errors, the attribute slot holds the file name, and line and column go into both
    // pairs of fields.
    lastError.attribute = fileName;
    lastError.xmlCode = uint32_t(xmlCodeAndDetail);
    lastError.xmlDetail = uint32_t(xmlCodeAndDetail >> 32);
    lastError.line = lastError.xmlLine = errorLine;
    lastError.column = lastError.xmlColumn = errorColumn;
}

XString XXSkin::GetLastErrorText() {
    const XString message = GetErrorText(lastError);
    XString result = FormatString(L"%s Line:%d Col:%d", message.GetString(), lastError.line,
                                  lastError.column);
    // For example, "message Line:3 Col:5 (Width) (abc)".
    if (!lastError.attribute.IsEmpty()) result += L" (" + lastError.attribute + L")";
    if (!lastError.value.IsEmpty()) result += L" (" + lastError.value + L")";
    return result;
}
