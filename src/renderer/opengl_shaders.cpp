// Shaders: compiling and linking through GL_ARB_shader_objects, samplers connected by name, and
// the uniforms.
//
// Each stage gets two source strings: the common prefix that defines
// saturate() and lerp, then the stage source the file gives (the optional
// header, a #line directive and the stage's own text).
#include <cassert>

#include "utilities/error_log.h"
#include "gl/gl_extensions.h"
#include "renderer/opengl_renderer.h"

static const char commonPrefix[] = "#define saturate(x) clamp(x,0.0,1.0)\n#define lerp mix\n";

// Adds an object's compiler or linker messages to the ErrorLog.
static void logInfo(GLhandleARB object) {
    char log[4096];
    GLsizei length = 0;
    log[0] = '\0';
    glGetInfoLogARB(object, sizeof(log), &length, log);
    log[sizeof(log) - 1] = '\0';
    addToLog(log);
}

// Compiles one stage; returns whether it compiled. The object is attached
// to the program only then.
static bool compileStage(GLhandleARB program, GLenum type, const char *text, unsigned int &object,
                         const char *errorHeading) {
    object = glCreateShaderObjectARB(type);
    const GLcharARB *sources[2] = {commonPrefix, text};
    glShaderSourceARB(object, 2, sources, nullptr);
    glCompileShaderARB(object);
    GLint compiled = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (compiled) {
        glAttachObjectARB(program, object);
    } else {
        addToLog(errorHeading);
    }
    logInfo(object);
    return compiled != 0;
}

// A missing stage (null text) is left to the fixed-function pipeline, which
// the compatibility profile runs in its place; the program is linked from
// the stage that is there and fails only if the driver will not link it.
bool OpenGLRenderer::createShader(Shader &shader, const char *vsText, const char *fsText) {
    shader.program = shader.vertexShader = shader.fragmentShader = 0;
    if (vsText == nullptr && fsText == nullptr) {
        addToLog("A shader needs a vertex or a fragment stage");
        return false;
    }
    shader.program = glCreateProgramObjectARB();
    bool ok = true;
    if (vsText != nullptr) {
        ok &= compileStage(shader.program, GL_VERTEX_SHADER_ARB, vsText, shader.vertexShader,
                           "Vertex shader error:\n");
    }
    if (fsText != nullptr) {
        ok &= compileStage(shader.program, GL_FRAGMENT_SHADER_ARB, fsText, shader.fragmentShader,
                           "Fragment shader error:\n");
    }
    if (ok) {
        glLinkProgramARB(shader.program);
        GLint linked = 0;
        glGetObjectParameterivARB(shader.program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        logInfo(shader.program);
        if (linked) return true;
    }
    deleteShader(shader);
    return false;
}

void OpenGLRenderer::deleteShader(Shader &shader) {
    if (shader.vertexShader != 0) glDeleteObjectARB(shader.vertexShader);
    if (shader.fragmentShader != 0) glDeleteObjectARB(shader.fragmentShader);
    if (shader.program != 0) glDeleteObjectARB(shader.program);
    shader.vertexShader = shader.fragmentShader = 0;
}

void OpenGLRenderer::changeShader(ShaderID id) {
    if (id == currentShader) return;
    assert(id == SHADER_NONE || (id >= 0 && (unsigned int) id < shaders.getCount()));
    glUseProgramObjectARB(id == SHADER_NONE ? 0 : shaders[id].program);
    currentShader = id;
}

void OpenGLRenderer::assignSamplers() {
    if (currentShader == SHADER_NONE) return;
    const GLhandleARB program = shaders[currentShader].program;
    for (int i = 0; i < nSelectedTextureNames; i++) {
        const GLint loc = glGetUniformLocationARB(program, selectedTextureNames[i]);
        if (loc >= 0) glUniform1iARB(loc, i);
    }
}

int OpenGLRenderer::uniformLocation(const char *name) const {
    if (currentShader == SHADER_NONE) return -1;
    return glGetUniformLocationARB(shaders[currentShader].program, name);
}

void OpenGLRenderer::setShaderConstant1f(const char *name, float value) {
    const int loc = uniformLocation(name);
    if (loc >= 0) glUniform1fARB(loc, value);
}

void OpenGLRenderer::setShaderConstant2f(const char *name, const vec2 &value) {
    const int loc = uniformLocation(name);
    if (loc >= 0) glUniform2fvARB(loc, 1, reinterpret_cast<const float *>(&value));
}

void OpenGLRenderer::setShaderConstant3f(const char *name, const vec3 &value) {
    const int loc = uniformLocation(name);
    if (loc >= 0) glUniform3fvARB(loc, 1, reinterpret_cast<const float *>(&value));
}

void OpenGLRenderer::setShaderConstant4f(const char *name, const vec4 &value) {
    const int loc = uniformLocation(name);
    if (loc >= 0) glUniform4fvARB(loc, 1, reinterpret_cast<const float *>(&value));
}

// Matrices are stored row by row, hence the transpose flag.
void OpenGLRenderer::setShaderConstant3x3f(const char *name, const float *value) {
    const int loc = uniformLocation(name);
    if (loc >= 0) glUniformMatrix3fvARB(loc, 1, GL_TRUE, value);
}

void OpenGLRenderer::setShaderConstant4x4f(const char *name, const mat4 &value) {
    const int loc = uniformLocation(name);
    if (loc >= 0) glUniformMatrix4fvARB(loc, 1, GL_TRUE, reinterpret_cast<const float *>(&value));
}

void OpenGLRenderer::setShaderConstantArray3f(const char *name, const vec3 *values, int count) {
    const int loc = uniformLocation(name);
    if (loc >= 0) glUniform3fvARB(loc, count, reinterpret_cast<const float *>(values));
}

void OpenGLRenderer::setShaderConstantArray4f(const char *name, const vec4 *values, int count) {
    const int loc = uniformLocation(name);
    if (loc >= 0) glUniform4fvARB(loc, count, reinterpret_cast<const float *>(values));
}
