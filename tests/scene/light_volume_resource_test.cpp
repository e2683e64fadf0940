// The light volume map as a resource of the scene: computed once however
// often it is asked for (a new window asks again), also when its cache
// cannot be written; read from the cache without computing; a cancel stops
// the computation, writes nothing and lets a later request start again.
#include "scene/light_volume_resource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "geometry/bsp_tree.h"
#include "support/scratch_dir.h"

namespace {

const vec3 kLight(0, 150, -512);

// An empty room sees the light everywhere: the quickest map to compute.
class LightVolumeResourceTest : public ScratchDirTest {
protected:
    LightVolumeResourceTest() {
        empty.build(3, 1, 2);
        RandomSequence sequence;
        drawLightSamples(samples, sequence);
    }

    static LightVolumeResource::State waitForTheEnd(LightVolumeResource &resource) {
        LightVolumeResource::State state;
        while ((state = resource.wait(1.0)) == LightVolumeResource::State::computing) {
        }
        return state;
    }

    static size_t bytesOtherThan(const Image3D &map, unsigned char value) {
        size_t n = 0;
        for (size_t i = 0; i < size_t(128) * 64 * 128; i++) n += map.getPixels()[i] != value;
        return n;
    }

    BspTree empty;
    LightSamples samples;
};

TEST_F(LightVolumeResourceTest, IsComputedOnceForEveryRequestEvenWhenTheCacheCannotBeWritten) {
    // The cache's folder does not exist: every write fails.
    const std::string cache = path("no such folder/lightMap.dds");
    LightVolumeResource resource;
    EXPECT_EQ(resource.state(), LightVolumeResource::State::empty);
    EXPECT_EQ(resource.request(empty, kLight, samples, cache.c_str()), LightVolumeResource::State::computing);
    // A window made while it computes asks again: the same computation.
    EXPECT_EQ(resource.request(empty, kLight, samples, cache.c_str()), LightVolumeResource::State::computing);
    ASSERT_EQ(waitForTheEnd(resource), LightVolumeResource::State::ready);
    EXPECT_FALSE(resource.cacheWritten());
    EXPECT_FALSE(resource.readFromCache());
    // And a window made afterwards finds it ready.
    EXPECT_EQ(resource.request(empty, kLight, samples, cache.c_str()), LightVolumeResource::State::ready);
    EXPECT_EQ(resource.computations(), 1u);
    EXPECT_EQ(bytesOtherThan(resource.image(), 254), 0u);

    Image3D *copy = resource.copyForTexture();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getPixels(), resource.image().getPixels());
    EXPECT_EQ(bytesOtherThan(*copy, 254), 0u);
    delete copy;
}

TEST_F(LightVolumeResourceTest, ACancelWritesNothingAndTheNextRequestComputesAndCachesIt) {
    const std::string cache = path("lightMap.dds");
    {
        LightVolumeResource resource;
        ASSERT_EQ(resource.request(empty, kLight, samples, cache.c_str()), LightVolumeResource::State::computing);
        EXPECT_EQ(resource.copyForTexture(), nullptr);
        resource.cancel();
        EXPECT_EQ(resource.state(), LightVolumeResource::State::empty);
        EXPECT_TRUE(entries().empty()) << "a cancelled map leaves no cache and no temporary file";

        EXPECT_EQ(resource.request(empty, kLight, samples, cache.c_str()), LightVolumeResource::State::computing);
        ASSERT_EQ(waitForTheEnd(resource), LightVolumeResource::State::ready);
        EXPECT_TRUE(resource.cacheWritten());
        EXPECT_EQ(resource.computations(), 2u);
    }
    // The next process reads it.
    LightVolumeResource next;
    EXPECT_EQ(next.request(empty, kLight, samples, cache.c_str()), LightVolumeResource::State::ready);
    EXPECT_TRUE(next.readFromCache());
    EXPECT_EQ(next.computations(), 0u);
    EXPECT_EQ(bytesOtherThan(next.image(), 254), 0u);
}

TEST_F(LightVolumeResourceTest, GoingAwayWhileComputingStopsAndJoinsTheThread) {
    // A hang here, or a report from the sanitizers, is the fault.
    auto resource = std::make_unique<LightVolumeResource>();
    ASSERT_EQ(resource->request(empty, kLight, samples, path("lightMap.dds").c_str()),
              LightVolumeResource::State::computing);
    resource.reset();
    EXPECT_TRUE(entries().empty());
}

}  // namespace
