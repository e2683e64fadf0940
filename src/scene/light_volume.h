// The light volume map: how much of the light each point of the room sees.
//
// A 128 x 64 x 128 grid of bytes over the room (16 world units per voxel,
// centred on the origin, x fastest, then y, then z). Each voxel centre is
// pushed 16 units out of the walls, then 100 segments run from it to points
// spread around the light; the byte is trunc(visible * 2.55), 2.55 being the
// single-precision constant widened to double, so 100 free segments give 254
// and 50 give 127. The segments are tested two-sided against the room's BSP
// tree and the answers are exactly the tree's, so the map is the same bytes
// on every run and for every thread count.
//
// The map is cached in a volume DDS file whose header's reserved words carry
// a stamp of what it was computed from (the tree, the light, the samples)
// and a checksum of its voxels; a cache that is not whole, not the map's
// size and format, stamped for something else or whose voxels do not match
// the checksum is refused, and the caller recomputes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "geometry/bsp_tree.h"
#include "image/image.h"
#include "utilities/random.h"
#include "utilities/vector_math.h"

// The grid: voxels along x, y and z, and the edge of one voxel in world
// units. The grid is centred on the origin; everything else about its place
// (the voxel centres, the shaders' scale) follows from these four.
constexpr int LIGHT_VOLUME_WIDTH = 128;
constexpr int LIGHT_VOLUME_HEIGHT = 64;
constexpr int LIGHT_VOLUME_DEPTH = 128;
constexpr float LIGHT_VOLUME_VOXEL_SIZE = 16.0f;
// Reciprocal of the grid's extent (2048 x 1024 x 2048 units): a world
// position w lies at w * scale + 0.5 in the map's texture coordinates.
const vec3 LIGHT_VOLUME_SCALE(1.0f / (LIGHT_VOLUME_WIDTH * LIGHT_VOLUME_VOXEL_SIZE),
                              1.0f / (LIGHT_VOLUME_HEIGHT * LIGHT_VOLUME_VOXEL_SIZE),
                              1.0f / (LIGHT_VOLUME_DEPTH * LIGHT_VOLUME_VOXEL_SIZE));
constexpr int LIGHT_VOLUME_SAMPLES = 100;
// Distance the voxel centres are pushed out of the walls.
constexpr float LIGHT_VOLUME_PUSH_RADIUS = 16.0f;
// A voxel centre is pushed again until it no longer moves, at most this
// many times: one pass may test a wall while the centre is still beside it
// (above the ceiling, say) and a later push of that pass move it onto the
// wall's face, where every segment would start on the wall's plane and
// count as behind it. Two or three passes settle every centre of a room.
constexpr int LIGHT_VOLUME_PUSH_PASSES = 8;

// The points around the light the segments end at, as offsets from it.
struct LightSamples {
    vec3 offsets[LIGHT_VOLUME_SAMPLES];
};

// Draws the samples from the process-wide generator: three draws scaled to
// [-1, 1] each, kept only outside the unit sphere (the cube's corners), then
// scaled by (30, 60, 30); repeated until 100 are kept, in that order.
void drawLightSamples(LightSamples &out);
// The same rule drawing from `sequence`.
void drawLightSamples(LightSamples &out, RandomSequence &sequence);

// The centre of voxel (x, y, z) before it is pushed out of the walls.
vec3 lightVolumeVoxelCentre(int x, int y, int z);

// Where the segments of voxel (x, y, z) start: its centre pushed out of the
// walls by LIGHT_VOLUME_PUSH_RADIUS, pass after pass until it stays put (at
// most LIGHT_VOLUME_PUSH_PASSES passes).
vec3 lightVolumeSamplePoint(const BspTree &bsp, int x, int y, int z);

// The byte stored for `visible` free segments out of 100.
unsigned char lightVolumeByte(int visible);

// A stamp of everything the map depends on: the tree's planes and
// triangles, the light position and the samples.
uint64_t lightVolumeStamp(const BspTree &bsp, const vec3 &lightPos, const LightSamples &s);

// The largest tree the map is computed for: nodes, and triangles with the
// spanning copies, in the tree's layout. The fast query keeps about a
// kilobyte per node at most, so this bounds it near 1 GB; a bigger tree
// would take more memory (and hours) than a start can spend.
constexpr size_t LIGHT_VOLUME_MAX_NODES = 1000000;
constexpr size_t LIGHT_VOLUME_MAX_TRIANGLES = 2000000;

// Whether the map can be computed for this tree (at most maxNodes nodes and
// maxTriangles triangles in its layout); if not, `why` says why.
bool lightVolumeFits(const BspTree &bsp, std::string &why, size_t maxNodes = LIGHT_VOLUME_MAX_NODES,
                     size_t maxTriangles = LIGHT_VOLUME_MAX_TRIANGLES);

// Computes the map into `out` (an Image3D of FORMAT_I8 without mipmaps).
// Blocking: `threads` workers (0 = one per hardware thread) share the grid
// out while the calling thread calls `progress` with the fraction done at
// least every 1/20 s (and with 1 at the end). When `progress` returns false
// the computation stops, `out` is left untouched and the result is false.
// An empty `progress` is never called. A tree that lightVolumeFits refuses
// gives false at once.
bool computeLightVolume(const BspTree &bsp, const vec3 &lightPos, const LightSamples &s, Image3D &out,
                        unsigned threads, const std::function<bool(float)> &progress);

// Reads the cached map. False (and `out` untouched) unless the file is a
// regular file holding a whole volume DDS of 128 x 64 x 128 FORMAT_I8 with
// one level, stamped with `stamp`, whose voxels match the checksum beside
// the stamp; the caller then recomputes it. `refusal`, when given, receives
// why a cache that is there was refused (words that follow "it is refused:
// "), and stays empty when there is no cache at all.
bool loadLightVolumeCache(const char *file, uint64_t stamp, Image3D &out, std::string *refusal = nullptr);

// Writes the map with its stamp and the checksum of its voxels, in full or
// not at all (a temporary file renamed over the target). False, with errno
// at the reason, when the map is not 128 x 64 x 128 FORMAT_I8 (EINVAL) or
// the file cannot be written.
bool saveLightVolumeCache(const char *file, uint64_t stamp, const Image3D &map);
