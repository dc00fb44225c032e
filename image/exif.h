// EXIF reading: the parsed form of a file's EXIF block behind IExif, and XExif, which parses the
// TIFF structure ("Exif" 00 00, byte order, IFD0, IFD1, the Exif, GPS and interoperability IFDs),
// keeps a fixed set of tags and copies the embedded thumbnail.
//
// Every value is read within the block: an entry's bytes are bounded by its own byte length
// and offsets are summed in 64 bits, so a hostile block can neither read outside itself nor
// make the parser loop (each IFD is walked at most once).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Tags that callers ask for by number.
constexpr uint16_t XEXIF_TAG_ORIENTATION = 274;
constexpr uint16_t XEXIF_TAG_USER_COMMENT = 37510;

// colorSpace values.
constexpr int32_t XEXIF_COLORSPACE_SRGB = 1;
constexpr int32_t XEXIF_COLORSPACE_ADOBE_RGB = 2;
constexpr int32_t XEXIF_COLORSPACE_UNCALIBRATED = 0xFFFF;

// The parsed EXIF data of a load, shared by the request and its callers.
class IExif {
public:
    virtual ~IExif() = default;
    // Forgets everything parsed.
    virtual void Clear() = 0;
    // Parses a block that starts with "Exif" 00 00; false (and cleared) when it is malformed.
    virtual bool Parse(const uint8_t* block, size_t size) = 0;
    // Parses bare TIFF data from a codec module.
    virtual bool ParseTiff(const uint8_t* data, size_t size) = 0;
    // Whether an embedded image can be handed out for decoding.
    virtual bool HasThumbnail() = 0;
    // The orientation (1 to 8), 0 when absent.
    virtual int32_t GetOrientation() = 0;
    // 1 sRGB, 2 Adobe RGB, 0xFFFF uncalibrated, 0 when absent.
    virtual int32_t GetColorSpace() = 0;
    // Byte count of the copied thumbnail, 0 when none.
    virtual int32_t GetThumbnailSize() = 0;
    // The embedded image's bytes, or null.
    virtual const uint8_t* GetThumbnailData() = 0;
    // For XEXIF_TAG_USER_COMMENT the kept comment; an empty string for every other tag.
    virtual std::string GetString(uint16_t tag) = 0;
};

// The GPS IFD's kept tags.
struct XExifGps {
    uint8_t version[4] = {};
    char latitudeRef[2] = {};
    float latitude[3] = {};    // degrees, minutes, seconds
    char longitudeRef[2] = {};
    float longitude[3] = {};
    uint8_t altitudeRef = 0;
    float altitude = 0;
    uint8_t hasAltitude = 0;
};

class XExif : public IExif {
public:
    XExif();
    ~XExif() override;
    XExif(const XExif&) = delete;
    XExif& operator=(const XExif&) = delete;

    void Clear() override;
    bool Parse(const uint8_t* block, size_t size) override;
    bool ParseTiff(const uint8_t*, size_t) override { return false; }
    // The thumbnail is kept, but not offered for decoding.
    bool HasThumbnail() override { return false; }
    int32_t GetOrientation() override { return orientation; }
    int32_t GetColorSpace() override { return colorSpace; }
    int32_t GetThumbnailSize() override { return thumbnailSize; }
    const uint8_t* GetThumbnailData() override { return nullptr; }
    std::string GetString(uint16_t tag) override;

    // Replaces userComment with length bytes of text cut at the first NUL and without trailing
    // spaces; an empty result (or no text) leaves it absent.
    void SetString(const char* text, size_t length);

    // Parse state: the TIFF data and its size, valid only while Parse runs.
    const uint8_t* tiff = nullptr;
    uint32_t tiffSize = 0;

    int32_t parsed = 0;   // 1 once a header was accepted
    // Texts: NUL-terminated run-time heap copies, null when absent.
    char* imageDescription = nullptr;   // 270
    char* make = nullptr;               // 271
    char* model = nullptr;              // 272
    char* dateTime = nullptr;           // 306
    char* dateTimeShot = nullptr;       // 36867
    char* software = nullptr;           // 305
    char* artist = nullptr;             // 315
    char* photographerRights = nullptr; // 33432, first part
    char* editorRights = nullptr;       // 33432, second part
    char* userComment = nullptr;        // 37510
    int32_t orientation = 0;
    float xResolution = 0;
    float yResolution = 0;
    int32_t resolutionUnit = 0;
    int32_t flashFired = -1;            // -1 absent, else 0 or 1
    float focalLength = 0;
    int32_t focalLength35mm = 0;
    int32_t exposureProgram = 0;
    int32_t isoSpeed = 0;
    float exposureTime = 0;
    float exposureBias = 0;
    float fNumber = 0;
    uint8_t exifVersion[4] = {};
    int32_t meteringMode = 0;
    int32_t colorSpace = 0;
    uint8_t* thumbnail = nullptr;       // run-time heap copy
    int32_t thumbnailSize = 0;
    int32_t customRendered = -1;        // -1 absent
    XExifGps* gps = nullptr;            // created on the first GPS tag
    int32_t bigEndian = 0;              // 0 "II", 1 "MM"
    uint32_t exifIfdOffset = 0;         // 0 when absent
    uint32_t gpsIfdOffset = 0;
    uint32_t interopIfdOffset = 0;
    std::shared_ptr<std::vector<uint8_t>> makerNote;   // kept once

private:
    struct Entry;
    bool ParseIfd(uint32_t offset, int index, uint32_t* nextOffset);
    void StoreEntry(const Entry& e, int index, uint32_t* thumbOffset, uint32_t* thumbLength);
    void StoreGpsEntry(const Entry& e);
    uint16_t U16(const uint8_t* p) const;
    uint32_t U32(const uint8_t* p) const;
    float Rational(const Entry& e, size_t index, bool isSigned) const;
    void ClearTexts();
};

// A new XExif with every field cleared.
std::shared_ptr<IExif> MakeSharedXExif();
