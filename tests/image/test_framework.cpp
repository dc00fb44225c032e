// Image-framework settings: installation, the default heap callbacks and the blend table.
#include <gtest/gtest.h>

#include <cstdint>

#include "image/framework.h"

namespace {

// These forward to the defaults but have their own addresses, so a test can tell a host callback
// from a default one by comparing pointers.
void* HostAlloc(uint64_t size) { return DefaultAlloc(size); }
void HostFree(void* p) { DefaultFree(p); }

// The table holds 256 x 256 x 256 bytes indexed by a, then b, then k; for example (200, 100, 255)
// is entry 13107200 + 25600 + 255.
uint8_t BlendEntry(const uint8_t* t, int a, int b, int k)
{
    return t[size_t(a) * 65536 + size_t(b) * 256 + size_t(k)];
}

}  // namespace

TEST(FrameworkSettings, DefaultsAndSingleton)
{
    XFrameworkSettings s;
    EXPECT_FALSE(s.buildBlendTable);
    EXPECT_EQ(s.allocate, nullptr);
    EXPECT_EQ(s.free, nullptr);
    // By default loadModule is a function that always fails, not a null pointer, so callers can
    // call it without a check.
    ASSERT_NE(s.loadModule, nullptr);
    EXPECT_FALSE(s.loadModule(L"anything.dll", 0));
    EXPECT_TRUE(s.moduleNames[1].IsEmpty());
    EXPECT_FALSE(s.moduleNames[XFRAMEWORK_MODULE_AVIF].IsEmpty());
    EXPECT_EQ(s.reserved, 0);

    // Get returns the same object on every call.
    XFrameworkConfig& config = XFrameworkConfig::Get();
    EXPECT_EQ(&config, &XFrameworkConfig::Get());
    EXPECT_GE(config.processorCount, 1);
}

TEST(FrameworkSettings, InstallKeepsHostCallbacksAndFillsTheMissingOne)
{
    XFrameworkConfig& config = XFrameworkConfig::Get();
    XFrameworkSettings s;
    s.allocate = HostAlloc;
    s.moduleNames[XFRAMEWORK_MODULE_AVIF] = L"other.dll";
    s.reserved = 5;
    // Install keeps the host's allocate and fills the null free with DefaultFree; module names and
    // reserved are copied as given.
    config.Install(s);
    EXPECT_TRUE(config.initialized);
    EXPECT_EQ(config.settings.allocate, &HostAlloc);
    EXPECT_EQ(config.settings.free, &DefaultFree);
    EXPECT_EQ(config.settings.moduleNames[XFRAMEWORK_MODULE_AVIF], XString(L"other.dll"));
    EXPECT_EQ(config.settings.reserved, 5);

    XFrameworkSettings t;
    t.free = HostFree;
    // A second Install replaces the first: its null allocate becomes DefaultAlloc again rather
    // than keeping HostAlloc.
    config.Install(t);
    EXPECT_EQ(config.settings.allocate, &DefaultAlloc);
    EXPECT_EQ(config.settings.free, &HostFree);
}

TEST(FrameworkSettings, InstallBuildsTheTableWhenAsked)
{
    XFrameworkConfig& config = XFrameworkConfig::Get();
    // Releasing first makes sure a table left by another test can't hide whether Install builds
    // one.
    config.Release();
    XFrameworkSettings s;
    config.Install(s);
    EXPECT_EQ(config.blendTable, nullptr);
    s.buildBlendTable = true;
    config.Install(s);
    EXPECT_NE(config.blendTable, nullptr);
    config.Release();
}

TEST(FrameworkBlendTable, Formula)
{
    XFrameworkConfig& config = XFrameworkConfig::Get();
    const uint8_t* t = config.GetBlendTable();
    ASSERT_NE(t, nullptr);
    // Entries follow (a * k + b * (255 - k)) / 255, cut toward zero: for (254, 3, 1) that is (254
    // + 762) / 255 = 1016 / 255 = 3.
    EXPECT_EQ(BlendEntry(t, 200, 100, 0), 100);
    EXPECT_EQ(BlendEntry(t, 200, 100, 255), 200);
    EXPECT_EQ(BlendEntry(t, 255, 0, 128), 128);
    EXPECT_EQ(BlendEntry(t, 0, 255, 128), 127);
    EXPECT_EQ(BlendEntry(t, 1, 0, 254), 0);
    EXPECT_EQ(BlendEntry(t, 255, 255, 77), 255);
    EXPECT_EQ(BlendEntry(t, 17, 240, 100), (17 * 100 + 240 * 155) / 255);
    EXPECT_EQ(BlendEntry(t, 254, 3, 1), (254 * 1 + 3 * 254) / 255);
}

TEST(FrameworkBlendTable, BuiltOnceAndAgainAfterRelease)
{
    XFrameworkConfig& config = XFrameworkConfig::Get();
    const uint8_t* first = config.GetBlendTable();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(config.GetBlendTable(), first);
    // Building again while a table exists keeps the same table.
    config.BuildBlendTable();
    EXPECT_EQ(config.blendTable, first);
    config.Release();
    EXPECT_EQ(config.blendTable, nullptr);
    config.Release();   // harmless twice
    // GetBlendTable builds the table again on demand after a Release.
    const uint8_t* second = config.GetBlendTable();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(BlendEntry(second, 200, 100, 255), 200);
    config.Release();
}

TEST(FrameworkHeap, DefaultAllocAlignsAndRefuses)
{
    void* one = DefaultAlloc(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % 16, 0u);
    memset(one, 0xAB, 16);   // the block is rounded up to 16 bytes
    DefaultFree(one);
    EXPECT_EQ(DefaultAlloc(0), nullptr);
    // Rounding this size up to a multiple of 16 would wrap to 0, so the request is refused rather
    // than wrapped.
    EXPECT_EQ(DefaultAlloc(0xFFFFFFFFFFFFFFF1ull), nullptr);
    EXPECT_EQ(DefaultAlloc(0xFFFFFFFFFFFFFFF0ull), nullptr);   // too large for any heap
    // Freeing a null pointer must be accepted.
    DefaultFree(nullptr);
}
