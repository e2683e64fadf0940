// roomview: pictures of the generated room without a GPU, to look at the
// data. Casts one ray per pixel through the room's BSP tree from a camera
// placed with the program's conventions (position and the angles wx, wy),
// textures each hit with its batch's colour map (bilinear, level 0), tilts
// its normal by the batch's height map, and lights it from the scene's
// light with shadows from rays to a few points around the light.
//
//   roomview DATA OUT.png X Y Z WX WY [WIDTH HEIGHT]
//
// DATA is the data tree (the folder holding Models/ and Textures/).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/batch.h"
#include "geometry/bsp_tree.h"
#include "geometry/model.h"
#include "image/image.h"
#include "utilities/vector_math.h"

namespace {

const vec3 LIGHT_POS(0, 150, -512);
const vec3 LIGHT_COLOUR(1.0f, 0.78f, 0.5f);

struct Texture {
    Image image;
    bool ok = false;

    // Sets ok only when the picture ends up in one of the three formats that sample can read as
    // one byte per channel. With grey set, a picture in another format is first converted to a
    // single channel. Decompression comes before these checks because they look at the final
    // format.
    bool load(const std::string &path, bool grey) {
        if (!image.loadImage(path.c_str(), true, MIPMAPS_NONE)) return false;
        image.decompress(true);
        if (grey && image.getFormat() != FORMAT_I8 && !image.toGrayScale(true, false)) return false;
        ok = image.getFormat() == FORMAT_I8 || image.getFormat() == FORMAT_RGB8 || image.getFormat() == FORMAT_RGBA8;
        return ok;
    }

    // Bilinear, wrapping; channels in 0..1.
    vec3 sample(float u, float v) const {
        // A map that failed to load gives a plain light grey, so the room can still be drawn
        // without it.
        if (!ok) return vec3(0.7f, 0.7f, 0.7f);
        const int w = image.getWidth(), h = image.getHeight(), c = getChannelCount(image.getFormat());
        // Texel centres lie at half positions, hence the 0.5. With a width of 4, u = 0.125 gives x
        // = 0, exactly texel 0, while u = 0 gives x = -0.5, an even mix of texels -1 and 0.
        const float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
        const float fx = std::floor(x), fy = std::floor(y);
        const float ax = x - fx, ay = y - fy;
        vec3 sum(0, 0, 0);
        for (int dy = 0; dy < 2; dy++) {
            for (int dx = 0; dx < 2; dx++) {
                // In C++ the remainder of a negative number is not positive, so w is added and the
                // remainder taken again: for w = 4, -1 gives -1, then 3, the last texel of the
                // row.
                const int px = ((int(fx) + dx) % w + w) % w, py = ((int(fy) + dy) % h + h) % h;
                const unsigned char *t = image.getPixels() + (size_t(py) * size_t(w) + size_t(px)) * size_t(c);
                // A single channel is repeated in all three, which lets the height maps be read
                // through x. Alpha is ignored.
                const vec3 texel = c == 1 ? vec3(t[0], t[0], t[0]) : vec3(t[0], t[1], t[2]);
                // The four weights add up to 1, so a uniform area keeps its exact value.
                sum += texel * ((dx ? ax : 1 - ax) * (dy ? ay : 1 - ay));
            }
        }
        return sum * (1.0f / 255.0f);
    }
};

struct Hit {
    vec3 position, uvw;  // uvw: barycentric weights of the three corners
    int triangle;
};

struct Corner {
    vec3 position, tangent, binormal, normal;
    vec2 uv;
};

// A triangle's index in the triangles vector is also its tag in the BSP tree, which is how a hit
// finds its corners again. batch selects the maps.
struct Triangle {
    Corner c[3];
    int batch;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 8 && argc != 10) {
        std::fprintf(stderr, "usage: roomview DATA OUT.png X Y Z WX WY [WIDTH HEIGHT]\n");
        return 2;
    }
    const std::string data = argv[1];
    const vec3 eye(float(std::atof(argv[3])), float(std::atof(argv[4])), float(std::atof(argv[5])));
    const float wx = float(std::atof(argv[6])), wy = float(std::atof(argv[7]));
    // atoi gives 0 for text that is not a number, which the range check below rejects.
    const int width = argc == 10 ? std::atoi(argv[8]) : 640, height = argc == 10 ? std::atoi(argv[9]) : 480;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "roomview: bad picture size\n");
        return 2;
    }

    Model room;
    // Three batches are required because the map names below are listed by batch number, three of
    // each.
    if (!room.loadFromFile((data + "/Models/Room/Map.kgeo").c_str()) || room.getBatchCount() < 3) {
        std::fprintf(stderr, "roomview: cannot read %s/Models/Room/Map.kgeo\n", data.c_str());
        return 1;
    }
    std::vector<Triangle> triangles;
    BspTree bsp;
    for (unsigned int b = 0; b < room.getBatchCount(); b++) {
        const Batch &batch = *room.getBatch(b);
        // The corners are read as 14 floats, up to v[13], which takes 56 bytes. A batch with
        // smaller vertices is left out, since reading it would run into the next vertex.
        if (batch.vertexSize < 56) continue;
        // One or two indices left over at the end form no triangle and are dropped; a batch
        // without indices adds nothing.
        for (uint32_t i = 0; i + 2 < batch.nIndices; i += 3) {
            Triangle t;
            t.batch = int(b);
            // A single index past the vertices discards the whole triangle, before it reaches
            // either the tree or the vector.
            bool inside = true;
            for (int k = 0; k < 3; k++) {
                const uint32_t index = batch.getIndex(i + uint32_t(k));
                if (index >= batch.nVertices) {
                    inside = false;
                    break;
                }
                // The floats of a vertex are position 0 to 2, texture coordinates 3 and 4, tangent
                // 5 to 7, binormal 8 to 10 and normal 11 to 13. The initialiser follows the order
                // of Corner instead, so the texture coordinates come last.
                const float *v = reinterpret_cast<const float *>(batch.vertices + size_t(index) * batch.vertexSize);
                t.c[k] = {vec3(v[0], v[1], v[2]), vec3(v[5], v[6], v[7]), vec3(v[8], v[9], v[10]),
                          vec3(v[11], v[12], v[13]), vec2(v[3], v[4])};
            }
            if (!inside) continue;
            // The tag is the size before the push, which is the index the triangle is about to
            // get. The two calls must stay together and in this order.
            bsp.addTriangle(t.c[0].position, t.c[1].position, t.c[2].position, int(triangles.size()));
            triangles.push_back(t);
        }
    }
    // The tree is built once all triangles are in and before the first ray is cast.
    bsp.build(3, 1, 2);

    const char *colourNames[3] = {"floor.dds", "synbr05.dds", "stone34.dds"};
    const char *heightNames[3] = {"floorBump.png", "synbr01Bump.png", "stone34Bump.png"};
    Texture colour[3], heights[3];
    for (int i = 0; i < 3; i++) {
        // The results are ignored on purpose of the fallback: ok stays false, so a missing colour
        // map samples as grey and a missing height map leaves the normal untilted.
        colour[i].load(data + "/Textures/" + colourNames[i], false);
        heights[i].load(data + "/Textures/" + heightNames[i], true);
    }

    // The program's camera: rows of rotateZXY(-wx, -wy, 0) are its right,
    // up and forward axes; fov 1.5 across, aspect height / width.
    const mat4 view = rotateZXY(-wx, -wy, 0);
    const vec3 right(view(0, 0), view(0, 1), view(0, 2)), up(view(1, 0), view(1, 1), view(1, 2)),
        forward(view(2, 0), view(2, 1), view(2, 2));
    // Half of the 1.5 radian field of view. The vertical extent is this tangent times the aspect,
    // 0.75 for 640 x 480.
    const float t = std::tan(0.75f), aspect = float(height) / float(width);

    // Points around the light, spread over the box its samples reach.
    std::vector<vec3> lightPoints;
    // The three low bits of i pick the signs, giving the eight corners of a box: i = 5, binary
    // 101, gives +20, -40, +20.
    for (int i = 0; i < 8; i++)
        lightPoints.push_back(LIGHT_POS + vec3((i & 1) ? 20.f : -20.f, (i & 2) ? 40.f : -40.f, (i & 4) ? 20.f : -20.f));

    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
    for (int py = 0; py < height; py++) {
        for (int px = 0; px < width; px++) {
            // Rays pass through pixel centres. In a picture 640 wide, column 0 lies at -0.998 of
            // the half width and column 639 at +0.998. The next line flips the sign, because row 0
            // is the top.
            const float nx = (2.0f * (float(px) + 0.5f) / float(width) - 1.0f) * t;
            const float ny = (1.0f - 2.0f * (float(py) + 0.5f) / float(height)) * t * aspect;
            const vec3 dir = normalize(right * nx + up * ny + forward);
            vec3 hitPoint;
            int tag = -1;
            vec3 result(0, 0, 0);
            // The ray ends 6000 units from the eye. A pixel whose ray meets nothing by then keeps
            // the black result.
            if (bsp.intersects(eye, eye + dir * 6000.0f, &hitPoint, true, &tag) && tag >= 0) {
                const Triangle &tri = triangles[size_t(tag)];
                // Barycentric weights of the hit.
                const vec3 e1 = tri.c[1].position - tri.c[0].position, e2 = tri.c[2].position - tri.c[0].position;
                const vec3 n = cross(e1, e2);
                // Despite its name this is the squared length of the cross product. The dot
                // products below carry the same factor, so dividing by it leaves plain weights: a
                // hit on corner 1 has rel = e1, which gives b1 = 1, b2 = 0 and b0 = 0.
                const float area = dot(n, n);
                const vec3 rel = hitPoint - tri.c[0].position;
                const float b1 = dot(cross(rel, e2), n) / area, b2 = dot(cross(e1, rel), n) / area;
                const float b0 = 1 - b1 - b2;
                const vec2 uv = tri.c[0].uv * b0 + tri.c[1].uv * b1 + tri.c[2].uv * b2;
                // The first corner's normal, tangent and binormal serve the whole triangle; only
                // the texture coordinates are interpolated.
                const Corner &c0 = tri.c[0];
                // Batches after the third share its maps, which also keeps the index inside the
                // arrays of three.
                const int batch = std::min(tri.batch, 2);
                const vec3 albedo = colour[batch].sample(uv.x, uv.y);
                // Bump: the height's slope along u and v tilts the normal.
                vec3 normal = c0.normal;
                if (heights[batch].ok) {
                    // One texel in each direction. Where the height rises along u, hu is positive
                    // and the normal leans back against the tangent; on a flat stretch both
                    // differences are 0 and it keeps its direction. The factor 3 sets how strong
                    // the tilt is.
                    const float du = 1.0f / float(heights[batch].image.getWidth());
                    const float dv = 1.0f / float(heights[batch].image.getHeight());
                    const float h = heights[batch].sample(uv.x, uv.y).x;
                    const float hu = heights[batch].sample(uv.x + du, uv.y).x - h;
                    const float hv = heights[batch].sample(uv.x, uv.y + dv).x - h;
                    normal = normalize(c0.normal - c0.tangent * (hu * 3.0f) - c0.binormal * (hv * 3.0f));
                }
                const vec3 toLight = LIGHT_POS - hitPoint;
                const float distance = length(toLight);
                const vec3 l = toLight / distance;
                int visible = 0;
                // Starting half a unit off the surface keeps the shadow rays from hitting the
                // triangle they leave. The untilted normal is used because the offset concerns the
                // real surface, not the bumps.
                const vec3 from = hitPoint + c0.normal * 0.5f;
                // Each of the eight points counts if nothing stands in the way, so six clear rays
                // give a shadow factor of 0.75 and a soft edge.
                for (const vec3 &lp : lightPoints) visible += bsp.intersects(from, lp) ? 0 : 1;
                const float shadow = float(visible) / float(lightPoints.size());
                const float diffuse = std::max(0.0f, dot(normal, l));
                // The light falls to half at a distance of 900 and to a fifth at 1800.
                const float attenuation = 1.0f / (1.0f + distance * distance / (900.0f * 900.0f));
                // The constant term is outside the shadow factor, so surfaces the light does not
                // reach still show some colour.
                const vec3 lit = LIGHT_COLOUR * (diffuse * shadow * attenuation * 1.9f) + vec3(0.07f, 0.075f, 0.09f);
                result = albedo * lit;
            }
            unsigned char *out = &pixels[(size_t(py) * size_t(width) + size_t(px)) * 3];
            // Clamped before the cast, because converting a float too large for an unsigned char
            // is undefined. The lower end needs no clamp, as diffuse is never negative.
            out[0] = (unsigned char) std::min(255.0f, result.x * 255.0f);
            out[1] = (unsigned char) std::min(255.0f, result.y * 255.0f);
            out[2] = (unsigned char) std::min(255.0f, result.z * 255.0f);
        }
    }
    // The light itself, as a small glow where it shows.
    const vec3 rel = LIGHT_POS - eye;
    const float lz = dot(rel, forward);
    // A light behind the camera or closer than one unit is skipped, which also keeps lz clear of
    // zero for the divisions below. The ray then checks that the room does not hide it.
    if (lz > 1.0f && !bsp.intersects(eye, LIGHT_POS, nullptr, true)) {
        // The reverse of the ray setup: lz * t is half the width of the view at the light's depth.
        // A light straight ahead gives 0 in the ratio and lands at half the width, 320 of 640.
        const float sx = (dot(rel, right) / (lz * t) + 1.0f) * 0.5f * float(width);
        const float sy = (1.0f - dot(rel, up) / (lz * t * aspect)) * 0.5f * float(height);
        const float radius = 12.0f;
        for (int py = int(sy - radius); py <= int(sy + radius); py++) {
            for (int px = int(sx - radius); px <= int(sx + radius); px++) {
                // The light may sit near or beyond the border, so the part of its square outside
                // the picture is skipped.
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                const float d = std::hypot(float(px) - sx, float(py) - sy) / radius;
                if (d >= 1.0f) continue;
                // Falls smoothly from 1 at the centre through 0.5625 halfway out to 0 at the rim,
                // so the disc has no hard edge. It is added to the picture already drawn, and the
                // sum is clamped to 255.
                const float glow = (1 - d * d) * (1 - d * d);
                unsigned char *out = &pixels[(size_t(py) * size_t(width) + size_t(px)) * 3];
                const float add[3] = {255.0f, 200.0f, 120.0f};
                for (int k = 0; k < 3; k++) out[k] = (unsigned char) std::min(255.0f, out[k] + add[k] * glow);
            }
        }
    }
    Image picture;
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(pixels.size()));
    if (buffer == nullptr) return 1;
    std::copy(pixels.begin(), pixels.end(), buffer);
    picture.loadFromMemory(buffer, width, height, FORMAT_RGB8, true, false);
    if (!picture.savePNG(argv[2], true)) {
        std::fprintf(stderr, "roomview: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
