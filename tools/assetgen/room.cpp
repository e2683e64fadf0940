// The room's layout and its faces. Every part is described once by the
// numbers below; buildRoom makes its faces and roomIsOpen tells its solid.
#include "room.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;

// World units per texture repeat: 8 bricks of 32 x 16 units per brick
// repeat, 4 x 4 flagstones of 128 units per floor repeat, 256 units of
// stone blocks.
constexpr float BRICK_REPEAT = 256.0f;
constexpr float FLOOR_REPEAT = 512.0f;
constexpr float STONE_REPEAT = 256.0f;

// --- The arcade wall between nave and aisle --------------------------------
constexpr float ARCADE_NAVE_X = -500.0f;   // the face towards the nave
constexpr float ARCADE_AISLE_X = -560.0f;  // the face towards the aisle
constexpr float OPENING_HALF_WIDTH = 120.0f;
const float OPENING_CENTRES[] = {-800.0f, -400.0f, 0.0f, 400.0f, 800.0f};
constexpr float LOWER_SPRING_Y = -260.0f;  // lower openings: floor to a round arch
constexpr float UPPER_SILL_Y = 60.0f;      // upper openings: sill to a round arch
constexpr float UPPER_SPRING_Y = 200.0f;
constexpr int ARCH_SEGMENTS = 12;

// The gallery: a slab over the aisle, its top the gallery floor.
constexpr float GALLERY_BOTTOM_Y = -60.0f;
constexpr float GALLERY_TOP_Y = 0.0f;

// --- Columns and beams on the +x side ---------------------------------------
constexpr float COLUMN_X = 640.0f;
constexpr float BAY_CENTRES[] = {-750.0f, -250.0f, 250.0f, 750.0f};
constexpr float COLUMN_RADIUS = 50.0f;        // octagonal shaft, corner radius
constexpr float COLUMN_PLINTH_HALF = 75.0f;   // square plinth
constexpr float COLUMN_PLINTH_TOP_Y = -460.0f;
constexpr float COLUMN_BASE_TOP_Y = -430.0f;  // base: plinth to shaft, tapering
constexpr float COLUMN_BASE_RADIUS = 68.0f;
constexpr float CAPITAL_BOTTOM_Y = 370.0f;
constexpr float CAPITAL_RADIUS = 72.0f;
constexpr float BEAM_BOTTOM_Y = 420.0f;
constexpr float BEAM_HALF_WIDTH = 36.0f;

// Niches in the outer walls: round-arched recesses, raised off the floor.
constexpr float NICHE_HALF_WIDTH = 110.0f;
constexpr float NICHE_BOTTOM_Y = -330.0f;
constexpr float NICHE_SPRING_Y = 60.0f;
constexpr float NICHE_DEPTH = 36.0f;  // the backs stay inside the light volume map (|x|, |z| <= 1024)

// Joists: lighter timbers along z under the ceiling, across the beams.
const float JOIST_XS[] = {-380.0f, -190.0f, 190.0f, 380.0f, 820.0f};
constexpr float JOIST_BOTTOM_Y = 452.0f;
constexpr float JOIST_HALF_WIDTH = 16.0f;

// Pilasters: flat piers against the walls.
constexpr float PILASTER_DEPTH = 40.0f;
constexpr float PILASTER_HALF_WIDTH = 50.0f;
constexpr float END_PILASTER_XS[] = {-300.0f, 300.0f, 760.0f};  // on the walls at z = -1000 and 1000

// Stone bands along the outer walls: a skirting at the floor and a string
// course at gallery height, each a shallow ledge with a top and an underside.
struct Band {
    float bottomY, topY, depth;
};
constexpr Band WALL_BANDS[] = {{ROOM_FLOOR_Y, -476.0f, 14.0f}, {190.0f, 222.0f, 18.0f}};

// --- The fire's pedestal at (0, -512) ---------------------------------------
constexpr float FIRE_X = 0.0f, FIRE_Z = -512.0f;
constexpr float STEP1_HALF = 120.0f, STEP1_TOP_Y = -470.0f;
constexpr float STEP2_HALF = 88.0f, STEP2_TOP_Y = -440.0f;
constexpr float SHAFT_BASE_RADIUS = 46.0f;  // a moulding from the step to the shaft
constexpr float SHAFT_BASE_TOP_Y = -410.0f;
constexpr float SHAFT_RADIUS = 30.0f;
constexpr float BOWL_BOTTOM_Y = -80.0f;  // the shaft widens into the bowl from here
constexpr float BOWL_BAND_Y = -22.0f;    // and rises straight from here to the top
constexpr float BOWL_RADIUS = 52.0f;
constexpr float PEDESTAL_TOP_Y = 0.0f;

// --- The smoke's basin at (0, 768) ------------------------------------------
constexpr float BASIN_Z = 768.0f;
constexpr float BASIN_OUTER_RADIUS = 130.0f;
constexpr float BASIN_INNER_RADIUS = 100.0f;
constexpr float BASIN_RIM_Y = -400.0f;
constexpr float BASIN_BOTTOM_Y = -450.0f;

// Corner offsets of a regular polygon around the y axis with a flat side
// facing each axis when n is a multiple of 4.
std::vector<vec2> regularShape(int n, float radius) {
    std::vector<vec2> shape;
    for (int i = 0; i < n; i++) {
        const float a = 2 * PI * (float(i) + 0.5f) / float(n);
        shape.push_back(vec2(radius * std::cos(a), radius * std::sin(a)));
    }
    return shape;
}

std::vector<vec2> boxShape(float halfX, float halfZ) {
    return {vec2(-halfX, -halfZ), vec2(halfX, -halfZ), vec2(halfX, halfZ), vec2(-halfX, halfZ)};
}

// Bit i of a side mask leaves out the side from corner i to corner i + 1.
constexpr unsigned ALL_SIDES = 0;

struct Prism {
    vec2 centre;                // x, z of the axis
    std::vector<vec2> shape;    // corner offsets, in order around the axis
    float bottomY, topY;
    float bottomScale = 1.0f, topScale = 1.0f;  // the shape's size at each end
    bool inward = false;        // faces look towards the axis (a hollow)
    unsigned skipSides = ALL_SIDES;
    bool topCap = false, bottomCap = false;
};

vec3 corner(const Prism &p, size_t i, bool top) {
    const float s = top ? p.topScale : p.bottomScale;
    const vec2 &o = p.shape[i % p.shape.size()];
    return vec3(p.centre.x + s * o.x, top ? p.topY : p.bottomY, p.centre.y + s * o.y);
}

// The sides of a prism or frustum, texture u running on around it so blocks
// continue from side to side; its caps on request.
void addPrism(SceneMesh &mesh, int batch, const Prism &p, float repeat) {
    const size_t n = p.shape.size();
    float around = 0.0f;
    for (size_t i = 0; i < n; i++) {
        const vec3 a = corner(p, i, false), b = corner(p, i + 1, false);
        const vec3 c = corner(p, i + 1, true), d = corner(p, i, true);
        const float edge = length(b - a);
        if (!(p.skipSides & (1u << i))) {
            vec3 front = normalize(cross(b - a, d - a));
            const vec3 axisToFace = (a + b) * 0.5f - vec3(p.centre.x, (a.y + b.y) * 0.5f, p.centre.y);
            if ((dot(front, axisToFace) < 0) != p.inward) front = -front;
            TextureFrame frame = wallFrame(front, repeat, repeat);
            // u continues from the previous side whichever way the frame runs.
            const float sense = dot(b - a, frame.uAxis) > 0 ? 1.0f : -1.0f;
            frame.uOffset = sense * around / repeat - dot(a, frame.uAxis) / repeat;
            mesh.addQuad(batch, a, b, c, d, front, frame);
        }
        around += edge;
    }
    std::vector<vec3> top, bottom;
    for (size_t i = 0; i < n; i++) {
        top.push_back(corner(p, i, true));
        bottom.push_back(corner(p, i, false));
    }
    const float capSign = p.inward ? -1.0f : 1.0f;
    if (p.topCap) mesh.addPolygon(batch, top, vec3(0, capSign, 0), floorFrame(repeat, repeat));
    if (p.bottomCap) mesh.addPolygon(batch, bottom, vec3(0, -capSign, 0), floorFrame(repeat, repeat));
}

// A rectangle in a plane of constant x, y or z, given by two opposite
// corners, facing `front`.
void addRect(SceneMesh &mesh, int batch, const vec3 &lo, const vec3 &hi, const vec3 &front,
             const TextureFrame &frame) {
    vec3 a = lo, b, c = hi, d;
    if (lo.x == hi.x) {
        b = vec3(lo.x, lo.y, hi.z);
        d = vec3(lo.x, hi.y, lo.z);
    } else if (lo.y == hi.y) {
        b = vec3(hi.x, lo.y, lo.z);
        d = vec3(lo.x, lo.y, hi.z);
    } else {
        b = vec3(hi.x, lo.y, lo.z);
        d = vec3(lo.x, hi.y, lo.z);
    }
    mesh.addQuad(batch, a, b, c, d, front, frame);
}

// --- The hall ---------------------------------------------------------------

void addHall(SceneMesh &mesh) {
    const float X = ROOM_HALF_X, Z = ROOM_HALF_Z, F = ROOM_FLOOR_Y, C = ROOM_CEILING_Y;
    addRect(mesh, ROOM_FLOOR_BATCH, vec3(-X, F, -Z), vec3(X, F, Z), vec3(0, 1, 0), floorFrame(FLOOR_REPEAT, FLOOR_REPEAT));
    addRect(mesh, ROOM_STONE_BATCH, vec3(-X, C, -Z), vec3(X, C, Z), vec3(0, -1, 0), floorFrame(STONE_REPEAT, STONE_REPEAT));
    // The aisle's outer wall is plain; the other three have niches (addNiches).
    addRect(mesh, ROOM_BRICK_BATCH, vec3(-X, F, -Z), vec3(-X, C, Z), vec3(1, 0, 0),
            wallFrame(vec3(1, 0, 0), BRICK_REPEAT, BRICK_REPEAT));
}

// --- Walls with arched openings -------------------------------------------------

// A vertical wall plane: world point of wall coordinates (s, y) is
// origin + along * s + (0, y, 0); front is the side it shows.
struct WallPlane {
    vec3 origin, along, front;
    vec3 at(float s, float y) const { return origin + along * s + vec3(0, y, 0); }
    // The same wall seen from its other face, `depth` behind.
    WallPlane behind(float depth) const { return {origin - front * depth, along, -front}; }
};

// One row of openings on a wall: equal round-arched openings at `centres`
// (in s), each a stack of tiers from bottomY up to the arch springing at
// springY. Through the wall (an arcade) or a niche `depth` deep with a back.
struct ArchedWall {
    WallPlane plane;
    float s0, s1;                  // the wall's extent in s
    std::vector<float> centres;
    float halfWidth;
    std::vector<vec2> tiers;       // (bottomY, springY), from the lowest up
    float depth;
    bool niche;
};

// Points of a semicircular arch over [centre - r, centre + r] springing at
// springY, in (s, y), from the start side over the crown to the end side.
std::vector<vec2> archPoints(float centre, float halfWidth, float springY) {
    std::vector<vec2> points;
    for (int k = 0; k <= ARCH_SEGMENTS; k++) {
        const float a = PI * float(k) / float(ARCH_SEGMENTS);
        points.push_back(vec2(centre - halfWidth * std::cos(a), springY + halfWidth * std::sin(a)));
    }
    return points;
}

// One face of the wall: the piers between the openings in bands at every
// tier's levels, so they meet the openings' edges vertex to vertex; under a
// raised lowest tier the wall in one piece; over each arch the wall in
// vertical strips up to the next tier or the ceiling.
void addArchedFace(SceneMesh &mesh, const ArchedWall &w, const WallPlane &plane) {
    const TextureFrame frame = wallFrame(plane.front, BRICK_REPEAT, BRICK_REPEAT);
    auto quad = [&](float sa, float ya, float sb, float yb, float sc, float yc, float sd, float yd) {
        mesh.addQuad(ROOM_BRICK_BATCH, plane.at(sa, ya), plane.at(sb, yb), plane.at(sc, yc), plane.at(sd, yd),
                     plane.front, frame);
    };
    std::vector<float> bands = {ROOM_FLOOR_Y};
    for (const vec2 &t : w.tiers) {
        if (t.x > bands.back()) bands.push_back(t.x);
        bands.push_back(t.y);
    }
    bands.push_back(ROOM_CEILING_Y);
    std::vector<float> pierEdges = {w.s0};
    for (float c : w.centres) {
        pierEdges.push_back(c - w.halfWidth);
        pierEdges.push_back(c + w.halfWidth);
    }
    pierEdges.push_back(w.s1);
    for (size_t i = 0; i + 1 < pierEdges.size(); i += 2) {
        for (size_t b = 0; b + 1 < bands.size(); b++) {
            const float a = pierEdges[i], e = pierEdges[i + 1];
            quad(a, bands[b], e, bands[b], e, bands[b + 1], a, bands[b + 1]);
        }
    }
    for (float c : w.centres) {
        const float a = c - w.halfWidth, e = c + w.halfWidth;
        if (w.tiers.front().x > ROOM_FLOOR_Y) quad(a, ROOM_FLOOR_Y, e, ROOM_FLOOR_Y, e, w.tiers.front().x, a, w.tiers.front().x);
        for (size_t t = 0; t < w.tiers.size(); t++) {
            const float top = t + 1 < w.tiers.size() ? w.tiers[t + 1].x : ROOM_CEILING_Y;
            const std::vector<vec2> arch = archPoints(c, w.halfWidth, w.tiers[t].y);
            for (int k = 0; k < ARCH_SEGMENTS; k++) {
                const vec2 &p0 = arch[size_t(k)], &p1 = arch[size_t(k) + 1];
                quad(p0.x, p0.y, p1.x, p1.y, p1.x, top, p0.x, top);
            }
        }
    }
}

// The inside of one opening, from the wall's face `depth` deep: its two
// jambs, its sill (in strips under an arch below, whole under plain wall),
// the arch's underside with u running along it, and a niche's back.
void addOpeningReveal(SceneMesh &mesh, const ArchedWall &w, float centre, size_t tier) {
    const WallPlane &p = w.plane;
    const float bottomY = w.tiers[tier].x, springY = w.tiers[tier].y;
    const float a = centre - w.halfWidth, e = centre + w.halfWidth;
    const vec3 in = -p.front * w.depth;  // from the face to the back
    const TextureFrame startJamb = wallFrame(p.along, STONE_REPEAT, STONE_REPEAT);
    const TextureFrame endJamb = wallFrame(-p.along, STONE_REPEAT, STONE_REPEAT);
    mesh.addQuad(ROOM_STONE_BATCH, p.at(a, bottomY), p.at(a, springY), p.at(a, springY) + in, p.at(a, bottomY) + in,
                 p.along, startJamb);
    mesh.addQuad(ROOM_STONE_BATCH, p.at(e, bottomY), p.at(e, springY), p.at(e, springY) + in, p.at(e, bottomY) + in,
                 -p.along, endJamb);
    const std::vector<vec2> arch = archPoints(centre, w.halfWidth, springY);
    const bool sill = bottomY > ROOM_FLOOR_Y;
    const bool sillInStrips = sill && tier > 0;
    if (sill && !sillInStrips) {
        mesh.addQuad(ROOM_STONE_BATCH, p.at(a, bottomY), p.at(e, bottomY), p.at(e, bottomY) + in, p.at(a, bottomY) + in,
                     vec3(0, 1, 0), floorFrame(STONE_REPEAT, STONE_REPEAT));
    }
    float along = 0.0f;
    for (int k = 0; k < ARCH_SEGMENTS; k++) {
        const vec2 &q0 = arch[size_t(k)], &q1 = arch[size_t(k) + 1];
        if (sillInStrips) {
            mesh.addQuad(ROOM_STONE_BATCH, p.at(q0.x, bottomY), p.at(q1.x, bottomY), p.at(q1.x, bottomY) + in,
                         p.at(q0.x, bottomY) + in, vec3(0, 1, 0), floorFrame(STONE_REPEAT, STONE_REPEAT));
        }
        const vec2 mid = (q0 + q1) * 0.5f;
        const vec3 front = normalize(p.along * (centre - mid.x) + vec3(0, springY - mid.y, 0));
        const vec3 start = p.at(q0.x, q0.y), end = p.at(q1.x, q1.y);
        TextureFrame frame{normalize(end - start), p.front, STONE_REPEAT, STONE_REPEAT};
        frame.uOffset = along / STONE_REPEAT - dot(start, frame.uAxis) / STONE_REPEAT;
        mesh.addQuad(ROOM_STONE_BATCH, start, end, end + in, start + in, front, frame);
        along += length(end - start);
    }
    if (w.niche) {
        std::vector<vec3> back = {p.at(a, bottomY) + in, p.at(e, bottomY) + in};
        for (int k = ARCH_SEGMENTS; k >= 0; k--) back.push_back(p.at(arch[size_t(k)].x, arch[size_t(k)].y) + in);
        mesh.addPolygon(ROOM_BRICK_BATCH, back, p.front, wallFrame(p.front, BRICK_REPEAT, BRICK_REPEAT));
    }
}

void addArchedWall(SceneMesh &mesh, const ArchedWall &w) {
    addArchedFace(mesh, w, w.plane);
    if (!w.niche) addArchedFace(mesh, w, w.plane.behind(w.depth));
    for (float c : w.centres)
        for (size_t t = 0; t < w.tiers.size(); t++) addOpeningReveal(mesh, w, c, t);
}

// The arcade between nave and aisle, through the wall in two tiers.
ArchedWall arcade() {
    return {WallPlane{vec3(ARCADE_NAVE_X, 0, 0), vec3(0, 0, 1), vec3(1, 0, 0)},
            -ROOM_HALF_Z,
            ROOM_HALF_Z,
            std::vector<float>(std::begin(OPENING_CENTRES), std::end(OPENING_CENTRES)),
            OPENING_HALF_WIDTH,
            {vec2(ROOM_FLOOR_Y, LOWER_SPRING_Y), vec2(UPPER_SILL_Y, UPPER_SPRING_Y)},
            ARCADE_NAVE_X - ARCADE_AISLE_X,
            false};
}

// Niches in the outer walls, between the pilasters: two in each end wall
// (one behind the fire), three in the +x wall between the beams' pilasters.
std::vector<ArchedWall> nicheWalls() {
    const float X = ROOM_HALF_X, Z = ROOM_HALF_Z;
    const std::vector<vec2> tier = {vec2(NICHE_BOTTOM_Y, NICHE_SPRING_Y)};
    return {
        {WallPlane{vec3(0, 0, -Z), vec3(1, 0, 0), vec3(0, 0, 1)}, -X, X, {0.0f, 530.0f}, NICHE_HALF_WIDTH, tier,
         NICHE_DEPTH, true},
        {WallPlane{vec3(0, 0, Z), vec3(1, 0, 0), vec3(0, 0, -1)}, -X, X, {0.0f, 530.0f}, NICHE_HALF_WIDTH, tier,
         NICHE_DEPTH, true},
        {WallPlane{vec3(X, 0, 0), vec3(0, 0, 1), vec3(-1, 0, 0)}, -Z, Z, {-500.0f, 0.0f, 500.0f}, NICHE_HALF_WIDTH, tier,
         NICHE_DEPTH, true},
    };
}

void addArcade(SceneMesh &mesh) {
    addArchedWall(mesh, arcade());
    // The gallery slab over the aisle.
    const float X = ROOM_HALF_X, Z = ROOM_HALF_Z;
    addRect(mesh, ROOM_FLOOR_BATCH, vec3(-X, GALLERY_TOP_Y, -Z), vec3(ARCADE_AISLE_X, GALLERY_TOP_Y, Z), vec3(0, 1, 0),
            floorFrame(FLOOR_REPEAT, FLOOR_REPEAT));
    addRect(mesh, ROOM_STONE_BATCH, vec3(-X, GALLERY_BOTTOM_Y, -Z), vec3(ARCADE_AISLE_X, GALLERY_BOTTOM_Y, Z),
            vec3(0, -1, 0), floorFrame(STONE_REPEAT, STONE_REPEAT));
}

// --- Columns, beams, pilasters ----------------------------------------------

void addColumns(SceneMesh &mesh) {
    for (float z : BAY_CENTRES) {
        const vec2 at(COLUMN_X, z);
        Prism plinth{at, boxShape(COLUMN_PLINTH_HALF, COLUMN_PLINTH_HALF), ROOM_FLOOR_Y, COLUMN_PLINTH_TOP_Y};
        plinth.topCap = true;
        addPrism(mesh, ROOM_STONE_BATCH, plinth, STONE_REPEAT);
        Prism base{at, regularShape(8, 1.0f), COLUMN_PLINTH_TOP_Y, COLUMN_BASE_TOP_Y, COLUMN_BASE_RADIUS, COLUMN_RADIUS};
        addPrism(mesh, ROOM_STONE_BATCH, base, STONE_REPEAT);
        Prism shaft{at, regularShape(8, 1.0f), COLUMN_BASE_TOP_Y, CAPITAL_BOTTOM_Y, COLUMN_RADIUS, COLUMN_RADIUS};
        addPrism(mesh, ROOM_STONE_BATCH, shaft, STONE_REPEAT);
        Prism capital{at, regularShape(8, 1.0f), CAPITAL_BOTTOM_Y, BEAM_BOTTOM_Y, COLUMN_RADIUS, CAPITAL_RADIUS};
        capital.topCap = true;
        addPrism(mesh, ROOM_STONE_BATCH, capital, STONE_REPEAT);
    }
}

void addBeams(SceneMesh &mesh) {
    const float x0 = ARCADE_NAVE_X, x1 = ROOM_HALF_X;
    for (float z : BAY_CENTRES) {
        Prism beam{vec2((x0 + x1) * 0.5f, z), boxShape((x1 - x0) * 0.5f, BEAM_HALF_WIDTH), BEAM_BOTTOM_Y, ROOM_CEILING_Y};
        beam.skipSides = (1u << 1) | (1u << 3);  // the ends rest on the walls
        beam.bottomCap = true;
        addPrism(mesh, ROOM_STONE_BATCH, beam, STONE_REPEAT);
    }
}

void addJoists(SceneMesh &mesh) {
    for (float x : JOIST_XS) {
        Prism joist{vec2(x, 0), boxShape(JOIST_HALF_WIDTH, ROOM_HALF_Z), JOIST_BOTTOM_Y, ROOM_CEILING_Y};
        joist.skipSides = (1u << 0) | (1u << 2);  // the ends rest on the end walls
        joist.bottomCap = true;
        addPrism(mesh, ROOM_STONE_BATCH, joist, STONE_REPEAT);
    }
}

// Pilasters: behind each column on the +x wall, and on the end walls.
struct Pilaster {
    vec2 centre;
    vec2 half;
    unsigned againstWall;  // the side lying on the wall
};

std::vector<Pilaster> pilasters() {
    std::vector<Pilaster> list;
    const float hd = PILASTER_DEPTH * 0.5f;
    for (float z : BAY_CENTRES)
        list.push_back({vec2(ROOM_HALF_X - hd, z), vec2(hd, PILASTER_HALF_WIDTH), 1u << 1});
    for (float x : END_PILASTER_XS) {
        list.push_back({vec2(x, -ROOM_HALF_Z + hd), vec2(PILASTER_HALF_WIDTH, hd), 1u << 0});
        list.push_back({vec2(x, ROOM_HALF_Z - hd), vec2(PILASTER_HALF_WIDTH, hd), 1u << 2});
    }
    return list;
}

void addPilasters(SceneMesh &mesh) {
    for (const Pilaster &p : pilasters()) {
        Prism prism{p.centre, boxShape(p.half.x, p.half.y), ROOM_FLOOR_Y, ROOM_CEILING_Y};
        prism.skipSides = p.againstWall;
        addPrism(mesh, ROOM_STONE_BATCH, prism, STONE_REPEAT);
    }
}

void addWallBands(SceneMesh &mesh) {
    const float X = ROOM_HALF_X, Z = ROOM_HALF_Z;
    for (const Band &b : WALL_BANDS) {
        const float d = b.depth;
        // Along each wall, from corner to corner; the ends meet the side walls.
        const Prism ledges[] = {
            {vec2(0, -Z + d * 0.5f), boxShape(X, d * 0.5f), b.bottomY, b.topY},
            {vec2(0, Z - d * 0.5f), boxShape(X, d * 0.5f), b.bottomY, b.topY},
            {vec2(-X + d * 0.5f, 0), boxShape(d * 0.5f, Z), b.bottomY, b.topY},
            {vec2(X - d * 0.5f, 0), boxShape(d * 0.5f, Z), b.bottomY, b.topY},
        };
        const unsigned keep[] = {1u << 2, 1u << 0, 1u << 1, 1u << 3};  // the side facing the room
        for (int i = 0; i < 4; i++) {
            Prism ledge = ledges[i];
            ledge.skipSides = 0xFu & ~keep[i];
            ledge.topCap = true;
            ledge.bottomCap = b.bottomY > ROOM_FLOOR_Y;
            addPrism(mesh, ROOM_STONE_BATCH, ledge, STONE_REPEAT);
        }
    }
}

// --- Pedestal and basin ------------------------------------------------------

void addPedestal(SceneMesh &mesh) {
    const vec2 at(FIRE_X, FIRE_Z);
    Prism step1{at, boxShape(STEP1_HALF, STEP1_HALF), ROOM_FLOOR_Y, STEP1_TOP_Y};
    step1.topCap = true;
    addPrism(mesh, ROOM_STONE_BATCH, step1, STONE_REPEAT);
    Prism step2{at, boxShape(STEP2_HALF, STEP2_HALF), STEP1_TOP_Y, STEP2_TOP_Y};
    step2.topCap = true;
    addPrism(mesh, ROOM_STONE_BATCH, step2, STONE_REPEAT);
    Prism moulding{at, regularShape(8, 1.0f), STEP2_TOP_Y, SHAFT_BASE_TOP_Y, SHAFT_BASE_RADIUS, SHAFT_RADIUS};
    addPrism(mesh, ROOM_STONE_BATCH, moulding, STONE_REPEAT);
    Prism shaft{at, regularShape(8, 1.0f), SHAFT_BASE_TOP_Y, BOWL_BOTTOM_Y, SHAFT_RADIUS, SHAFT_RADIUS};
    addPrism(mesh, ROOM_STONE_BATCH, shaft, STONE_REPEAT);
    Prism flare{at, regularShape(8, 1.0f), BOWL_BOTTOM_Y, BOWL_BAND_Y, SHAFT_RADIUS, BOWL_RADIUS};
    addPrism(mesh, ROOM_STONE_BATCH, flare, STONE_REPEAT);
    Prism band{at, regularShape(8, 1.0f), BOWL_BAND_Y, PEDESTAL_TOP_Y, BOWL_RADIUS, BOWL_RADIUS};
    band.topCap = true;
    addPrism(mesh, ROOM_STONE_BATCH, band, STONE_REPEAT);
}

void addBasin(SceneMesh &mesh) {
    const vec2 at(FIRE_X, BASIN_Z);
    const int n = 12;
    Prism outer{at, regularShape(n, 1.0f), ROOM_FLOOR_Y, BASIN_RIM_Y, BASIN_OUTER_RADIUS, BASIN_OUTER_RADIUS};
    addPrism(mesh, ROOM_STONE_BATCH, outer, STONE_REPEAT);
    Prism inner{at, regularShape(n, 1.0f), BASIN_BOTTOM_Y, BASIN_RIM_Y, BASIN_INNER_RADIUS, BASIN_INNER_RADIUS};
    inner.inward = true;
    addPrism(mesh, ROOM_STONE_BATCH, inner, STONE_REPEAT);
    // The basin's floor, and the rim between the two rings.
    std::vector<vec3> bottom;
    for (size_t i = 0; i < size_t(n); i++) bottom.push_back(corner(inner, i, false));
    mesh.addPolygon(ROOM_STONE_BATCH, bottom, vec3(0, 1, 0), floorFrame(STONE_REPEAT, STONE_REPEAT));
    for (size_t i = 0; i < size_t(n); i++) {
        mesh.addQuad(ROOM_STONE_BATCH, corner(inner, i, true), corner(inner, i + 1, true), corner(outer, i + 1, true),
                     corner(outer, i, true), vec3(0, 1, 0), floorFrame(STONE_REPEAT, STONE_REPEAT));
    }
}

// --- Solids, for roomIsOpen ---------------------------------------------------

struct Box {
    vec3 lo, hi;
};

bool inBox(const vec3 &p, const Box &b, float margin) {
    return p.x > b.lo.x - margin && p.x < b.hi.x + margin && p.y > b.lo.y - margin && p.y < b.hi.y + margin &&
           p.z > b.lo.z - margin && p.z < b.hi.z + margin;
}

// A vertical cylinder around (x, z) from y0 to y1.
bool inCylinder(const vec3 &p, float x, float z, float radius, float y0, float y1, float margin) {
    const float dx = p.x - x, dz = p.z - z;
    return p.y > y0 - margin && p.y < y1 + margin && dx * dx + dz * dz < (radius + margin) * (radius + margin);
}

// Inside an arcade opening (rectangle below the spring, half disc above),
// at least margin from its edges; x is not looked at.
bool inOpening(const vec3 &p, float centre, float bottomY, float springY, float margin) {
    const float dz = p.z - centre;
    if (std::fabs(dz) > OPENING_HALF_WIDTH - margin || p.y < bottomY + margin) return false;
    if (p.y <= springY) return true;
    const float dy = p.y - springY;
    return std::sqrt(dz * dz + dy * dy) < OPENING_HALF_WIDTH - margin;
}

bool inArcadeWall(const vec3 &p, float margin) {
    if (p.x <= ARCADE_AISLE_X - margin || p.x >= ARCADE_NAVE_X + margin) return false;
    // Beside the wall's slab (within margin of a face, outside it) the
    // openings' edges count with their corners rounded off.
    for (float c : OPENING_CENTRES) {
        if (inOpening(p, c, ROOM_FLOOR_Y, LOWER_SPRING_Y, margin)) return false;
        if (inOpening(p, c, UPPER_SILL_Y, UPPER_SPRING_Y, margin)) return false;
    }
    return true;
}

}  // namespace

void buildRoom(SceneMesh &mesh) {
    addHall(mesh);
    addArcade(mesh);
    for (const ArchedWall &w : nicheWalls()) addArchedWall(mesh, w);
    addColumns(mesh);
    addBeams(mesh);
    addJoists(mesh);
    addPilasters(mesh);
    addWallBands(mesh);
    addPedestal(mesh);
    addBasin(mesh);
}

bool roomIsOpen(const vec3 &p, float margin) {
    if (std::fabs(p.x) > ROOM_HALF_X - margin || std::fabs(p.z) > ROOM_HALF_Z - margin) return false;
    if (p.y < ROOM_FLOOR_Y + margin || p.y > ROOM_CEILING_Y - margin) return false;
    if (inArcadeWall(p, margin)) return false;
    if (p.x < ARCADE_AISLE_X && p.y > GALLERY_BOTTOM_Y - margin && p.y < GALLERY_TOP_Y + margin) return false;
    for (float z : BAY_CENTRES) {
        if (inBox(p, Box{vec3(COLUMN_X - COLUMN_PLINTH_HALF, ROOM_FLOOR_Y, z - COLUMN_PLINTH_HALF),
                         vec3(COLUMN_X + COLUMN_PLINTH_HALF, COLUMN_PLINTH_TOP_Y, z + COLUMN_PLINTH_HALF)},
                  margin))
            return false;
        if (inCylinder(p, COLUMN_X, z, COLUMN_BASE_RADIUS, COLUMN_PLINTH_TOP_Y, COLUMN_BASE_TOP_Y, margin)) return false;
        if (inCylinder(p, COLUMN_X, z, COLUMN_RADIUS, COLUMN_BASE_TOP_Y, CAPITAL_BOTTOM_Y, margin)) return false;
        if (inCylinder(p, COLUMN_X, z, CAPITAL_RADIUS, CAPITAL_BOTTOM_Y, BEAM_BOTTOM_Y, margin)) return false;
        if (inBox(p, Box{vec3(ARCADE_NAVE_X, BEAM_BOTTOM_Y, z - BEAM_HALF_WIDTH),
                         vec3(ROOM_HALF_X, ROOM_CEILING_Y, z + BEAM_HALF_WIDTH)},
                  margin))
            return false;
    }
    for (float x : JOIST_XS) {
        if (inBox(p, Box{vec3(x - JOIST_HALF_WIDTH, JOIST_BOTTOM_Y, -ROOM_HALF_Z),
                         vec3(x + JOIST_HALF_WIDTH, ROOM_CEILING_Y, ROOM_HALF_Z)},
                  margin))
            return false;
    }
    for (const Pilaster &pl : pilasters()) {
        if (inBox(p, Box{vec3(pl.centre.x - pl.half.x, ROOM_FLOOR_Y, pl.centre.y - pl.half.y),
                         vec3(pl.centre.x + pl.half.x, ROOM_CEILING_Y, pl.centre.y + pl.half.y)},
                  margin))
            return false;
    }
    for (const Band &b : WALL_BANDS) {
        const bool nearWall = std::fabs(p.x) > ROOM_HALF_X - b.depth - margin || std::fabs(p.z) > ROOM_HALF_Z - b.depth - margin;
        if (nearWall && p.y > b.bottomY - margin && p.y < b.topY + margin) return false;
    }
    if (inBox(p, Box{vec3(FIRE_X - STEP1_HALF, ROOM_FLOOR_Y, FIRE_Z - STEP1_HALF),
                     vec3(FIRE_X + STEP1_HALF, STEP1_TOP_Y, FIRE_Z + STEP1_HALF)},
              margin))
        return false;
    if (inBox(p, Box{vec3(FIRE_X - STEP2_HALF, STEP1_TOP_Y, FIRE_Z - STEP2_HALF),
                     vec3(FIRE_X + STEP2_HALF, STEP2_TOP_Y, FIRE_Z + STEP2_HALF)},
              margin))
        return false;
    if (inCylinder(p, FIRE_X, FIRE_Z, SHAFT_BASE_RADIUS, STEP2_TOP_Y, BOWL_BOTTOM_Y, margin)) return false;
    if (inCylinder(p, FIRE_X, FIRE_Z, BOWL_RADIUS, BOWL_BOTTOM_Y, PEDESTAL_TOP_Y, margin)) return false;
    if (inCylinder(p, FIRE_X, BASIN_Z, BASIN_OUTER_RADIUS, ROOM_FLOOR_Y, BASIN_RIM_Y, margin)) return false;
    return true;
}
