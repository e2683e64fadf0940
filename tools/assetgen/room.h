// The demo's room: a stone hall that fills the light volume map's extent.
//
// The nave holds the fire's pedestal (its top at y = 0 under the flame at
// (0, 0, -512)) and a low basin for the smoke (rim at y = -400 around
// (0, -400, 768)). On the -x side an arcade wall with two tiers of arched
// openings separates the nave from an aisle whose ceiling is a gallery
// floor; on the +x side a row of columns carries ceiling beams that span the
// nave. Pilasters stand against the walls. Batches: 0 floor, 1 brick walls,
// 2 stone.
#pragma once

#include "scene_mesh.h"

enum { ROOM_FLOOR_BATCH = 0, ROOM_BRICK_BATCH = 1, ROOM_STONE_BATCH = 2, ROOM_BATCH_COUNT = 3 };

// The hall's inner faces.
constexpr float ROOM_HALF_X = 984.0f, ROOM_HALF_Z = 984.0f;
constexpr float ROOM_FLOOR_Y = -500.0f, ROOM_CEILING_Y = 500.0f;

// Builds the room into a mesh of ROOM_BATCH_COUNT batches.
void buildRoom(SceneMesh &mesh);

// Whether p lies in the room's air at least `margin` from every solid part,
// judged from the layout's own numbers (not from the triangles), so tests
// can pick points in the open space and check the triangles against them.
// Curved and slanted parts are judged by their bounding boxes or cylinders,
// so a few open points near them count as solid, never the other way round.
bool roomIsOpen(const vec3 &p, float margin);
