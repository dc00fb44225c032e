/*
 * Creates one folder per test under the temp directory, writes and reads whole files, and on
 * destruction deletes the folder tree depth first. The constructor builds each name from the
 * process id and a counter shared by every instance, and it retries until CreateDirectoryW
 * succeeds. The destructor adds the "\\?\" prefix so that RemoveTree can reach entries deeper than
 * MAX_PATH.
 */
#include "tests/support/test_files.h"

#include <windows.h>
#include <shellapi.h>

namespace {
// Deletes a folder tree; the extended-length form reaches paths of any length.
void RemoveTree(const std::wstring& folder) {
    std::wstring pattern = folder + L"\\*";
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            // The find results include "." and ".."; recursing into them would walk out of the
            // tree.
            if (name == L"." || name == L"..") continue;
            std::wstring full = folder + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                // DeleteFileW refuses read-only files, so their attributes are cleared first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}
}  // namespace

TestTempDir::TestTempDir() {
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns the length without the terminator, or a larger required size when the
    // buffer is too small; both 0 and an oversized result fall back to the current folder.
    std::wstring base = (n > 0 && n < MAX_PATH) ? std::wstring(temp, n) : L".\\";
    if (base.back() == L'\\') base.pop_back();
    static LONG counter = 0;
    // Up to 1000 names are tried. If every CreateDirectoryW fails, m_folder stays empty and the
    // destructor removes nothing.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        wchar_t name[64];
        _snwprintf(name, 64, L"\\tovik-test-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        name[63] = 0;
        std::wstring folder = base + name;
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            m_folder = folder;
            return;
        }
    }
}

TestTempDir::~TestTempDir() {
    if (!m_folder.empty()) RemoveTree(L"\\\\?\\" + m_folder);
}

bool TestTempDir::WriteBytes(const wchar_t* name, const void* data, size_t size) const {
    HANDLE h = CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (ok && size > 0) {
        // WriteFile takes a DWORD count, so data goes out in slices of at most 16 MiB. A short or
        // failed write ends the loop and makes the result false.
        DWORD chunk = size > 0x1000000 ? 0x1000000 : DWORD(size), written = 0;
        ok = WriteFile(h, p, chunk, &written, nullptr) && written == chunk;
        p += chunk;
        size -= chunk;
    }
    CloseHandle(h);
    return ok;
}

std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD got;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}
