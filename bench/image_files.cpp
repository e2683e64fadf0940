// Image file speed: a 2048 x 2048 colour picture loaded through loadImage
// from PNG and JPEG against the bare library decode of the same file (our
// overhead), and TGA, BMP and PCX loads and saves against the floor of
// reading the same file with fread or writing the same number of bytes with
// fwrite. Both sides of each comparison allocate alike: a new buffer from
// malloc for every load, the same one being handed back each time. Large
// TGA, BMP and PCX files are read on several threads; the OneThread
// figures are the same loads held to the calling thread. Loads are timed
// by the wall clock.
#include "bench_picture.h"
#include "image/image.h"
#include "utilities/job_pool.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

namespace {

const int kSize = 2048;

// The test picture, saved in every format the benchmarks read.
struct Files {
    std::string dir;
    std::vector<unsigned char> pixels;
    Files() {
        dir = (std::filesystem::temp_directory_path() / "tarvo-bench-image-files").string();
        std::filesystem::create_directories(dir);
        unsigned seed = 1;
        pixels = makeBenchPicture(kSize, seed);
        Image image;
        image.loadFromMemory(pixels.data(), kSize, kSize, FORMAT_RGB8, false, false);
        for (const char *ext : {"png", "jpg", "tga", "bmp", "pcx"}) image.saveImage(path(ext).c_str(), true, 90);
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string path(const char *ext) const { return dir + "/picture." + ext; }
};

const Files &files() {
    static Files f;
    return f;
}

void loadThroughLoadImage(benchmark::State &state, const char *ext) {
    std::string name = files().path(ext);
    for (auto _ : state) {
        Image image;
        if (!image.loadImage(name.c_str(), true, MIPMAPS_NONE)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.getPixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}

void loadOnOneThread(benchmark::State &state, const char *ext) {
    JobPool::process().setThreadCap(1);
    loadThroughLoadImage(state, ext);
    JobPool::process().setThreadCap(0);
}

void BM_LoadImage_PNG(benchmark::State &state) { loadThroughLoadImage(state, "png"); }
void BM_LoadImage_JPEG(benchmark::State &state) { loadThroughLoadImage(state, "jpg"); }
void BM_LoadImage_TGA(benchmark::State &state) { loadThroughLoadImage(state, "tga"); }
void BM_LoadImage_BMP(benchmark::State &state) { loadThroughLoadImage(state, "bmp"); }
void BM_LoadImage_PCX(benchmark::State &state) { loadThroughLoadImage(state, "pcx"); }
void BM_LoadImage_TGA_OneThread(benchmark::State &state) { loadOnOneThread(state, "tga"); }
void BM_LoadImage_BMP_OneThread(benchmark::State &state) { loadOnOneThread(state, "bmp"); }
void BM_LoadImage_PCX_OneThread(benchmark::State &state) { loadOnOneThread(state, "pcx"); }

// The bare libpng decode: whole image into row pointers, nothing else. Like
// the loader, it decodes into a new buffer from malloc each time.
void BM_BareLibpng(benchmark::State &state) {
    std::string name = files().path("png");
    for (auto _ : state) {
        unsigned char *buffer = static_cast<unsigned char *>(std::malloc(size_t(kSize) * kSize * 3));
        std::vector<png_bytep> rows(kSize);
        for (int y = 0; y < kSize; y++) rows[y] = buffer + size_t(y) * kSize * 3;
        std::FILE *f = std::fopen(name.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, f);
        png_read_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}

// The bare libjpeg decode: scanlines straight into a new buffer from
// malloc, as the loader's.
void BM_BareLibjpeg(benchmark::State &state) {
    std::string name = files().path("jpg");
    for (auto _ : state) {
        unsigned char *buffer = static_cast<unsigned char *>(std::malloc(size_t(kSize) * kSize * 3));
        std::FILE *f = std::fopen(name.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = buffer + size_t(cinfo.output_scanline) * kSize * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}

// Floor for the loads: opening the file, measuring it and reading all of
// its bytes with one fread into a new buffer from malloc, which is what a
// loader allocates too (the buffer is not cleared, as the loaders' is not).
void freadFloor(benchmark::State &state, const char *ext) {
    std::string name = files().path(ext);
    for (auto _ : state) {
        std::FILE *f = std::fopen(name.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        size_t size = size_t(std::ftell(f));
        std::fseek(f, 0, SEEK_SET);
        unsigned char *buffer = static_cast<unsigned char *>(std::malloc(size));
        size_t got = std::fread(buffer, 1, size, f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}
void BM_Fread_TGA(benchmark::State &state) { freadFloor(state, "tga"); }
void BM_Fread_BMP(benchmark::State &state) { freadFloor(state, "bmp"); }
void BM_Fread_PCX(benchmark::State &state) { freadFloor(state, "pcx"); }

// Floor for the in-memory part of a load: one copy of the pixels.
void BM_Memcpy(benchmark::State &state) {
    const std::vector<unsigned char> &source = files().pixels;
    for (auto _ : state) {
        unsigned char *copy = static_cast<unsigned char *>(std::malloc(source.size()));
        std::memcpy(copy, source.data(), source.size());
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}

void saveThroughSaveImage(benchmark::State &state, const char *ext) {
    Image image;
    image.loadFromMemory(const_cast<unsigned char *>(files().pixels.data()), kSize, kSize, FORMAT_RGB8, false, false);
    std::string name = files().dir + "/saved." + ext;
    for (auto _ : state) {
        if (!image.saveImage(name.c_str(), true, 90)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}
void BM_SaveImage_TGA(benchmark::State &state) { saveThroughSaveImage(state, "tga"); }
void BM_SaveImage_BMP(benchmark::State &state) { saveThroughSaveImage(state, "bmp"); }
void BM_SaveImage_PCX(benchmark::State &state) { saveThroughSaveImage(state, "pcx"); }

// Floor for the saves: writing the picture's bytes to a new file and
// renaming it over the target, as the writers do.
void BM_Fwrite(benchmark::State &state) {
    const std::vector<unsigned char> &pixels = files().pixels;
    std::string name = files().dir + "/floor.raw", temporary = name + ".tmp";
    for (auto _ : state) {
        std::FILE *f = std::fopen(temporary.c_str(), "wb");
        std::fwrite(pixels.data(), 1, pixels.size(), f);
        std::fclose(f);
        std::rename(temporary.c_str(), name.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}

}  // namespace

BENCHMARK(BM_LoadImage_PNG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadImage_JPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each load right before its floor, so that the two meet the same load of
// the machine.
BENCHMARK(BM_LoadImage_TGA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadImage_TGA_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fread_TGA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadImage_BMP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadImage_BMP_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fread_BMP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadImage_PCX)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadImage_PCX_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fread_PCX)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveImage_TGA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveImage_BMP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveImage_PCX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fwrite)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
