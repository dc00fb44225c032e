// The names and words of the image library's error codes (image/errors.h), as the developer
// tools print a failure: "error 0xXXXXXXXX NAME: text".
#pragma once
#include <cstdint>
#include <string>

// The code's name, e.g. "XBMP_ERR_CORRUPT"; null for a code not listed in image/errors.h.
const char* XImageErrorName(uint32_t code);
// The code's words, e.g. "inconsistent data"; null for a code not listed.
const char* XImageErrorWords(uint32_t code);
// "error 0xXXXXXXXX NAME: text": NAME is "?" for a code not listed; text is what when given,
// else the code's words, else "failed".
std::string XImageErrorLine(uint32_t code, const char* what = nullptr);
