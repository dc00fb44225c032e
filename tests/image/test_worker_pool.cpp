// The worker pool: every block runs once, blocks run side by side, nested calls run inline,
// several threads share the pool, the framework's release ends it and the next call starts it
// again, the process ends while blends run; and which calls hand their blocks over.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/blend.h"
#include "image/blur.h"
#include "image/framework.h"
#include "image/scale.h"
#include "image/worker_pool.h"
#include "tests/image/bitmap_test_util.h"
#include "tests/image/pool_test_util.h"

namespace {

// Pseudo-random 32-bit pixels, every alpha included.
void MakeNoise(XBitmap& b, int width, int height, uint32_t seed)
{
    MakeBitmap(b, width, height, 32);
    uint32_t v = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            v = v * 1664525u + 1013904223u;
            PutPixel(b, x, y, v);
        }
}

// Sides of a bitmap above the pool's threshold as the tests set it (LowPoolThreshold).
constexpr int kBigWidth = 250;
constexpr int kBigHeight = 200;
static_assert(kBigWidth * kBigHeight >= kTestPoolPixels);

// Waits up to ten seconds for a flag; false when it never came.
bool WaitFor(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 1000 && !flag.load(); ++i)
        Sleep(10);
    return flag.load();
}

}  // namespace

TEST(WorkerPool, EveryBlockRunsOnce)
{
    for (int blocks : {0, 1, 2, 7, 8, 9, 64}) {
        std::vector<std::atomic<int>> runs(size_t(blocks) + 1);
        XRunBlocksOf(blocks, [&](int i) { runs[size_t(i)].fetch_add(1); });
        for (int i = 0; i < blocks; ++i)
            EXPECT_EQ(runs[size_t(i)].load(), 1) << "block " << i << " of " << blocks;
        EXPECT_EQ(runs[size_t(blocks)].load(), 0);
    }
}

// Block 0 waits for block 1 to start: on one thread it would wait in vain.
TEST(WorkerPool, BlocksRunSideBySide)
{
    if (XPoolThreads() < 2)
        GTEST_SKIP() << "one processor: the pool has no workers";
    std::atomic<bool> secondStarted{false}, sawIt{false};
    XRunBlocksOf(2, [&](int i) {
        if (i == 1)
            secondStarted = true;
        else
            sawIt = WaitFor(secondStarted);
    });
    EXPECT_TRUE(sawIt.load());
}

TEST(WorkerPool, NestedCallsRunInlineOnTheirThread)
{
    std::atomic<int> nestedRuns{0}, foreign{0};
    XRunBlocksOf(8, [&](int) {
        const DWORD outer = GetCurrentThreadId();
        XRunBlocksOf(5, [&](int) {
            nestedRuns.fetch_add(1);
            if (GetCurrentThreadId() != outer)
                foreign.fetch_add(1);
        });
    });
    EXPECT_EQ(nestedRuns.load(), 40);
    EXPECT_EQ(foreign.load(), 0);

    // A parallel blend made from inside blocks gives the one-thread result.
    LowPoolThreshold low;
    XBitmap src, want;
    MakeNoise(src, kBigWidth, kBigHeight, 1);
    MakeNoise(want, kBigWidth, kBigHeight, 2);
    ASSERT_TRUE(AlphaBlendBitmapParallel(XBLEND_MULTIPLY, 1, &src, &want, 255, 0, 0));
    XBitmap got[2];
    for (int i = 0; i < 2; ++i)
        MakeNoise(got[i], kBigWidth, kBigHeight, 2);
    XRunBlocksOf(2, [&](int i) {
        AlphaBlendBitmapParallel(XBLEND_MULTIPLY, 8, &src, &got[i], 255, 0, 0);
    });
    for (const XBitmap& g : got)
        EXPECT_TRUE(PixelsEqual(g, PixelsOf(want), L"pool-nested"));
}

// Eight threads composite, scale and blur at once, each many times; every result must be the
// one-thread result.
TEST(WorkerPool, EightThreadsAtOnce)
{
    LowPoolThreshold low;
    XBitmap src, base, blended, scaled, blurred;
    MakeNoise(src, kBigWidth, kBigHeight, 3);
    MakeNoise(base, kBigWidth, kBigHeight, 4);
    MakeNoise(blended, kBigWidth, kBigHeight, 4);
    ASSERT_TRUE(AlphaBlendBitmapParallel(XBLEND_OVERLAY, 1, &src, &blended, 200, 0, 0));
    MakeBitmap(scaled, kBigWidth, kBigHeight, 32);
    ASSERT_TRUE(ScaleBitmapRect(&src, &scaled, 0, 0, kBigWidth, kBigHeight, 0, 0, 200, 150));
    MakeNoise(blurred, kBigWidth, kBigHeight, 3);
    ASSERT_TRUE(BlurBitmapRect(&blurred, 6, 0, 0, kBigWidth, kBigHeight, false));
    const std::vector<uint32_t> wantBlend = PixelsOf(blended), wantScale = PixelsOf(scaled),
                                wantBlur = PixelsOf(blurred);

    constexpr int kThreads = 8, kRounds = 4;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                XBitmap d;
                MakeNoise(d, kBigWidth, kBigHeight, 4);
                switch ((t + round) % 3) {
                case 0:
                    AlphaBlendBitmapParallel(XBLEND_OVERLAY, 8, &src, &d, 200, 0, 0);
                    wrong += PixelsOf(d) != wantBlend;
                    break;
                case 1:
                    ScaleBitmapBilinearParallel(8, &src, &d, 0, 0, kBigWidth, kBigHeight, 0, 0, 200, 150);
                    wrong += PixelsOf(d) != wantScale;
                    break;
                default:
                    MakeNoise(d, kBigWidth, kBigHeight, 3);
                    BlurBitmapRect(&d, 6, 0, 0, kBigWidth, kBigHeight, false);
                    wrong += PixelsOf(d) != wantBlur;
                    break;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(WorkerPool, ReleaseEndsItAndTheNextCallStartsItAgain)
{
    LowPoolThreshold low;
    XBitmap src, a, b;
    MakeNoise(src, kBigWidth, kBigHeight, 5);
    MakeNoise(a, kBigWidth, kBigHeight, 6);
    MakeNoise(b, kBigWidth, kBigHeight, 6);
    ASSERT_TRUE(AlphaBlendBitmapParallel(XBLEND_DEFAULT, 1, &src, &a, 255, 0, 0));
    const int threads = XPoolThreads();
    XFrameworkConfig::Get().Release();
    ASSERT_TRUE(AlphaBlendBitmapParallel(XBLEND_DEFAULT, 8, &src, &b, 255, 0, 0));
    EXPECT_TRUE(PixelsEqual(b, PixelsOf(a), L"pool-restarted"));
    EXPECT_EQ(XPoolThreads(), threads);
}

// Which calls give their blocks to the pool, and how many: the rows split as before from the
// threshold up; below it, everything on the calling thread.
TEST(WorkerPool, CallsAtAndBelowTheThreshold)
{
    std::unique_ptr<LowPoolThreshold> low = std::make_unique<LowPoolThreshold>();
    static std::vector<int> calls;
    calls.clear();
    XSetBlockRunner([](int blocks, XBlockTask task, void* context) {
        calls.push_back(blocks);
        for (int i = 0; i < blocks; ++i)
            task(context, i);
    });
    XBitmap src, dst;
    MakeNoise(src, kBigWidth, kBigHeight, 7);
    MakeNoise(dst, kBigWidth, kBigHeight, 8);
    const int smallHeight = int(kTestPoolPixels / kBigWidth) - 1;
    struct Case {
        const char* name;
        std::vector<int> want;
        std::function<void()> run;
    } cases[] = {
        {"blend, 4 workers", {4}, [&] { AlphaBlendBitmapParallel(2, 4, &src, &dst, 255, 0, 0); }},
        {"blend, rectangle", {8},
         [&] { AlphaBlendBitmapRectParallel(2, 12, &src, 0, 0, kBigWidth, kBigHeight, &dst, 255, 0, 0); }},
        {"blend below", {},
         [&] { AlphaBlendBitmapRectParallel(2, 4, &src, 0, 0, kBigWidth, smallHeight, &dst, 255, 0, 0); }},
        {"blend, one worker", {}, [&] { AlphaBlendBitmapParallel(2, 1, &src, &dst, 255, 0, 0); }},
        {"scale, 3 workers", {3},
         [&] { ScaleBitmapBilinearParallel(3, &src, &dst, 0, 0, kBigWidth, kBigHeight, 0, 0, 200, 150); }},
        {"scale below", {1},
         [&] { ScaleBitmapBilinearParallel(3, &src, &dst, 0, 0, kBigWidth, smallHeight, 0, 0, 200, 150); }},
        {"blur below", {1, 1, 1, 1, 1, 1},
         [&] { BlurBitmapRect(&dst, 2, 0, 0, kBigWidth, smallHeight, false); }},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.run();
        std::vector<int> got;
        for (int n : calls)
            if (n > 0)
                got.push_back(n);
        EXPECT_EQ(got, c.want) << c.name;
    }
    // A blur at the threshold: three pass pairs, each a row pass and a column pass, every one
    // split over the pool's threads.
    calls.clear();
    BlurBitmapRect(&dst, 2, 0, 0, kBigWidth, kBigHeight, false);
    EXPECT_EQ(calls, std::vector<int>(6, XPoolThreads()));

    // The threshold as the library has it: mode 0 over one row less than it, and over it.
    low.reset();
    EXPECT_EQ(XPoolMinPixels(), XPOOL_MIN_PIXELS);
    const int width = 1000, rows = int(XPOOL_MIN_PIXELS / width);
    static_assert(XPOOL_MIN_PIXELS % 1000 == 0);
    XBitmap wide, under;
    MakeBitmap(wide, width, rows, 32);
    MakeBitmap(under, width, rows, 32);
    calls.clear();
    AlphaBlendBitmapRectParallel(0, 8, &wide, 0, 0, width, rows - 1, &under, 255, 0, 0);
    EXPECT_TRUE(calls.empty());
    AlphaBlendBitmapRectParallel(0, 8, &wide, 0, 0, width, rows, &under, 255, 0, 0);
    EXPECT_EQ(calls, std::vector<int>{8});
    XSetBlockRunner(nullptr);
}

// The process ends while eight threads blend over the pool: by exit (static objects are
// destroyed, the framework released) and by ExitProcess. It must end, with its own code.
TEST(WorkerPool, ProcessEndsWhileBlendsRun)
{
    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    for (const wchar_t* how : {L"exit", L"ExitProcess"}) {
        std::wstring command = std::wstring(L"\"") + exe +
                               L"\" --gtest_filter=WorkerPoolExitChild.BlendUntilTheEnd";
        SetEnvironmentVariableW(L"TOVIK_POOL_EXIT", how);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                            nullptr, nullptr, &si, &pi);
        SetEnvironmentVariableW(L"TOVIK_POOL_EXIT", nullptr);
        ASSERT_TRUE(started) << GetLastError();
        const DWORD waited = WaitForSingleObject(pi.hProcess, 120000);
        if (waited != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 99);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(waited, WAIT_OBJECT_0) << "the process did not end";
        EXPECT_EQ(code, 37u) << "ended by " << std::string(how, how + wcslen(how));
    }
}

// Run by ProcessEndsWhileBlendsRun in a process of its own.
TEST(WorkerPoolExitChild, BlendUntilTheEnd)
{
    wchar_t how[32] = {};
    if (!GetEnvironmentVariableW(L"TOVIK_POOL_EXIT", how, 32))
        GTEST_SKIP() << "run by WorkerPool.ProcessEndsWhileBlendsRun";
    XSetPoolMinPixels(kTestPoolPixels);
    // Never freed: the blending threads use them until the system ends the process.
    XBitmap* bitmaps = new XBitmap[9];
    MakeNoise(bitmaps[8], kBigWidth, kBigHeight, 9);
    for (int t = 0; t < 8; ++t)
        MakeNoise(bitmaps[t], kBigWidth, kBigHeight, 10);
    static std::atomic<int> blends{0};
    for (int t = 0; t < 8; ++t) {
        std::thread([t, bitmaps] {
            for (;;) {
                AlphaBlendBitmapParallel(XBLEND_HUE, 8, &bitmaps[8], &bitmaps[t], 128, 0, 0);
                blends.fetch_add(1);
            }
        }).detach();
    }
    while (blends.load() < 16)
        Sleep(1);
    fflush(stdout);
    if (wcscmp(how, L"exit") == 0)
        exit(37);
    ExitProcess(37);
}
