// The folders an uninstall never removes files from: they hold other programs' or the user's
// own files, so a file there that bears one of our names may well be someone else's.
#pragma once
#include "common/xstring.h"

// 1 when path names a drive root or a network share's root, the Windows folder, a system
// folder, a Program Files or Common Files folder itself, the user's profile folder, or a
// Desktop or Documents folder (the user's or the public one); else 0, also for an empty path.
// The path may use '\' or '/', end with a separator or not, and take the "\\?\" form; it is
// compared as a full long path, without regard to case, with the folders the system names.
int IsProtectedFolder(const XString& path);

// The form IsProtectedFolder compares: '/' made '\', the "\\?\" prefix dropped, made full
// (GetFullPathName) and long (GetLongPathName, when the path exists), without a final '\'
// except after a drive ("C:\"). Empty for an empty path.
XString ComparablePath(const XString& path);
