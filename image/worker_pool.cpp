#include "image/worker_pool.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "image/framework.h"

namespace {

constexpr int kMaxWorkers = XPOOL_MAX_THREADS - 1;

// One call's blocks. It lives on the caller's stack: the caller leaves only when every block
// has been handed out and none is running, and nobody touches a job after that.
struct Job {
    XBlockTask task = nullptr;
    void* context = nullptr;
    int blocks = 0;
    int next = 0;      // the next block to hand out
    int running = 0;   // blocks handed out and not finished
    Job* link = nullptr;
};

// The pool's state; every field below the lock is read and written under it.
struct Pool {
    Pool() : tls(TlsAlloc()) {}

    const DWORD tls;   // per thread: non-null while the thread runs a block
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE work = CONDITION_VARIABLE_INIT;   // a job was queued, or the pool stops
    CONDITION_VARIABLE done = CONDITION_VARIABLE_INIT;   // a job's last running block ended
    Job* head = nullptr;   // jobs with blocks not yet handed out, oldest first
    Job* tail = nullptr;
    uint32_t generation = 0;   // workers of another generation leave
    bool started = false;
    bool final = false;
    int threads = 1;   // workers + the caller
    HANDLE handles[kMaxWorkers] = {};
    int handleCount = 0;
};

// Never destroyed: workers may still run while static objects are destroyed at exit.
Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

std::atomic<XBlockRunner> g_runner{nullptr};
std::atomic<int64_t> g_minPixels{XPOOL_MIN_PIXELS};

bool InsideBlock(const Pool& p)
{
    return p.tls == TLS_OUT_OF_INDEXES || TlsGetValue(p.tls) != nullptr;
}

// Hands out the job's next block (under the lock); the job leaves the queue with its last.
int TakeBlock(Pool& p, Job* job)
{
    const int block = job->next++;
    ++job->running;
    if (job->next == job->blocks) {
        Job** at = &p.head;
        Job* previous = nullptr;
        while (*at != job) {
            previous = *at;
            at = &(*at)->link;
        }
        *at = job->link;
        if (p.tail == job)
            p.tail = previous;
        job->link = nullptr;
    }
    return block;
}

// Marks a block finished (under the lock) and wakes the callers when it was the job's last.
void FinishBlock(Pool& p, Job* job)
{
    if (--job->running == 0 && job->next == job->blocks)
        WakeAllConditionVariable(&p.done);
}

DWORD WINAPI WorkerMain(LPVOID param)
{
    Pool& p = ThePool();
    const uint32_t generation = uint32_t(uintptr_t(param));
    TlsSetValue(p.tls, reinterpret_cast<void*>(1));
    AcquireSRWLockExclusive(&p.lock);
    while (p.generation == generation) {
        Job* job = p.head;
        if (!job) {
            SleepConditionVariableSRW(&p.work, &p.lock, INFINITE, 0);
            continue;
        }
        const int block = TakeBlock(p, job);
        ReleaseSRWLockExclusive(&p.lock);
        job->task(job->context, block);
        AcquireSRWLockExclusive(&p.lock);
        FinishBlock(p, job);
    }
    ReleaseSRWLockExclusive(&p.lock);
    return 0;
}

// The processors this process may run on, when the system says (0 otherwise).
int AllowedProcessors()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 0;
    return __builtin_popcountll(uint64_t(process));
}

// Starts the workers on first use (under the lock): the framework's processor count, limited to
// the processors the process may run on (more threads would only take turns), less the
// caller, at most 7. Workers that cannot be started are done without.
void StartWorkers(Pool& p)
{
    if (p.started || p.final)
        return;
    p.started = true;
    int processors = XFrameworkConfig::Get().processorCount;
    if (const int allowed = AllowedProcessors())
        processors = std::min(processors, allowed);
    const int wanted = std::clamp(processors, 1, XPOOL_MAX_THREADS) - 1;
    p.handleCount = 0;
    for (int i = 0; i < wanted; ++i) {
        HANDLE h = CreateThread(nullptr, 0, WorkerMain,
                                reinterpret_cast<LPVOID>(uintptr_t(p.generation)), 0, nullptr);
        if (h)
            p.handles[p.handleCount++] = h;
    }
    p.threads = 1 + p.handleCount;
}

void RunInline(int blocks, XBlockTask task, void* context)
{
    for (int i = 0; i < blocks; ++i)
        task(context, i);
}

}  // namespace

void XRunBlocks(int blocks, XBlockTask task, void* context)
{
    if (blocks <= 0 || !task)
        return;
    if (XBlockRunner runner = g_runner.load(std::memory_order_acquire)) {
        runner(blocks, task, context);
        return;
    }
    Pool& p = ThePool();
    if (blocks == 1 || InsideBlock(p)) {
        RunInline(blocks, task, context);
        return;
    }
    Job job;
    job.task = task;
    job.context = context;
    job.blocks = blocks;
    AcquireSRWLockExclusive(&p.lock);
    StartWorkers(p);
    if (p.threads == 1) {
        ReleaseSRWLockExclusive(&p.lock);
        RunInline(blocks, task, context);
        return;
    }
    if (p.tail)
        p.tail->link = &job;
    else
        p.head = &job;
    p.tail = &job;
    WakeAllConditionVariable(&p.work);
    // The caller takes blocks of its own job until none is left, then waits for the running.
    TlsSetValue(p.tls, reinterpret_cast<void*>(1));
    while (job.next < job.blocks) {
        const int block = TakeBlock(p, &job);
        ReleaseSRWLockExclusive(&p.lock);
        task(context, block);
        AcquireSRWLockExclusive(&p.lock);
        FinishBlock(p, &job);
    }
    while (job.running > 0)
        SleepConditionVariableSRW(&p.done, &p.lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&p.lock);
    TlsSetValue(p.tls, nullptr);
}

bool XPoolWorthIt(int blocks, int64_t pixels)
{
    return blocks > 1 && pixels >= g_minPixels.load(std::memory_order_relaxed);
}

int64_t XPoolMinPixels()
{
    return g_minPixels.load(std::memory_order_relaxed);
}

void XSetPoolMinPixels(int64_t pixels)
{
    g_minPixels.store(pixels < 0 ? XPOOL_MIN_PIXELS : pixels, std::memory_order_relaxed);
}

int XPoolThreads()
{
    Pool& p = ThePool();
    if (InsideBlock(p))
        return 1;
    AcquireSRWLockExclusive(&p.lock);
    StartWorkers(p);
    const int threads = p.threads;
    ReleaseSRWLockExclusive(&p.lock);
    return threads;
}

void XSetBlockRunner(XBlockRunner runner)
{
    g_runner.store(runner, std::memory_order_release);
}

void XStopWorkerPool(bool wait, bool final)
{
    Pool& p = ThePool();
    HANDLE handles[kMaxWorkers];
    int count = 0;
    AcquireSRWLockExclusive(&p.lock);
    if (final)
        p.final = true;
    if (p.started) {
        ++p.generation;
        p.started = false;
        p.threads = 1;
        count = p.handleCount;
        std::copy(p.handles, p.handles + count, handles);
        p.handleCount = 0;
        WakeAllConditionVariable(&p.work);
    }
    ReleaseSRWLockExclusive(&p.lock);
    // A worker cannot wait for itself (a block that releases the framework).
    if (wait && count > 0 && !InsideBlock(p))
        WaitForMultipleObjects(DWORD(count), handles, TRUE, INFINITE);
    for (int i = 0; i < count; ++i)
        CloseHandle(handles[i]);
}
