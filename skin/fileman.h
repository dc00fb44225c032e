// XSkinFileMan: every file of a loaded skin is read through it — the skin document, the
// control-ID file, script sources, cursor files and images. It hides whether the skin lies in
// a folder or in a stored ZIP archive, resolves names that are language keys ("$..."), keeps
// names inside the skin's folder, and caches decoded images so that every control that names
// the same image with the same options shares one bitmap.
//
// Shared by the skin, its child skins and its controls; UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>

#include "common/buffer.h"
#include "common/stream.h"
#include "common/xstring.h"
#if !TOVIK_REDUCED
#include "common/zip.h"
#endif
#include "image/bitmap.h"
#include "image/loadinfo.h"
#include "skin/skinbitmap.h"
#include "skin/skintypes.h"

class XXSkin;

// Streams of this many bytes or fewer are no image.
constexpr int64_t XSKIN_MIN_IMAGE_BYTES = 25;
// Size of the drawn default button images, and of the drawn group box.
constexpr int XSKIN_DEFAULT_BUTTON_SIZE = 120;
constexpr int XSKIN_DEFAULT_GROUPBOX_SIZE = 60;
#if TOVIK_REDUCED
// The reduced build's answer to an archive location while its host supplies no reader.
constexpr uint32_t XSKIN_ERR_ARCHIVE_OPEN = 0xBAD50000;
#endif

struct XSkinFileError {
    uint32_t code = 0;
    uint32_t detail = 0;
};

#if TOVIK_REDUCED
// The archive reader of the reduced build, supplied by its host (the setup engine reads
// deflated and stored members). Failures keep a code of the reader's family in error.
class XSkinArchive {
public:
    virtual ~XSkinArchive() = default;
    // Opens an archive file, which the reader then owns.
    virtual bool OpenFile(const XString& path) = 0;
    // Opens a caller's block, which must outlive the reader (not copied, not owned).
    virtual bool OpenMemory(const void* data, int64_t size) = 0;
    // Reads member name ("\" separators) whole into buffer, followed by two zero bytes;
    // buffer.size is the member's size. False with error set, or with error 0 when the archive
    // has no such member.
    virtual bool Read(const XString& name, XBuffer& buffer) = 0;
    virtual void Close() = 0;

    XSkinFileError error;
};
// Makes a new, closed archive reader; null when none can be made.
using XSkinArchiveMaker = std::unique_ptr<XSkinArchive> (*)();
// Installs the maker that every file manager opens archives with (null: archives fail to
// open with XSKIN_ERR_ARCHIVE_OPEN).
void SetSkinArchiveMaker(XSkinArchiveMaker maker);
#endif

class XSkinFileMan {
public:
    explicit XSkinFileMan(XSkinSettings* settings) : settings(settings) {}
    ~XSkinFileMan() { Close(); }
    XSkinFileMan(const XSkinFileMan&) = delete;
    XSkinFileMan& operator=(const XSkinFileMan&) = delete;

    // Closes, then opens location as a folder or, when it is a file, as a stored ZIP archive;
    // subFolder (one leading "\" dropped) is put before every name. owner resolves "$" names.
    // False with lastError set (XSKINERR_SKIN_NOT_FOUND, or the archive reader's code).
    bool Open(XXSkin* owner, const XString& location, const XString& subFolder);
#if TOVIK_REDUCED
    // Closes, then opens a ZIP held in the caller's memory (which must outlive the file
    // manager's use of it) through the host's reader; subFolder is put before every name, as
    // by Open. False with lastError set.
    bool OpenMemory(XXSkin* owner, const void* data, int64_t size, const XString& subFolder);
    // Closes the archive reader; later archive reads fail, cached images stay.
    void CloseArchive();
#endif
    // Closes the archive, forgets the location, the owner and the cached images.
    void Close();
    void ClearImageCache() { imageCache.clear(); }
    // Replaces a "$" name by its language text (when an owner is set), then "/" by "\";
    // returns the number of separators replaced.
    int ResolvePath(XString& name) const;
    // Reads a whole file. Folder mode: terminatorCount > 0 adds max(terminatorCount, 2) zero
    // bytes after the data; archive mode always adds exactly two. buffer.size is the file size.
    bool ReadFile(const XString& name, XBuffer& buffer, int terminatorCount);
    // Reads a file and decodes its text.
    bool ReadText(const XString& name, XString& text);
    // A stream of a file: a file stream, or a memory stream over the archive's bytes (valid
    // while the archive stays open). Empty on failure.
    std::shared_ptr<XReadStream> OpenStream(const XString& name);
    // A decoded image, shared through the cache (see the file's Algorithms in the comments of
    // LoadImage). keepDepth 0 makes it 32 bits per pixel; frames is an XSkinFrames value;
    // scaleWithDpi scales it from 96 DPI to the skin's DPI. Empty on failure; lastError holds
    // XSKINERR_IMAGE_SIZE_4 for a four-state image whose width is no multiple of 4, or the
    // bitmap's error when the scaled image cannot be made.
    std::shared_ptr<XBitmap> LoadImage(const XString& name, int keepDepth, int frames,
                                       int scaleWithDpi, const SkinImageRequest& request);
    // The cache key "%s:%d:%d:%d/%d": name, frames, scaleWithDpi, vector render size.
    static XString MakeImageKey(const XString& name, int frames, int scaleWithDpi,
                                const SkinImageRequest& request);
    // True when the last read refused its name because it would leave the skin's folder.
    bool LastReadRefused() const { return readError.code != 0 && readRefused; }

    XSkinSettings* settings;
#if !TOVIK_REDUCED
    XSkinZip zip;
#else
    std::unique_ptr<XSkinArchive> archive;
#endif
    XString folder;         // folder mode: the location, ending in "\"
    XString subFolder;      // never starts with "\"
    int32_t isArchive = 0;
    int32_t isFolder = 0;
    std::map<XString, std::shared_ptr<XBitmap>> imageCache;
    XXSkin* owner = nullptr;
    XSkinFileError lastError;   // last failure of Open, LoadImage or an archive read
    XSkinFileError readError;   // failure of the last read operation, reset by each read
    bool readRefused = false;

private:
    // The full path (folder mode) or entry name (archive mode) of a resolved name; false when
    // a folder-mode name would leave the folder (readError set).
    bool FullName(const XString& resolved, XString& full);
#if !TOVIK_REDUCED
    // The bytes of an archive member (a resolved name), owned by the archive; false with the
    // archive's error kept in readError and lastError when it has one.
    bool ArchiveMember(const XString& resolved, const uint8_t*& data, uint32_t& size);
#else
    // A member (a resolved name) read whole with two zero bytes after it; false with the
    // reader's error kept in readError and lastError when it has one.
    bool ArchiveMember(const XString& resolved, XBuffer& buffer);
#endif
    std::shared_ptr<XBitmap> MakeDefaultImage(const XString& name);
};

std::shared_ptr<XSkinFileMan> MakeSkinFileMan(XSkinSettings* settings);

// A document name as the chain of documents being loaded compares it: language key resolved,
// "/" as "\", ASCII letters lower-cased (archives and folders both ignore the case).
XString SkinDocumentKey(const XSkinFileMan* files, const XString& fileName);
// True when a resolved name ("\" separators) stays inside the folder it is relative to: no
// drive or stream colon, no leading "\", no ".." segment (nor one that the system would read as
// "..", such as ".. " or "..."), no device name (CON, NUL, COM1 ...) as a segment.
bool IsContainedSkinPath(const XString& name);
