// What the job pool's wait before sleeping costs and saves. A worker that
// runs out of work looks for the next job for a while (spinning) before it
// sleeps; the spin saves the wake-up when jobs come close together (a PCX
// read is two jobs in a row, a level's textures many reads in a row) and
// burns CPU when they do not. Both sides are measured here, for several
// spins side by side in one run, repetitions interleaved:
//
//   back to back: 2048 x 2048 TGA, BMP and PCX reads and a DXT1 decompression
//                 of the same size, one after the other, as a level's textures
//   with gaps:    the same with 2 ms of work on the calling thread between two
//                 of them (as the texture upload between two reads)
//
// Each line gives the median wall time and the median CPU time of the whole
// process (every thread) per image, in milliseconds.
//
//   bench_job_pool [--repeat N] [--spins a,b,...]   (spins in microseconds)
#include "bench_picture.h"
#include "image/image.h"
#include "utilities/job_pool.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int kSize = 2048;

double processCpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Keeps the calling thread busy (not asleep) for `seconds`, as an upload would.
void busyFor(double seconds) {
    const double until = now() + seconds;
    volatile unsigned sink = 0;
    while (now() < until) {
        for (int i = 0; i < 1000; i++) sink = sink + unsigned(i);
    }
}

struct Pictures {
    std::string dir;
    std::vector<unsigned char> blocks;
    Pictures() {
        dir = (std::filesystem::temp_directory_path() / "tarvo-bench-job-pool").string();
        std::filesystem::create_directories(dir);
        unsigned seed = 1;
        std::vector<unsigned char> pixels = makeBenchPicture(kSize, seed);
        Image image;
        image.loadFromMemory(pixels.data(), kSize, kSize, FORMAT_RGB8, false, false);
        for (const char *ext : {"tga", "bmp", "pcx"}) image.saveImage(path(ext).c_str(), true, 90);
        blocks.resize(size_t(kSize / 4) * (kSize / 4) * 8);
        for (unsigned char &b : blocks) {
            seed = seed * 1103515245u + 12345u;
            b = (unsigned char)(seed >> 16);
        }
    }
    ~Pictures() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string path(const char *ext) const { return dir + "/picture." + ext; }
};

// One round: the four pictures; returns how many were made.
int round(const Pictures &pictures, double gap) {
    int made = 0;
    for (const char *ext : {"tga", "bmp", "pcx"}) {
        Image image;
        if (!image.loadImage(pictures.path(ext).c_str(), true, MIPMAPS_NONE)) {
            std::fprintf(stderr, "bench_job_pool: cannot read %s\n", pictures.path(ext).c_str());
            std::exit(1);
        }
        made++;
        if (gap > 0) busyFor(gap);
    }
    Image dxt;
    unsigned char *copy = static_cast<unsigned char *>(std::malloc(pictures.blocks.size()));
    std::memcpy(copy, pictures.blocks.data(), pictures.blocks.size());
    dxt.loadFromMemory(copy, kSize, kSize, FORMAT_DXT1, true, false);
    dxt.decompress(true);
    made++;
    if (gap > 0) busyFor(gap);
    return made;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    int repeat = 15;
    std::vector<long> spins = {0, 20, 50, 200, 1000, 2000};
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--spins") == 0 && i + 1 < argc) {
            spins.clear();
            for (char *s = std::strtok(argv[++i], ","); s != nullptr; s = std::strtok(nullptr, ",")) spins.push_back(std::atol(s));
        } else {
            std::fprintf(stderr, "usage: bench_job_pool [--repeat N] [--spins a,b,...]\n");
            return 2;
        }
    }
    const Pictures pictures;
    JobPool &pool = JobPool::process();
    std::printf("job pool: %u threads at most; %d repetitions, interleaved\n", pool.threadLimit(), repeat);
    for (const double gap : {0.0, 0.002}) {
        std::vector<std::vector<double>> wall(spins.size()), cpu(spins.size());
        for (int r = 0; r < repeat + 1; r++) {
            for (size_t s = 0; s < spins.size(); s++) {
                pool.setWaits(std::chrono::microseconds(spins[s]), JobPool::DEFAULT_IDLE);
                const double cpu0 = processCpuSeconds(), wall0 = now();
                const int made = round(pictures, gap);
                const double gaps = made * gap;
                const double w = (now() - wall0 - gaps) / made, c = (processCpuSeconds() - cpu0 - gaps) / made;
                if (r == 0) continue;  // the first round starts the threads and warms the caches
                wall[s].push_back(w);
                cpu[s].push_back(c);
            }
        }
        std::printf("%s (the gaps' own time taken out):\n", gap > 0 ? "with 2 ms gaps" : "back to back");
        for (size_t s = 0; s < spins.size(); s++) {
            std::printf("  spin %5ld us: %7.2f ms wall, %7.2f ms CPU per image\n", spins[s], 1e3 * median(wall[s]),
                        1e3 * median(cpu[s]));
        }
    }
    return 0;
}
