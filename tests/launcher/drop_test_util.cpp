/*
 * Builds a CF_HDROP block by hand: a 20-byte header of five little-endian 32-bit fields, then each
 * path with its terminator, then one closing terminator.
 */
#include "drop_test_util.h"

std::vector<uint8_t> FileListBytes(const std::vector<std::wstring>& paths, bool wide) {
    std::vector<uint8_t> bytes;
    const auto dword = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    };
    dword(20);        // pFiles: the paths follow the header
    dword(0);         // pt.x
    dword(0);         // pt.y
    dword(0);         // fNC
    dword(wide);      // fWide
    for (const std::wstring& path : paths) {
        // With wide, one path "a" gives 20 + 2 + 2 + 2 = 26 bytes; without it, only each
        // character's low byte is kept.
        for (wchar_t c : path) {
            bytes.push_back(uint8_t(c));
            if (wide) bytes.push_back(uint8_t(c >> 8));
        }
        bytes.push_back(0);
        if (wide) bytes.push_back(0);
    }
    bytes.push_back(0);
    if (wide) bytes.push_back(0);
    return bytes;
}
