// The definitions behind gl_call_log.h; included by exactly one file of a
// program (the program's own definitions of the GL 1.1 names take the
// place of the driver's, and pass every call on to it).
#pragma once

#include "gl/gl_extensions.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gl_call_log.h"

namespace glcalls {

// While this is false the wrappers still pass their calls to the driver but add nothing to the
// list, so set-up code can run unlogged.
static bool recording = false;
// The entries in call order; startRecording() empties the list and stopRecording() hands it over.
static std::vector<std::string> calls;

// Turns an enumerant into its own spelling through the stringizing #x. Each N() becomes a case
// label, so two names with one value cannot both be listed: adding a second name for GL_ONE (1)
// would not compile.
static std::string name(GLenum e) {
    switch (e) {
#define N(x) case x: return #x;
    N(GL_BLEND) N(GL_DEPTH_TEST) N(GL_TEXTURE_1D) N(GL_TEXTURE_2D) N(GL_TEXTURE_3D) N(GL_TEXTURE_CUBE_MAP)
    N(GL_TEXTURE_ENV) N(GL_TEXTURE_ENV_MODE) N(GL_COMBINE) N(GL_COMBINE_RGB) N(GL_COMBINE_ALPHA)
    N(GL_SRC0_RGB) N(GL_SRC1_RGB) N(GL_SRC2_RGB) N(GL_SRC0_ALPHA) N(GL_SRC1_ALPHA) N(GL_SRC2_ALPHA)
    N(GL_OPERAND0_RGB) N(GL_OPERAND1_RGB) N(GL_OPERAND2_RGB) N(GL_OPERAND0_ALPHA) N(GL_OPERAND1_ALPHA)
    N(GL_OPERAND2_ALPHA) N(GL_MODULATE) N(GL_ADD) N(GL_REPLACE) N(GL_DOT3_RGBA) N(GL_INTERPOLATE)
    N(GL_PREVIOUS) N(GL_TEXTURE) N(GL_PRIMARY_COLOR) N(GL_SRC_COLOR) N(GL_SRC_ALPHA) N(GL_ONE_MINUS_SRC_ALPHA)
    N(GL_ONE) N(GL_LESS) N(GL_LEQUAL) N(GL_FUNC_ADD) N(GL_FUNC_SUBTRACT) N(GL_MIN) N(GL_MAX)
    N(GL_TEXTURE0) N(GL_TEXTURE1) N(GL_TEXTURE2) N(GL_TEXTURE3)
#undef N
    default: {
        // Values with no case come out as hex padded to four digits: GL_ZERO (0) gives "0x0000".
        // The longest text, "0x" with eight digits and the terminator, takes 11 of the 16 bytes.
        char text[16];
        std::snprintf(text, sizeof(text), "0x%04X", e);
        return text;
    }
    }
}

// Any non-zero value counts as GL_TRUE, not just 1.
static std::string boolean(GLboolean b) { return b ? "GL_TRUE" : "GL_FALSE"; }

static void add(const std::string &call) { calls.push_back(call); }

// RTLD_NEXT starts the search after the object that holds this code, so it finds the driver's
// function. An ordinary lookup could return the wrapper of the same name below, which would then
// call itself without end.
template <typename F>
static F real(const char *symbol) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

// The driver's entry points as startRecording() found them. The rec functions call through these,
// and stopRecording() writes them back.
static PFNGLACTIVETEXTUREARBPROC realActiveTexture;
static PFNGLBLENDEQUATIONEXTPROC realBlendEquation;
static PFNGLUSEPROGRAMOBJECTARBPROC realUseProgram;
static PFNGLUNIFORM1IARBPROC realUniform1i;
static PFNGLGETUNIFORMLOCATIONARBPROC realGetUniformLocation;

// Needs no null test: it is put in place only when the driver's pointer was not null. The same
// holds for the other rec functions.
static void APIENTRY recActiveTexture(GLenum unit) {
    if (recording) add("glActiveTextureARB " + name(unit));
    realActiveTexture(unit);
}
static void APIENTRY recBlendEquation(GLenum mode) {
    if (recording) add("glBlendEquationEXT " + name(mode));
    realBlendEquation(mode);
}
static void APIENTRY recUseProgram(GLhandleARB program) {
    if (recording) add("glUseProgramObjectARB " + std::to_string(program));
    realUseProgram(program);
}
static void APIENTRY recUniform1i(GLint location, GLint value) {
    if (recording) add("glUniform1iARB " + std::to_string(location) + " " + std::to_string(value));
    realUniform1i(location, value);
}
// The location has to be returned unchanged, since the caller passes it on to glUniform1iARB.
static GLint APIENTRY recGetUniformLocation(GLhandleARB program, const GLcharARB *uniform) {
    if (recording) add(std::string("glGetUniformLocationARB ") + uniform);
    return realGetUniformLocation(program, uniform);
}

// Must be paired with stopRecording(). A second start in between would save the rec functions as
// the real ones, and each would then call itself.
void startRecording() {
    calls.clear();
    realActiveTexture = glActiveTextureARB;
    realBlendEquation = glBlendEquationEXT;
    realUseProgram = glUseProgramObjectARB;
    realUniform1i = glUniform1iARB;
    realGetUniformLocation = glGetUniformLocationARB;
    // An entry point the driver did not give stays null, as the code under
    // test sees it.
    if (glActiveTextureARB) glActiveTextureARB = recActiveTexture;
    if (glBlendEquationEXT) glBlendEquationEXT = recBlendEquation;
    if (glUseProgramObjectARB) glUseProgramObjectARB = recUseProgram;
    if (glUniform1iARB) glUniform1iARB = recUniform1i;
    if (glGetUniformLocationARB) glGetUniformLocationARB = recGetUniformLocation;
    recording = true;
}

// Needs a startRecording() before it, because it copies the saved pointers back whatever they
// hold, null included. A pointer altered while recording is overwritten here.
std::vector<std::string> stopRecording() {
    recording = false;
    glActiveTextureARB = realActiveTexture;
    glBlendEquationEXT = realBlendEquation;
    glUseProgramObjectARB = realUseProgram;
    glUniform1iARB = realUniform1i;
    glGetUniformLocationARB = realGetUniformLocation;
    std::vector<std::string> out;
    // The swap moves the entries out without copying and leaves the shared list empty.
    out.swap(calls);
    return out;
}

}  // namespace glcalls

// The GL 1.1 calls of the state code, recorded and passed on.
extern "C" {
// Every glEnable of this program lands here, recording or not, so the call must be passed on in
// both cases. The static pointer is looked up once, on the first call. The wrappers below work the
// same way.
void glEnable(GLenum cap) {
    static auto f = glcalls::real<void (*)(GLenum)>("glEnable");
    if (glcalls::recording) glcalls::add("glEnable " + glcalls::name(cap));
    f(cap);
}
void glDisable(GLenum cap) {
    static auto f = glcalls::real<void (*)(GLenum)>("glDisable");
    if (glcalls::recording) glcalls::add("glDisable " + glcalls::name(cap));
    f(cap);
}
// A factor of GL_ZERO has no case in name() and would be logged as 0x0000.
void glBlendFunc(GLenum s, GLenum d) {
    static auto f = glcalls::real<void (*)(GLenum, GLenum)>("glBlendFunc");
    if (glcalls::recording) glcalls::add("glBlendFunc " + glcalls::name(s) + " " + glcalls::name(d));
    f(s, d);
}
void glDepthFunc(GLenum func) {
    static auto f = glcalls::real<void (*)(GLenum)>("glDepthFunc");
    if (glcalls::recording) glcalls::add("glDepthFunc " + glcalls::name(func));
    f(func);
}
void glDepthMask(GLboolean flag) {
    static auto f = glcalls::real<void (*)(GLboolean)>("glDepthMask");
    if (glcalls::recording) glcalls::add("glDepthMask " + glcalls::boolean(flag));
    f(flag);
}
void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    static auto f = glcalls::real<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>("glColorMask");
    if (glcalls::recording) glcalls::add("glColorMask " + glcalls::boolean(r) + " " + glcalls::boolean(g) + " " + glcalls::boolean(b) + " " +
                 glcalls::boolean(a));
    f(r, g, b, a);
}
// The text leaves the target out and marks only one other than GL_TEXTURE_ENV, so the usual entry
// stays short. The parameter is printed as an enumerant, even when it is a plain number.
void glTexEnvi(GLenum target, GLenum pname, GLint param) {
    static auto f = glcalls::real<void (*)(GLenum, GLenum, GLint)>("glTexEnvi");
    if (glcalls::recording) glcalls::add("glTexEnvi " + glcalls::name(pname) + " " + glcalls::name((GLenum) param) +
                 (target == GL_TEXTURE_ENV ? "" : " (not the texture environment)"));
    f(target, pname, param);
}
// The texture is a generated number, so it is logged in decimal: "glBindTexture GL_TEXTURE_2D 5".
void glBindTexture(GLenum target, GLuint texture) {
    static auto f = glcalls::real<void (*)(GLenum, GLuint)>("glBindTexture");
    if (glcalls::recording) glcalls::add("glBindTexture " + glcalls::name(target) + " " + std::to_string(texture));
    f(target, texture);
}
}
