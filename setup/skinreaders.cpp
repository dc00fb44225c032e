/*
 * Adapts XZipArchive to the skin engine's archive interface and supplies an image decoder for skin
 * images. An XSetupSkinArchive opens a ZIP from a file or memory, each open closing the previous
 * one, and Read extracts one entry at a time into a zero-terminated buffer. Failures leave an
 * error code from the archive, or XZIP_ERR_MEMORY when it could not be allocated.
 * InstallSetupSkinReaders registers the archive maker and the decoder with the skin engine.
 */
#include "setup/skinreaders.h"

#include <new>

#include "common/buffer.h"
#include "common/stream.h"
#include "image/loadinfo.h"
#include "setup/bitmapload.h"
#include "setup/ziparchive.h"
#include "skin/imageload.h"

XSetupSkinArchive::XSetupSkinArchive() = default;

XSetupSkinArchive::~XSetupSkinArchive() = default;

bool XSetupSkinArchive::Fail() {
    // When zip itself failed to allocate, there is no archive to ask, so a memory error is
    // reported.
    error = {zip ? zip->errorCode : XZIP_ERR_MEMORY, 0};
    return false;
}

bool XSetupSkinArchive::OpenFile(const XString& path) {
    Close();
    zip.reset(new (std::nothrow) XZipArchive);
    auto* stream = new (std::nothrow) XFileReadStream;
    if (!zip || !stream) {
        delete stream;
        return Fail();
    }
    // A file that cannot be opened reports XZIP_ERR_SIGNATURE. Until ownsStream is set, the stream
    // belongs to this function and is deleted here on each early exit.
    if (!stream->Open(path.GetString())) {
        delete stream;
        error = {XZIP_ERR_SIGNATURE, 0};
        return false;
    }
    zip->ownsStream = 1;
    return zip->Open(stream) ? true : Fail();
}

bool XSetupSkinArchive::OpenMemory(const void* data, int64_t size) {
    Close();
    zip.reset(new (std::nothrow) XZipArchive);
    if (!zip) return Fail();
    return zip->OpenMemory(data, size) ? true : Fail();
}

bool XSetupSkinArchive::Read(const XString& name, XBuffer& buffer) {
    // The error is cleared first, so an entry that is not found returns false with an empty error,
    // which tells it apart from a failed extraction.
    error = {};
    if (!zip) return false;
    const int index = zip->FindEntry(name.GetString());
    if (index < 0) return false;
    const XZipEntry* entry = zip->Entry(index);
    const int64_t size = entry->uncompressedSize;
    // Two extra zero bytes terminate the data as either a narrow or a wide string, while
    // buffer.size excludes them: for a 10-byte entry, 12 bytes are allocated, bytes 10 and 11 are
    // zero and size is 10.
    if (!buffer.Alloc(size + 2)) {
        error = {XZIP_ERR_MEMORY, 0};
        return false;
    }
    if (!zip->ExtractEntry(index, buffer.data, size)) return Fail();
    buffer.data[size] = 0;
    buffer.data[size + 1] = 0;
    buffer.size = size;
    return true;
}

void XSetupSkinArchive::Close() {
    zip.reset();
}

namespace {

std::unique_ptr<XSkinArchive> MakeSetupSkinArchive() {
    return std::unique_ptr<XSkinArchive>(new (std::nothrow) XSetupSkinArchive);
}

bool DecodeSetupSkinImage(XReadStream& stream, XBitmap* bitmap) {
    XBuffer bytes;
    // The stream is rewound and read whole, then decoded from memory with a default load request.
    if (stream.Seek(0) != 0 || !XReadStream::ReadAll(stream, bytes, 0)) return false;
    XBitmapLoadInfo request;
    return XBitmapLoader::LoadFromMemory(bitmap, bytes.data, bytes.size, request);
}

}  // namespace

void InstallSetupSkinReaders() {
    SetSkinArchiveMaker(&MakeSetupSkinArchive);
    SetSkinReducedDecoder(&DecodeSetupSkinImage);
}
