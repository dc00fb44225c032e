// Other ways of running the image library's parallel blocks, for benchmarks to put beside its
// worker pool (XSetBlockRunner, image/worker_pool.h).
#pragma once
#include <windows.h>

#include <algorithm>

#include "image/worker_pool.h"

// The blocks one after another on the calling thread.
inline void RunOnCaller(int blocks, XBlockTask task, void* context)
{
    for (int i = 0; i < blocks; ++i)
        task(context, i);
}

// A thread started and joined per block, as the library did before its pool; a thread that
// cannot start runs its block on the caller.
inline void RunOnNewThreads(int blocks, XBlockTask task, void* context)
{
    struct Block {
        XBlockTask task;
        void* context;
        int index;
    } work[64];
    HANDLE threads[64] = {};
    const int n = std::min(blocks, 64);
    for (int i = 0; i < n; ++i) {
        work[i] = Block{task, context, i};
        threads[i] = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
            auto* b = static_cast<Block*>(p);
            b->task(b->context, b->index);
            return 0;
        }, &work[i], 0, nullptr);
        if (!threads[i])
            task(context, i);
    }
    for (int i = 0; i < n; ++i) {
        if (threads[i]) {
            WaitForSingleObject(threads[i], INFINITE);
            CloseHandle(threads[i]);
        }
    }
    for (int i = n; i < blocks; ++i)
        task(context, i);
}
