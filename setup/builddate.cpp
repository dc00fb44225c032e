/*
 * Turns compiler date and time strings into the local calendar date as eight digits, and returns
 * empty text for anything it cannot parse or convert.
 */
#include "setup/builddate.h"

#include <cstdio>
#include <cstring>
#include <ctime>

XString FormatBuildDate(const char* date, const char* time) {
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (!date || !time) return XString();
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (sscanf(date, "%3s %d %d", month, &day, &year) != 3 ||
        sscanf(time, "%d:%d:%d", &hour, &minute, &second) != 3 || strlen(month) != 3)
        return XString();
    const char* found = strstr(kMonths, month);
    // An offset that is not a multiple of three is a match across two names, such as "anF" at
    // offset 1. "Mar" at offset 6 gives month index 2.
    if (!found || (found - kMonths) % 3 != 0) return XString();
    if (day < 1 || day > 31 || year < 1970 || year > 9999 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return XString();
    tm calendar{};
    calendar.tm_year = year - 1900;
    calendar.tm_mon = int(found - kMonths) / 3;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    calendar.tm_isdst = -1;
    // A tm_isdst of -1 lets mktime decide daylight saving. mktime also normalises the fields, so
    // "Apr 31" becomes the first of May.
    const time_t when = mktime(&calendar);
    if (when == time_t(-1)) return XString();
    const tm* local = localtime(&when);
    if (!local) return XString();
    XString text;
    text.Format(L"%04d%02d%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
    return text;
}

XString GetBuildDate() { return FormatBuildDate(__DATE__, __TIME__); }
