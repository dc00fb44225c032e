// The few skin-engine and dark-mode operations the setup window needs beyond what a host
// already has: loading from the package's ZIP in memory or from a folder, named command ids,
// the language menu, list and text updates by name, and the setup's dark-mode record.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/xstring.h"
#include "skin/skin.h"

class XListBox;

bool SetupSkinLoadFromMemory(XXSkin& skin, HINSTANCE instance, HWND host, const uint8_t* zip,
                             size_t zipSize, const XString& fileName, const XSkinSettings& settings);
bool SetupSkinLoadFromFolder(XXSkin& skin, HINSTANCE instance, HWND host, const XString& folder,
                             const XString& fileName, const XSkinSettings& settings);
bool SetupSkinDefineId(XXSkin& skin, const XString& name, int32_t id);
// The chosen command id of menu shown under the CMD_SELECT_LANG control; 0 when cancelled.
int SetupSkinTrackLanguageMenu(XXSkin& skin, HWND owner, HMENU menu);
void SetupSkinSetControlText(XXSkin& skin, const XString& name, const XString& text);
void SetupListAddString(XListBox& list, const XString& text);

// The setup's dark-mode record: Init decides once whether the setup UI is dark.
void SetupDarkInit();
void SetupDarkApplyToWindow(HWND window);
bool SetupDarkIsDark();
// Clears extended-style bits; with flags, SetWindowPos with them. True when the style changed.
bool SetupRemoveExStyle(HWND window, LONG_PTR bits, UINT flags);
