/*
 * Simulates particles on the CPU and writes them out as textured quads, or as octagons cut from
 * those quads. Each update() spawns first, then ages, removes and moves everything in one pass
 * over the particle array. depthSort() reorders that same array, so it has to run after update()
 * and before getVertexArray() for the quads to come out far to near. The octagon functions hold no
 * state and work on the finished vertex data.
 */
#include "scene/particle_system.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "utilities/random.h"

float spreadRandom(float mean, float spread) {
    // A draw of 0 gives r = -1 and RANDOM_MAX gives 1. With mean 100, spread 25 and r = 0.5 the
    // result is 100 + 25 * 0.25 = 106.25.
    const float r = 2.0f * static_cast<float>(randomInt()) / float(RANDOM_MAX) - 1.0f;
    return mean + spread * r * std::fabs(r);
}

ParticleSystem::ParticleSystem() : directionalForce(0, 0, 0), emitterPos(0, 0, 0) {
    // Black through red and yellow to blue-white, death to birth.
    for (int a = 0; a < 4; a++) {
        // Four entries per stage: red climbs from 0 to 0.75, then green does so under full red,
        // then entry 8 is white and red and green fall to 0 at entry 11. Alpha is 0 throughout.
        colors[a] = vec4(a / 4.0f, 0, 0, 0);
        colors[4 + a] = vec4(1, a / 4.0f, 0, 0);
        colors[8 + a] = vec4((3 - a) / 3.0f, (3 - a) / 3.0f, 1, 0);
    }
}

ParticleSystem::~ParticleSystem() { std::free(vertexArray); }

void ParticleSystem::initParticle(Particle &p) {
    p.pos = emitterPos;
    // z is drawn before x.
    const float dz = spreadRandom(0, 0.3f);
    const float dx = spreadRandom(0, 0.3f);
    p.velocity = normalize(vec3(dx, 1, dz)) * spreadRandom(speed, speedSpread);
    p.size = spreadRandom(size, sizeSpread);
    p.life = spreadRandom(life, lifeSpread);
    // The default lifetimes lie between 2 and 3 seconds; lifeSpread has to stay below life, or a
    // draw could make this divisor zero or negative.
    p.invLife = 1.0f / p.life;
    p.depth = 0;
}

void ParticleSystem::updateParticle(Particle &p, float dt) { p.pos += p.velocity * dt; }

void ParticleSystem::update(float time) {
    const float dt = time - lastTime;
    lastTime = time;

    // At 10 per second, a step of 0.25 s gives 2.5: two particles now and 0.5 carried, so the next
    // such step spawns three.
    const float x = dt * spawnRate + spawnRest;
    // A clock running backwards spawns nothing (and carries nothing).
    const float n = x > 0 ? std::trunc(x) : 0.0f;
    spawnRest = x > 0 ? x - n : 0.0f;
    for (float i = 0; i < n; i++) {
        Particle p;
        initParticle(p);
        particles.add(p);
    }

    // Raising friction to dt makes the damping independent of the frame rate: two steps of 0.5 s
    // multiply to the same 0.7 as one step of 1 s.
    const float k = std::pow(friction, dt);
    unsigned int i = 0;
    while (i < particles.getCount()) {
        Particle &p = particles[i];
        p.life -= dt;
        if (p.life < 0) {
            // The slot now holds what was the last particle, so i stays put; advancing it would
            // skip that particle's ageing for this update.
            particles.fastRemove(i);
            continue;
        }
        p.velocity = (p.velocity + directionalForce * dt) * k;
        updateParticle(p, dt);
        i++;
    }
}

void ParticleSystem::depthSort(const vec3 &cameraPos, const vec3 &viewDir) {
    const unsigned int count = particles.getCount();
    for (unsigned int i = 0; i < count; i++) {
        // The distance is unsigned, so a particle behind the camera sorts like one equally far in
        // front.
        particles[i].depth = std::fabs(dot(particles[i].pos - cameraPos, viewDir));
    }
    if (count > 1) sortRange(0, int(count) - 1);
}

// Quicksort, farthest first, around the range's first element: every
// element not nearer than the pivot moves in front of it, so equal keys end
// up before the pivot. The smaller side recurses and the larger one loops,
// which bounds the stack for any order of keys.
void ParticleSystem::sortRange(int lo, int hi) {
    while (lo < hi) {
        Particle *list = particles.getArray();
        const float pivot = list[lo].depth;
        int last = lo;
        for (int i = lo + 1; i <= hi; i++) {
            // Elements lo + 1 to last are not nearer than the pivot, those from last + 1 to i - 1
            // are. Depths 3 5 1 4 become 3 5 4 1, and the swap after the loop gives 4 5 3 1 with
            // the pivot in its final place.
            if (!(list[i].depth < pivot)) {
                last++;
                const Particle t = list[last];
                list[last] = list[i];
                list[i] = t;
            }
        }
        const Particle t = list[lo];
        list[lo] = list[last];
        list[last] = t;
        if (last - lo < hi - last) {
            sortRange(lo, last - 1);
            lo = last + 1;
        } else {
            sortRange(last + 1, hi);
            hi = last - 1;
        }
    }
}

const float *ParticleSystem::getVertexArray(const vec3 &right, const vec3 &up) {
    const unsigned int count = particles.getCount();
    // 144 bytes per particle. With no particles and no buffer yet, nothing is allocated and the
    // function returns null.
    const size_t needed = size_t(PARTICLE_VERTEX_BYTES) * 4 * count;
    if (vertexArrayBytes < needed) {
        // Freed rather than reallocated, since every vertex is written afresh below. Should the
        // allocation fail, the zeroed size makes the next call try again.
        std::free(vertexArray);
        vertexArray = static_cast<float *>(std::malloc(needed));
        if (vertexArray == nullptr) {
            vertexArrayBytes = 0;
            throw std::bad_alloc();
        }
        vertexArrayBytes = static_cast<unsigned int>(needed);
    }

    const vec3 corners[4] = {up - right, right + up, right - up, -right - up};
    static const float texCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float *v = vertexArray;
    for (unsigned int i = 0; i < count; i++) {
        const Particle &p = particles[i];
        const float f = p.life * p.invLife;
        const float scaled = 11 * f;
        const int h = static_cast<int>(scaled);
        vec4 colour;
        // At full life scaled is 11, and blending there would read past the ramp's last entry.
        // Half way, 5.5 blends entries 5 and 6 equally.
        if (h >= 11) {
            colour = colors[11];
        } else if (h < 0) {
            colour = colors[0];
        } else {
            colour = lerp(colors[h], colors[h + 1], scaled - float(h));
        }
        for (int c = 0; c < 4; c++) {
            const vec3 position = p.pos + corners[c] * p.size;
            v[0] = position.x;
            v[1] = position.y;
            v[2] = position.z;
            v[3] = texCoords[c][0];
            v[4] = texCoords[c][1];
            v[5] = colour.x;
            v[6] = colour.y;
            v[7] = colour.z;
            v[8] = colour.w;
            v += PARTICLE_VERTEX_FLOATS;
        }
    }
    return vertexArray;
}

void quadsToOctagons(const float *quads, unsigned int count, float *out) {
    // Where the cut lines meet the square's edges, as fractions of each edge
    // from its first corner: the octagon's edges touch the inscribed circle
    // at tan(22.5 degrees) of the half edge either side of each midpoint.
    const float t = 0.41421356f;
    // About 0.293 and 0.707 of the way along each edge.
    const float at[2] = {(1 - t) / 2, (1 + t) / 2};
    for (unsigned int q = 0; q < count; q++) {
        const float *corner = quads + size_t(q) * 4 * PARTICLE_VERTEX_FLOATS;
        for (int e = 0; e < 4; e++) {
            const float *from = corner + e * PARTICLE_VERTEX_FLOATS;
            // The modulo joins the fourth corner back to the first, closing the outline.
            const float *to = corner + ((e + 1) % 4) * PARTICLE_VERTEX_FLOATS;
            for (float f : at) {
                for (int k = 0; k < PARTICLE_VERTEX_FLOATS; k++) *out++ = from[k] + (to[k] - from[k]) * f;
            }
        }
    }
}

void octagonIndices(unsigned int count, unsigned int *out) {
    for (unsigned int q = 0; q < count; q++) {
        const unsigned int first = q * OCTAGON_VERTICES;
        // i runs from 1 to 6: triangles 0 1 2, 0 2 3 up to 0 6 7, and the second octagon starts at
        // 8.
        for (unsigned int i = 1; i + 1 < OCTAGON_VERTICES; i++) {
            *out++ = first;
            *out++ = first + i;
            *out++ = first + i + 1;
        }
    }
}
