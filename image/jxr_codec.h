// The JPEG XR codec session: the part of the adapter that talks to the codec library. Kept in a
// translation unit of its own, as the library's headers cannot share one with <windows.h>;
// this header includes neither. The adapter (image/xlibjxr.h) drives it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/jxr_pixels.h"

// The bytes the decoder reads, as the adapter supplies them.
class JxrByteSource {
public:
    virtual ~JxrByteSource() = default;
    virtual int64_t Size() = 0;
    virtual int64_t Position() = 0;
    virtual int64_t Seek(int64_t position) = 0;          // the new position
    virtual bool ReadExact(void* dest, int64_t n) = 0;  // all n bytes or false
};

// Where the encoder writes.
class JxrByteSink {
public:
    virtual ~JxrByteSink() = default;
    virtual bool Write(const void* data, int64_t n) = 0;
    virtual int64_t Seek(int64_t position) = 0;
    virtual int64_t Position() = 0;
};

// How a codec step ended; the adapter turns these into the image library's error codes.
enum class JxrStatus {
    Ok,
    NoMemory,      // a factory table could not be made, or nothing is open to decode
    Codec,         // the stream, the decoder or its set-up failed
    BitDepth,      // a bit depth the adapter does not decode
    PixelFormat,   // a pixel format or layout the adapter does not decode
    Decode,        // the header or the data could not be decoded
    Dimension,     // a side above 65535
    Encode,        // an encoder step failed
};

// What Open learned.
struct JxrImageInfo {
    int32_t width = 0, height = 0;
    JxrFormat format = JxrFormat::Bgr24;   // the chosen output layout
    int32_t orientation = 0;               // 3, 6 or 8 when the container rotates, else 0
};

// The library's stream adapters over a JxrByteSource / JxrByteSink (0 success, -1 failure).
// A read that runs past the end gives the bytes that remain and zeroes the rest of the buffer;
// one with nothing left fails and zeroes the buffer (the library's bit reader reads ahead and
// does not look at the result).
struct WMPStream;
long JxrStreamClose(WMPStream** stream);
int JxrStreamEos(WMPStream* stream);
long JxrStreamRead(WMPStream* stream, void* buffer, size_t count);
long JxrStreamSetPos(WMPStream* stream, size_t position);
long JxrStreamGetPos(WMPStream* stream, size_t* position);
long JxrWriteStreamWrite(WMPStream* stream, const void* buffer, size_t count);
long JxrWriteStreamSetPos(WMPStream* stream, size_t position);
long JxrWriteStreamGetPos(WMPStream* stream, size_t* position);
// A zeroed stream record over a source (or sink); null when out of memory.
WMPStream* JxrMakeReadStream(JxrByteSource* source);
WMPStream* JxrMakeWriteStream(JxrByteSink* sink);

// One open file.
class JxrCodec {
public:
    JxrCodec() = default;
    ~JxrCodec();
    JxrCodec(const JxrCodec&) = delete;
    JxrCodec& operator=(const JxrCodec&) = delete;

    // Parses the container and codestream headers and chooses the output layout.
    JxrStatus Open(JxrByteSource& source, JxrImageInfo* info);
    // Decodes the image at 1/scale (scale clamped to 1..8; ceil of each side) into the rows,
    // converting to the requested depth (the request's bitsPerPixel, 0 for none) and
    // bytesPerPixel. Factors that are not powers of two decode at the next smaller power and
    // are reduced from there by point sampling. The decoder is released afterwards.
    JxrStatus Decode(int scale, uint8_t* pixels, int stride, int bytesPerPixel, int depth,
                    int* decodedWidth, int* decodedHeight);
    // Releases the factories and the decoder.
    void Close();
    // Forgets every library object without releasing it: after an access fault inside the
    // library its state cannot be trusted.
    void Abandon();
    bool IsOpen() const { return decoder != nullptr; }

private:
    JxrStatus SelectOutputFormat(const void* containerFormat);
    // Decodes at 1/s, s a power of two, and releases the decoder.
    JxrStatus DecodeAt(int s, uint8_t* pixels, int stride, int bytesPerPixel, int depth);

    void* factory = nullptr;        // PKFactory
    void* codecFactory = nullptr;   // PKCodecFactory
    void* decoder = nullptr;        // PKImageDecode
    JxrFormat chosen = JxrFormat::Bgr24;
    int width = 0, height = 0;
};

// Encodes a 32-bit (B, G, R, A bytes), 64-bit (R, G, B, A halves) or 128-bit (R, G, B, A
// floats) bitmap's pixels: PixelFormat for other depths, Encode when a codec step failed.
JxrStatus JxrEncode(JxrByteSink& sink, const uint8_t* pixels, int width, int height, int stride,
                   int bitsPerPixel, uint8_t quality);
