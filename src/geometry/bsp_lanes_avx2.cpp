// The lane kernels for AVX2: 8 starts per instruction, 4 ends in double. Compiled with -mavx2 -ffp-contract=off (see
// CMakeLists.txt); run only where the processor has AVX2.
#include "geometry/bsp_lanes.h"

#if defined(TARVO_BSP_LANES_X86)
#include <immintrin.h>

#include <cstring>

namespace {
namespace avx2 {

// The compiler's vector types let the shared kernels use plain operators and index single lanes;
// casts to __m256 and its kin reinterpret the same 32 bytes and convert nothing.
struct L {
    static constexpr int N = 8;
    typedef float F __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(32)));
    typedef double D __attribute__((vector_size(32)));
    typedef int64_t Q __attribute__((vector_size(32)));
    static constexpr int ND = 4;
    // A true comparison lane is all ones, so its sign bit stands for it: lanes 0 and 3 true give
    // binary 1001, or 9.
    static unsigned bits(I m) { return unsigned(_mm256_movemask_ps(__m256(m))); }
    static unsigned bits(Q m) { return unsigned(_mm256_movemask_pd(__m256d(m))); }
    // The _OQ predicates are false for NaN, so a crossing point with a NaN coordinate fails
    // insideLanes instead of counting as a hit.
    static unsigned ge(F a, F b) { return unsigned(_mm256_movemask_ps(_mm256_cmp_ps(__m256(a), __m256(b), _CMP_GE_OQ))); }
    static unsigned gt(F a, F b) { return unsigned(_mm256_movemask_ps(_mm256_cmp_ps(__m256(a), __m256(b), _CMP_GT_OQ))); }
    static unsigned le(F a, F b) { return unsigned(_mm256_movemask_ps(_mm256_cmp_ps(__m256(a), __m256(b), _CMP_LE_OQ))); }
    static unsigned equal(I a, I b) { return bits(I(_mm256_cmpeq_epi32(__m256i(a), __m256i(b)))); }
    static unsigned lt(F a, F b) { return unsigned(_mm256_movemask_ps(_mm256_cmp_ps(__m256(a), __m256(b), _CMP_LT_OQ))); }
    // Lets pushSpheres stop a lane whose centre a pass left equal in x, y and z.
    static unsigned eq(F a, F b) { return unsigned(_mm256_movemask_ps(_mm256_cmp_ps(__m256(a), __m256(b), _CMP_EQ_OQ))); }
};

#include "geometry/bsp_lanes_kernels.h"

// Filled by position, so the order must follow bsp_lanes::Kernels.
const bsp_lanes::Kernels kKernels = {kernels::crossingHits<L>, kernels::pyramidsHold<L>, kernels::clusterMisses<L>,
                                      kernels::planeSides<L>,   kernels::reaching<L>,
                                      kernels::endsOfStarts<L>, kernels::leafHits<L>,
                                      kernels::pushSpheres<L>};

}  // namespace avx2
}  // namespace

const bsp_lanes::Kernels *bsp_lanes::avx2Kernels() { return &avx2::kKernels; }
#else
const bsp_lanes::Kernels *bsp_lanes::avx2Kernels() { return nullptr; }
#endif
