// The base address of the log server that crash and error reports go to: scheme and host (and
// port), e.g. "https://log.example", without a final '/'. It is one setting of the build (the
// CMake cache variable TOVIK_LOG_SERVER); empty means reports are never sent.
#pragma once
#include "common/xstring.h"

XString GetLogServerBase();
// Replaces the base for this process (tests point it at a loopback server); returns the
// previous one. One final '/' of the new base is dropped.
XString SetLogServerBase(const XString& base);
