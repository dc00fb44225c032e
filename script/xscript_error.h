// Error codes of the script engine (the 0xBADDxxxx family) and the text of a script error.
//
// Script errors travel as a thrown COMMERR value from the point of failure to the routine that
// ends the stage: XScriptTokenizer::Tokenize, XScriptParser::Parse or XScript::ExecTop. They
// never leave the engine.
#pragma once
#include "common/xstring.h"
#include <cstdint>

enum COMMERR : uint32_t {
    XSERR_OK = 0,
    XSERR_INTERNAL = 0xBADD0001,
    XSERR_FILE_OPEN = 0xBADD0011,
    XSERR_ALLOC = 0xBADD0012,
    XSERR_READ_FILE = 0xBADD0013,
    XSERR_INVALID_FILE = 0xBADD0014,
    XSERR_MBCS2UCS = 0xBADD0015,
    XSERR_PROGRAM_NOT_LOADED = 0xBADD0016,
    XSERR_TOK_UNEXPECTED_EOF_FOUND_IN_COMMENT = 0xBADD0100,
    XSERR_TOK_NEWLINE_IN_CONSTANT = 0xBADD0101,
    XSERR_TOK_HEX_CONSTANT_MUST_HAVE_AT_LEAST_ONE_HEX_DIGHT = 0xBADD0102,
    XSERR_TOK_BIN_CONSTANT_MUST_HAVE_AT_LEAST_ONE_BIN_DIGHT = 0xBADD0103,
    XSERR_TOK_INVALID_REAL_NUM_FORMAT = 0xBADD0104,
    XSERR_TOK_BAD_SUFFIX_ON_NUMBER = 0xBADD0105,
    XSERR_TOK_UNDECLARED_IDENTIFIER = 0xBADD0106,
    XSERR_TOK_UNRECOG_CHAR_ESCAPCE_SEQUENCE = 0xBADD0107,
    XSERR_NOT_IMPLEMNTED = 0xBADD0200,
    XSERR_MISSING_SEMICOLON = 0xBADD0201,
    XSERR_INVALID_TOKEN = 0xBADD0202,
    XSERR_SYNTAX = 0xBADD0203,
    XSERR_MISSING_BRACKET_CLOSE = 0xBADD0204,
    XSERR_STRUCT_TYPE_REDEFINITION = 0xBADD0205,
    XSERR_VARIABLE_REDEFINITION = 0xBADD0300,
    XSERR_CANNOT_ASSIGN = 0xBADD0301,
    XSERR_UNDECLARED_ID = 0xBADD0302,
    XSERR_EXPECTED_INT_EXPRESSION = 0xBADD0303,
    XSERR_INVALID_ARRAY_SIZE = 0xBADD0304,
    XSERR_ALLOC_FAILED = 0xBADD0305,
    XSERR_ARRAY_TYPE_REQUIRED = 0xBADD0306,
    XSERR_ARRAY_INDEX_OUT_OF_RANGE = 0xBADD0307,
    XSERR_INVALID_CONDITION_TYPE = 0xBADD0308,
    XSERR_CANT_FIND_FUNC = 0xBADD0400,
};

// Raised when script calls nest deeper than the engine allows, or when the native stack left
// for evaluation runs short: the call could not get its frame.
constexpr COMMERR XSERR_CALL_DEPTH = XSERR_ALLOC_FAILED;

// Throws the code as a script error.
[[noreturn]] inline void XScriptThrow(uint32_t code) { throw static_cast<COMMERR>(code); }

// The name of a code as used in messages ("XSERR_SYNTAX"); "unknown err" for any other value.
const wchar_t* XScriptErrorName(uint32_t code);

// The one-line message of a script error:
// "Script Error: <token> (code:<name>(0x<code>), line:<l>, col:<c>, hint:'<hint>')".
XString XScriptFormatError(const wchar_t* tokenText, uint32_t code, int line, int column,
                           const wchar_t* hint);
