// Window style names: both tables, their aliases and shared bits, and the texts that name
// nothing (unknown, empty, untrimmed, other case, numbers, joined names, the other table's).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "skin/stylenames.h"

namespace {

struct StyleCase {
    const wchar_t* name;
    uint32_t value;
};

// Each name's expected value is written either as a literal or as the SDK macro. Names that share
// a value are each listed: WS_ICONIC and WS_MINIMIZE, WS_SIZEBOX and WS_THICKFRAME, WS_GROUP and
// WS_MINIMIZEBOX, WS_TABSTOP and WS_MAXIMIZEBOX, LVS_LIST and LVS_TYPEMASK. So every alias must
// resolve, not just the first name with that bit.
TEST(WindowStyleNames, StyleTableGivesTheSdkBits) {
    const StyleCase cases[] = {
        {L"WS_CHILD", 0x40000000},
        {L"WS_POPUP", 0x80000000},
        {L"WS_VISIBLE", WS_VISIBLE},
        {L"WS_TILEDWINDOW", 0x00CF0000},
        {L"WS_ICONIC", 0x20000000},
        {L"WS_MINIMIZE", 0x20000000},
        {L"WS_SIZEBOX", 0x00040000},
        {L"WS_THICKFRAME", 0x00040000},
        {L"WS_GROUP", 0x00020000},
        {L"WS_MINIMIZEBOX", 0x00020000},
        {L"WS_TABSTOP", 0x00010000},
        {L"WS_MAXIMIZEBOX", 0x00010000},
        {L"ES_MULTILINE", ES_MULTILINE},
        {L"ES_NUMBER", 0x2000},
        {L"ES_PASSWORD", 0x20},
        {L"LVS_REPORT", 1},
        {L"LVS_LIST", 3},
        {L"LVS_TYPEMASK", 3},
        {L"LVS_TYPESTYLEMASK", 0xFC00},
        {L"LVS_ALIGNMASK", 0x0C00},
        {L"LVS_OWNERDATA", LVS_OWNERDATA},
        {L"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
        {L"CBS_DROPDOWNLIST", 3},
        {L"CBS_DISABLENOSCROLL", CBS_DISABLENOSCROLL},
        {L"UDS_ARROWKEYS", 0x20},
        {L"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT},
        // Names whose value is 0, as for an unknown name.
        {L"WS_OVERLAPPED", 0},
        {L"WS_TILED", 0},
        {L"ES_LEFT", 0},
        {L"LVS_ICON", 0},
        {L"LVS_ALIGNTOP", 0},
        {L"LVA_DEFAULT", 0},
    };
    // Each name is looked up on its own, and the streamed name in the failure message shows which
    // entry failed, since EXPECT_EQ alone prints only the two numbers.
    for (const StyleCase& c : cases)
        EXPECT_EQ(ParseWindowStyle(c.name), c.value) << testing::PrintToString(std::wstring(c.name));
}

// In this table LVS_EX_FULLROWSELECT gives the same 0x20 as WS_EX_TRANSPARENT. The three names
// expected to give 0 get the same result an unknown name does, so these entries cannot tell a
// known zero-valued name from a missing one.
TEST(WindowStyleNames, ExtendedTableGivesTheSdkBits) {
    const StyleCase cases[] = {
        {L"WS_EX_TOOLWINDOW", 0x80},
        {L"WS_EX_TOPMOST", WS_EX_TOPMOST},
        {L"WS_EX_OVERLAPPEDWINDOW", 0x300},
        {L"WS_EX_PALETTEWINDOW", 0x188},
        {L"WS_EX_LAYERED", 0x80000},
        {L"WS_EX_LAYOUTRTL", 0x400000},
        {L"WS_EX_NOACTIVATE", 0x08000000},
        {L"WS_EX_TRANSPARENT", 0x20},
        {L"LVS_EX_FULLROWSELECT", 0x20},
        {L"WS_EX_LEFT", 0},
        {L"WS_EX_LTRREADING", 0},
        {L"WS_EX_RIGHTSCROLLBAR", 0},
    };
    for (const StyleCase& c : cases)
        EXPECT_EQ(ParseWindowStyleEx(c.name), c.value) << testing::PrintToString(std::wstring(c.name));
}

// Lookup is an exact, whole-text match. There is no trimming, no case folding, no number parsing,
// no splitting on "|" or "," and no prefix match, so each of these texts gives 0.
TEST(WindowStyleNames, TextsThatNameNoStyleGiveZero) {
    const wchar_t* const texts[] = {
        L"", L" WS_CHILD", L"WS_CHILD ", L"ws_child", L"Ws_Child", L"0x40000000", L"1073741824",
        L"WS_CHILD|WS_VISIBLE", L"WS_CHILD,WS_VISIBLE", L"WS_CHIL", L"WS_CHILDX", L"WS_UNKNOWN",
        L"WS_EX_TOOLWINDOW",   // an extended name in the style table
        L"LVS_EX_FULLROWSELECT",
    };
    for (const wchar_t* text : texts)
        EXPECT_EQ(ParseWindowStyle(text), 0u) << testing::PrintToString(std::wstring(text));
    // ParseWindowStyleEx searches only the extended names. Plain style names such as WS_CHILD and
    // ES_MULTILINE give 0 there, just as the extended names above give 0 from ParseWindowStyle.
    const wchar_t* const extendedTexts[] = {
        L"", L"WS_CHILD", L"ES_MULTILINE", L" WS_EX_TOOLWINDOW", L"ws_ex_toolwindow", L"0x80",
        L"WS_EX_TOOLWINDOW|WS_EX_TOPMOST",
    };
    for (const wchar_t* text : extendedTexts)
        EXPECT_EQ(ParseWindowStyleEx(text), 0u) << testing::PrintToString(std::wstring(text));
}

}  // namespace
