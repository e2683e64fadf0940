// TEMPORARY stand-in for the light volume unit that is being written
// elsewhere; replaced at merge.
#pragma once

#include <cstdint>
#include <functional>

#include "geometry/bsp_tree.h"
#include "image/image.h"
#include "utilities/vector_math.h"

struct LightSamples {
    vec3 offsets[100];
};
void drawLightSamples(LightSamples &out);
uint64_t lightVolumeStamp(const BspTree &bsp, const vec3 &lightPos, const LightSamples &s);
bool computeLightVolume(const BspTree &bsp, const vec3 &lightPos, const LightSamples &s, Image3D &out,
                        unsigned threads, const std::function<bool(float)> &progress);
bool loadLightVolumeCache(const char *file, uint64_t stamp, Image3D &out);
bool saveLightVolumeCache(const char *file, uint64_t stamp, const Image3D &map);
