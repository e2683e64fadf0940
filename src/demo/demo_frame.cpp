// The demo's frame: the room, the saucer, the particles and the corona, in
// this order, each draw through select-then-apply.
#include "gl/gl_extensions.h"

#include "demo/demo_app.h"
#include "scene/particle_system.h"
#include "scene/scene.h"
#include "geometry_gl/opengl_model.h"
#include "renderer/renderer.h"

bool DemoApp::drawFrame() {
    // The clear must reach colour and depth whatever the last frame left.
    renderer->changeMask(MASK_ALL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const float aspect = width > 0 && height > 0 ? float(height) / float(width) : 0.75f;
    projection = perspectiveMatrix(1.5f, aspect, 0.1f, 6000);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(transpose(projection).m);

    modelView = rotateZXY(-wx, -wy, -wz);
    modelView.translate(-position);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(transpose(modelView).m);

    glEnable(GL_CULL_FACE);

    for (unsigned int i = 0; i < 3 && i < room->getBatchCount(); i++) {
        renderer->setShader(lightingShader);
        renderer->setTexture("Base", baseTextures[i]);
        renderer->setTexture("Bump", bumpTextures[i]);
        renderer->setTexture("LightVolume", lightVolumeTexture);
        renderer->apply();
        renderer->setShaderConstant3f("lightPos", lightPos);
        renderer->setShaderConstant3f("camPos", position);
        renderer->setShaderConstant3f("scale", LIGHT_VOLUME_SCALE);
        room->getBatch(i)->draw();
    }
    passEnded("room");

    renderer->setShader(ufoShader);
    renderer->setTexture("Base", ufoTexture);
    renderer->setTexture("LightVolume", lightVolumeTexture);
    renderer->apply();
    const mat4 modelMat = saucerTransform(ufoPath, time);
    float normMat[9];
    upperLeft3x3(modelMat, normMat);
    renderer->setShaderConstant3x3f("normMat", normMat);
    renderer->setShaderConstant4x4f("modelMat", modelMat);
    renderer->setShaderConstant3f("lightPos", lightPos);
    renderer->setShaderConstant3f("camPos", position);
    renderer->setShaderConstant3f("scale", LIGHT_VOLUME_SCALE);
    ufo->draw();
    passEnded("saucer");

    drawParticles();

    if (drawCoronas) {
        const bool hidden = bsp.intersects(position, lightPos, nullptr, true, nullptr);
        coronaFade = nextCoronaFade(coronaFade, hidden, frameTime);
        if (coronaFade > 0.01f) {
            renderer->setDepthFunc(DEPTH_NONE);
            drawCorona(lightPos, 480, vec3(0.8f, 0.6f, 0) * (0.6f * coronaFade));
        }
        passEnded("corona");
    }
    return true;
}

void DemoApp::drawParticles() {
    fire->update(time);
    smoke->update(time);

    const float *m = modelView.m;
    const vec3 right(m[0], m[1], m[2]), up(m[4], m[5], m[6]), forward(m[8], m[9], m[10]);
    smoke->depthSort(position, forward);

    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // Both are blended without writing depth: the farther one goes first.
    if (fireIsFarther(position, fire->emitterPos, smoke->emitterPos)) {
        drawFire(fire->getVertexArray(right, up));
        passEnded("fire");
        drawSmoke(smoke->getVertexArray(right, up));
        passEnded("smoke");
    } else {
        drawSmoke(smoke->getVertexArray(right, up));
        passEnded("smoke");
        drawFire(fire->getVertexArray(right, up));
        passEnded("fire");
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

namespace {

void particlePointers(const float *vertices) {
    glVertexPointer(3, GL_FLOAT, PARTICLE_VERTEX_BYTES, vertices);
    glTexCoordPointer(2, GL_FLOAT, PARTICLE_VERTEX_BYTES, vertices + 3);
    glColorPointer(4, GL_FLOAT, PARTICLE_VERTEX_BYTES, vertices + 5);
}

}  // namespace

// The particle texture is empty outside the circle inscribed in each quad,
// so the quads' corners are cut off: the same picture with fewer pixels
// blended (a sixth fewer, which matters where the smoke fills the window).
void DemoApp::drawOctagons(const float *quads, unsigned int count) {
    const size_t floats = size_t(count) * OCTAGON_VERTICES * PARTICLE_VERTEX_FLOATS;
    if (octagonVertices.size() < floats) octagonVertices.resize(floats);
    const size_t indices = size_t(count) * OCTAGON_INDICES;
    if (octagonIndexArray.size() < indices) {
        octagonIndexArray.resize(indices);
        octagonIndices(count, octagonIndexArray.data());
    }
    quadsToOctagons(quads, count, octagonVertices.data());
    particlePointers(octagonVertices.data());
    glDrawElements(GL_TRIANGLES, GLsizei(indices), GL_UNSIGNED_INT, octagonIndexArray.data());
}

void DemoApp::drawFire(const float *vertices) {
    renderer->setTexture(particleTexture);
    renderer->setBlending(ONE, ONE, BM_ADD);
    renderer->setMask(MASK_COLOR);
    renderer->apply();
    drawOctagons(vertices, fire->getParticleCount());
}

void DemoApp::drawSmoke(const float *vertices) {
    renderer->setTexture("Base", particleTexture);
    renderer->setTexture("LightVolume", lightVolumeTexture);
    renderer->setBlending(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
    renderer->setMask(MASK_COLOR);
    renderer->setShader(smokeShader);
    renderer->apply();
    renderer->setShaderConstant3f("scale", LIGHT_VOLUME_SCALE);
    drawOctagons(vertices, smoke->getParticleCount());
}

void DemoApp::drawCorona(const vec3 &centre, float size, const vec3 &colour) {
    renderer->setBlending(ONE, ONE, BM_ADD);
    renderer->setTexture(particleTexture);
    renderer->setMask(MASK_COLOR);
    renderer->apply();
    glColor3f(colour.x, colour.y, colour.z);
    const float *m = modelView.m;
    const vec3 right = vec3(m[0], m[1], m[2]) * size, up = vec3(m[4], m[5], m[6]) * size;
    const vec3 corners[4] = {centre - right + up, centre + right + up, centre + right - up, centre - right - up};
    static const float texCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int c = 0; c < 4; c++) {
        glTexCoord2f(texCoords[c][0], texCoords[c][1]);
        glVertex3f(corners[c].x, corners[c].y, corners[c].z);
    }
    glEnd();
}
