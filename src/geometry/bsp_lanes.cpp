#include "geometry/bsp_lanes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

bool processorHas(BspLanes lanes) {
#if defined(TARVO_BSP_LANES_X86)
    switch (lanes) {
        case BspLanes::Scalar: return true;
        case BspLanes::Avx2: return __builtin_cpu_supports("avx2");
        case BspLanes::Avx512: return __builtin_cpu_supports("avx512f");
    }
    return false;
#else
    return lanes == BspLanes::Scalar;
#endif
}

const bsp_lanes::Kernels *kernelsOf(BspLanes lanes) {
    switch (lanes) {
        case BspLanes::Scalar: return nullptr;
        case BspLanes::Avx2: return bsp_lanes::avx2Kernels();
        case BspLanes::Avx512: return bsp_lanes::avx512Kernels();
    }
    return nullptr;
}

// The default path: the widest, except that Windows builds start on AVX2.
// There the AVX-512 kernels, though they agree with the others, ran the
// light map slower than even the scalar tests (measured under Wine), while
// AVX2 ran it in half the scalar time; AVX-512 is still there to force.
BspLanes widest() {
#if !defined(_WIN32)
    if (bspLanesAvailable(BspLanes::Avx512)) return BspLanes::Avx512;
#endif
    if (bspLanesAvailable(BspLanes::Avx2)) return BspLanes::Avx2;
    return BspLanes::Scalar;
}

// The path first used: the environment's choice when it names an available
// one, else the widest.
BspLanes initial() {
    const char *wanted = std::getenv("TARVO_BSP_LANES");
    if (wanted != nullptr) {
        for (BspLanes lanes : {BspLanes::Scalar, BspLanes::Avx2, BspLanes::Avx512}) {
            if (std::strcmp(wanted, bspLanesName(lanes)) == 0 && bspLanesAvailable(lanes)) return lanes;
        }
    }
    return widest();
}

std::atomic<int> &chosen() {
    static std::atomic<int> lanes{int(initial())};
    return lanes;
}

}  // namespace

const char *bspLanesName(BspLanes lanes) {
    switch (lanes) {
        case BspLanes::Scalar: return "scalar";
        case BspLanes::Avx2: return "avx2";
        case BspLanes::Avx512: return "avx512";
    }
    return "?";
}

bool bspLanesAvailable(BspLanes lanes) {
    return (lanes == BspLanes::Scalar || kernelsOf(lanes) != nullptr) && processorHas(lanes);
}

BspLanes bspLanes() { return BspLanes(chosen().load(std::memory_order_relaxed)); }

bool bspForceLanes(BspLanes lanes) {
    if (!bspLanesAvailable(lanes)) return false;
    chosen().store(int(lanes), std::memory_order_relaxed);
    return true;
}

const bsp_lanes::Kernels *bsp_lanes::current() { return kernelsOf(bspLanes()); }
