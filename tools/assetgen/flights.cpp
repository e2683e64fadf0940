#include "flights.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "output_files.h"
#include "scene/path.h"

namespace {

// The saucer's loop: in front of the fire, round it high along the arcade,
// behind the column row in a slalom, along the front wall, low past the
// basin and back; heights between -330 and 300. Clear of every wall by the
// room's layout (the tests measure the whole curve).
const float SAUCER_KEYS[][3] = {
    {260, -20, -140},  {-80, 80, -230},   {-330, 180, -430}, {-340, 260, -760}, {-60, 320, -850},
    {300, 240, -820},  {470, 120, -500},  {790, -20, -480},  {790, -140, 0},    {470, -220, 20},
    {440, -260, 450},  {420, -180, 780},  {120, -80, 850},   {-200, -160, 820}, {-330, -260, 620},
    {-360, -330, 300}, {-260, -280, -60}, {80, -160, -100},
};

// The flythrough's waypoints, starting at the camera's start: towards the
// fire, round behind it, through a lower arch into the aisle and back out
// through another, past the basin, up under the beams and down again.
const float FLY_WAYPOINTS[][3] = {
    {430, -160, 0},     {280, -180, -280},  {260, -130, -700},  {-40, -140, -850},  {-330, -300, -800},
    {-530, -330, -800}, {-760, -320, -600}, {-780, -300, -150}, {-700, -320, 300},  {-530, -330, 400},
    {-330, -300, 470},  {-200, -150, 700},  {150, 80, 850},     {420, 260, 650},    {520, 100, 420},
    {500, -100, 220},
};

// A centripetal Catmull-Rom spline through a closed loop of points,
// evaluated by segment and fraction (no overshoot near tight turns).
vec3 loopSpline(const std::vector<vec3> &p, int segment, float f) {
    const int n = int(p.size());
    const vec3 &p0 = p[size_t(wrapIndex(segment - 1, n))], &p1 = p[size_t(wrapIndex(segment, n))];
    const vec3 &p2 = p[size_t(wrapIndex(segment + 1, n))], &p3 = p[size_t(wrapIndex(segment + 2, n))];
    const float t0 = 0;
    const float t1 = t0 + std::sqrt(length(p1 - p0));
    const float t2 = t1 + std::sqrt(length(p2 - p1));
    const float t3 = t2 + std::sqrt(length(p3 - p2));
    const float t = t1 + (t2 - t1) * f;
    const vec3 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
    const vec3 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
    const vec3 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
    const vec3 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
    const vec3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
    return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

// The loop sampled finely, with the arc length up to each sample, so it
// can be flown at an even speed.
struct Polyline {
    std::vector<vec3> points;
    std::vector<float> along;

    vec3 at(float s) const {
        const float total = along.back();
        s = std::fmod(std::fmod(s, total) + total, total);
        size_t lo = 0, hi = along.size() - 1;
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (along[mid] <= s) lo = mid; else hi = mid;
        }
        const float f = (s - along[lo]) / (along[hi] - along[lo]);
        return lerp(points[lo], points[hi], f);
    }
};

Polyline sampleLoop(const std::vector<vec3> &waypoints, int perSegment) {
    Polyline line;
    for (int s = 0; s < int(waypoints.size()); s++)
        for (int k = 0; k < perSegment; k++) line.points.push_back(loopSpline(waypoints, s, float(k) / float(perSegment)));
    line.points.push_back(line.points.front());
    line.along.push_back(0);
    for (size_t i = 1; i < line.points.size(); i++)
        line.along.push_back(line.along.back() + length(line.points[i] - line.points[i - 1]));
    return line;
}

}  // namespace

std::vector<vec3> saucerKeys() {
    std::vector<vec3> keys;
    for (const auto &k : SAUCER_KEYS) keys.push_back(vec3(k[0], k[1], k[2]));
    return keys;
}

namespace {

void pathOf(const std::vector<vec3> &keys, Path &path) {
    std::vector<float> values;
    for (const vec3 &k : keys) values.insert(values.end(), {k.x, k.y, k.z});
    path.set(values.data(), uint32_t(values.size()), 3);
}

}  // namespace

vec3 saucerPosition(const std::vector<vec3> &keys, float t) {
    Path path;
    pathOf(keys, path);
    float p[3];
    path.evaluate(t, p, 0, 3);
    return vec3(p[0], p[1], p[2]);
}

vec3 cameraForward(float wx, float wy) {
    // Row 2 of rotateZXY(-wx, -wy, 0), the view matrix's forward axis.
    return vec3(-std::cos(wx) * std::sin(wy), -std::sin(wx), std::cos(wx) * std::cos(wy));
}

std::vector<DemoFrame> flythroughFrames() {
    std::vector<vec3> waypoints;
    for (const auto &w : FLY_WAYPOINTS) waypoints.push_back(vec3(w[0], w[1], w[2]));
    const Polyline line = sampleLoop(waypoints, 64);
    const int count = FLYTHROUGH_RATE * FLYTHROUGH_SECONDS;
    const float total = line.along.back(), step = total / float(count);
    // The camera looks along the chord to a point a little ahead, averaged
    // over a short stretch, so turns swing the view smoothly.
    const float ahead = 0.8f * total / float(FLYTHROUGH_SECONDS);
    std::vector<DemoFrame> frames;
    float previousWy = 0;
    for (int i = 0; i < count; i++) {
        const float s = step * float(i);
        const vec3 position = line.at(s);
        vec3 look(0, 0, 0);
        for (int k = 1; k <= 8; k++) look += normalize(line.at(s + ahead * float(k) / 8.0f) - position);
        look = normalize(look);
        const float wx = -std::asin(look.y);
        float wy = std::atan2(-look.x, look.z);
        // Keep the heading continuous: no jump of 2 pi between frames.
        if (i > 0) {
            while (wy - previousWy > 3.14159265f) wy -= 6.2831853f;
            while (wy - previousWy < -3.14159265f) wy += 6.2831853f;
        }
        previousWy = wy;
        frames.push_back({position.x, position.y, position.z, wx, wy, 0.0f});
    }
    return frames;
}

bool writeFlights(const std::string &out, std::string &error) {
    Path saucer;
    pathOf(saucerKeys(), saucer);
    const std::vector<unsigned char> path = saucer.encode();
    const std::string pathFile = out + "/Demo/ufoPath.pth";
    if (!writeFileAtomically(pathFile, path.data(), path.size())) {
        error = "cannot write " + pathFile;
        return false;
    }
    const std::vector<unsigned char> demo = encodeDemoFrames(flythroughFrames());
    const std::string demoFile = out + "/Demo/flythrough.dem";
    if (!writeFileAtomically(demoFile, demo.data(), demo.size())) {
        error = "cannot write " + demoFile;
        return false;
    }
    return true;
}
