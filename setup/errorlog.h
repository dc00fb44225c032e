// The error-log upload: a fatal error of the setup engine sent to the log server as one GET of
// "/error/app.php" whose query carries the name, the build date, the version and the log text.
// Every query value is percent-encoded, and the log names the executable by its file name only
// (never its folder, which holds the user's account name after a relaunch from the temp folder).
#pragma once
#include "common/xstring.h"

// The log sent for text: text, the memory note "(mem:<available>/<total>)" in MiB and the file
// note "(<file name of exePath>, size:<bytes>bytes)", the size -1 when the file cannot be opened
// (attribute access, no sharing) or measured.
XString MakeErrorLogText(const XString& text, const XString& exePath);
// base + "/error/app.php?name=%s&buildDate=%s&version=%s&log=%s" with each value encoded by
// PercentEncodeQueryValue.
XString MakeErrorLogUrl(const XString& base, const XString& name, const XString& buildDate,
                        const XString& version, const XString& log);
// The UTF-8 bytes of value with every byte other than A-Z, a-z, 0-9, '-', '.', '_' and '~'
// written as %XX (upper-case hexadecimal).
XString PercentEncodeQueryValue(const XString& value);

// Sends the log of text (MakeErrorLogText of this executable) to the log server
// (GetLogServerBase) and returns when the request has finished; the answer and any error are
// dropped. Nothing is sent when the log server setting is empty. Always true.
bool SendErrorLog(const XString& name, const XString& version, const XString& text);
