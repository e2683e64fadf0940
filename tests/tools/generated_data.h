// The data tree as assetgen writes it (the build's own, build/<x>/data), and
// the room's triangles read back from it through the program's own readers.
// Header only: the data tests are the only users.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "geometry/batch.h"
#include "geometry/batch_triangles.h"
#include "geometry/bsp_tree.h"
#include "geometry/model.h"
#include "utilities/vector_math.h"

struct SceneTriangle {
    vec3 p, q, r;
    vec3 front;  // unit cross(Q - P, R - P)
    int batch;
};

// The room as the demo reads it: every batch's triangles, in order, and the
// BSP tree built from them with the demo's costs, each tagged with its
// position in `triangles`.
struct LoadedRoom {
    Model model;
    std::vector<SceneTriangle> triangles;
    BspTree bsp;
    double buildSeconds = 0;
};


// Runs assetgen into `folder`; true when it succeeded.
inline bool runAssetgenInto(const std::string &folder) {
    const std::string command = "'" + std::string(TARVO_BUILD_DIR) + "/bin/assetgen' '" + folder + "'";
    return std::system(command.c_str()) == 0;
}

// The build's own data tree, which the build makes with assetgen before it
// builds these tests ("" when it is missing).
inline const std::string &generatedData() {
    static const std::string out = [] {
        const std::string tree = std::string(TARVO_BUILD_DIR) + "/data";
        std::ifstream stamp(tree + "/assets.stamp");
        return stamp ? tree : std::string();
    }();
    return out;
}

namespace generated_data_detail {

inline LoadedRoom *loadRoom() {
    LoadedRoom *room = new LoadedRoom;
    if (generatedData().empty()) return room;
    room->model.loadFromFile((generatedData() + "/Models/Room/Map.kgeo").c_str());
    for (unsigned int b = 0; b < room->model.getBatchCount(); b++) {
        const Batch &batch = *room->model.getBatch(b);
        forEachBatchTriangle(batch, [&](const vec3 &p, const vec3 &q, const vec3 &r, uint32_t) {
            room->triangles.push_back({p, q, r, normalize(cross(q - p, r - p)), int(b)});
        });
    }
    for (size_t i = 0; i < room->triangles.size(); i++) {
        const SceneTriangle &t = room->triangles[i];
        room->bsp.addTriangle(t.p, t.q, t.r, int(i));
    }
    const auto start = std::chrono::steady_clock::now();
    room->bsp.build(3, 1, 2);
    room->buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return room;
}

inline vec3 closestOnSegment(const vec3 &p, const vec3 &a, const vec3 &b) {
    const vec3 ab = b - a;
    float t = dot(p - a, ab) / dot(ab, ab);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return a + ab * t;
}

}  // namespace generated_data_detail

inline const LoadedRoom &loadedRoom() {
    static const std::unique_ptr<LoadedRoom> room(generated_data_detail::loadRoom());
    return *room;
}

// The distance from p to the nearest point of a triangle.
inline float distanceToTriangle(const vec3 &p, const SceneTriangle &t) {
    const vec3 n = t.front;
    const float d = dot(p - t.p, n);
    const vec3 onPlane = p - n * d;
    const vec3 corners[3] = {t.p, t.q, t.r};
    bool inside = true;
    for (int e = 0; e < 3; e++) {
        const vec3 &a = corners[e], &b = corners[(e + 1) % 3];
        if (dot(cross(b - a, onPlane - a), n) < 0) inside = false;
    }
    if (inside) return std::fabs(d);
    float best = INFINITY;
    for (int e = 0; e < 3; e++) best = std::fmin(best, length(p - generated_data_detail::closestOnSegment(p, corners[e], corners[(e + 1) % 3])));
    return best;
}

// The smallest distance from p to any of the room's triangles.
inline float distanceToRoom(const LoadedRoom &room, const vec3 &p) {
    float best = INFINITY;
    for (const SceneTriangle &t : room.triangles) best = std::fmin(best, distanceToTriangle(p, t));
    return best;
}

inline std::vector<unsigned char> readFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
