/*
 * Works out the demo's motion, visibility and drawing-order rules as plain functions of their
 * arguments, with no state kept between calls. The caller feeds results back in where a value
 * evolves, as with the corona's fade and the camera position. buildCollisionTree() prepares the
 * tree that moveSphere() later pushes the camera out of, so it has to run first.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cmath>

#include "scene/particle_system.h"
#include "scene/path.h"
#include "geometry/batch_triangles.h"
#include "geometry/bsp_tree.h"
#include "geometry/model.h"
#include "utilities/noise.h"

mat4 saucerTransform(const Path &path, float time) {
    float p[3] = {0, 0, 0};
    // Keys of one or two floats would move the saucer along some axes only, so they are not
    // evaluated at all.
    if (path.getKeySize() >= 3) path.evaluate(time, p, 0, 3);
    const mat4 rotation = rotateZXY(noise1(time), 30 * noise1(-0.3f * time), noise1(time + 13.41f));
    // The rotation applies first, so the saucer wobbles about its own origin and not the world's.
    return translate(vec3(p[0], p[1], p[2])) * rotation;
}

void upperLeft3x3(const mat4 &m, float out[9]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) out[3 * r + c] = m(r, c);
    }
}

float nextCoronaFade(float fade, bool hidden, float frameTime) {
    // The power makes the fall independent of the frame rate: two frames of half a second multiply
    // by 0.1 each, together 0.01.
    if (hidden) return fade * std::pow(0.01f, frameTime);
    fade += 5 * frameTime;
    return fade > 1 ? 1.0f : fade;
}

vec3 moveSphere(const BspTree &bsp, const vec3 &from, const vec3 &to, float radius) {
    vec3 p = from;
    vec3 move = to - from;
    const float length = std::sqrt(dot(move, move));
    // This also catches finite points so far apart that the squared length overflows.
    if (!std::isfinite(length)) {
        bsp.pushSphere(p, radius);
        return p;
    }
    const float longest = radius * CAMERA_MAX_STEPS;
    if (length > longest) move *= longest / length;
    int steps = 1;
    // With radius 42, a move of 100 gives ceil(2.38) = 3 steps of about 33.3. The length is capped
    // before the conversion so that the value fits an int.
    if (radius > 0 && length > radius) steps = std::min(CAMERA_MAX_STEPS, int(std::ceil(std::min(length, longest) / radius)));
    const vec3 step = move * (1.0f / float(steps));
    for (int i = 0; i < steps; i++) {
        p += step;
        // The next step continues from the pushed position, so the sphere can slide along a wall
        // and end away from `to`.
        bsp.pushSphere(p, radius);
    }
    return p;
}

bool fireIsFarther(const vec3 &camera, const vec3 &fireEmitter, const vec3 &smokeEmitter) {
    const vec3 toFire = fireEmitter - camera, toSmoke = smokeEmitter - camera;
    // Squared distances order the same way without a root; a tie returns false.
    return dot(toFire, toFire) > dot(toSmoke, toSmoke);
}

float spriteCoverage(const ParticleSystem &system, const mat4 &modelView, const mat4 &projection, float zNear) {
    // The part of [centre - extent, centre + extent] inside [-1, 1], over 2.
    const auto inside = [](float centre, float extent) {
        // Centre 0.9 with extent 0.3 is clipped to 0.6 to 1, which is 0.2 of the window's width.
        const float low = std::max(centre - extent, -1.0f), high = std::min(centre + extent, 1.0f);
        return high > low ? 0.5f * (high - low) : 0.0f;
    };
    const float *v = modelView.m, *p = projection.m;
    float windows = 0;
    for (unsigned int i = 0; i < system.getParticleCount(); i++) {
        const Particle &particle = system.getParticle(i);
        const vec3 &q = particle.pos;
        // View space; the demo's view looks along +z.
        const float x = v[0] * q.x + v[1] * q.y + v[2] * q.z + v[3];
        const float y = v[4] * q.x + v[5] * q.y + v[6] * q.z + v[7];
        const float z = v[8] * q.x + v[9] * q.y + v[10] * q.z + v[11];
        // Written as a negation so that a NaN depth is skipped as well.
        if (!(z > zNear)) continue;
        const float w = p[12] * x + p[13] * y + p[14] * z + p[15];
        if (!(w > 0)) continue;
        const float cx = (p[0] * x + p[1] * y + p[2] * z + p[3]) / w;
        const float cy = (p[4] * x + p[5] * y + p[6] * z + p[7]) / w;
        const float ex = std::fabs(p[0]) * particle.size / w, ey = std::fabs(p[5]) * particle.size / w;
        windows += inside(cx, ex) * inside(cy, ey);
    }
    return windows;
}

unsigned int buildCollisionTree(const Model &model, BspTree &bsp) {
    unsigned int nonFinite = 0;
    // All batches are counted before any triangle is added, since one bad corner anywhere must
    // keep the whole model out.
    for (unsigned int b = 0; b < model.getBatchCount(); b++) nonFinite += countNonFiniteBatchTriangles(*model.getBatch(b));
    if (nonFinite == 0) {
        for (unsigned int b = 0; b < model.getBatchCount(); b++) {
            const Batch &batch = *model.getBatch(b);
            if (batch.vertices != nullptr) addBatchTriangles(bsp, batch, 0);
        }
    }
    // Runs even when nothing was added, so the tree is built in either case.
    bsp.build(3, 1, 2);
    return nonFinite;
}
