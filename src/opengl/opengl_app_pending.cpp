// Body for the text hook until the font code of the OpenGL layer exists:
// no text is drawn.

#include "opengl/opengl_app.h"

void OpenGLApp::drawText(const char *, float, float, float, float, float, float, float) {}
