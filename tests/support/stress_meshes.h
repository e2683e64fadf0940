// Models that are hard on a BSP build, for tests and benchmarks: a closed
// convex body (every triangle sees all the others on one side, so no plane
// of the model divides it) and a stack of parallel triangles (with no
// balance cost every plane choice peels off one triangle).
// Header only, so benchmarks can use it too.
#pragma once

#include <cmath>
#include <vector>

#include "room_mesh.h"

// A closed sphere of radius 500 about the origin, cut into `slices` around
// the y axis and `stacks` from pole to pole: 2 * slices * (stacks - 1)
// triangles, every front facing inwards. (32, 16) gives 960, (46, 23) 2,024
// and (64, 32) 3,968.
inline std::vector<RoomTriangle> makeClosedSphere(int slices, int stacks) {
    std::vector<RoomTriangle> out;
    const float radius = 500;
    auto at = [&](int slice, int stack) {
        const float a = 6.28318531f * float(slice % slices) / float(slices);
        const float b = 3.14159265f * float(stack) / float(stacks);
        return vec3(radius * std::sin(b) * std::cos(a), radius * std::cos(b), radius * std::sin(b) * std::sin(a));
    };
    const vec3 inwards(0, 0, 0);
    auto add = [&](const vec3 &a, const vec3 &b, const vec3 &c) {
        const vec3 centre = (a + b + c) * (1.0f / 3);
        room_mesh_detail::addTriangle(out, a, b, c, inwards - centre);
    };
    for (int i = 0; i < slices; i++) {
        add(at(0, 0), at(i, 1), at(i + 1, 1));
        for (int j = 1; j < stacks - 1; j++) {
            add(at(i, j), at(i, j + 1), at(i + 1, j + 1));
            add(at(i, j), at(i + 1, j + 1), at(i + 1, j));
        }
        add(at(0, stacks), at(i + 1, stacks - 1), at(i, stacks - 1));
    }
    return out;
}

// `count` equal triangles in the planes z = 0, 1, 2, ..., facing +z.
inline std::vector<RoomTriangle> makeParallelStack(int count) {
    std::vector<RoomTriangle> out;
    for (int i = 0; i < count; i++) {
        const float z = float(i);
        out.push_back({vec3(-100, -100, z), vec3(100, -100, z), vec3(0, 100, z)});
    }
    return out;
}
