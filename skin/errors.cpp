/*
 * Turns skin error records and codes into readable text. GetSkinErrorText picks the path: XML
 * reader errors get their message with line and column, codes in the skin table get their fixed
 * text, and any other code goes to FormatErrorCode, which adds the system message or the raw
 * detail number. The tables are static and are searched or indexed on each call; nothing is
 * cached.
 */
#include "skin/errors.h"

#include <windows.h>

#include <iterator>

#include "common/stream.h"

namespace {

// Pairs a skin error code with its fixed message; the texts are string literals, so the returned
// pointers stay valid.
struct CodeText {
    uint32_t code;
    const wchar_t* text;
};

// Searched front to back by GetSkinErrorText, so only the first entry of a code is used; the two
// align codes share one text.
const CodeText kSkinTexts[] = {
    {XSKINERR_OK, L"No error"},
    {XSKINERR_OPEN_FILE, L"Failed to open file"},
    {XSKINERR_CONTROL_ID_FILE, L"Cannot Open Control ID File."},
    {XSKINERR_NOT_ENOUGH_MEMORY, L"Not Enough memory."},
    {XSKINERR_SKIN_NOT_FOUND, L"The skin file does not exist."},
    {XSKINERR_INVALID_ROOT_TAG, L"Invalid root tag - top level tag must be <XSkin>"},
    {XSKINERR_NO_HEAD_TAG, L"<Head> tag not found."},
    {XSKINERR_NO_BODY_TAG, L"<Body> tag not found."},
    {XSKINERR_PLAIN_TEXT_ELEMENT,
     L"There is a plain text element that is not a tag where a tag should be."},
    {XSKINERR_INVALID_ALIGN, L"The property value of the Align property is invalid."},
    {XSKINERR_NO_WINDOW_HANDLE,
     L"There is no WindowHandle property. All <Window> tags must specify the WindowHandle property."},
    {XSKINERR_INVALID_TAG, L"Invalid tag."},
    {XSKINERR_NO_THUMB_IMAGE,
     L"There is no ThumbImage property. A Slider control must have a ThumbImage property."},
    {XSKINERR_NO_THUMB_IMAGE_LEFT_RIGHT,
     L"There are no ThumbImageLeft or ThumbImageRight properties. The SelectionSlider control must have this property."},
    {XSKINERR_NO_WINDOW_WIDTH,
     L"There is no Width property. The WindowSize tag must have a Width property."},
    {XSKINERR_NO_WINDOW_HEIGHT,
     L"There is no Height property. The WindowSize tag must have a Height property."},
    {XSKINERR_INVALID_TOOLTIP_STYLE, L"The property value of the TooltipStyle property is not valid."},
    {XSKINERR_INVALID_TOOLTIP_POSITION,
     L"The property value of the TooltipPosition property is incorrect."},
    {XSKINERR_WINDOW_CLASS, L"Cannot create a Window using a specified WindowClass"},
    {XSKINERR_NO_TOP_LEVEL_PARENT,
     L"This control does not have a top-level parent control. Every non-transparent contol must have a top-level parent control."},
    {XSKINERR_TOP_LEVEL_HAS_PARENT,
     L"This control is a top-level contorl has a top-level parent control."},
    {XSKINERR_INVALID_ALIGN_VALUE, L"The property value of the Align property is invalid."},
    {XSKINERR_IMAGE_OPEN, L"The specified file could not be opened."},
    {XSKINERR_INVALID_VALUE, L"Invalid property value."},
    {XSKINERR_IMAGE_SIZE_3,
     L"The image has the wrong size. This image size must be a multiple of 3 in width/height dimensions."},
    {XSKINERR_IMAGE_SIZE_4,
     L"The image has the wrong size. This image size must be a multiple of 4 in width."},
    {XSKINERR_INVALID_ID,
     L"ID attribute is invalid. The specified ID attribute value could not be found."},
    {XSKINERR_INVALID_COMMAND,
     L"The Command property is invalid. The corresponding Command value could not be found."},
    {XSKINERR_INVALID_WINDOW_HANDLE,
     L"The WindowHandle property is invalid. The corresponding handle value could not be found."},
    {XSKINERR_DUPLICATE_ID, L"A duplicate ID value was specified."},
    {XSKINERR_SCRIPT, L"Error At Do XScript"},
    {XSKINERR_INTERNAL, L"Internal error"},
    {XSKINERR_SCRIPT_CALLER, L"Error At XScript caller"},
    {XSKINERR_INVALID_PARAMETER, L"Invalid parameter"},
    {XSKINERR_FONT, L"Font creation failed"},
    {XSKINERR_HTML_FONT, L"Html font creation failed"},
    {XSKINERR_ZIP_TOO_LARGE, L"The size of the zip file exceeds the limit."},
    {XSKINERR_DEPRECATED_ATTRIBUTE, L"This attribute is deprecated and should not be used."},
};

// Texts of the XML reader's codes 0xBAD60000 + index.
const wchar_t* const kXmlTexts[] = {
    L"일반 오류",
    L"XML 파일 열기 실패",
    L"메모리 부족",
    L"파일 읽기 실패",
    L"지원하지 않는 코드페이지",
    L"태그가 제대로 닫히지 않음",
    L"태그가 제대로 닫히지 않음(?> 필요)",
    L"EOF 처리가 제대로 안됨",
    L"종료 태그가 나오지 않음",
    L"잘못된 토큰이 나옴",
    L"이퀄(=) 토큰이 필요함",
    L"속성값이 필요함",
    L"중복된 속성값",
    L"루트 태그 다음에 불필요한 토큰이 있음",
    L"시작과 종료태그가 다름",
    L"루트에 정상적인 태그가 아닌 토큰이 있음",
    L"</ 다음에는 태그 이름이 와야함",
    L"속성값 다음에는 공백이 필요함",
    L"주석 블럭이 닫히지 않음",
    L"CDATA block 이 파일이 끝날때까지 닫히지 않았음",
    L" <! 다음에 -- 이나 [CDATA[ 가 나오지 않았음",
    L"<? 가 ?> 로 닫히지 않았음",
    L"알수 없는 토큰",
    L"토큰 파싱 실패",
};
// XML reader codes start here; a code minus this value indexes kXmlTexts.
constexpr uint32_t kXmlFirstCode = 0xBAD60000;

}  // namespace

XString GetXmlErrorText(uint32_t xmlCode) {
    if (xmlCode == 0) return L"에러 없음";
    // The subtraction comes after the lower-bound check, so it cannot wrap; e.g. 0xBAD60003
    // selects the fourth text, and codes past the table's end fall through to the formatted hex.
    if (xmlCode >= kXmlFirstCode && xmlCode - kXmlFirstCode < std::size(kXmlTexts))
        return kXmlTexts[xmlCode - kXmlFirstCode];
    return FormatString(L"지정되지 않은 에러(0x%x", xmlCode);
}

XString GetSystemErrorText(uint32_t error, const wchar_t* insert) {
    wchar_t* buffer = nullptr;
    // FormatMessageW allocates the buffer itself and returns the length in characters;
    // IGNORE_INSERTS keeps any %1 in the text for the replacement below.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, error, 0x0400, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    XString text;
    // A failed lookup leaves length 0 and the text empty; the buffer is freed whenever one was
    // returned.
    if (length > 0 && buffer) text = XString(buffer, int(length));
    if (buffer) LocalFree(buffer);
    // Only %1 is replaced; a null insert removes the marker.
    text.Replace(L"%1", insert ? insert : L"");
    return text;
}

XString FormatErrorCode(uint32_t code, uint32_t detail) {
    // Without a detail only the code is shown, e.g. "0x1f".
    if (detail == 0) return FormatString(L"0x%x", code);
    // Stream read errors show the system message alone, trimmed of surrounding white space such as
    // a trailing line break.
    if (code == XSTREAM_ERR_READ) return GetSystemErrorText(detail, L"").Trim();
    // Details up to XSKIN_MAX_SYSTEM_ERROR are taken as system error codes, and their message goes
    // in parentheses after the code.
    if (detail <= XSKIN_MAX_SYSTEM_ERROR) {
        XString text = FormatString(L"0x%x(", code);
        text += GetSystemErrorText(detail, L"").Trim();
        text += L")";
        return text;
    }
    // Larger details print in decimal below 0x10000000 and in hex from there on; e.g. detail
    // 0x20000000 gives "(0x20000000)" after the code.
    if (detail < 0x10000000) return FormatString(L"0x%x(%u)", code, detail);
    return FormatString(L"0x%x(0x%x)", code, detail);
}

XString GetSkinErrorText(const XSkinError& error) {
    // XML parse errors carry their own code and position fields, so they bypass the table.
    if (error.code == XSKINERR_XML_PARSE) {
        const XString xml = GetXmlErrorText(error.xmlCode);
        return FormatString(L"XML parsing error(%s, line:%d col:%d)", xml.GetString(),
                            error.xmlLine, error.xmlColumn);
    }
    for (const CodeText& entry : kSkinTexts)
        if (entry.code == error.code) return entry.text;
    // Codes absent from the table go through FormatErrorCode with the record's system error as the
    // detail.
    return FormatErrorCode(error.code, error.systemError);
}
