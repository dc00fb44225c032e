// Error codes of skin loading (the 0x0BADBxxx family) and the texts a host shows for them.
#pragma once
#include <cstdint>

#include "common/xstring.h"
#include "skin/skintypes.h"

enum XSkinErrorCode : uint32_t {
    XSKINERR_OK = 0,
    XSKINERR_OPEN_FILE = 0x0BADB001,
    XSKINERR_XML_PARSE = 0x0BADB002,
    XSKINERR_CONTROL_ID_FILE = 0x0BADB003,
    XSKINERR_NOT_ENOUGH_MEMORY = 0x0BADB004,
    XSKINERR_SKIN_NOT_FOUND = 0x0BADB005,
    XSKINERR_INVALID_ROOT_TAG = 0x0BADB100,
    XSKINERR_NO_HEAD_TAG = 0x0BADB101,
    XSKINERR_NO_BODY_TAG = 0x0BADB102,
    XSKINERR_PLAIN_TEXT_ELEMENT = 0x0BADB200,
    XSKINERR_INVALID_ALIGN = 0x0BADB201,
    XSKINERR_NO_WINDOW_HANDLE = 0x0BADB202,
    XSKINERR_INVALID_TAG = 0x0BADB203,
    XSKINERR_NO_THUMB_IMAGE = 0x0BADB204,
    XSKINERR_NO_THUMB_IMAGE_LEFT_RIGHT = 0x0BADB205,
    XSKINERR_NO_WINDOW_WIDTH = 0x0BADB206,
    XSKINERR_NO_WINDOW_HEIGHT = 0x0BADB207,
    XSKINERR_INVALID_TOOLTIP_STYLE = 0x0BADB208,
    XSKINERR_INVALID_TOOLTIP_POSITION = 0x0BADB209,
    XSKINERR_WINDOW_CLASS = 0x0BADB20C,
    XSKINERR_NO_CHILD_SKIN_FILE = 0x0BADB20D,
    XSKINERR_NO_SCRIPT_SOURCE = 0x0BADB210,
    XSKINERR_NO_TOP_LEVEL_PARENT = 0x0BADB211,
    XSKINERR_TOP_LEVEL_HAS_PARENT = 0x0BADB212,
    XSKINERR_INVALID_ALIGN_VALUE = 0x0BADB301,
    XSKINERR_IMAGE_OPEN = 0x0BADB302,
    XSKINERR_INVALID_VALUE = 0x0BADB303,
    XSKINERR_IMAGE_SIZE_3 = 0x0BADB304,
    XSKINERR_IMAGE_SIZE_4 = 0x0BADB305,
    XSKINERR_INVALID_ID = 0x0BADB306,
    XSKINERR_INVALID_COMMAND = 0x0BADB307,
    XSKINERR_INVALID_WINDOW_HANDLE = 0x0BADB308,
    XSKINERR_DUPLICATE_ID = 0x0BADB309,
    XSKINERR_SCRIPT = 0x0BADB400,
    XSKINERR_INTERNAL = 0x0BADB500,
    XSKINERR_SCRIPT_CALLER = 0x0BADB501,
    XSKINERR_INVALID_PARAMETER = 0x0BADB502,
    XSKINERR_FONT = 0x0BADB503,
    XSKINERR_HTML_FONT = 0x0BADB504,
    XSKINERR_ZIP_TOO_LARGE = 0x0BADB505,
    XSKINERR_DEPRECATED_ATTRIBUTE = 0x0BADB506,
};

// The detail of XSKINERR_INVALID_VALUE for a file name that would leave the skin's folder.
constexpr uint32_t XSKIN_DETAIL_OUTSIDE_SKIN = ERROR_ACCESS_DENIED;

// Details above this are not system error numbers and are shown as numbers.
constexpr uint32_t XSKIN_MAX_SYSTEM_ERROR = 15864;

// The message of a skin error record: the code's text; for XSKINERR_XML_PARSE the XML text with
// the XML position; for codes without a text FormatErrorCode(code, systemError).
XString GetSkinErrorText(const XSkinError& error);
// The text of an XML reader code (0xBAD60000 to 0xBAD60017, or 0).
XString GetXmlErrorText(uint32_t xmlCode);
// The fallback text of any {code, detail} pair.
XString FormatErrorCode(uint32_t code, uint32_t detail);
// The system's message for an error number with every "%1" replaced by insert; empty when the
// system has none.
XString GetSystemErrorText(uint32_t error, const wchar_t* insert);
