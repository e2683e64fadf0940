// Body for the screenshot hook until the screenshot code of the OpenGL
// layer exists: no screenshot is made.

#include "opengl/opengl_app.h"

bool OpenGLApp::captureScreenshot(Image &) { return false; }
