#include "scene/scene.h"

#include <algorithm>
#include <cmath>

#include "scene/path.h"
#include "geometry/batch_triangles.h"
#include "geometry/bsp_tree.h"
#include "geometry/model.h"
#include "utilities/noise.h"

mat4 saucerTransform(const Path &path, float time) {
    float p[3] = {0, 0, 0};
    if (path.getKeySize() >= 3) path.evaluate(time, p, 0, 3);
    const mat4 rotation = rotateZXY(noise1(time), 30 * noise1(-0.3f * time), noise1(time + 13.41f));
    return translate(vec3(p[0], p[1], p[2])) * rotation;
}

void upperLeft3x3(const mat4 &m, float out[9]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) out[3 * r + c] = m(r, c);
    }
}

float nextCoronaFade(float fade, bool hidden, float frameTime) {
    if (hidden) return fade * std::pow(0.01f, frameTime);
    fade += 5 * frameTime;
    return fade > 1 ? 1.0f : fade;
}

vec3 moveSphere(const BspTree &bsp, const vec3 &from, const vec3 &to, float radius) {
    vec3 p = from;
    vec3 move = to - from;
    const float length = std::sqrt(dot(move, move));
    if (!std::isfinite(length)) {
        bsp.pushSphere(p, radius);
        return p;
    }
    const float longest = radius * CAMERA_MAX_STEPS;
    if (length > longest) move *= longest / length;
    int steps = 1;
    if (radius > 0 && length > radius) steps = std::min(CAMERA_MAX_STEPS, int(std::ceil(std::min(length, longest) / radius)));
    const vec3 step = move * (1.0f / float(steps));
    for (int i = 0; i < steps; i++) {
        p += step;
        bsp.pushSphere(p, radius);
    }
    return p;
}

bool fireIsFarther(const vec3 &camera, const vec3 &fireEmitter, const vec3 &smokeEmitter) {
    const vec3 toFire = fireEmitter - camera, toSmoke = smokeEmitter - camera;
    return dot(toFire, toFire) > dot(toSmoke, toSmoke);
}

unsigned int buildCollisionTree(const Model &model, BspTree &bsp) {
    unsigned int nonFinite = 0;
    for (unsigned int b = 0; b < model.getBatchCount(); b++) nonFinite += countNonFiniteBatchTriangles(*model.getBatch(b));
    if (nonFinite == 0) {
        for (unsigned int b = 0; b < model.getBatchCount(); b++) {
            const Batch &batch = *model.getBatch(b);
            if (batch.vertices != nullptr) addBatchTriangles(bsp, batch, 0);
        }
    }
    bsp.build(3, 1, 2);
    return nonFinite;
}
