// The date this executable was built, as the crash and error reports give it.
#pragma once
#include "common/xstring.h"

// The compile date of the executable in local time as eight digits ("%04d%02d%02d"); empty
// when the date cannot be used.
XString GetBuildDate();
// The same from a compiler date "Mmm dd yyyy" and time "hh:mm:ss" (the forms of __DATE__ and
// __TIME__): the month found by its first three letters, the date and time made a calendar
// time and formatted in local time. Empty for a text that does not parse or a date mktime
// cannot represent.
XString FormatBuildDate(const char* date, const char* time);
