/*
 * Unpacks a 7z archive, either a whole file or a byte range appended to the setup executable, on a
 * worker thread that reports to a window through registered messages. StartExtractionWorker checks
 * the sizes and fills an ExtractStartBlock; StartExtractThread copies it to the heap and starts
 * the worker suspended; ExtractThreadProc reads the range through ArchiveInput and
 * Extract7zArchive. Each file passes through OpenExtractTarget, where the window may redirect or
 * skip it and decides on open failures. Progress and the final code are posted, and the worker
 * frees the block and closes its own handle.
 */
#include "setup/extract.h"

#include <process.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include "common/path.h"
#include "common/trace.h"
#include "setup/pathutil.h"

extern "C" {
#include "7z.h"
#include "7zAlloc.h"
#include "7zCrc.h"
}

namespace {

// The attributes a file may be given from the archive; the rest (the high word of a Unix mode,
// folder and reparse bits) are not the target's to take.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL |
    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

const ISzAlloc kAllocMain = {SzAlloc, SzFree};
const ISzAlloc kAllocTemp = {SzAllocTemp, SzFreeTemp};

// The archive input: the byte range [offset, offset + size) of the file, as the decoder's
// seekable stream. The vtable must come first: the decoder hands back a pointer to it.
struct ArchiveInput {
    ISeekInStream vt;
    XFileReadStream* file;
    int64_t offset;
    int64_t size;
};

// Reads up to *size bytes from the current position; *size becomes the count read.
SRes ExtractArchiveRead(ISeekInStreamPtr p, void* buffer, size_t* size)
{
    const ArchiveInput* input = reinterpret_cast<const ArchiveInput*>(p);
    DWORD count = 0;
    // Requests are capped at 0x40000000 bytes so the size fits a DWORD; *size then reports the
    // possibly shorter count.
    const DWORD ask = *size > 0x40000000 ? 0x40000000 : DWORD(*size);
    if (!input->file->Read(buffer, ask, &count)) {
        *size = 0;
        return SZ_ERROR_READ;
    }
    *size = count;
    return SZ_OK;
}

// Moves within the range; *position becomes the new position relative to its start.
SRes ExtractArchiveSeek(ISeekInStreamPtr p, Int64* position, ESzSeek origin)
{
    const ArchiveInput* input = reinterpret_cast<const ArchiveInput*>(p);
    int64_t target = 0;
    switch (origin) {
    // SET and END are relative to the range, CUR to the file's absolute position; e.g. offset
    // 1000, size 5000 and END with 0 seek to 6000 and report 5000.
    case SZ_SEEK_SET: target = input->offset + *position; break;
    case SZ_SEEK_CUR: target = input->file->GetPosition() + *position; break;
    case SZ_SEEK_END: target = input->offset + input->size + *position; break;
    default: return SZ_ERROR_PARAM;
    }
    if (target < 0)
        return SZ_ERROR_READ;
    const int64_t reached = input->file->Seek(target);
    if (reached < 0)
        return SZ_ERROR_READ;
    *position = reached - input->offset;
    return SZ_OK;
}

void PostProgress(HWND window, uint64_t done, uint64_t total)
{
    PostMessageW(window, GetExtractMessages().progress, WPARAM(done), LPARAM(total));
}

FILETIME ToFileTime(const CNtfsFileTime& t)
{
    FILETIME f;
    f.dwLowDateTime = t.Low;
    f.dwHighDateTime = t.High;
    return f;
}

// The result code of a decoder error.
int CodeOfSdkError(SRes error)
{
    if (error == SZ_ERROR_MEM)
        return EXTRACT_OUT_OF_MEMORY;
    if (error == SZ_ERROR_CRC)
        return EXTRACT_CRC_ERROR;
    // Other decoder errors map to EXTRACT_SDK_ERROR_BASE plus the SRes; e.g. SZ_ERROR_READ (8)
    // gives the base plus 8.
    return EXTRACT_SDK_ERROR_BASE + error;
}

// Unpacks every entry of the archive through the writer. lastTarget is the entry or target
// being worked on when it ends.
int Extract7zArchive(ArchiveInput& input, ExtractFileWriter& writer, XString& lastTarget)
{
    // The CRC tables are built once, on the first call, before any CrcCalc; a function-local
    // static is initialised only once even with several threads.
    static const bool crcReady = (CrcGenerateTable(), true);
    (void)crcReady;

    CLookToRead2 look;
    LookToRead2_CreateVTable(&look, False);
    // The lookahead buffer is freed at the end whether or not the archive opens.
    look.buf = static_cast<Byte*>(ISzAlloc_Alloc(&kAllocMain, EXTRACT_LOOKAHEAD_BYTES));
    if (!look.buf)
        return EXTRACT_OUT_OF_MEMORY;
    look.bufSize = EXTRACT_LOOKAHEAD_BYTES;
    look.realStream = &input.vt;
    LookToRead2_INIT(&look);

    CSzArEx db;
    SzArEx_Init(&db);
    SRes sdkError = SzArEx_Open(&db, &look.vt, &kAllocMain, &kAllocTemp);
    int code = EXTRACT_OK;

    // The cached block carries over between entries and is freed only once, after the loop.
    UInt32 blockIndex = 0xFFFFFFFF;   // the decoder's cache of the last decoded block
    Byte* block = nullptr;
    size_t blockSize = 0;
    std::vector<wchar_t> name;
    if (sdkError == SZ_OK) {
        uint64_t total = 0, done = 0;
        // total is summed over every entry before any is unpacked, the denominator of each
        // progress post.
        for (UInt32 i = 0; i < db.NumFiles; ++i)
            total += SzArEx_GetFileSize(&db, i);

        for (UInt32 i = 0; i < db.NumFiles && code == EXTRACT_OK; ++i) {
            const size_t length = SzArEx_GetFileNameUtf16(&db, i, nullptr);
            if (length > name.size())
                name.resize(length);
            SzArEx_GetFileNameUtf16(&db, i, reinterpret_cast<UInt16*>(name.data()));
            XString entry(name.data());
            // Separators are turned into backslashes before the containment check, so '/' cannot
            // hide a ".." component.
            ToBackslashes(entry);
            lastTarget = entry;
            // A name that leaves the install folder ends everything before it is acted on.
            if (!IsContainedEntryName(entry)) {
                // An escaping name ends the run as SZ_ERROR_ARCHIVE, with lastTarget still holding
                // that name.
                sdkError = SZ_ERROR_ARCHIVE;
                break;
            }
            const bool isFolder = SzArEx_IsDir(&db, i);
            if (isFolder) {
                lastTarget = JoinPath(writer.installFolder, entry, L"\\");
                if (!DigPath(lastTarget))
                    code = EXTRACT_FOLDER_FAILED;
            } else {
                size_t offset = 0, size = 0;
                sdkError = SzArEx_Extract(&db, &look.vt, i, &blockIndex, &block, &blockSize,
                                          &offset, &size, &kAllocMain, &kAllocTemp);
                if (sdkError != SZ_OK)
                    break;
                // The returned range must lie inside the decoded block; e.g. blockSize 100, offset
                // 90 and size 20 fail, since 20 > 10; subtracting avoids an overflowing offset +
                // size.
                if (offset > blockSize || size > blockSize - offset) {
                    sdkError = SZ_ERROR_FAIL;
                    break;
                }
                const Byte* data = block + offset;
                // The CRC is checked only when the archive stores one for the entry, and before
                // any target is opened, so a mismatch writes nothing.
                if (SzBitWithVals_Check(&db.CRCs, i) && CrcCalc(data, size) != db.CRCs.Vals[i]) {
                    sdkError = SZ_ERROR_CRC;
                    break;
                }
                // False only on cancel or abort; a skipped or ignored file comes back with
                // writer.target empty and the entry is passed over.
                if (!OpenExtractTarget(writer, entry, lastTarget)) {
                    code = EXTRACT_OPEN_STOPPED;
                    break;
                }
                if (!writer.target.IsEmpty()) {
                    FILETIME time;
                    const bool hasTime = SzBitWithVals_Check(&db.MTime, i);
                    if (hasTime)
                        time = ToFileTime(db.MTime.Vals[i]);
                    const bool written = writer.Write(data, int64_t(size));
                    // Close runs even after a failed write, with the entry's time when the archive
                    // has one; either failure ends the run with EXTRACT_WRITE_FAILED.
                    if (!writer.Close(hasTime ? &time : nullptr) || !written) {
                        code = EXTRACT_WRITE_FAILED;
                        break;
                    }
                    if (SzBitWithVals_Check(&db.Attribs, i)) {
                        // Only settable bits are kept; a value with none left, such as bare Unix
                        // mode bits in the high word, sets FILE_ATTRIBUTE_NORMAL. The result is
                        // not checked.
                        DWORD attributes = db.Attribs.Vals[i] & kSettableAttributes;
                        SetFileAttributesW(writer.target.GetString(),
                                           attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
                    }
                }
            }
            if (code != EXTRACT_OK)
                break;
            // Skipped files still count their bytes; folders add nothing.
            done += isFolder ? 0 : SzArEx_GetFileSize(&db, i);
            PostProgress(writer.window, done, total);
        }
    }

    ISzAlloc_Free(&kAllocMain, block);
    SzArEx_Free(&db, &kAllocMain);
    ISzAlloc_Free(&kAllocMain, look.buf);
    // A decoder error takes precedence over the extraction code.
    return sdkError != SZ_OK ? CodeOfSdkError(sdkError) : code;
}

}  // namespace

const ExtractMessages& GetExtractMessages()
{
    static const ExtractMessages messages = {
        RegisterWindowMessageW(L"WM_EXTRACT_OPEN_FILE"),
        RegisterWindowMessageW(L"WM_EXTRACT_CANT_OPEN_FILE"),
        RegisterWindowMessageW(L"WM_EXTRACT_SET_EXIT_CODE"),
        RegisterWindowMessageW(L"WM_EXTRACT_PROGRESS"),
        RegisterWindowMessageW(L"WM_EXTRACT_COMPLETED"),
    };
    return messages;
}

bool IsContainedEntryName(const XString& name)
{
    const wchar_t* text = name.GetString();
    // A leading backslash or any colon (drive letter or stream name) would place the target
    // outside the folder.
    if (text[0] == L'\\' || wcschr(text, L':'))
        return false;
    // No component may be "..": the joint with the folder would climb out of it.
    for (const wchar_t* p = text; *p;) {
        const wchar_t* end = wcschr(p, L'\\');
        const size_t n = end ? size_t(end - p) : wcslen(p);
        // Only an exact ".." component fails: "a\..\b" is refused, "a..b" and "...\x" pass.
        if (n == 2 && p[0] == L'.' && p[1] == L'.')
            return false;
        if (!end)
            break;
        p = end + 1;
    }
    return true;
}

bool OpenExtractTarget(ExtractFileWriter& writer, const XString& entryName, XString& target)
{
    const ExtractMessages& m = GetExtractMessages();
    XString name = entryName;
    ToBackslashes(name);
    XString path = JoinPath(writer.installFolder, name, L"\\");

    const LRESULT answer = SendMessageW(writer.window, m.openFile, WPARAM(name.GetString()),
                                        LPARAM(path.GetString()));
    // A non-zero answer is read as a pointer to a replacement path; an empty one skips the entry,
    // otherwise its parent folders are created.
    if (answer != 0) {
        path = XString(reinterpret_cast<const wchar_t*>(answer));
        if (path.IsEmpty()) {
            target.Empty();
            writer.target.Empty();
            return true;
        }
        DigPath(GetParentFolder(path));
    }
    target = path;
    writer.target = path;

    // An existing file is renamed aside before opening; that copy is deleted once the open loop
    // ends, whatever its outcome.
    const XString moved = RenameInUseFile(path);
    bool goOn = true;
    while (!writer.Open(path.GetString())) {
        const LRESULT button = SendMessageW(writer.window, m.cantOpenFile,
                                            WPARAM(path.GetString()), 0);
        // Cancel or abort sets exit code 2 and returns false; retry tries again; ignore sets exit
        // code 1 and empties the target so the entry is skipped.
        if (button == IDCANCEL || button == IDABORT) {
            SendMessageW(writer.window, m.setExitCode, 2, 0);
            goOn = false;
            break;
        }
        if (button == IDRETRY)
            continue;
        if (button == IDIGNORE) {
            SendMessageW(writer.window, m.setExitCode, 1, 0);
            writer.target.Empty();
        }
        // Any other answer leaves the file unopened: its write fails.
        break;
    }
    DeleteFileIfNamed(moved);
    return goOn;
}

XString RenameInUseFile(const XString& path)
{
    if (!FileExists(path))
        return XString();
    // Candidates run ".1.tmp" up to EXTRACT_MAX_ASIDE; an existing one is deleted and the next
    // number tried, and the first free one receives the move. A failed move or no free name gives
    // an empty result.
    for (int n = 1; n <= EXTRACT_MAX_ASIDE; ++n) {
        wchar_t suffix[24];
        _snwprintf(suffix, 24, L".%d.tmp", n);
        // _snwprintf leaves the buffer unterminated when it truncates, so the last slot is zeroed.
        suffix[23] = 0;
        const XString candidate = path + suffix;
        if (!FileExists(candidate))
            return MoveFileW(path.GetString(), candidate.GetString()) ? candidate : XString();
        DeleteFileW(candidate.GetString());
    }
    return XString();
}

void DeleteFileIfNamed(const XString& path)
{
    if (!path.IsEmpty())
        DeleteFileW(path.GetString());
}

unsigned __stdcall ExtractThreadProc(void* parameter)
{
    ExtractStartBlock* block = static_cast<ExtractStartBlock*>(parameter);
    const HWND window = block->window;
    int code = EXTRACT_OK;
    XString lastTarget;

    if (block->simulate) {
        for (int i = 0; i < EXTRACT_SIMULATED_STEPS; ++i) {
            Sleep(EXTRACT_SIMULATED_STEP_MS);
            PostProgress(window, uint64_t(i), EXTRACT_SIMULATED_STEPS - 1);
        }
    } else {
        XFileReadStream file;
        if (!file.Open(block->archivePath.GetString())) {
            // Nothing can be installed: a read error, never a success.
            code = EXTRACT_READ_ERROR;
        } else {
            ArchiveInput input = {{ExtractArchiveRead, ExtractArchiveSeek}, &file,
                                  int64_t(block->offset), int64_t(block->size)};
            // Offset 0 means the whole file is the archive: its size is taken from the file and
            // block->size is ignored.
            if (block->offset == 0)
                input.size = file.GetSize();
            else if (file.Seek(input.offset) != input.offset)
                code = EXTRACT_READ_ERROR;
            if (code == EXTRACT_OK) {
                ExtractFileWriter writer;
                writer.window = window;
                writer.installFolder = block->installFolder;
                code = Extract7zArchive(input, writer, lastTarget);
            }
        }
    }

    // window was copied out before this point, since the block is deleted here.
    CloseHandle(block->thread);
    delete block;
    // The last target goes out as a heap copy, or null when there is none, because the worker's
    // string ends with it.
    wchar_t* copy = lastTarget.IsEmpty() ? nullptr : _wcsdup(lastTarget.GetString());
    PostMessageW(window, GetExtractMessages().completed, WPARAM(code), LPARAM(copy));
    XTrace(L"ExtractThreadProc()-end");
    return 0;
}

bool StartExtractThread(const ExtractStartBlock& start)
{
    ExtractStartBlock* block = new (std::nothrow) ExtractStartBlock;
    if (!block)
        return false;
    // The worker's own copies of the texts: nothing is shared with the caller's strings.
    block->window = start.window;
    block->archivePath = XString(start.archivePath.GetString());
    block->offset = start.offset;
    block->size = start.size;
    block->simulate = start.simulate;
    block->installFolder = XString(start.installFolder.GetString());
    // Registers the messages on the caller's thread before the worker can post any.
    GetExtractMessages();
    const uintptr_t thread = _beginthreadex(nullptr, 0, ExtractThreadProc, block,
                                            CREATE_SUSPENDED, nullptr);
    if (!thread) {
        delete block;
        return false;
    }
    // The handle is in the block before the worker runs: it closes it at its end.
    block->thread = reinterpret_cast<HANDLE>(thread);
    ResumeThread(block->thread);
    return true;
}

bool StartExtractionWorker(const SetupExtractStart& start)
{
    ExtractStartBlock block;
    block.window = start.window;
    // In folder mode there is no archive: the worker only posts simulated progress steps.
    block.simulate = start.folderMode;
    if (!start.folderMode) {
        // Both sizes must fit the block's 32-bit fields; a negative or larger value fails before
        // any thread starts.
        if (start.stubSize < 0 || start.stubSize > int64_t(UINT32_MAX) || start.archiveSize < 0 ||
            start.archiveSize > int64_t(UINT32_MAX))
            return false;
        block.archivePath = start.packagePath;
        block.offset = uint32_t(start.stubSize);
        block.size = uint32_t(start.archiveSize);
    }
    block.installFolder = start.installFolder;
    AddEndBS(block.installFolder);
    return StartExtractThread(block);
}
