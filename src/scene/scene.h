// The demo scene's rules that need no graphics context: the fixed places
// and numbers of the scene, the saucer's motion, the corona's fade and the
// collision tree of the room.
#pragma once

#include "utilities/vector_math.h"

class BspTree;
class Model;
class ParticleSystem;
class Path;

// Where the light stands, where the flame and the smoke rise and where the
// camera starts (world units).
const vec3 SCENE_LIGHT_POS(0, 150, -512);
const vec3 SCENE_START_POS(430, -160, 0);
constexpr float SCENE_START_WY = 2.43f;
// The camera is a sphere of this radius: it stops this far in front of walls.
constexpr float CAMERA_RADIUS = 42.0f;

// The saucer's model matrix at `time`: translate(path at time) * R, with R
// the noise wobble rotateZXY(noise1(t), 30 noise1(-0.3 t), noise1(t + 13.41)).
// A path without keys (or with fewer than three floats per key) keeps the
// saucer at the origin.
mat4 saucerTransform(const Path &path, float time);
// The upper-left 3 x 3 of m, row by row (the saucer's normal matrix).
void upperLeft3x3(const mat4 &m, float out[9]);

// The corona's visibility after a frame of frameTime seconds: falling to 1 %
// in a second while the light is hidden, rising by 5 per second (a fifth of
// a second to full) while it is seen, never above 1.
float nextCoronaFade(float fade, bool hidden, float frameTime);

// The camera's move from `from` towards `to` as a sphere of `radius` among
// the tree's walls: the move is cut into equal steps no longer than the
// radius and the sphere is pushed out of the walls after each step, so no
// speed carries it through a wall (one step and one push when the move is
// shorter than the radius). A move longer than CAMERA_MAX_STEPS radii is
// shortened to that length; a target that is not finite leaves the sphere
// where it was, pushed.
vec3 moveSphere(const BspTree &bsp, const vec3 &from, const vec3 &to, float radius);
constexpr int CAMERA_MAX_STEPS = 1024;

// Whether the fire is drawn before the smoke: the two blended systems go
// farther first, judged by the distance from the camera to each emitter.
bool fireIsFarther(const vec3 &camera, const vec3 &fireEmitter, const vec3 &smokeEmitter);

// How many windows' worth of pixels the system's camera-facing sprites
// cover: each sprite is a square of half-edge `size` facing the camera, so
// it lies at one view depth; projected with `projection` it is clipped to
// the window and its area taken over the window's. Sprites on or behind the
// near plane (view depth below `zNear`) count nothing. Overlaps count once
// per sprite: this is the blending work, not the area seen.
float spriteCoverage(const ParticleSystem &system, const mat4 &modelView, const mat4 &projection, float zNear);

// Adds every triangle of the model's batches (16- or 32-bit indexed
// triangles, position as the first three floats of each vertex) to the tree
// with tag 0, skipping triangles whose indices lie outside their batch, and
// builds it with the costs split 3, balance 1, coplanar 2. Returns how many
// triangles have a corner that is not a finite number: when there is one,
// the tree is left empty (a room with such walls cannot be used at all: its
// walls would have holes to walk and shine through).
unsigned int buildCollisionTree(const Model &model, BspTree &bsp);
