// Bodies for the text and screenshot hooks until the font and screenshot
// code of the OpenGL layer exist: no text is drawn and no screenshot made.

#include "opengl/opengl_app.h"

void OpenGLApp::drawText(const char *, float, float, float, float, float, float, float) {}

bool OpenGLApp::captureScreenshot(Image &) { return false; }
