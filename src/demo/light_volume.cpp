// TEMPORARY stand-in; replaced at merge.
#include "demo/light_volume.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "utilities/random.h"

// Builds a 128 x 64 x 128 map of how much of a scattered light each point in the room sees. The
// offsets drawn here come first, since computeLightVolume() adds each of them to the light
// position and tests the line to it against the BSP tree. The finished map goes into an Image3D,
// which the cache functions read and write as DDS.
void drawLightSamples(LightSamples &out) {
    int n = 0;
    while (n < 100) {
        float r1 = float(randomInt()), r2 = float(randomInt()), r3 = float(randomInt());
        vec3 v = vec3(r1, r2, r3) * (2.0f / 32767.0f) - 1.0f;
        if (dot(v, v) < 1) continue;
        out.offsets[n++] = v * vec3(30, 60, 30);
    }
}
uint64_t lightVolumeStamp(const BspTree &, const vec3 &, const LightSamples &) { return 1; }
bool computeLightVolume(const BspTree &bsp, const vec3 &lightPos, const LightSamples &s, Image3D &out,
                        unsigned, const std::function<bool(float)> &progress) {
    unsigned char *data = static_cast<unsigned char *>(std::malloc(128 * 64 * 128));
    unsigned char *d = data;
    auto last = std::chrono::steady_clock::now();
    for (int z = 0; z < 128; z++) {
        for (int y = 0; y < 64; y++) {
            for (int x = 0; x < 128; x++) {
                // Cell centres lie 16 units apart around the origin: x = 0 gives -1016 and x = 127
                // gives 1016.
                vec3 p = vec3(x - 63.5f, y - 31.5f, z - 63.5f) * 16.0f;
                bsp.pushSphere(p, 16);
                int visible = 0;
                for (int i = 0; i < 100; i++) {
                    if (!bsp.intersects(p, lightPos + s.offsets[i])) visible++;
                }
                *d++ = (unsigned char)(int)(visible * 2.55f);
            }
        }
        auto now = std::chrono::steady_clock::now();
        if (now - last > std::chrono::milliseconds(50)) {
            last = now;
            // A false answer abandons the map and leaves `out` untouched.
            if (!progress(z / 128.0f)) {
                std::free(data);
                return false;
            }
        }
    }
    out.loadFromMemory(data, 128, 64, 128, FORMAT_I8, true, false);
    return true;
}
bool loadLightVolumeCache(const char *file, uint64_t, Image3D &out) { return out.loadDDS(file, false); }
bool saveLightVolumeCache(const char *file, uint64_t, const Image3D &map) { return map.saveDDS(file); }
