// The light volume cache on POSIX systems: places that are no regular file
// at the cache's name, and a write that fails says why.
#include "scene/light_volume.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "support/scratch_dir.h"

namespace {

constexpr uint64_t kStamp = 0x0123456789abcdefull;

void makeMap(Image3D &map) {
    const size_t size = size_t(LIGHT_VOLUME_WIDTH) * LIGHT_VOLUME_HEIGHT * LIGHT_VOLUME_DEPTH;
    unsigned char *pixels = static_cast<unsigned char *>(std::malloc(size));
    for (size_t i = 0; i < size; i++) pixels[i] = static_cast<unsigned char>(i * 13);
    map.loadFromMemory(pixels, LIGHT_VOLUME_WIDTH, LIGHT_VOLUME_HEIGHT, LIGHT_VOLUME_DEPTH, FORMAT_I8, true, false);
}

}  // namespace

class LightVolumeCachePosix : public ScratchDirTest {};

// A FIFO without a writer would block the open for ever (the start of the
// program before any window); a device would be read without end.
TEST_F(LightVolumeCachePosix, AFifoOrADeviceIsRefusedAtOnce) {
    const std::string fifo = path("lightMap.dds");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &name : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        Image3D out;
        std::string refusal;
        EXPECT_FALSE(loadLightVolumeCache(name.c_str(), kStamp, out, &refusal));
        EXPECT_EQ(refusal, "it is not a regular file");
        EXPECT_EQ(out.getPixels(), nullptr);
    }
    // Writing replaces the FIFO with the map.
    Image3D map, back;
    makeMap(map);
    ASSERT_TRUE(saveLightVolumeCache(fifo.c_str(), kStamp, map));
    EXPECT_TRUE(loadLightVolumeCache(fifo.c_str(), kStamp, back));
}

// A file size limit stands in for a full disk: the failure leaves its
// reason in errno for the line that reports it, and nothing behind.
TEST_F(LightVolumeCachePosix, AFailedWriteLeavesItsReason) {
    Image3D map;
    makeMap(map);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    errno = 0;
    const bool written = saveLightVolumeCache(path("lightMap.dds").c_str(), kStamp, map);
    const int reason = errno;
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, EFBIG);
    EXPECT_TRUE(entries().empty());

    Image3D flat;
    unsigned char *one = static_cast<unsigned char *>(std::malloc(1));
    flat.loadFromMemory(one, 1, 1, 1, FORMAT_I8, true, false);
    errno = 0;
    EXPECT_FALSE(saveLightVolumeCache(path("lightMap.dds").c_str(), kStamp, flat));
    EXPECT_EQ(errno, EINVAL);
}
