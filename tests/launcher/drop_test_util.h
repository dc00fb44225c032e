// Helpers of the drop tests: a CF_HDROP block built byte by byte and a data object of the tests'
// own that offers it (and text).
#pragma once
#include <windows.h>
#include <oleidl.h>
#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The bytes of a CF_HDROP block: DROPFILES, then each path with its terminator, then one more.
std::vector<uint8_t> FileListBytes(const std::vector<std::wstring>& paths, bool wide = true);

// A data object offering a file list (when given bytes) and text.
class FakeData : public IDataObject {
public:
    explicit FakeData(std::vector<uint8_t> fileList = {}) : fileList(std::move(fileList)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // Called from another process, the identifier may sit unaligned in the call's buffer:
        // it is copied before it is read.
        IID id;
        memcpy(&id, &riid, sizeof(id));
        if (id == IID_IUnknown || id == IID_IDataObject) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        ++gets;
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, fileList.size());
        if (!memory) return E_OUTOFMEMORY;
        memcpy(GlobalLock(memory), fileList.data(), fileList.size());
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (format->cfFormat == CF_HDROP && !fileList.empty() && (format->tymed & TYMED_HGLOBAL)) return S_OK;
        if (format->cfFormat == CF_UNICODETEXT) return S_OK;
        return DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // The file list, for OLE's marshalling of a drag to another process.
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        if (!formats) return E_POINTER;
        *formats = nullptr;
        if (direction != DATADIR_GET || fileList.empty()) return E_NOTIMPL;
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return SHCreateStdEnumFmtEtc(1, &format, formats);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    std::vector<uint8_t> fileList;
    ULONG references = 1;
    int gets = 0;
};
