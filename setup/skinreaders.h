// The readers the uninstaller's skin engine reads its skins with: archives through the setup
// engine's ZIP reader (stored and deflated members), images through its PNG decoder.
#pragma once
#include <cstdint>
#include <memory>

#include "skin/fileman.h"

class XZipArchive;

// An XSkinArchive over XZipArchive.
class XSetupSkinArchive : public XSkinArchive {
public:
    XSetupSkinArchive();
    ~XSetupSkinArchive() override;

    // The file is opened as a stream the archive owns.
    bool OpenFile(const XString& path) override;
    bool OpenMemory(const void* data, int64_t size) override;
    // A missing member fails with error 0; a member that cannot be held in memory with
    // XZIP_ERR_MEMORY; a damaged one with the reader's code.
    bool Read(const XString& name, XBuffer& buffer) override;
    void Close() override;

private:
    bool Fail();
    std::unique_ptr<XZipArchive> zip;
};

// Makes every skin file manager read archives with XSetupSkinArchive and every skin image
// decode through the PNG decoder. Called once at start-up, before the first skin loads.
void InstallSetupSkinReaders();
