/*
 * Reads every file of a skin, from a folder or from an archive, and builds the skin's images. Open
 * or OpenMemory picks the mode and must come first; each read resolves the name with ResolvePath,
 * then FullName turns it into a folder path or an archive entry name. Folder paths must pass
 * IsContainedSkinPath first. ReadFile, OpenStream and ReadText each reset readError before they
 * start, while lastError keeps the latest open, archive or image failure. LoadImage checks
 * imageCache by MakeImageKey, draws or decodes on a miss, checks width and depth, and caches only
 * images that succeed, so a failed name is tried again on the next call.
 */
#include "skin/fileman.h"

#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <cwctype>
#include <utility>

#include "common/dpi.h"
#include "common/path.h"
#include "common/textdecode.h"
#include "skin/attrparse.h"
#include "skin/errors.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "skin/sysutil.h"

namespace {

#include "skin/default_images.inc"

// Archive read failures the file manager records in the archive reader's family.
constexpr uint32_t kZipErrorNoMemory = 0xBAD5000A;

// Compares the last four characters without regard to case, so "logo.SVG" matches; the length test
// keeps names shorter than four characters out.
bool EndsWithSvg(const XString& name) {
    const int length = name.GetLength();
    return length >= 4 && name.Right(4).CompareNoCase(L".svg") == 0;
}

// Bitmap colours of the drawn defaults: a system colour, opaque.
uint32_t OpaqueSystemColour(int index) { return uint32_t(GetSysColor(index)) | 0xFF000000u; }

// True for a path segment that the system reads as a device (CON, NUL, COM1 ...), whatever
// the folder, the extension or the trailing blanks and dots.
bool IsDeviceName(const XString& name, int start, int end) {
    // Names compared whole after trimming. COM and LPT are handled below because they carry a
    // digit.
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    // The base ends at the first dot or colon, then loses trailing blanks: in "con .txt" stop
    // reaches 4 at the dot, drops back to 3 over the blank, and the base "con" matches.
    int stop = start;
    while (stop < end && name.GetAt(stop) != L'.' && name.GetAt(stop) != L':') ++stop;
    while (stop > start && name.GetAt(stop - 1) == L' ') --stop;
    const XString base = name.Mid(start, stop - start);
    for (const wchar_t* device : kDevices)
        if (base.CompareNoCase(device) == 0) return true;
    // Only four-character bases qualify, so "COM10" and "COMX" pass; "COM0" also passes because
    // the digit must be 1 to 9 or one of the three listed code points.
    if (base.GetLength() == 4 && (base.Left(3).CompareNoCase(L"COM") == 0 || base.Left(3).CompareNoCase(L"LPT") == 0)) {
        const wchar_t digit = base.GetAt(3);
        return (digit >= L'1' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

#if TOVIK_REDUCED
// Null until the host installs a maker, so until then every archive open in this build fails with
// XSKIN_ERR_ARCHIVE_OPEN.
XSkinArchiveMaker g_archiveMaker = nullptr;

// A memory stream over a member read whole, which it owns.
class OwnedBytesStream : public XMemoryReadStream {
public:
    // The buffer is moved into the member before the body runs, so Attach points at bytes the
    // stream itself keeps alive.
    explicit OwnedBytesStream(XBuffer&& taken) : bytes(std::move(taken)) { Attach(bytes.data, bytes.size); }

private:
    XBuffer bytes;
};
#endif

}  // namespace

#if TOVIK_REDUCED
// Only later Open and OpenMemory calls use it; a reader that is already open stays in use.
void SetSkinArchiveMaker(XSkinArchiveMaker maker) { g_archiveMaker = maker; }
#endif

// Walks each "\"-separated segment in turn and refuses the name at the first bad one.
bool IsContainedSkinPath(const XString& name) {
    const int length = name.GetLength();
    // An empty name stays inside, so it resolves to the folder itself.
    if (length == 0) return true;
    if (name.Find(L':') >= 0 || name.GetAt(0) == L'\\' || name.GetAt(0) == L'/') return false;
    int start = 0;
    // The bound includes length, so a trailing "\" yields a last, empty segment; empty segments
    // (from "a\\b" too) have onlyDotsAndBlanks false and pass.
    while (start <= length) {
        int end = name.Find(L'\\', start);
        if (end < 0) end = length;
        // A segment of dots and blanks with two or more dots is read by the system as "..".
        int dots = 0;
        bool onlyDotsAndBlanks = end > start;
        for (int i = start; i < end; ++i) {
            const wchar_t c = name.GetAt(i);
            if (c == L'.') ++dots;
            else if (c != L' ') onlyDotsAndBlanks = false;
        }
        // A single "." (dots 1) passes, but "..", "..." and ".. " are refused.
        if (onlyDotsAndBlanks && dots >= 2) return false;
        if (IsDeviceName(name, start, end)) return false;
        start = end + 1;
    }
    return true;
}

XString SkinDocumentKey(const XSkinFileMan* files, const XString& fileName) {
    XString key = fileName;
    // Without a file manager, "$" names stay unresolved and only the separators change.
    if (files) files->ResolvePath(key);
    else key.Replace(L'/', L'\\');
    for (int i = 0; i < key.GetLength(); ++i) {
        const wchar_t c = key.GetAt(i);
        // Only ASCII letters are lowered; other letters keep their case.
        if (c >= L'A' && c <= L'Z') key.SetAt(i, wchar_t(c - L'A' + L'a'));
    }
    return key;
}

bool XSkinFileMan::Open(XXSkin* ownerSkin, const XString& location, const XString& subFolderIn) {
    // Close drops any previous archive, location and cached images first, so a failed open leaves
    // the manager closed.
    Close();
    owner = ownerSkin;
    subFolder = subFolderIn;
    // One leading "\" is dropped so that folder + subFolder does not double the separator.
    if (!subFolder.IsEmpty() && subFolder.GetAt(0) == L'\\') subFolder.Delete(0);

    if (IsDirectory(location)) {
        folder = location;
        // The trailing "\" lets FullName join by plain concatenation: "C:\skins" with subfolder
        // "gui\" and "a.png" gives "C:\skins\gui\a.png".
        if (folder.IsEmpty() || folder.GetAt(folder.GetLength() - 1) != L'\\') folder += L"\\";
        isFolder = 1;
        return true;
    }
    // Any existing path that is not a folder is tried as an archive; a path that does not exist
    // gives XSKINERR_SKIN_NOT_FOUND.
    if (PathFileExistsLong(location)) {
#if !TOVIK_REDUCED
        if (zip.Open(location)) {
            isArchive = 1;
            return true;
        }
        lastError = {zip.error.errorCode, zip.error.errorDetail};
#else
        archive = g_archiveMaker ? g_archiveMaker() : nullptr;
        if (!archive) {
            lastError = {XSKIN_ERR_ARCHIVE_OPEN, 0};
            return false;
        }
        if (archive->OpenFile(location)) {
            isArchive = 1;
            return true;
        }
        lastError = archive->error;
        // The failed reader is released, so later archive reads find no archive and fail.
        archive.reset();
#endif
        return false;
    }
    lastError = {XSKINERR_SKIN_NOT_FOUND, 0};
    return false;
}

#if TOVIK_REDUCED
bool XSkinFileMan::OpenMemory(XXSkin* ownerSkin, const void* data, int64_t size, const XString& subFolderIn) {
    Close();
    owner = ownerSkin;
    subFolder = subFolderIn;
    if (!subFolder.IsEmpty() && subFolder.GetAt(0) == L'\\') subFolder.Delete(0);
    archive = g_archiveMaker ? g_archiveMaker() : nullptr;
    if (!archive) {
        lastError = {XSKIN_ERR_ARCHIVE_OPEN, 0};
        return false;
    }
    if (archive->OpenMemory(data, size)) {
        isArchive = 1;
        return true;
    }
    lastError = archive->error;
    archive.reset();
    return false;
}

void XSkinFileMan::CloseArchive() {
    // The reader object stays allocated and isArchive stays set; only the reader itself is closed.
    if (archive) archive->Close();
}
#endif

void XSkinFileMan::Close() {
#if !TOVIK_REDUCED
    zip.Close();
#else
    archive.reset();
#endif
    folder.Empty();
    subFolder.Empty();
    isArchive = isFolder = 0;
    owner = nullptr;
    imageCache.clear();
}

int XSkinFileMan::ResolvePath(XString& name) const {
    // "$" names are replaced only when an owner is set; without one they stay literal.
    if (owner && !name.IsEmpty() && name.GetAt(0) == L'$') name = owner->GetLangText(name);
    return name.Replace(L'/', L'\\');
}

bool XSkinFileMan::FullName(const XString& resolved, XString& full) {
    if (isFolder) {
        if (!IsContainedSkinPath(resolved)) {
            // readRefused tells a name that would leave the folder apart from a file that is
            // missing; LastReadRefused needs both this flag and the code.
            readError = {XSKINERR_INVALID_VALUE, XSKIN_DETAIL_OUTSIDE_SKIN};
            readRefused = true;
            return false;
        }
        full = folder + subFolder + resolved;
        return true;
    }
    // Archive entry names skip the containment check and only get the subfolder in front.
    full = subFolder + resolved;
    return true;
}

#if !TOVIK_REDUCED
bool XSkinFileMan::ArchiveMember(const XString& resolved, const uint8_t*& data, uint32_t& size) {
    XString full;
    FullName(resolved, full);
    // Cleared first so a missing member, which leaves the code at 0, is not mistaken for an
    // earlier failure; only codes other than zero are recorded.
    zip.error = {};
    if (zip.GetFile(full, &data, &size)) return true;
    if (zip.error.errorCode != 0) readError = lastError = {zip.error.errorCode, zip.error.errorDetail};
    return false;
}
#else
bool XSkinFileMan::ArchiveMember(const XString& resolved, XBuffer& buffer) {
    XString full;
    FullName(resolved, full);
    if (!archive) return false;
    archive->error = {};
    if (archive->Read(full, buffer)) return true;
    if (archive->error.code != 0) readError = lastError = archive->error;
    return false;
}
#endif

bool XSkinFileMan::ReadFile(const XString& name, XBuffer& buffer, int terminatorCount) {
    // Each read starts with a clear failure state, so LastReadRefused describes this call alone.
    readError = {};
    readRefused = false;
    XString resolved = name;
    ResolvePath(resolved);
    XString full;
    if (isFolder) {
        if (!FullName(resolved, full)) return false;
        XFileReadStream stream;
        if (!stream.Open(full)) return false;
        return XReadStream::ReadAll(stream, buffer, terminatorCount);
    }
#if !TOVIK_REDUCED
    if (isArchive) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!ArchiveMember(resolved, data, size)) return false;
        // Adding 2 in 64 bits keeps a member size near the uint32 limit from wrapping.
        if (!buffer.Alloc(int64_t(size) + 2)) {
            zip.error = {kZipErrorNoMemory, 0};
            readError = lastError = {kZipErrorNoMemory, 0};
            return false;
        }
        // Two zero bytes follow the data, but buffer.size excludes them.
        if (size > 0) memcpy(buffer.data, data, size);
        buffer.data[size] = 0;
        buffer.data[size + 1] = 0;
        buffer.size = size;
        return true;
    }
#else
    if (isArchive) return ArchiveMember(resolved, buffer);
#endif
    // Neither mode is open, so the read fails and readError stays empty.
    return false;
}

std::shared_ptr<XReadStream> XSkinFileMan::OpenStream(const XString& name) {
    readError = {};
    readRefused = false;
    XString resolved = name;
    ResolvePath(resolved);
    XString full;
    if (isFolder) {
        if (!FullName(resolved, full)) return {};
        auto stream = std::make_shared<XFileReadStream>();
        if (!stream->Open(full)) return {};
        return stream;
    }
#if !TOVIK_REDUCED
    if (isArchive) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!ArchiveMember(resolved, data, size)) return {};
        // The stream reads bytes the archive owns, so it is valid only while the archive stays
        // open.
        return MakeSharedMemoryStream(data, size);
    }
#else
    if (isArchive) {
        XBuffer bytes;
        if (!ArchiveMember(resolved, bytes)) return {};
        // This build copies the member into a buffer that the stream owns, so the stream outlives
        // CloseArchive.
        return std::make_shared<OwnedBytesStream>(std::move(bytes));
    }
#endif
    return {};
}

bool XSkinFileMan::ReadText(const XString& name, XString& text) {
    std::shared_ptr<XReadStream> stream = OpenStream(name);
    if (!stream) return false;
    const int64_t size = stream->GetSize();
    // The upper bound keeps size + 2 from overflowing int64.
    if (size < 0 || size > INT64_MAX - 2) return false;
    XBuffer bytes;
    if (!bytes.Alloc(size + 2)) return false;
    // Rewinds so the whole file is read whatever the stream's current position.
    if (stream->Seek(0) != 0) return false;
    if (size > 0 && !XReadStream::ReadExact(*stream, bytes.data, size)) return false;
    bytes.data[size] = 0;
    bytes.data[size + 1] = 0;
    XTextDecoder decoder;
    if (!decoder.Decode(bytes.data, size_t(size), 0)) return false;
    // A decoder that produced no text yields an empty string rather than failing.
    text = decoder.text ? decoder.text : L"";
    return true;
}

XString XSkinFileMan::MakeImageKey(const XString& name, int frames, int scaleWithDpi,
                                   const SkinImageRequest& request) {
    // "a.png", frames 1, scale 1 and vector size 0/0 give "a.png:1:1:0/0"; the same SVG asked for
    // at two render sizes is cached twice.
    return FormatString(L"%s:%d:%d:%d/%d", name.GetString(), frames, scaleWithDpi,
                        int(request.svgWidth), int(request.svgHeight));
}

std::shared_ptr<XBitmap> XSkinFileMan::MakeDefaultImage(const XString& name) {
    std::shared_ptr<XBitmap> image = XSkinBitmap::MakeShared();
    const bool dark = settings && settings->darkMode;
    if (name == L"button_default") {
        if (!image->Create(XSKIN_DEFAULT_BUTTON_SIZE, XSKIN_DEFAULT_BUTTON_SIZE, 32)) return {};
        // The 120-pixel image holds four frames of 30 pixels each.
        const int w = image->width / 4;
        HTHEME theme = settings && settings->themedDefaults ? OpenThemeData(nullptr, L"Button") : nullptr;
        if (theme) {
            // White with zero alpha, so the background is transparent wherever the theme draws
            // nothing.
            image->Fill(0x00FFFFFF);
            if (HDC dc = image->GetDC()) {
                for (int i = 0; i < 4; ++i) {
                    const RECT frame{i * w, 0, (i + 1) * w, image->height};
                    // Frame i gets push-button state i + 1.
                    DrawThemeBackground(theme, dc, BP_PUSHBUTTON, i + 1, &frame, nullptr);
                }
                image->ReleaseDC();
            }
            CloseThemeData(theme);
        } else {
            // Without a theme, only the first three frames get an outline; the fourth stays plain
            // face colour.
            image->Fill(OpaqueSystemColour(COLOR_BTNFACE));
            const int h = image->height - 1;
            image->DrawRect(RECT{0, 0, w - 1, h}, OpaqueSystemColour(COLOR_BTNSHADOW));
            image->DrawRect(RECT{w, 0, 2 * w - 1, h}, OpaqueSystemColour(COLOR_ACTIVEBORDER));
            image->DrawRect(RECT{2 * w, 0, 3 * w - 1, h}, OpaqueSystemColour(COLOR_3DDKSHADOW));
        }
        return image;
    }
    if (name == L"button_menu") {
        if (!image->Create(XSKIN_DEFAULT_BUTTON_SIZE, XSKIN_DEFAULT_BUTTON_SIZE, 32)) return {};
        const int w = image->width / 4;
        image->Fill(dark ? 0xFF303030u : 0xFFFFFFFFu);
        const uint32_t lit = dark ? 0xFF3E3E3Eu : 0xFFE8E8E9u;
        // Frames two and three get the lit colour, while frames one and four keep the base fill.
        image->FillRect(RECT{w, 0, 2 * w, image->height}, lit);
        image->FillRect(RECT{2 * w, 0, 3 * w, image->height}, lit);
        return image;
    }
    if (name == L"groupbox") {
        if (!image->Create(XSKIN_DEFAULT_GROUPBOX_SIZE, XSKIN_DEFAULT_GROUPBOX_SIZE, 32)) return {};
        // All-zero pixels, then a square drawn with lines from 7 to 53 in each direction.
        image->Fill(0);
        image->DrawHLine(7, 7, 53, 0xFFA0A0A0u);
        image->DrawVLine(7, 7, 53, 0xFFA0A0A0u);
        image->DrawHLine(7, 53, 53, 0xFFFFFFFFu);
        image->DrawVLine(53, 7, 53, 0xFFFFFFFFu);
        return image;
    }
    return {};
}

std::shared_ptr<XBitmap> XSkinFileMan::LoadImage(const XString& name, int keepDepth, int frames,
                                                 int scaleWithDpi, const SkinImageRequest& request) {
    const XString key = MakeImageKey(name, frames, scaleWithDpi, request);
    const auto cached = imageCache.find(key);
    // A hit returns the shared bitmap unchanged, whatever keepDepth asks for this time.
    if (cached != imageCache.end()) return cached->second;

    const int dpi = EffectiveDpi(settings ? settings->dpi : 0);
    const bool isSvg = EndsWithSvg(name);
    // DPI scaling is skipped when the skin's DPI equals the base DPI.
    bool needScale = scaleWithDpi && dpi != XDPI_BASE;

    std::shared_ptr<XBitmap> image;
    std::shared_ptr<XReadStream> stream;
    // These names are built in and never read from the skin.
    if (name == L"button_default" || name == L"button_menu" || name == L"groupbox") {
        image = MakeDefaultImage(name);
        if (!image) return {};
    } else if (name == L"checkbox_on_default") {
        stream = MakeSharedMemoryStream(kCheckboxOnPng, sizeof kCheckboxOnPng);
    } else if (name == L"checkbox_off_default") {
        stream = MakeSharedMemoryStream(kCheckboxOffPng, sizeof kCheckboxOffPng);
    } else if (name == L"static_default") {
        stream = MakeSharedMemoryStream(kStaticDefaultPng, sizeof kStaticDefaultPng);
    } else {
        stream = OpenStream(name);
        if (!stream) return {};
    }

    if (!image) {
        // A stream of 25 bytes or fewer is refused without setting lastError.
        if (stream->GetSize() <= XSKIN_MIN_IMAGE_BYTES) return {};
        image = XSkinBitmap::MakeShared();
        XSkinBitmap* skinImage = XSkinBitmap::FromBitmap(image.get());
        if (isSvg) {
            skinImage->isVector = true;
            auto bytes = MakeSharedByteVector();
            // The SVG text is kept whole as the vector source; the stream's position is put back
            // so the decoder starts where it would have.
            const int64_t position = stream->GetPosition();
            const int64_t size = stream->GetSize();
            // Sizes above INT32_MAX are refused before the byte vector is sized.
            if (size <= 0 || size > INT32_MAX) return {};
            bytes->resize(size_t(size));
            stream->Seek(0);
            const bool read = XReadStream::ReadExact(*stream, bytes->data(), size);
            stream->Seek(position);
            if (!read) return {};
            skinImage->vectorSource = bytes;
        }
        if (isSvg && needScale) {
            struct FitContext {
                int frames;
                int dpi;
            } context{frames, dpi};
            // Has no captures; frames and DPI reach it through the data pointer.
            const auto fit = [](int width, int height, void* data) {
                const auto* c = static_cast<FitContext*>(data);
                return GetDpiScaledImageSize(width, height, c->frames, c->dpi);
            };
            if (!DecodeSkinImageFitted(*stream, request, image.get(), fit, &context)) return {};
            // The vector was rendered straight at the scaled size, so the raster rescale below is
            // skipped.
            needScale = false;
        } else if (!DecodeSkinImage(*stream, request, image.get())) {
            return {};
        }
    }

    // Checked before scaling: a four-state image 122 pixels wide fails, one 120 wide passes.
    if (frames == XSKIN_FRAMES_STATES4 && image->width % 4 != 0) {
        lastError = {XSKINERR_IMAGE_SIZE_4, 0};
        return {};
    }
    if (needScale) {
        std::shared_ptr<XBitmap> scaled = XSkinBitmap::MakeShared();
        if (!XSkinBitmap::FromBitmap(image.get())
                 ->ScaleForDpi(*XSkinBitmap::FromBitmap(scaled.get()), frames, dpi)) {
            // The scaled image could not be made: the asking control fails with this reason.
            lastError = {scaled->errorCode ? scaled->errorCode : uint32_t(XSKINERR_INTERNAL),
                         scaled->errorDetail};
            return {};
        }
        image = scaled;
    }
    // keepDepth 0 forces 32 bits per pixel; an image already at 32 is left as it is.
    if (!keepDepth && image->bitsPerPixel != 32 && !XBitmap::ConvertTo32Bit(image.get())) {
        lastError = {image->errorCode ? image->errorCode : uint32_t(XSKINERR_INTERNAL),
                     image->errorDetail};
        return {};
    }
    // Only images that pass every step are cached, so every failure path above leaves the cache
    // untouched.
    imageCache[key] = image;
    return image;
}
