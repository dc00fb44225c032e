/*
 * Implements buffered byte streams: file and memory readers, a reader confined to a range of
 * another stream, and a file writer. ReadAll drives any reader through GetSize, Seek(0) and one
 * Read, so it relies only on those virtual members. XFileReadStream serves reads from a window
 * buffer of XSTREAM_BUFFER_SIZE bytes between cursor and end, with position as the logical offset;
 * position -1 marks a failed seek and blocks reads until a Seek succeeds. XSubReadStream offsets
 * its positions by base into an inner stream and stops after length bytes. XFileWriteStream
 * gathers small writes and flushes them before a seek, a size query, handing out its handle or
 * closing.
 */
#include "common/stream.h"

#include "common/buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Share modes of the read-open attempts.
constexpr DWORD kReadShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr DWORD kFullShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The largest request one read can report in its 32-bit count.
constexpr int64_t kMaxReadRequest = 0xFFFFFFFF;

HANDLE OpenForReading(const wchar_t* path, DWORD share)
{
    return CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

HANDLE CreateForWriting(const wchar_t* path)
{
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XReadStream functions

bool XReadStream::ReadAll(XReadStream& stream, XBuffer& buffer, int terminatorBytes)
{
    if (terminatorBytes < 0)
        return false;
    const int64_t size = stream.GetSize();
    if (size < 0)
        return false;
    // Any nonzero terminator request reserves at least two bytes. Example: size 10 and
    // terminatorBytes 1 give extra 2, Alloc(12), and zeros at offsets 10 and 11.
    const int64_t extra = terminatorBytes == 0 ? 0 : std::max(terminatorBytes, 2);
    // Keeps the sum passed to Alloc from overflowing a signed 64-bit value.
    if (size > INT64_MAX - extra)
        return false;
    if (!buffer.Alloc(size + extra))
        return false;
    if (stream.Seek(0) != 0)
        return false;
    if (size > 0 && !ReadExact(stream, buffer.data, size))
        return false;
    if (extra > 0) {
        // Only the final two bytes of the allocation are zeroed here.
        buffer.data[size + extra - 2] = 0;
        buffer.data[size + extra - 1] = 0;
    }
    // size excludes the terminator bytes, which sit past it in data.
    buffer.size = size;
    return true;
}

bool XReadStream::ReadExact(XReadStream& stream, void* dest, int64_t n)
{
    // A single Read call; any shortfall, such as reaching the end of the stream, gives false.
    DWORD count = 0;
    if (!stream.Read(dest, n, &count))
        return false;
    return static_cast<int64_t>(count) == n;
}

bool WriteFileFully(HANDLE handle, const void* data, int64_t n)
{
    if (n < 0 || (n > 0 && !data))
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // Each WriteFile takes at most XSTREAM_MAX_IO_CHUNK bytes, since its count is a DWORD; a
        // partial write counts as failure, and the bytes already written stay in the file.
        const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(n, XSTREAM_MAX_IO_CHUNK));
        DWORD written = 0;
        if (!WriteFile(handle, p, chunk, &written, nullptr) || written != chunk)
            return false;
        p += chunk;
        n -= chunk;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// XFileReadStream

XFileReadStream::XFileReadStream() noexcept
{
    // A failed allocation leaves buffer null; Open then reports ERROR_NOT_ENOUGH_MEMORY and Read
    // refuses to run.
    buffer = static_cast<uint8_t*>(malloc(XSTREAM_BUFFER_SIZE));
    cursor = end = buffer;
}

XFileReadStream::~XFileReadStream()
{
    if (ownsHandle && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    free(buffer);
}

bool XFileReadStream::Open(const wchar_t* path)
{
    // A stream already holding a handle is not reopened; otherwise the window, position and eof
    // are reset before any attempt, so a failed Open leaves them at their starting values.
    if (!path || handle != INVALID_HANDLE_VALUE)
        return false;
    cursor = end = buffer;
    position = 0;
    eof = false;
    ownsHandle = false;
    if (!buffer) {
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }

    HANDLE h = OpenForReading(path, kReadShare);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) {
            // The extended-length form reaches names that the plain form cannot (trailing dots
            // or spaces, long paths). Its own error is not kept: "not found" says more.
            std::wstring longPath;
            try {
                longPath = L"\\\\?\\";
                longPath += path;
            } catch (const std::bad_alloc&) {
                lastError = ERROR_NOT_ENOUGH_MEMORY;
                return false;
            }
            h = OpenForReading(longPath.c_str(), kReadShare);
        } else if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            // After a sharing or lock violation the open is tried with no sharing, then twice with
            // read, write and delete sharing; the error kept is that of the last failed attempt.
            h = OpenForReading(path, 0);
            if (h == INVALID_HANDLE_VALUE) {
                error = ::GetLastError();
                h = OpenForReading(path, kFullShare);
            }
            if (h == INVALID_HANDLE_VALUE) {
                error = ::GetLastError();
                h = OpenForReading(path, kFullShare);
            }
            if (h == INVALID_HANDLE_VALUE)
                error = ::GetLastError();
        }
        if (h == INVALID_HANDLE_VALUE) {
            lastError = error;
            return false;
        }
    }
    handle = h;
    ownsHandle = true;
    return true;
}

bool XFileReadStream::Read(void* dest, int64_t n, DWORD* count)
{
    // eof describes only the latest call, so each Read starts by clearing it.
    eof = false;
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // A zero-byte request succeeds even with a null dest or count.
    if (n == 0) {
        if (count)
            *count = 0;
        return true;
    }
    if (!dest || !count)
        return false;
    *count = 0;
    // A negative request reads nothing and reports end of stream.
    if (n < 0) {
        eof = true;
        return true;
    }
    if (n > kMaxReadRequest) {
        lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    // After a failed seek the file pointer is unknown: nothing is read until a Seek succeeds.
    if (!buffer || position < 0)
        return false;

    uint8_t* out = static_cast<uint8_t*>(dest);
    int64_t remaining = n;
    int64_t delivered = 0;
    bool atEnd = false;
    // Each turn either drains the window, reads a large remainder straight into dest, or refills
    // the window; a direct read or refill that gets zero bytes ends the loop at end of file.
    while (remaining > 0) {
        const int64_t inWindow = end - cursor;
        if (inWindow > 0) {
            const int64_t take = std::min(inWindow, remaining);
            memcpy(out, cursor, static_cast<size_t>(take));
            cursor += take;
            out += take;
            position += take;
            delivered += take;
            remaining -= take;
        } else if (remaining >= XSTREAM_BUFFER_SIZE) {
            // Large requests bypass the window.
            cursor = end = buffer;
            int64_t got = 0;
            bool failed = false;
            while (got < remaining) {
                const DWORD chunk =
                    static_cast<DWORD>(std::min<int64_t>(remaining - got, XSTREAM_MAX_IO_CHUNK));
                DWORD read = 0;
                if (!ReadFile(handle, out + got, chunk, &read, nullptr)) {
                    lastError = ::GetLastError();
                    failed = true;
                    break;
                }
                // The min keeps got within the request. A read shorter than the chunk ends this
                // pass; the outer loop then tries again and stops when a read gets zero bytes.
                got += std::min<DWORD>(read, chunk);
                if (read < chunk)
                    break;
            }
            out += got;
            position += got;
            delivered += got;
            remaining -= got;
            if (failed) {
                *count = static_cast<DWORD>(delivered);
                return false;
            }
            if (got == 0) {
                atEnd = true;
                break;
            }
        } else {
            // Refill the window so that refills stay aligned to blocks of the file.
            cursor = end = buffer;
            // want ends the refill at the next multiple of XSTREAM_BUFFER_SIZE in the file.
            // Example with a size of 4096: position 5000 gives want 4096 - 904 = 3192, so the
            // window covers 5000..8191 and the next refill starts at 8192.
            const DWORD want = static_cast<DWORD>(XSTREAM_BUFFER_SIZE - position % XSTREAM_BUFFER_SIZE);
            DWORD read = 0;
            if (!ReadFile(handle, buffer, want, &read, nullptr)) {
                lastError = ::GetLastError();
                *count = static_cast<DWORD>(delivered);
                return false;
            }
            end = buffer + std::min(read, want);
            if (read == 0) {
                atEnd = true;
                break;
            }
        }
    }
    *count = static_cast<DWORD>(delivered);
    // eof is also set when some bytes came but the end of file cut the request short.
    if (delivered == 0 || atEnd)
        eof = true;
    return true;
}

int64_t XFileReadStream::Seek(int64_t target)
{
    eof = false;
    // A negative target is ignored and the current position returned; eof is still cleared.
    if (target < 0 || target == position)
        return position;
    if (position >= 0) {
        const int64_t ahead = end - cursor;
        const int64_t taken = cursor - buffer;
        // The move stays in the buffer when target lies within the bytes already taken from the
        // window or still ahead in it. Example: position 100 with 30 bytes taken and 50 ahead:
        // target 140 moves cursor by 40, while target 60 falls outside and seeks the file.
        const bool inWindow =
            target > position ? target - position <= ahead : position - target <= taken;
        if (inWindow) {
            cursor += target - position;
            position = target;
            return position;
        }
    }
    cursor = end = buffer;
    LARGE_INTEGER to;
    to.QuadPart = target;
    if (handle != INVALID_HANDLE_VALUE && SetFilePointerEx(handle, to, nullptr, FILE_BEGIN)) {
        position = target;
    } else {
        lastError = handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : ::GetLastError();
        // Position -1 makes Read fail until a later Seek succeeds, and Seek returns it to tell the
        // caller.
        position = -1;
    }
    return position;
}

int64_t XFileReadStream::GetSize()
{
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size))
        return -1;
    return size.QuadPart;
}

// ---------------------------------------------------------------------------------------------
// XMemoryReadStream

XMemoryReadStream::~XMemoryReadStream()
{
    // Frees only a block the stream owns; Attach sets ownsData to false, so attached memory stays
    // the caller's.
    if (ownsData)
        free(const_cast<uint8_t*>(data));
    data = nullptr;
    size = 0;
    position = 0;
    ownsData = false;
    lastError = 0;
    eof = false;
}

void XMemoryReadStream::Attach(const void* block, int64_t blockSize)
{
    if (ownsData)
        free(const_cast<uint8_t*>(data));
    data = static_cast<const uint8_t*>(block);
    size = blockSize;
    position = 0;
    ownsData = false;
    lastError = 0;
    eof = false;
}

bool XMemoryReadStream::Read(void* dest, int64_t n, DWORD* count)
{
    eof = false;
    if (!data || !dest || !count)
        return false;
    *count = 0;
    if (position < 0)
        return false;
    // position may stand beyond the end: then nothing is left.
    const int64_t left = size > position ? size - position : 0;
    // With a negative n, take is negative, so nothing is copied and the call reports end of
    // stream.
    const int64_t take = std::min(left, n);
    if (take > 0) {
        // A take above the 32-bit count limit fails instead of reporting a truncated count.
        if (take > kMaxReadRequest)
            return false;
        memcpy(dest, data + position, static_cast<size_t>(take));
        position += take;
        *count = static_cast<DWORD>(take);
    }
    // eof is set whenever fewer than n bytes came, including a read that starts at or past the
    // end.
    if (take <= 0 || take < n)
        eof = true;
    return true;
}

int64_t XMemoryReadStream::Seek(int64_t target)
{
    eof = false;
    // A negative target leaves position as it was; a target past size is kept, and later reads
    // give nothing.
    if (target >= 0)
        position = target;
    return position;
}

// ---------------------------------------------------------------------------------------------
// XSubReadStream

#if !TOVIK_REDUCED
bool XSubReadStream::Read(void* dest, int64_t n, DWORD* count)
{
    if (!count)
        return false;
    // Once set, eof makes every Read return zero bytes until Seek clears it.
    if (eof) {
        *count = 0;
        return true;
    }
    int64_t left;
    // left is length - position; if that overflows, a negative position counts as unlimited room
    // and a positive one as none.
    if (__builtin_sub_overflow(length, position, &left))
        left = position < 0 ? INT64_MAX : 0;
    if (left <= 0) {
        eof = true;
        *count = 0;
        return true;
    }
    if (!inner)
        return false;
    // Read takes bytes from wherever inner stands, so it relies on Seek having placed inner at
    // base + position; at most left bytes are asked for.
    if (!inner->Read(dest, std::min(n, left), count))
        return false;
    position += *count;
    if (n > left)
        eof = true;
    return true;
}

int64_t XSubReadStream::Seek(int64_t p)
{
    // position takes p before inner is moved, so it holds p even when the inner seek fails.
    position = p;
    eof = false;
    int64_t target, relative;
    if (!inner || __builtin_add_overflow(base, p, &target))
        return -1;
    // The result is inner's new position less base, which equals the p passed in when the inner
    // seek lands on its target.
    if (__builtin_sub_overflow(inner->Seek(target), base, &relative))
        return -1;
    return relative;
}

int64_t XSubReadStream::GetPosition()
{
    int64_t relative;
    if (!inner || __builtin_sub_overflow(inner->GetPosition(), base, &relative))
        return -1;
    return relative;
}

DWORD XSubReadStream::GetLastError()
{
    return inner ? inner->GetLastError() : 0;
}
#endif

// ---------------------------------------------------------------------------------------------
// XFileWriteStream

XFileWriteStream::XFileWriteStream() noexcept
{
    buffer = static_cast<uint8_t*>(malloc(XSTREAM_BUFFER_SIZE));
}

XFileWriteStream::~XFileWriteStream()
{
    Close();
    free(buffer);
}

bool XFileWriteStream::Open(const wchar_t* path)
{
    // Any file still open is flushed and closed first, so one object can write several files in
    // turn.
    Close();
    if (!path) {
        lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (!buffer) {
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    HANDLE h = CreateForWriting(path);
    if (h == INVALID_HANDLE_VALUE) {
        lastError = ::GetLastError();
#if TOVIK_REDUCED
        const bool retry = lastError == ERROR_ACCESS_DENIED;
#else
        const bool retry = lastError == ERROR_ACCESS_DENIED || lastError == ERROR_SHARING_VIOLATION;
#endif
        // Only access-denied, and sharing violation when TOVIK_REDUCED is off, lead to the clear,
        // delete and recreate attempt; other errors stay in lastError.
        if (!retry)
            return false;
        // A read-only, hidden or system file refuses to be overwritten: clear it and start anew.
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path);
        h = CreateForWriting(path);
        if (h == INVALID_HANDLE_VALUE) {
            lastError = ::GetLastError();
            return false;
        }
    }
    // Storing the name can throw; the new handle is closed on that path so it does not outlive the
    // failed Open.
    try {
        fileName = path;
    } catch (const std::bad_alloc&) {
        CloseHandle(h);
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    handle = h;
    ownsHandle = true;
    return true;
}

bool XFileWriteStream::Flush()
{
    // On a failed write buffered keeps its count, so a later Flush writes the whole buffer again
    // from its start.
    if (buffered > 0) {
        if (!WriteFileFully(handle, buffer, buffered))
            return false;
        buffered = 0;
    }
    return true;
}

HANDLE XFileWriteStream::GetHandle()
{
    if (handle == INVALID_HANDLE_VALUE || !Flush())
        return INVALID_HANDLE_VALUE;
    return handle;
}

bool XFileWriteStream::Close()
{
    bool flushed = true;
    if (handle != INVALID_HANDLE_VALUE) {
        // The handle is closed and the buffer emptied even when Flush fails; the return value is
        // then the only sign that bytes were not written.
        flushed = Flush();
        if (ownsHandle)
            CloseHandle(handle);
    }
    handle = INVALID_HANDLE_VALUE;
    buffered = 0;
    position = 0;
    fileName.clear();
    ownsHandle = false;
    return flushed;
}

bool XFileWriteStream::Close(const FILETIME* lastWrite)
{
    if (handle == INVALID_HANDLE_VALUE || !lastWrite)
        return Close();
    // Flush runs before SetFileTime so that no write from this stream follows the time set; the
    // closing Close then has nothing left to write.
    const bool flushed = Flush();
    SetFileTime(handle, nullptr, nullptr, lastWrite);
    return Close() && flushed;
}

bool XFileWriteStream::Write(const void* data, int64_t n)
{
    if (handle == INVALID_HANDLE_VALUE || n < 0 || (n > 0 && !data))
        return false;
    // Bytes that fit in the free part of the buffer are only copied, and position counts them at
    // once. Example with a size of 4096: with 4000 buffered, n = 200 does not fit, so the 4000 are
    // flushed and the 200 written straight to the file.
    if (n <= XSTREAM_BUFFER_SIZE - buffered) {
        if (n > 0)
            memcpy(buffer + buffered, data, static_cast<size_t>(n));
        buffered += n;
        position += n;
        return true;
    }
    if (!Flush())
        return false;
    if (!WriteFileFully(handle, data, n))
        return false;
    position += n;
    return true;
}

int64_t XFileWriteStream::Seek(int64_t target)
{
    // Moving while bytes wait would write them later at the new place.
    if (handle == INVALID_HANDLE_VALUE || !Flush())
        return position;
    LARGE_INTEGER to;
    to.QuadPart = target;
    // A failed move leaves position unchanged, so callers detect failure by comparing the result
    // with target; lastError is not set here.
    if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN))
        return position;
    position = target;
    return position;
}

int64_t XFileWriteStream::GetSize()
{
    LARGE_INTEGER size;
    // Flushing first makes the size include bytes still waiting in the buffer.
    if (handle == INVALID_HANDLE_VALUE || !Flush() || !GetFileSizeEx(handle, &size))
        return -1;
    return size.QuadPart;
}
