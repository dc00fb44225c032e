// The image library's worker threads: one pool, started on the first parallel call and kept
// until the framework is released or the process ends, that runs the row blocks of the scaler,
// the blend-mode compositor and the blur.
//
// A call hands over its blocks and returns when every one is done; the calling thread does
// blocks too, so a call never waits for a block nobody has taken. A call made while the
// thread is running a block (from a worker, or from a caller's own block) runs all its
// blocks inline, on that thread. Calls from several threads at once share the workers.
#pragma once
#include <cstdint>

// The most threads a call can use (the workers plus the caller), and the fewest pixels of work
// a call must have before its blocks go to the workers: below that, waking them costs more
// than they save. Measured with bench/bitmap (its sweep of sizes) under Wine on 8 cores loaded
// by other work: blend mode 0, the cheapest parallel pass per pixel, gained from the workers
// from between 0.26 and 2 million pixels on in different runs (at 1 million one run was 1.6
// times slower); the threshold is the largest of those. On 2 cores of the same loaded machine
// the sweep gained only from 4 million pixels on.
constexpr int XPOOL_MAX_THREADS = 8;
constexpr int64_t XPOOL_MIN_PIXELS = 2000000;

// One block of a call's work: task(context, block) for block 0 .. blocks - 1.
using XBlockTask = void (*)(void* context, int block);
// What runs the blocks of a call; every block must have run when it returns.
using XBlockRunner = void (*)(int blocks, XBlockTask task, void* context);

// Runs task(context, i) once for every i in [0, blocks), on the workers and the calling thread,
// and returns when all have returned. One block, a thread that is inside a block already, or
// a pool without workers (one processor, or no thread could be started): all run inline.
void XRunBlocks(int blocks, XBlockTask task, void* context);

// XRunBlocks for a callable taking the block index.
template <class F>
void XRunBlocksOf(int blocks, const F& f)
{
    XRunBlocks(blocks, [](void* context, int block) { (*static_cast<const F*>(context))(block); },
               const_cast<void*>(static_cast<const void*>(&f)));
}

// Whether a call over pixels of work and a split into blocks should go to the workers: more
// than one block and at least XPoolMinPixels pixels.
bool XPoolWorthIt(int blocks, int64_t pixels);
// The threshold of XPoolWorthIt: XPOOL_MIN_PIXELS unless set.
int64_t XPoolMinPixels();
// Sets the threshold (tests and benchmarks use the pool at other sizes with it); a negative
// value restores XPOOL_MIN_PIXELS.
void XSetPoolMinPixels(int64_t pixels);

// The threads a call can use: the workers plus the caller (1 .. 8), from the framework's
// processor count limited to the processors the process may run on. Starts the pool when it
// is not running.
int XPoolThreads();

// Replaces what runs the blocks of XRunBlocks (the benchmarks put other ways of running them
// beside the pool); null restores the pool. Not for use while parallel calls are running.
void XSetBlockRunner(XBlockRunner runner);

// Ends the workers: each finishes the block it is doing; blocks not yet taken are done by
// their callers. When wait is set the call returns after the workers have ended. The next
// parallel call starts the pool again, unless final is set (the process is ending): then
// every later call runs inline.
void XStopWorkerPool(bool wait, bool final);
