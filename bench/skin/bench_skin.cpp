// Skin loading benchmark.
//
// A generated skin: one document of 500 controls (Static and Button elements with texts,
// borders, IDs, commands and tooltips, nested up to four deep) of which 100 are picture controls
// naming 50 distinct 64 x 64 PNG images (each image twice, so half the image loads are cache
// hits). The picture controls are a host tag whose control loads its Image attribute through the
// skin's file manager, as the static control does. The same files are written to a folder and
// into a stored ZIP archive.
//
// Printed: the median milliseconds of LoadSkin from the folder and from the archive, of reading
// and parsing the XML document alone, and each load over the parse; the process's private bytes
// before loading, after a load and after Clear.
//
// Usage: skin_bench [rounds, default 20] [noimages]
//   noimages: the same document with Static elements in place of the picture controls, to see
//   what the images cost.
#include <windows.h>
#include <psapi.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/stream.h"
#include "common/xml.h"
#include "image/bitmap.h"
#include "image/xlibpng.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "skin/xmlutil.h"
#include "bench/bench_clock.h"

namespace {

// Each group in Document holds four controls, so 500 controls make 125 groups. With 100 pictures
// over 50 images, pictures % kImages names each image twice.
constexpr int kControls = 500;
constexpr int kPictures = 100;
constexpr int kImages = 50;
constexpr int kImageSize = 64;
// Document reads this flag, and main sets it from the noimages argument before it calls Document.
bool g_noImages = false;

// Takes a copy, so sorting leaves the caller's vector in its order. For an even count it returns
// the upper middle value, for example index 10 of 20 sorted values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The process's committed private memory (the page-file usage; PrivateUsage where the system
// reports it).
size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    // cb and the size passed are those of the EX structure, so the call may fill PrivateUsage as
    // well as the base counters.
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

// A host control that loads its Image attribute through the skin's file manager.
class PictureControl : public AControlBase {
public:
    explicit PictureControl(XSkinSettings* settings) : AControlBase(settings) {}
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& spec) override {
        // The base attributes are read first, and if they fail this control fails too.
        if (!AControlBase::LoadAttributes(element, spec)) return false;
        XString name;
        // A Picture without an Image attribute is accepted and keeps a null picture.
        if (!GetAttr(element, L"Image", name)) return true;
        picture = GetFileMan()->LoadImage(name, 0, XSKIN_FRAMES_NONE, resizeImageWithDPI,
                                          MakeSkinImageRequest());
        // A failed image load is recorded with the attribute name and the element's line and
        // column before false is returned.
        if (!picture) {
            SetError(XSKINERR_IMAGE_OPEN, L"Image", name, element->line, element->column);
            return false;
        }
        return true;
    }
    // Held as a shared_ptr, so one loaded bitmap can back several controls that name the same
    // file.
    std::shared_ptr<XBitmap> picture;
};

// Factory that main registers for the Picture tag with a null context, which it ignores; the
// control is allocated with new.
AControlBase* CreatePicture(void*, XSkinSettings* settings) { return new PictureControl(settings); }

// Draws a 64 x 64 gradient whose bits 16-23 hold index * 5 (0 to 245 for indexes 0-49), so every
// image differs. It encodes the bitmap to PNG through a temporary file and returns the file's
// bytes, or an empty string when the file cannot be opened, encoded or closed.
std::string PngOf(int index) {
    XBitmap bitmap;
    bitmap.Create(kImageSize, kImageSize, 32);
    for (int y = 0; y < kImageSize; ++y)
        for (int x = 0; x < kImageSize; ++x)
            bitmap.SetPixel(x, y, 0xFF000000u | uint32_t(index * 5) << 16 | uint32_t(x * 4) << 8 | uint32_t(y * 4));
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // With 0 as the unique number, GetTempFileNameW creates the file itself; the encoder then
    // overwrites it, and DeleteFileW removes it at the end.
    GetTempFileNameW(folder, L"sbn", 0, path);
    std::string bytes;
    {
        XFileWriteStream file;
        XLibPng encoder;
        XBitmapEncodeOptions options;
        if (!file.Open(path) || !encoder.Encode(&bitmap, &file, &options) || !file.Close()) return bytes;
    }
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        // The whole file is read in one ReadFile call; a failed open leaves the result empty.
        const DWORD size = GetFileSize(h, nullptr);
        bytes.resize(size);
        DWORD read = 0;
        ReadFile(h, bytes.data(), size, &read, nullptr);
        CloseHandle(h);
    }
    DeleteFileW(path);
    return bytes;
}

// Builds groups until there are 500 controls. The first 100 child slots are Picture controls, none
// when g_noImages is set. Later slots are a Button on odd numbers and a Static on even ones, so
// with noimages the first group holds b1, s2 and b3.
std::string Document() {
    std::string body;
    int made = 0, pictures = 0;
    const char* aligns[] = {"top", "left", "client", "fixed", "stack"};
    while (made < kControls) {
        // A group: a Static holding a chain of three nested controls.
        std::vector<std::string> open;
        body += "<Static Name=\"group" + std::to_string(made) +
                "\" Align=\"top\" Height=\"40\" BorderColor=\"#203040\" Padding=\"2,2,2,2\">\n";
        open.push_back("Static");
        ++made;
        // made counts every element written, and this check stops a group early at exactly
        // kControls; since 500 is a multiple of 4, every group is complete.
        for (int level = 0; level < 3 && made < kControls; ++level, ++made) {
            const std::string n = std::to_string(made);
            // The alignment cycles by control number; for example, control 7 takes aligns[2],
            // which is client.
            const std::string align = aligns[made % 5];
            if (pictures < kPictures && !g_noImages) {
                body += "<Picture Name=\"pic" + n + "\" Image=\"images/img" +
                        std::to_string(pictures % kImages) + ".png\" Align=\"" + align +
                        "\" Width=\"32\" Height=\"32\" Tooltip=\"Picture " + n + "\">\n";
                open.push_back("Picture");
                ++pictures;
            } else if (made % 2) {
                body += "<Button Name=\"b" + n + "\" ID=\"ID_" + n + "\" Command=\"CMD_" + n +
                        "\" Align=\"" + align + "\" Width=\"60\" Height=\"20\" Text=\"Button " + n +
                        "\" Tooltip=\"Press " + n + "\" Alpha=\"200\">\n";
                open.push_back("Button");
            } else {
                body += "<Static Name=\"s" + n + "\" ID=\"ID_" + n + "\" Align=\"" + align +
                        "\" Margin=\"1,2,3,4\" Text=\"Label " + n + "\" FontSize=\"10\">\n";
                open.push_back("Static");
            }
        }
        // The closing tags pop the stack innermost first, so the chain of children nests
        // correctly.
        while (!open.empty()) {
            body += "</" + open.back() + ">\n";
            open.pop_back();
        }
    }
    // The head's window size matches the 800 x 600 host window that main creates.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XSkin>\n<Head><WindowSize Width=\"800\" "
           "Height=\"600\"/></Head>\n<Body>\n" + body + "</Body>\n</XSkin>\n";
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // True only when WriteFile succeeds and writes every byte; CREATE_ALWAYS replaces any existing
    // file.
    const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(h);
    return ok;
}

// ZIP fields are little-endian, low byte first; for example, Put16(out, 0x0102) appends 02 and
// then 01.
void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A stored ZIP archive of the members.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out, directory;
    for (const auto& m : members) {
        // The local header's offset is kept for this member's central directory entry.
        const uint32_t offset = uint32_t(out.size());
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.second.data()), uInt(m.second.size())));
        // The local header holds the signature and version needed 10, followed by flags, method 0
        // (stored), time and date, all 0. The compressed and uncompressed sizes are equal because
        // nothing is compressed.
        Put32(out, 0x04034B50); Put16(out, 10); Put16(out, 0); Put16(out, 0); Put16(out, 0); Put16(out, 0);
        Put32(out, crc); Put32(out, uint32_t(m.second.size())); Put32(out, uint32_t(m.second.size()));
        Put16(out, uint32_t(m.first.size())); Put16(out, 0);
        out += m.first;
        out += m.second;
        // The central directory entry is built alongside: version made by 20 and needed 10, the
        // same CRC, sizes and name, zero extra, comment, disk and attributes, and the local
        // header's offset.
        Put32(directory, 0x02014B50); Put16(directory, 20); Put16(directory, 10); Put16(directory, 0);
        Put16(directory, 0); Put16(directory, 0); Put16(directory, 0); Put32(directory, crc);
        Put32(directory, uint32_t(m.second.size())); Put32(directory, uint32_t(m.second.size()));
        Put16(directory, uint32_t(m.first.size())); Put16(directory, 0); Put16(directory, 0);
        Put16(directory, 0); Put16(directory, 0); Put32(directory, 0); Put32(directory, offset);
        directory += m.first;
    }
    // The directory follows all members. The end record gives the entry count twice, for this disk
    // and in total, then the directory's size and 32-bit start offset, with an empty comment.
    const uint32_t start = uint32_t(out.size());
    out += directory;
    Put32(out, 0x06054B50); Put16(out, 0); Put16(out, 0); Put16(out, uint32_t(members.size()));
    Put16(out, uint32_t(members.size())); Put32(out, uint32_t(directory.size())); Put32(out, start);
    Put16(out, 0);
    return out;
}

// Counts a control and all its descendants recursively; main subtracts one so the skin object
// itself is not counted.
int CountControls(AControlBase* control) {
    int count = 1;
    for (AControlBase* child : control->children) count += CountControls(child);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric or non-positive rounds argument gives 1 round. noimages is recognised only as
    // the second argument, after rounds.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const bool noImages = argc > 2 && strcmp(argv[2], "noimages") == 0;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process ID in the name keeps concurrent runs from sharing a folder. The archive sits
    // beside the folder under the same name plus .zip.
    const std::wstring folder = std::wstring(temp) + L"tovik-skin-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    // The images subfolder must exist before the PNGs are written into it.
    CreateDirectoryW((folder + L"\\images").c_str(), nullptr);

    // Must be set before Document builds the text.
    g_noImages = noImages;
    const std::string document = Document();
    // skin.xml is the first member, and the image member names use forward slashes to match the
    // Image attributes in the document.
    std::vector<std::pair<std::string, std::string>> members = {{"skin.xml", document}};
    WriteFileBytes(folder + L"\\skin.xml", document);
    for (int i = 0; i < kImages; ++i) {
        const std::string png = PngOf(i);
        const std::string name = "images/img" + std::to_string(i) + ".png";
        members.push_back({name, png});
        WriteFileBytes(folder + L"\\images\\img" + std::to_wstring(i) + L".png", png);
    }
    const std::wstring archive = folder + L".zip";
    WriteFileBytes(archive, Zip(members));

    // A hidden popup of the skin's 800 x 600 size serves as the host window.
    HWND host = CreateWindowExW(0, L"STATIC", L"bench", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    XSkinSettings settings;
    settings.dpi = 96;

    const size_t before = PrivateBytes();
    size_t afterLoad = 0, afterClear = 0;
    int controls = 0;
    std::vector<double> fromFolder, fromArchive, parse;
    // One skin object is reused for every load, so each load starts from Clear.
    auto* skin = new XXSkin();
    for (int round = 0; round < rounds; ++round) {
        for (int source = 0; source < 2; ++source) {
            skin->Clear(false);
            // The Picture factory is registered again after each Clear, before the load that uses
            // it.
            skin->RegisterControlFactory(L"Picture", CreatePicture, nullptr);
            const double start = Now();
            // Source 0 loads from the folder and source 1 from the archive; both name skin.xml
            // inside.
            const bool ok = skin->LoadSkin(GetModuleHandleW(nullptr), host,
                                           source == 0 ? folder.c_str() : archive.c_str(), L"skin.xml",
                                           L"", settings);
            const double elapsed = Now() - start;
            if (!ok) {
                fprintf(stderr, "load failed: %ls\n", skin->GetLastErrorText().GetString());
                return 1;
            }
            (source == 0 ? fromFolder : fromArchive).push_back(elapsed);
            // Only the first folder load counts controls and measures memory. The Clear here lets
            // afterClear be taken, and the archive load that follows clears again anyway.
            if (round == 0 && source == 0) {
                controls = CountControls(skin) - 1;
                afterLoad = PrivateBytes();
                skin->Clear(false);
                afterClear = PrivateBytes();
            }
        }
        // The parse timing includes opening and reading the file as well as parsing it. The
        // document and the stream are destroyed only after the time is taken.
        const double start = Now();
        XXmlDocument xml;
        XFileReadStream file;
        if (!file.Open((folder + L"\\skin.xml").c_str()) || !XReadStream::ReadAll(file, xml.raw, 2) ||
            !xml.Parse()) {
            fprintf(stderr, "parse failed\n");
            return 1;
        }
        parse.push_back(Now() - start);
    }
    // A last Clear runs before measuring, so afterAll shows what remains after 2 x rounds loads.
    skin->Clear(false);
    const size_t afterAll = PrivateBytes();
    delete skin;
    DestroyWindow(host);

    // The medians of the Now differences are multiplied by 1000 for the millisecond columns.
    const double folderMs = Median(fromFolder) * 1000, archiveMs = Median(fromArchive) * 1000;
    const double parseMs = Median(parse) * 1000;
    if (noImages)
        printf("document: %d controls, no picture controls, %zu bytes\n", controls, document.size());
    else
        printf("document: %d controls, %d picture controls over %d distinct %dx%d PNG images, %zu bytes\n",
               controls, kPictures, kImages, kImageSize, kImageSize, document.size());
    printf("rounds: %d (medians)\n", rounds);
    printf("parse XML alone:   %8.2f ms\n", parseMs);
    // Each load time is also shown as a multiple of the parse time; for example, 12 ms over 3 ms
    // prints 4.0 x.
    printf("LoadSkin, folder:  %8.2f ms  (%.1f x the parse)\n", folderMs, folderMs / parseMs);
    printf("LoadSkin, archive: %8.2f ms  (%.1f x the parse)\n", archiveMs, archiveMs / parseMs);
    printf("private bytes: before %.1f MiB, after a load %.1f MiB (+%.1f), after Clear %.1f MiB (+%.1f)\n",
           before / 1048576.0, afterLoad / 1048576.0, (double(afterLoad) - double(before)) / 1048576.0,
           afterClear / 1048576.0, (double(afterClear) - double(before)) / 1048576.0);
    printf("private bytes after all %d loads and Clear: %.1f MiB (+%.1f)\n", 2 * rounds,
           afterAll / 1048576.0, (double(afterAll) - double(before)) / 1048576.0);

    // Files are deleted before their folders because RemoveDirectoryW removes only empty folders.
    for (int i = 0; i < kImages; ++i) DeleteFileW((folder + L"\\images\\img" + std::to_wstring(i) + L".png").c_str());
    RemoveDirectoryW((folder + L"\\images").c_str());
    DeleteFileW((folder + L"\\skin.xml").c_str());
    RemoveDirectoryW(folder.c_str());
    DeleteFileW(archive.c_str());
    return 0;
}
