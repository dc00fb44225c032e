// What a host does with a skin beyond loading it from a location: loading from a ZIP in memory
// or from a folder with a sub-folder in the file name, fixed command numbers, control texts by
// number or name, and the language menu under its button.
#include "skin/errors.h"
#include "skin/skin.h"

namespace {

bool IsNameSeparator(wchar_t c) { return c == L'\\' || c == L'/' || c == L'|'; }

// Splits a skin file name at its last '\\', '/' or '|' into the sub-folder (every separator
// made '\\', the last one kept) and the document's name; a name without one has no sub-folder.
// False with the error recorded when memory runs out.
bool SplitSkinFileName(XXSkin& skin, const XString& fileName, XString& subFolder, XString& documentName) {
    try {
        subFolder.Empty();
        documentName = fileName;
        for (int i = fileName.GetLength(); i-- > 0;) {
            if (IsNameSeparator(fileName.GetAt(i))) {
                subFolder = fileName.Left(i + 1);
                documentName = fileName.Mid(i + 1);
                break;
            }
        }
        for (int i = 0; i < subFolder.GetLength(); ++i)
            if (IsNameSeparator(subFolder.GetAt(i))) subFolder.SetAt(i, L'\\');
    } catch (...) {
        skin.SetLastError(XSKINERR_NOT_ENOUGH_MEMORY, XString(), XString(), 0, 0);
        return false;
    }
    return true;
}

}  // namespace

#if TOVIK_REDUCED
bool XXSkin::LoadFromMemory(HINSTANCE moduleInstance, HWND host, const void* zipData,
                            int64_t zipSize, const XString& fileName, const XString& idFile,
                            const XSkinSettings& settingsIn) {
    if (loaded) return false;
    XString subFolder, documentName;
    if (!SplitSkinFileName(*this, fileName, subFolder, documentName)) return false;
    const auto open = [&](XSkinFileMan& files) { return files.OpenMemory(this, zipData, zipSize, subFolder); };
    return LoadThrough(moduleInstance, host, open, L"MemoryBuffer", false, documentName, idFile, settingsIn);
}
#endif

bool XXSkin::LoadFromFolder(HINSTANCE moduleInstance, HWND host, const XString& folder,
                            const XString& fileName, const XString& idFile,
                            const XSkinSettings& settingsIn) {
    if (loaded) return false;
    XString subFolder, documentName;
    if (!SplitSkinFileName(*this, fileName, subFolder, documentName)) return false;
    const auto open = [&](XSkinFileMan& files) { return files.Open(this, folder, subFolder); };
    return LoadThrough(moduleInstance, host, open, folder, true, documentName, idFile, settingsIn);
}

bool XXSkin::DefineId(const XString& controlName, int32_t number) {
    return idTable && idTable->DefineId(controlName, number);
}

XString XXSkin::GetControlText(int32_t number) {
    AControlBase* control = idTable ? idTable->GetControl(number) : nullptr;
    return control ? control->GetText() : XString();
}

void XXSkin::SetControlText(const XString& controlName, const XString& text) {
    if (AControlBase* control = GetControl(controlName)) control->SetText(text);
}

int XXSkin::TrackLanguageMenu(HWND owner, HMENU menu) {
    AControlBase* button = idTable ? idTable->GetControl(XSKIN_LANGUAGE_BUTTON_ID) : nullptr;
    if (!button) return 0;
    RECT area = button->rect;
    if (skinSettings.rightToLeft) {
        const LONG width = rect.right - rect.left;
        const LONG left = width - area.right;
        area.right = width - area.left;
        area.left = left;
    }
    POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
    ClientToScreen(hostWindow, &corners[0]);
    ClientToScreen(hostWindow, &corners[1]);
    TPMPARAMS params{};
    params.cbSize = sizeof(params);
    params.rcExclude = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};

    popupOwner = owner;
    popupCommand = XSKIN_LANGUAGE_BUTTON_ID;
    if (messageWindow) SetTimer(messageWindow, XSKIN_TIMER_MENU_SWITCH, XSKIN_MENU_SWITCH_MS, nullptr);
    const uint64_t generation = loadGeneration;
    const int chosen = int(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_VERTICAL | TPM_RIGHTBUTTON,
                                            params.rcExclude.left, params.rcExclude.bottom, owner,
                                            &params));
    PostMessageW(owner, WM_NULL, 0, 0);
    // The skin may have been cleared or reloaded while the menu was open.
    if (generation != loadGeneration) return chosen;
    popupOwner = nullptr;
    popupCommand = 0;
    if (messageWindow) ::KillTimer(messageWindow, XSKIN_TIMER_MENU_SWITCH);
    button->OnMouseLeave();
    return chosen;
}
