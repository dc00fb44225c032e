// The installer's archive extraction: a worker thread unpacks the package's 7z archive into the
// install folder and talks to the setup window through five registered messages.
//
//   WM_EXTRACT_OPEN_FILE       sent before each file: wParam the entry's path ('\' separators),
//                              lParam the target path; answer 0 keeps the target, else a pointer
//                              to the target to use (an empty text skips the file).
//   WM_EXTRACT_CANT_OPEN_FILE  sent when the target cannot be opened: wParam the target; answer
//                              IDCANCEL or IDABORT stop, IDRETRY tries again, IDIGNORE skips the
//                              file, anything else leaves the file unopened (its write fails, 3).
//   WM_EXTRACT_SET_EXIT_CODE   sent with 2 when the extraction stops on an unopenable file, 1 when
//                              a file is skipped after WM_EXTRACT_CANT_OPEN_FILE.
//   WM_EXTRACT_PROGRESS        posted after each entry: bytes done, total bytes.
//   WM_EXTRACT_COMPLETED       posted once at the end: the result code, and a malloc'ed copy of
//                              the last target path (free it with free) or 0.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/stream.h"
#include "common/xstring.h"
#include "setup/hooks.h"

// Result codes of an extraction (wParam of WM_EXTRACT_COMPLETED). Other errors n of the
// decoder give 256 + n.
constexpr int EXTRACT_OK = 0;
constexpr int EXTRACT_FOLDER_FAILED = 1;     // a folder entry could not be created
constexpr int EXTRACT_OPEN_STOPPED = 2;      // a target could not be opened; the window said stop
constexpr int EXTRACT_WRITE_FAILED = 3;      // writing a file failed
constexpr int EXTRACT_CRC_ERROR = 5;         // an entry's data does not match its CRC
constexpr int EXTRACT_OUT_OF_MEMORY = 6;
constexpr int EXTRACT_SDK_ERROR_BASE = 256;
constexpr int EXTRACT_DATA_ERROR = 257;
constexpr int EXTRACT_READ_ERROR = 264;      // also: the archive's file cannot be opened
constexpr int EXTRACT_OUTSIDE_BLOCK = 267;   // an entry lies outside its decoded block
constexpr int EXTRACT_ARCHIVE_ERROR = 272;   // also: an entry's name leaves the install folder
constexpr int EXTRACT_NOT_7Z = 273;

// The look-ahead buffer of the archive input and the progress steps of a simulated run.
constexpr size_t EXTRACT_LOOKAHEAD_BYTES = 1 << 14;
constexpr int EXTRACT_SIMULATED_STEPS = 10;
constexpr DWORD EXTRACT_SIMULATED_STEP_MS = 100;
// Candidates "path.N.tmp" a file in use is moved to, N from 1 to this.
constexpr int EXTRACT_MAX_ASIDE = 99;

// The registered messages, registered on first use.
struct ExtractMessages {
    UINT openFile, cantOpenFile, setExitCode, progress, completed;
};
const ExtractMessages& GetExtractMessages();

// The start block: made by StartExtractThread, owned and freed by the worker.
struct ExtractStartBlock {
    HWND window = nullptr;
    HANDLE thread = nullptr;   // the worker's own handle, closed by the worker at its end
    XString archivePath;       // the file holding the archive
    uint32_t offset = 0;       // where the archive starts in it; 0: the whole file
    uint32_t size = 0;
    bool simulate = false;     // no package: progress only
    XString installFolder;     // with its final '\'
};

// Starts the worker on a copy of the block: suspended, its handle stored in the copy, then
// resumed. False when the thread cannot be started (nothing is posted then).
bool StartExtractThread(const ExtractStartBlock& start);

// The setup window's start of an extraction: the archive lies in the package after the stub
// (offset stub size, archive size bytes); without a package (folder mode) progress is only
// simulated. False when the offsets do not fit the block or the thread cannot be started.
bool StartExtractionWorker(const SetupExtractStart& start);

// The worker's thread function; takes and frees the block. Returns 0.
unsigned __stdcall ExtractThreadProc(void* block);

// The writer of the extracted files: a file stream with the window, the install folder and the
// current target (empty: the current entry is not written).
struct ExtractFileWriter : XFileWriteStream {
    HWND window = nullptr;
    XString installFolder;
    XString target;
};

// True when an entry's name ('\' separators) stays inside the folder it is joined to: not
// empty of meaning outside it, with no ".." component, no leading '\', no drive and no ':'.
bool IsContainedEntryName(const XString& name);

// Asks the window about the entry and opens its target; false stops the extraction.
bool OpenExtractTarget(ExtractFileWriter& writer, const XString& name, XString& target);

// Moves an existing file aside to "path.N.tmp"; the new path, or empty when the file does not
// exist or could not be moved.
XString RenameInUseFile(const XString& path);
// Deletes the file when path is not empty; a file in use stays.
void DeleteFileIfNamed(const XString& path);
