// The lane kernels for AVX-512: 16 starts per instruction, 8 ends in
// double. Compiled with -mavx512f -ffp-contract=off (see CMakeLists.txt);
// run only where the processor has AVX-512F.
#include "geometry/bsp_lanes.h"

#if defined(TARVO_BSP_LANES_X86)
#include <immintrin.h>

#include <cstring>

namespace {
namespace avx512 {

struct L {
    static constexpr int N = 16;
    typedef float F __attribute__((vector_size(64)));
    typedef int32_t I __attribute__((vector_size(64)));
    typedef double D __attribute__((vector_size(64)));
    typedef int64_t Q __attribute__((vector_size(64)));
    // Each start has two 64-bit words of ends, so reaching handles four starts per vector, and
    // foldPairs turns the 8 lane bits into 4: binary 00000110 becomes 0011.
    static constexpr int ND = 8;
    // AVX-512F alone has no instruction that gathers 32-bit sign bits into a mask, so a signed
    // compare with zero does it: an all-ones lane is -1 and sets its bit.
    static unsigned bits(I m) { return _mm512_cmplt_epi32_mask(__m512i(m), _mm512_setzero_si512()); }
    static unsigned bits(Q m) { return _mm512_cmplt_epi64_mask(__m512i(m), _mm512_setzero_si512()); }
    // The compare yields a 16-bit mask directly; widened to unsigned, its upper bits are zero,
    // which clears those of insideLanes' starting ~0u.
    static unsigned ge(F a, F b) { return _mm512_cmp_ps_mask(__m512(a), __m512(b), _CMP_GE_OQ); }
    static unsigned gt(F a, F b) { return _mm512_cmp_ps_mask(__m512(a), __m512(b), _CMP_GT_OQ); }
    static unsigned le(F a, F b) { return _mm512_cmp_ps_mask(__m512(a), __m512(b), _CMP_LE_OQ); }
    // crossingHits groups lanes by grid cell with this; the lane that supplied the cell always
    // matches itself, so its loop ends.
    static unsigned equal(I a, I b) { return _mm512_cmpeq_epi32_mask(__m512i(a), __m512i(b)); }
    static unsigned lt(F a, F b) { return _mm512_cmp_ps_mask(__m512(a), __m512(b), _CMP_LT_OQ); }
    static unsigned eq(F a, F b) { return _mm512_cmp_ps_mask(__m512(a), __m512(b), _CMP_EQ_OQ); }
};

#include "geometry/bsp_lanes_kernels.h"

const bsp_lanes::Kernels kKernels = {kernels::crossingHits<L>, kernels::pyramidsHold<L>, kernels::clusterMisses<L>,
                                      kernels::planeSides<L>,   kernels::reaching<L>,
                                      kernels::endsOfStarts<L>, kernels::leafHits<L>,
                                      kernels::pushSpheres<L>};

}  // namespace avx512
}  // namespace

const bsp_lanes::Kernels *bsp_lanes::avx512Kernels() { return &avx512::kKernels; }
#else
// With a null table, BspQuery runs its scalar loops.
const bsp_lanes::Kernels *bsp_lanes::avx512Kernels() { return nullptr; }
#endif
