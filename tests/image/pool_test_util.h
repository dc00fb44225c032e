// The worker pool's threshold lowered for the life of an object, so that pictures of test size
// go to the pool.
#pragma once
#include <cstdint>

#include "image/worker_pool.h"

// Pixels of work from which the tests' calls use the pool.
constexpr int64_t kTestPoolPixels = 40000;

class LowPoolThreshold {
public:
    LowPoolThreshold() { XSetPoolMinPixels(kTestPoolPixels); }
    ~LowPoolThreshold() { XSetPoolMinPixels(-1); }
    LowPoolThreshold(const LowPoolThreshold&) = delete;
    LowPoolThreshold& operator=(const LowPoolThreshold&) = delete;
};
