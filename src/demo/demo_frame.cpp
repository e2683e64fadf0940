// The demo's frame: the room, the saucer, the particles and the corona, in
// this order, each draw through select-then-apply.
#include "gl/gl_extensions.h"

#include "demo/demo_app.h"
#include "scene/particle_system.h"
#include "scene/scene.h"
#include "geometry_gl/opengl_model.h"
#include "platform/platform.h"
#include "renderer/renderer.h"

namespace {

void particleArrays(bool enable) {
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY}) {
        if (enable) {
            glEnableClientState(array);
        } else {
            glDisableClientState(array);
        }
    }
}

}  // namespace

bool DemoApp::drawFrame() {
    setCamera();
    saucerMatrix = saucerTransform(ufoPath, time);

    // The particles move first: a smoke drawn at half the resolution goes
    // into its target before the window's frame begins, so the driver can
    // finish it while the room is drawn and the composite need not wait.
    prepareParticles();
    passEnded("smoke target");

    // The clear must reach colour and depth whatever the last frame left.
    renderer->changeMask(MASK_ALL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    drawRoom();
    passEnded("room");
    drawSaucer();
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

void DemoApp::windowSize(int &w, int &h) const {
    w = width;
    h = height;
    // load() runs before the window's first size message.
    if ((w <= 0 || h <= 0) && platform != nullptr) platform->getClientSize(w, h);
}

void DemoApp::setCamera() {
    int w = 0, h = 0;
    windowSize(w, h);
    const float aspect = w > 0 && h > 0 ? float(h) / float(w) : 0.75f;
    projection = perspectiveMatrix(1.5f, aspect, DEMO_NEAR_PLANE, 6000);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(transpose(projection).m);

    modelView = rotateZXY(-wx, -wy, -wz);
    modelView.translate(-position);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(transpose(modelView).m);
    glEnable(GL_CULL_FACE);
}

void DemoApp::drawRoom() {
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
}

void DemoApp::drawSaucer() {
    renderer->setShader(ufoShader);
    renderer->setTexture("Base", ufoTexture);
    renderer->setTexture("LightVolume", lightVolumeTexture);
    renderer->apply();
    float normMat[9];
    upperLeft3x3(saucerMatrix, normMat);
    renderer->setShaderConstant3x3f("normMat", normMat);
    renderer->setShaderConstant4x4f("modelMat", saucerMatrix);
    renderer->setShaderConstant3f("lightPos", lightPos);
    renderer->setShaderConstant3f("camPos", position);
    renderer->setShaderConstant3f("scale", LIGHT_VOLUME_SCALE);
    ufo->draw();
}

void DemoApp::prepareParticles() {
    fire->update(time);
    smoke->update(time);

    const float *m = modelView.m;
    const vec3 right(m[0], m[1], m[2]), up(m[4], m[5], m[6]), forward(m[8], m[9], m[10]);
    smoke->depthSort(position, forward);
    fireVertices = fire->getVertexArray(right, up);
    smokeVertices = smoke->getVertexArray(right, up);

    smokeInTarget = false;
    const unsigned int count = smoke->getParticleCount();
    smokeCoverage = count > 0 ? spriteCoverage(*smoke, modelView, projection, DEMO_NEAR_PLANE) : 0;
    if (count > 0 && smokeCoverage > smokeOffscreenWindows) {
        particleArrays(true);
        smokeInTarget = drawSmokeTarget(smokeVertices, count);
        particleArrays(false);
    }
}

void DemoApp::drawParticles() {
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // Both are blended without writing depth: the farther one goes first.
    if (fireIsFarther(position, fire->emitterPos, smoke->emitterPos)) {
        drawFire(fireVertices, fire->getParticleCount());
        passEnded("fire");
        drawSmoke(smokeVertices);
        passEnded("smoke");
    } else {
        drawSmoke(smokeVertices);
        passEnded("smoke");
        drawFire(fireVertices, fire->getParticleCount());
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

void DemoApp::drawFire(const float *vertices, unsigned int count) {
    renderer->setTexture(particleTexture);
    renderer->setBlending(ONE, ONE, BM_ADD);
    renderer->setMask(MASK_COLOR);
    renderer->apply();
    drawOctagons(vertices, count);
}


void DemoApp::drawSmoke(const float *vertices) {
    if (smokeInTarget) {
        compositeSmoke();
    } else {
        drawSmokeSprites(vertices, smoke->getParticleCount(), false);
    }
}

void DemoApp::drawSmokeSprites(const float *vertices, unsigned int count, bool premultiplied) {
    renderer->setTexture("Base", particleTexture);
    renderer->setTexture("LightVolume", lightVolumeTexture);
    renderer->setBlending(premultiplied ? ONE : SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
    renderer->setMask(MASK_COLOR);
    renderer->setShader(smokeShader);
    renderer->apply();
    renderer->setShaderConstant3f("scale", LIGHT_VOLUME_SCALE);
    renderer->setShaderConstant1f("premultiplied", premultiplied ? 1.0f : 0.0f);
    drawOctagons(vertices, count);
}


// The target starts with no smoke (colour 0, alpha 0) and the depth of the
// walls and the saucer drawn again at its resolution, so they hide the
// smoke behind them. The sprites add their colour times alpha and blend
// their alpha the same way, so each pixel ends with the smoke's colour,
// already weighted, and its coverage (1 - what shows through); one
// full-window quad then adds the colour over the frame and keeps
// (1 - coverage) of what was there: the same sum as blending each sprite
// into the window in turn, at a quarter of the pixels, filtered up.
// The target may be a context of its own (a pbuffer), so everything the
// passes rely on is set in it here, and the particle arrays are off while
// the walls are drawn (their batches set up only the arrays they use).
bool DemoApp::drawSmokeOffscreen(const float *vertices, unsigned int count) {
    if (!drawSmokeTarget(vertices, count)) return false;
    compositeSmoke();
    return true;
}

bool DemoApp::drawSmokeTarget(const float *vertices, unsigned int count) {
    int w = 0, h = 0;
    windowSize(w, h);
    const int targetWidth = (w + 1) / 2, targetHeight = (h + 1) / 2;
    if (targetWidth != smokeTargetWidth || targetHeight != smokeTargetHeight) {
        if (smokeTarget != TEXTURE_NONE) renderer->removeTexture(smokeTarget);
        smokeTarget = TEXTURE_NONE;
        smokeTargetWidth = targetWidth;
        smokeTargetHeight = targetHeight;
        smokeTargetFailed = false;
    }
    if (smokeTarget == TEXTURE_NONE && !smokeTargetFailed) {
        smokeTarget = renderer->addRenderTarget(targetWidth, targetHeight, FORMAT_RGBA8, TEXTYPE_2D, false, false);
        smokeTargetFailed = smokeTarget == TEXTURE_NONE;
    }
    if (smokeTarget == TEXTURE_NONE) return false;

    GLint frontFace = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    particleArrays(false);
    renderer->changeRenderTarget(smokeTarget, TEXTURE_NONE, 0);
    glFrontFace(GLenum(frontFace));
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(transpose(projection).m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(transpose(modelView).m);
    glEnable(GL_CULL_FACE);
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(0, 0, 0, 0);
    renderer->changeMask(MASK_ALL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);

    renderer->setMask(MASK_DEPTH);
    renderer->apply();
    for (unsigned int i = 0; i < 3 && i < room->getBatchCount(); i++) room->getBatch(i)->draw();
    glPushMatrix();
    glMultMatrixf(transpose(saucerMatrix).m);
    ufo->draw();
    glPopMatrix();

    particleArrays(true);
    drawSmokeSprites(vertices, count, true);
    particleArrays(false);
    renderer->resetRenderTarget();
    particleArrays(true);
    return true;
}

void DemoApp::compositeSmoke() {
    renderer->setTexture(smokeTarget);
    renderer->setBlending(ONE, ONE_MINUS_SRC_ALPHA, BM_ADD);
    renderer->setDepthFunc(DEPTH_NONE);
    renderer->setMask(MASK_COLOR);
    renderer->apply();
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Wound as the sprites are (clockwise on the screen), so the culling
    // that is on keeps it.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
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

// Drivers that compile a variant of a shader for each state it is drawn with
// (llvmpipe among them) do so at the first draw with that state: the first
// frame after a load would take five to ten of the others (45 to 95 ms
// where a frame takes 8), and the half-resolution smoke's first frame, in
// the middle of the flight, as much again. So load() ends by drawing every
// pass once, from the camera the first frame will have: the room and the
// saucer into a viewport of one pixel, the particles folded onto a point
// (every state of their passes set up, no pixel drawn), the corona and a
// line of text of no size. The cleared window is then presented (the first
// presentation makes the window's images: 4 ms more in the first frame
// otherwise) and the driver made to finish, so all of it is done before
// the first frame is timed.
void DemoApp::warmUpPasses() {
    setCamera();
    saucerMatrix = saucerTransform(ufoPath, time);
    renderer->changeMask(MASK_ALL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The room and the saucer into one pixel: their states are set up as
    // the frame's, without shading a frame's worth of pixels twice.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(viewport[0], viewport[1], 1, 1);
    drawRoom();
    drawSaucer();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    float sprite[4 * PARTICLE_VERTEX_FLOATS] = {};
    particleArrays(true);
    drawFire(sprite, 1);
    drawSmokeSprites(sprite, 1, false);
    particleArrays(false);
    warmUpSmokeOffscreen();

    renderer->setDepthFunc(DEPTH_NONE);
    drawCorona(lightPos, 0, vec3(0, 0, 0));
    if (fontTexture != TEXTURE_NONE) {
        // The overlay's state, as drawGUI sets it.
        renderer->setDepthFunc(DEPTH_NONE);
        renderer->setMask(MASK_COLOR);
        renderer->setTexture(fontTexture);
        renderer->setBlending(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
        renderer->apply();
        drawText("0", 0, 0, 0, 0, 1, 1, 1);
    }

    renderer->reset();
    renderer->apply();
    renderer->changeMask(MASK_ALL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    OpenGLApp::endFrame();
    glFinish();
}

// The half-resolution pass with one sprite folded onto a point: the target
// is made for the window's size, every state of the pass is set up, and the
// empty target composited over the window leaves it as it was.
void DemoApp::warmUpSmokeOffscreen() {
    const mat4 keptView = modelView, keptProjection = projection;
    modelView = identity4();
    projection = perspectiveMatrix(1.5f, 0.75f, DEMO_NEAR_PLANE, 6000);
    float sprite[4 * PARTICLE_VERTEX_FLOATS] = {};
    particleArrays(true);
    drawSmokeOffscreen(sprite, 1);
    particleArrays(false);
    renderer->reset();
    renderer->apply();
    modelView = keptView;
    projection = keptProjection;
}
