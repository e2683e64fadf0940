// ParticleSystem: a small CPU particle system. One emitter spawns particles
// at a steady rate with random speed, size and lifetime; a constant force
// and friction move them; a 12-entry colour ramp colours them over their
// life (entry 11 at birth, entry 0 at death); they can be sorted far to near
// and turned into camera-facing quads.
//
// Rule: once the particle array and the vertex array have grown to what a
// steady scene needs, update, depthSort and getVertexArray allocate
// nothing. Random draws come from the process-wide generator.
#pragma once

#include "utilities/array.h"
#include "utilities/vector_math.h"

struct Particle {
    vec3 pos;        // position
    float size;      // half the quad's edge along each camera axis
    vec3 velocity;   // units per second
    float life;      // seconds left
    float invLife;   // 1 / the lifetime it was born with
    float depth;     // sort key, written by depthSort
};

// Floats per vertex of getVertexArray: position 3, texture coordinate 2,
// colour 4 (36 bytes); four vertices per particle, corners in the order
// (-right + up), (right + up), (right - up), (-right - up) with texture
// coordinates (0, 0), (1, 0), (1, 1), (0, 1).
constexpr int PARTICLE_VERTEX_FLOATS = 9;
constexpr int PARTICLE_VERTEX_BYTES = PARTICLE_VERTEX_FLOATS * 4;

// The quads of getVertexArray as octagons: each quad's square with its four
// corners cut off along the lines that touch the circle inscribed in it, so
// sprites whose texture is empty outside that circle (the demo's is) look
// the same with 17 % fewer pixels to fill. Each quad becomes 8 vertices of
// the same layout, interpolated along its edges, in the quad's winding;
// `out` holds 8 * PARTICLE_VERTEX_FLOATS floats per quad.
constexpr int OCTAGON_VERTICES = 8;
constexpr int OCTAGON_INDICES = 18;  // 6 triangles, a fan from the first vertex
void quadsToOctagons(const float *quads, unsigned int count, float *out);
// The triangle indices of `count` octagons laid out one after another.
void octagonIndices(unsigned int count, unsigned int *out);

// mean + spread * r * |r| with r uniform in [-1, 1] from one draw, so the
// values gather near the mean.
float spreadRandom(float mean, float spread);

class ParticleSystem {
public:
    ParticleSystem();
    // Frees the particle array and the vertex array.
    virtual ~ParticleSystem();
    ParticleSystem(const ParticleSystem &) = delete;
    ParticleSystem &operator=(const ParticleSystem &) = delete;

    // A new particle at the emitter, leaving it upwards (+y) in a cone of
    // about 17 degrees, with random speed, size and life.
    virtual void initParticle(Particle &p);
    // Moves a particle by its velocity over dt seconds.
    virtual void updateParticle(Particle &p, float dt);

    // Advances the system to the absolute time `time` (seconds; the first
    // call measures from 0): spawns what the rate asks for (carrying the
    // fraction over), ages every particle, removes the expired ones (the
    // last particle takes the slot) and moves the others.
    void update(float time);
    // Sorts the particles far to near along viewDir as seen from cameraPos.
    void depthSort(const vec3 &cameraPos, const vec3 &viewDir);
    // Camera-facing quads of every live particle (layout above), spanned by
    // the camera's right and up axes. The pointer stays valid until the
    // next call; the buffer grows when needed and never shrinks.
    const float *getVertexArray(const vec3 &right, const vec3 &up);

    unsigned int getParticleCount() const { return particles.getCount(); }
    const Particle &getParticle(unsigned int i) const { return particles[i]; }
    unsigned int getVertexArrayBytes() const { return vertexArrayBytes; }

    void setColor(int index, const vec4 &color) { colors[index] = color; }
    const vec4 &getColor(int index) const { return colors[index]; }

    // Parameters, with the constructor's defaults.
    vec3 directionalForce;    // (0, 0, 0): acceleration added to every particle
    vec3 emitterPos;          // (0, 0, 0)
    float spawnRate = 10;     // particles per second
    float speed = 100, speedSpread = 25;
    float size = 100, sizeSpread = 10;
    float life = 2.5f, lifeSpread = 0.5f;
    float friction = 0.7f;    // fraction of the velocity kept per second

protected:
    Array<Particle> particles;
    float lastTime = 0;
    float spawnRest = 0;      // fraction of a particle carried to the next update
    vec4 colors[12];
    float *vertexArray = nullptr;
    unsigned int vertexArrayBytes = 0;

private:
    void sortRange(int lo, int hi);
};
