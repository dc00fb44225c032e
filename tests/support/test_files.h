// Temporary files for tests.
#pragma once
#include <cstddef>
#include <string>

// A unique folder under %TEMP%, removed with everything in it when the object goes.
class TestTempDir {
public:
    TestTempDir();
    ~TestTempDir();
    TestTempDir(const TestTempDir&) = delete;
    TestTempDir& operator=(const TestTempDir&) = delete;

    const std::wstring& Folder() const { return m_folder; }   // no trailing '\'
    std::wstring Path(const wchar_t* name) const { return m_folder + L"\\" + name; }
    // Creates or replaces the file name with the given bytes; false on failure.
    bool WriteBytes(const wchar_t* name, const void* data, size_t size) const;

private:
    std::wstring m_folder;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
