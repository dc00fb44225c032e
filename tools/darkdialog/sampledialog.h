// The sample dialog of darkdialog.exe and of the dark-mode tests: one control of every class
// that the dark-mode module themes, at fixed places.
#pragma once
#include <windows.h>

#include "image/bitmap.h"

// Control identifiers of the sample dialog.
enum SampleControl : int {
    kSamplePush = 101,
    kSampleCheck,
    kSampleRadio,
    kSampleThreeState,
    kSamplePushLike,
    kSampleGroup,
    kSampleStatic,
    kSampleComboSimple,
    kSampleComboDropDown,
    kSampleComboDropDownList,
    kSampleComboEx,
    kSampleEdit,
    kSampleListBox,
    kSampleListView,
    kSampleTreeView,
    kSampleRebar,
    kSampleToolbar,
    kSampleUpDown,
    kSampleTab,
    kSampleScrollBar,
    kSampleProgress0,
    kSampleProgress50,
    kSampleProgress100,
    kSampleMarquee,
    kSampleLink,
    kSampleTrackbar,
    kSampleRichEdit,
    kSampleIpAddress,
    kSampleHotKey,
    kSampleDateTime,
    kSampleCalendar,
    kSampleStatus,
    kSampleReadOnlyEdit,
};

// Client size of the sample dialog.
constexpr int kSampleDialogWidth = 660;
constexpr int kSampleDialogHeight = 560;
// A point of the dialog's client area that no control covers.
constexpr POINT kSampleDialogBackground = {645, 420};
// The status bar's part edges.
constexpr int kSampleStatusParts[3] = {200, 400, -1};

// Registers the common-control classes and loads the rich edit library (once).
void LoadSampleControlClasses();
// Creates the sample dialog (modeless, at the screen's top left) and, when theme is set,
// themes it with ApplyDarkModeToDialog from its WM_INITDIALOG. The mode is whatever the
// caller set before (ApplyDarkMode). Null when it cannot be created.
HWND CreateSampleDialog(bool theme, bool visible);
// The dialog's client area as a 32-bit picture (alpha 255); false when it cannot be read.
bool ReadSampleDialog(HWND dialog, XBitmap& picture);
// The colour (0x00BBGGRR) of a picture's pixel.
COLORREF PictureColor(const XBitmap& picture, int x, int y);
