// Image library core: the mipmap box filter against a memcpy of the same
// bytes, resampling, normal maps, and block decompression against
// libsquish's decoder of the same blocks, one thread against one thread and
// threaded against threaded.
#include "image/image.h"
#include "utilities/job_pool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef TARVO_HAVE_SQUISH
#include <squish.h>
#endif
#ifdef TARVO_HAVE_OPENMP
#include <omp.h>
#endif

namespace {

std::vector<unsigned char> pattern(size_t n) {
    std::vector<unsigned char> v(n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; i++) {
        // Smooth content with some noise, like a photograph.
        seed = seed * 1664525u + 1013904223u;
        v[i] = (unsigned char)((i / 4 % 2048) / 8 + (i / 8192) / 8 + (seed >> 29));
    }
    return v;
}

void adopt(Image &image, const std::vector<unsigned char> &bytes, int w, int h, FORMAT format) {
    void *p = std::malloc(bytes.size());
    std::memcpy(p, bytes.data(), bytes.size());
    image.loadFromMemory(p, w, h, format, true, false);
}

// Blocks of a 1024x1024 picture in `format`.
std::vector<unsigned char> blocksOf(FORMAT format) {
    const int n = 1024;
    const size_t blockBytes = format == FORMAT_DXT1 ? 8 : 16;
    std::vector<unsigned char> blocks(size_t(n / 4) * (n / 4) * blockBytes);
#ifdef TARVO_HAVE_SQUISH
    std::vector<unsigned char> rgba = pattern(size_t(n) * n * 4);
    squish::CompressImage(rgba.data(), n, n, blocks.data(),
                          (format == FORMAT_DXT1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit);
#else
    blocks = pattern(blocks.size());
#endif
    return blocks;
}

void BM_MemcpyFloor2048RGBA8(benchmark::State &state) {
    const size_t size = size_t(2048) * 2048 * 4;
    std::vector<unsigned char> src = pattern(size), dst(size);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_MemcpyFloor2048RGBA8)->Unit(benchmark::kMillisecond);

void createMipMaps2048(benchmark::State &state, FORMAT format) {
    const size_t size = size_t(2048) * 2048 * getBytesPerPixel(format);
    Image image;
    adopt(image, pattern(size), 2048, 2048, format);
    image.createMipMaps();  // the chain exists from here on: each run refilters it in place
    for (auto _ : state) {
        image.createMipMaps();
        benchmark::DoNotOptimize(image.getPixels());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
void BM_CreateMipMaps2048RGBA8(benchmark::State &state) { createMipMaps2048(state, FORMAT_RGBA8); }
void BM_CreateMipMaps2048RGB8(benchmark::State &state) { createMipMaps2048(state, FORMAT_RGB8); }
BENCHMARK(BM_CreateMipMaps2048RGBA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateMipMaps2048RGB8)->Unit(benchmark::kMillisecond);

void BM_ResizeBilinear1000To1024(benchmark::State &state) {
    const std::vector<unsigned char> src = pattern(size_t(1000) * 1000 * 3);
    for (auto _ : state) {
        state.PauseTiming();
        Image image;
        adopt(image, src, 1000, 1000, FORMAT_RGB8);
        state.ResumeTiming();
        image.resize(1024, 1024, RESIZE_BILINEAR);
        benchmark::DoNotOptimize(image.getPixels());
    }
}
BENCHMARK(BM_ResizeBilinear1000To1024)->Unit(benchmark::kMillisecond);

void BM_ToNormalMap1024(benchmark::State &state) {
    const std::vector<unsigned char> src = pattern(size_t(1024) * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        Image image;
        adopt(image, src, 1024, 1024, FORMAT_I8);
        state.ResumeTiming();
        image.toNormalMap(true, false);
        benchmark::DoNotOptimize(image.getPixels());
    }
}
BENCHMARK(BM_ToNormalMap1024)->Unit(benchmark::kMillisecond);

// Decompression of 1024 x 1024 DXT1 and DXT5, ours against libsquish's
// DecompressImage of the same blocks, both on one thread and on as many as
// each uses by default (ours: large levels are shared out over the cores;
// libsquish: an OpenMP loop over every core). Both sides allocate a fresh
// output buffer inside the timed loop (ours inside decompress, libsquish's
// caller with malloc); libsquish always writes four bytes a pixel, ours
// three for DXT1. Wall time is the figure to compare: the CPU time counts
// the calling thread only.
void decompressOurs(benchmark::State &state, FORMAT format, unsigned threads) {
    const std::vector<unsigned char> blocks = blocksOf(format);
    JobPool::process().setThreadCap(threads);
    for (auto _ : state) {
        state.PauseTiming();
        Image image;
        adopt(image, blocks, 1024, 1024, format);
        state.ResumeTiming();
        image.decompress(true);
        benchmark::DoNotOptimize(image.getPixels());
    }
    JobPool::process().setThreadCap(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 1024);
}
void BM_DecompressDXT1_1024_OneThread(benchmark::State &state) { decompressOurs(state, FORMAT_DXT1, 1); }
void BM_DecompressDXT5_1024_OneThread(benchmark::State &state) { decompressOurs(state, FORMAT_DXT5, 1); }
void BM_DecompressDXT1_1024_Threads(benchmark::State &state) { decompressOurs(state, FORMAT_DXT1, 0); }
void BM_DecompressDXT5_1024_Threads(benchmark::State &state) { decompressOurs(state, FORMAT_DXT5, 0); }
BENCHMARK(BM_DecompressDXT1_1024_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecompressDXT5_1024_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecompressDXT1_1024_Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecompressDXT5_1024_Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef TARVO_HAVE_SQUISH
// `threads` 0: libsquish's default, every core (unless OMP_NUM_THREADS
// says otherwise).
void decompressSquish(benchmark::State &state, FORMAT format, int threads) {
    const std::vector<unsigned char> blocks = blocksOf(format);
#ifdef TARVO_HAVE_OPENMP
    omp_set_num_threads(threads > 0 ? threads : omp_get_num_procs());
#else
    if (threads > 0) {
        state.SkipWithError("built without OpenMP: cannot set libsquish's thread count");
        return;
    }
#endif
    for (auto _ : state) {
        unsigned char *rgba = static_cast<unsigned char *>(std::malloc(size_t(1024) * 1024 * 4));
        squish::DecompressImage(rgba, 1024, 1024, blocks.data(), format == FORMAT_DXT1 ? squish::kDxt1 : squish::kDxt5);
        benchmark::DoNotOptimize(rgba);
        std::free(rgba);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 1024);
}
void BM_SquishDecompressDXT1_1024_OneThread(benchmark::State &state) { decompressSquish(state, FORMAT_DXT1, 1); }
void BM_SquishDecompressDXT5_1024_OneThread(benchmark::State &state) { decompressSquish(state, FORMAT_DXT5, 1); }
void BM_SquishDecompressDXT1_1024_Threads(benchmark::State &state) { decompressSquish(state, FORMAT_DXT1, 0); }
void BM_SquishDecompressDXT5_1024_Threads(benchmark::State &state) { decompressSquish(state, FORMAT_DXT5, 0); }
BENCHMARK(BM_SquishDecompressDXT1_1024_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SquishDecompressDXT5_1024_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SquishDecompressDXT1_1024_Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SquishDecompressDXT5_1024_Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
