/*
 * Checks XComPtr's ownership rules against a hand-counted IUnknown, and its creation and querying
 * against the in-process shell link object. The first test follows one count through copy, move,
 * reset, Detach, Attach and taking the address. The second needs COM initialized on an apartment
 * thread and lets every pointer go in an inner scope before CoUninitialize.
 */
#include <gtest/gtest.h>
#include <objbase.h>
#include <shobjidl.h>

#include "common/xcomptr.h"

namespace {

// A counting object for the ownership rules.
struct Counted : IUnknown {
    // Starts at one for the stack object's own reference; Release only decrements and never
    // deletes, so the object outlives every pointer to it.
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown) { *out = this; AddRef(); return S_OK; }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
};

TEST(XComPtr, CountsReferences) {
    Counted obj;
    {
        XComPtr<IUnknown> a(&obj);
        EXPECT_EQ(obj.refs, 2);
        XComPtr<IUnknown> b = a;
        EXPECT_EQ(obj.refs, 3);
        XComPtr<IUnknown> c = std::move(b);
        EXPECT_EQ(obj.refs, 3);
        EXPECT_FALSE(b);
        c = nullptr;
        EXPECT_EQ(obj.refs, 2);
        IUnknown* raw = a.Detach();
        EXPECT_EQ(raw, &obj);
        // Attach takes over the reference Detach handed out without adding one, so the count stays
        // at 2.
        a.Attach(raw);
        EXPECT_EQ(obj.refs, 2);
        IUnknown** out = &a;   // releases before handing out the slot
        EXPECT_EQ(obj.refs, 1);
        EXPECT_EQ(*out, nullptr);
    }
    EXPECT_EQ(obj.refs, 1);
}

TEST(XComPtr, CreatesAndQueriesShellObjects) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        XComPtr<IShellLinkW> link;
        ASSERT_EQ(link.CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        XComPtr<IPersistFile> file;
        EXPECT_EQ(link.QueryInterface(&file), S_OK);
        EXPECT_TRUE(file);
        XComPtr<IShellFolder> none;
        EXPECT_EQ(link.QueryInterface(&none), E_NOINTERFACE);
        EXPECT_FALSE(none);
    }
    CoUninitialize();
}

}  // namespace
