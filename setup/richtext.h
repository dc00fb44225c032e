// "LoadRTF@is": a rich-text file of the package streamed into the native rich-text window of a
// skin control (the skin's "Window" control hosting a RichEdit field).
#pragma once
#include <windows.h>
#include <richedit.h>

#include "common/xstring.h"

class CMainWnd;

// Reads fileName ('/' made '\') from the package and streams it as RTF into the native window
// of the skin control with that identifier. 1 when the window reports no error, also when no
// such control exists; 0 when the file cannot be read or the window reports an error, with
// the trace line "LoadRTF(%s);==FALSE".
int LoadRTF(CMainWnd& main, int controlId, XString fileName);
// The stream-in callback: cookie is an XReadStream; reads up to count bytes into buffer and
// reports the count read; 0, or 30 when the read fails.
DWORD CALLBACK RichEditStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* read);
