// The flying saucer: a lathed hull (lower hull, rim, upper hull, dome) about
// 80 units across, centred on the origin with its axis along y.
//
// Rule: one batch of indexed triangles with position and texture
// coordinates only (the program computes the normals), wound so the outside
// faces are front faces. u runs once around the hull, v from the bottom
// centre (0) up the profile to the dome's top (1); the texture is laid out in
// bands along v (see SAUCER_BAND_* for where each part starts).
#pragma once

class Model;

// Where each part of the profile begins in v.
constexpr float SAUCER_BAND_RIM = 0.36f;
constexpr float SAUCER_BAND_UPPER = 0.46f;
constexpr float SAUCER_BAND_DOME = 0.76f;

// Adds the saucer's batch to model.
void buildSaucer(Model &model);
