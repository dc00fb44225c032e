// Byte streams: the one read interface and the one write interface through which every file
// format reader and writer of the framework takes or gives its bytes.
//
// All positions and sizes are signed 64-bit byte counts. One read delivers an unsigned 32-bit
// count, so a single request stays below 4 GiB. Read streams report a failure by a false result
// and keep the Win32 error for GetLastError(); running into the end of the data is no failure
// (true, fewer bytes, IsEOF() set). No stream is for two threads at once.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

class XBuffer;

// Error code for a stream that delivered fewer bytes than a reader needed; the stream's
// GetLastError() goes with it as the detail.
constexpr uint32_t XSTREAM_ERR_READ = 0xBAD10000;

// Size of the window of XFileReadStream and of the buffer of XFileWriteStream.
constexpr int64_t XSTREAM_BUFFER_SIZE = 8192;
// The most that one ReadFile or WriteFile call is asked for.
constexpr DWORD XSTREAM_MAX_IO_CHUNK = 0x1000000;

class XReadStream {
public:
    virtual ~XReadStream() = default;

    // Copies up to n bytes to dest and stores in *count how many came. True unless an error
    // occurred; at the end of the data it is true with fewer bytes and IsEOF() set.
    virtual bool Read(void* dest, int64_t n, DWORD* count) = 0;
    // Moves to an absolute position from the start and returns the new position.
    virtual int64_t Seek(int64_t position) = 0;
    virtual int64_t GetPosition() = 0;
    // Total size in bytes, -1 when it cannot be known.
    virtual int64_t GetSize() = 0;
    // Win32 error kept by the last failing call, 0 when none.
    virtual DWORD GetLastError() = 0;
    // The Win32 file handle behind the stream, null for streams without a file.
    virtual HANDLE GetHandle() = 0;
    // True after a read ran into the end of the data.
    virtual bool IsEOF() = 0;

    // Reads the whole stream into buffer: GetSize() bytes from position 0. With terminatorBytes
    // > 0 the block gets max(terminatorBytes, 2) extra bytes, of which the last two are zero;
    // buffer.size is the stream size either way. False on any failure.
    static bool ReadAll(XReadStream& stream, XBuffer& buffer, int terminatorBytes);
    // One Read of n bytes; true only when it succeeds and all n bytes came.
    static bool ReadExact(XReadStream& stream, void* dest, int64_t n);

protected:
    XReadStream() = default;
    XReadStream(const XReadStream&) = delete;
    XReadStream& operator=(const XReadStream&) = delete;
};

class XWriteStream {
public:
    virtual ~XWriteStream() = default;
    virtual bool Write(const void* data, int64_t n) = 0;
    // Moves to an absolute position and returns the new position.
    virtual int64_t Seek(int64_t position) = 0;
    virtual int64_t GetPosition() = 0;
    virtual int64_t GetSize() = 0;

protected:
    XWriteStream() = default;
    XWriteStream(const XWriteStream&) = delete;
    XWriteStream& operator=(const XWriteStream&) = delete;
};

// Buffered reader of a Win32 file. Requests below 8 KiB are served from a window that is
// refilled in reads aligned to 8 KiB blocks of the file; larger requests go straight into the
// caller's memory. The file pointer always stands at the logical position plus the bytes still
// in the window.
class XFileReadStream : public XReadStream {
public:
    XFileReadStream() noexcept;
    ~XFileReadStream() override;

    // Opens an existing file for reading. Fails at once when path is null or a handle is already
    // held. A path that is not found is retried with "\\?\" in front (a failure then reports
    // ERROR_PATH_NOT_FOUND); a sharing or lock violation is retried with other share modes.
    // The handle is closed by the destructor.
    bool Open(const wchar_t* path);

    bool Read(void* dest, int64_t n, DWORD* count) override;
    // A negative target, or the current position, changes nothing. A target inside the window
    // only moves in it; any other one moves the file pointer. Returns the new position, -1 when
    // the system refused the move; reads then fail until a Seek succeeds.
    int64_t Seek(int64_t position) override;
    int64_t GetPosition() override { return position; }
    int64_t GetSize() override;
    DWORD GetLastError() override { return lastError; }
    HANDLE GetHandle() override { return handle; }
    bool IsEOF() override { return eof; }

private:
    friend struct XStreamTestAccess;

    HANDLE handle = INVALID_HANDLE_VALUE;
    uint8_t* buffer = nullptr;   // XSTREAM_BUFFER_SIZE bytes, null when the allocation failed
    uint8_t* cursor = nullptr;   // next byte of the window to deliver
    uint8_t* end = nullptr;      // end of the bytes read into the window
    int64_t position = 0;        // logical read position, -1 after a failed seek
    bool eof = false;
    bool ownsHandle = false;
    DWORD lastError = 0;
};

// Reader of a memory block that the caller keeps.
class XMemoryReadStream : public XReadStream {
public:
    XMemoryReadStream() noexcept = default;
    ~XMemoryReadStream() override;

    // Reads the given block from position 0 without owning it.
    void Attach(const void* block, int64_t blockSize);

    bool Read(void* dest, int64_t n, DWORD* count) override;
    // A negative target changes nothing; any other is taken, even beyond the end (reads there
    // deliver nothing). Returns the position.
    int64_t Seek(int64_t position) override;
    int64_t GetPosition() override { return position; }
    int64_t GetSize() override { return size; }
    DWORD GetLastError() override { return lastError; }
    HANDLE GetHandle() override { return nullptr; }
    bool IsEOF() override { return eof; }

private:
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
    bool ownsData = false;   // the block is freed with `free` on destruction or re-attach
    DWORD lastError = 0;
    bool eof = false;
};

#if !TOVIK_REDUCED
// A window onto the byte range [base, base + length) of another stream. Its users fill the
// fields (the inner stream, 0, the length, false, the start) and seek the inner stream to the
// start themselves. Reads take bytes wherever the inner stream stands; only Seek moves it.
class XSubReadStream : public XReadStream {
public:
    bool Read(void* dest, int64_t n, DWORD* count) override;
    // Returns the inner stream's new position relative to base.
    int64_t Seek(int64_t p) override;
    int64_t GetPosition() override;
    int64_t GetSize() override { return length; }
    DWORD GetLastError() override;
    HANDLE GetHandle() override { return nullptr; }
    bool IsEOF() override { return eof; }

    XReadStream* inner = nullptr;   // not owned
    int64_t position = 0;           // relative to the window start
    int64_t length = 0;             // window length
    bool eof = false;
    int64_t base = 0;               // absolute position of the window start in inner
};
#endif

// Writer of a Win32 file through an 8 KiB buffer.
class XFileWriteStream : public XWriteStream {
public:
    XFileWriteStream() noexcept;
    ~XFileWriteStream() override;   // Close (its result is ignored), then frees the buffer

    // Closes, then creates or truncates the file. When that is refused (access denied or, except
    // in the reduced build, a sharing violation), the file's attributes are reset, it is deleted
    // and the creation is tried once more. The error of a failed open stays for GetLastError().
    bool Open(const wchar_t* path);
    // Writes out the waiting bytes, closes the handle and resets the stream. False when the
    // waiting bytes could not be written; the stream is closed either way. Harmless when closed.
    bool Close();
    // The same, first setting the file's last-write time when lastWrite is given and the file
    // is open (a failure to set it is not reported).
    bool Close(const FILETIME* lastWrite);

    // Data that fits in the buffer's free part is only buffered; otherwise the waiting bytes
    // and then the data are written to the file. On failure the waiting bytes stay.
    bool Write(const void* data, int64_t n) override;
    // Writes out the waiting bytes and moves the file pointer. When either fails nothing moves
    // and the old position is returned.
    int64_t Seek(int64_t target) override;
    int64_t GetPosition() override { return position; }
    // Writes out the waiting bytes, then the file size; -1 when either fails.
    int64_t GetSize() override;

    // Win32 error of the last failed Open.
    DWORD GetLastError() const { return lastError; }
    // The open file's Win32 handle, for a caller that writes to the file directly (a system
    // routine that takes a handle): the waiting bytes are written out first. INVALID_HANDLE_VALUE
    // when the stream is closed or those bytes could not be written. The stream keeps the
    // handle and closes it; after a direct write only Close is meaningful.
    HANDLE GetHandle();

private:
    friend struct XStreamTestAccess;
    bool Flush();

    HANDLE handle = INVALID_HANDLE_VALUE;
    uint8_t* buffer = nullptr;   // XSTREAM_BUFFER_SIZE bytes, null when the allocation failed
    int64_t buffered = 0;        // bytes waiting in the buffer
    int64_t position = 0;        // bytes written or position sought to
    bool ownsHandle = false;
    std::wstring fileName;       // the path opened
    DWORD lastError = 0;
};

// Writes all n bytes to a Win32 handle in WriteFile calls of at most XSTREAM_MAX_IO_CHUNK
// bytes. False at the first failing call or the first chunk written short.
bool WriteFileFully(HANDLE handle, const void* data, int64_t n);
