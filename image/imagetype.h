// Image type detection: names an image's format from its first bytes and, for a few formats,
// from the extension of its file name. About fifty formats are told apart; only a few of them
// have a decoder, and a recognised format without one is unsupported, not unknown. Detection
// keeps no state, never reads a stream and never looks past the sample it is given.
#pragma once
#include <cstdint>

using XImageType = int32_t;

constexpr XImageType XIMAGE_TYPE_UNKNOWN = 0;       // not recognised, or a sample below 26 bytes
constexpr XImageType XIMAGE_TYPE_READ_FAILED = 1;   // the stream could not be read (pipeline)
constexpr XImageType XIMAGE_TYPE_JPEG = 2;
constexpr XImageType XIMAGE_TYPE_PNG = 3;           // also APNG
constexpr XImageType XIMAGE_TYPE_GIF = 4;
constexpr XImageType XIMAGE_TYPE_TIFF = 5;          // TIFF and BigTIFF
constexpr XImageType XIMAGE_TYPE_TGA = 6;
constexpr XImageType XIMAGE_TYPE_JXR = 7;
constexpr XImageType XIMAGE_TYPE_BMP = 8;
constexpr XImageType XIMAGE_TYPE_PNM = 9;
constexpr XImageType XIMAGE_TYPE_PNM_UTF16 = 10;
constexpr XImageType XIMAGE_TYPE_PSD = 11;          // PSD and PSB
constexpr XImageType XIMAGE_TYPE_JP2 = 12;
constexpr XImageType XIMAGE_TYPE_J2K = 13;
constexpr XImageType XIMAGE_TYPE_WEBP = 14;
constexpr XImageType XIMAGE_TYPE_WEBM = 15;         // VP8 or VP9
constexpr XImageType XIMAGE_TYPE_WEBM_AV1 = 16;
constexpr XImageType XIMAGE_TYPE_DDS = 17;
constexpr XImageType XIMAGE_TYPE_PCX = 18;
constexpr XImageType XIMAGE_TYPE_BPG = 19;
constexpr XImageType XIMAGE_TYPE_PIC = 20;
constexpr XImageType XIMAGE_TYPE_ISO_VIDEO = 21;
constexpr XImageType XIMAGE_TYPE_AVI = 23;
constexpr XImageType XIMAGE_TYPE_ASF = 24;
constexpr XImageType XIMAGE_TYPE_MATROSKA = 25;
constexpr XImageType XIMAGE_TYPE_QUICKTIME = 26;
constexpr XImageType XIMAGE_TYPE_HEIF = 27;
constexpr XImageType XIMAGE_TYPE_AVIF = 28;
constexpr XImageType XIMAGE_TYPE_XAVC = 29;
constexpr XImageType XIMAGE_TYPE_QOI = 30;
constexpr XImageType XIMAGE_TYPE_EXR = 31;
constexpr XImageType XIMAGE_TYPE_SVG = 34;
constexpr XImageType XIMAGE_TYPE_DNG = 37;
constexpr XImageType XIMAGE_TYPE_CR2 = 38;
constexpr XImageType XIMAGE_TYPE_CR3 = 39;
constexpr XImageType XIMAGE_TYPE_CRW = 40;
constexpr XImageType XIMAGE_TYPE_NEF = 41;
constexpr XImageType XIMAGE_TYPE_NRW = 42;
constexpr XImageType XIMAGE_TYPE_ORF = 43;
constexpr XImageType XIMAGE_TYPE_RW2 = 44;
constexpr XImageType XIMAGE_TYPE_PEF = 45;
constexpr XImageType XIMAGE_TYPE_SR2 = 46;
constexpr XImageType XIMAGE_TYPE_SRW = 47;
constexpr XImageType XIMAGE_TYPE_3FR = 48;
constexpr XImageType XIMAGE_TYPE_ARW = 49;
constexpr XImageType XIMAGE_TYPE_ERF = 50;
constexpr XImageType XIMAGE_TYPE_KDC = 51;
constexpr XImageType XIMAGE_TYPE_MEF = 52;
constexpr XImageType XIMAGE_TYPE_MOS = 53;
constexpr XImageType XIMAGE_TYPE_RAF = 54;
constexpr XImageType XIMAGE_TYPE_X3F = 55;
constexpr XImageType XIMAGE_TYPE_MRW = 56;
constexpr XImageType XIMAGE_TYPE_CSF = 59;
constexpr XImageType XIMAGE_TYPE_CGBI_PNG = 60;     // the byte-swapped, raw-deflate PNG variant

// The smallest sample DetectImageType examines, and the most the pipeline reads for it.
constexpr int XIMAGE_DETECT_MIN_SAMPLE = 26;
constexpr int XIMAGE_DETECT_SAMPLE_SIZE = 4352;

// The type of the image whose first count bytes are sample; name is the file name whose
// extension (from its last '.') decides some formats, empty or null when there is none.
XImageType DetectImageType(const uint8_t* sample, int count, const wchar_t* name);
// The ISO base-media file-type test: 0, ISO_VIDEO, HEIF, AVIF, XAVC or CR3.
XImageType DetectFtypBrand(const uint8_t* sample, int count);
// The EBML test: 0, WEBM, WEBM_AV1 or MATROSKA.
XImageType DetectEbml(const uint8_t* sample, int count);
// True when "<svg" starts at an offset from 0 to count - 5 and no byte of the sample is below 9.
bool SvgSniff(const uint8_t* sample, int count);
