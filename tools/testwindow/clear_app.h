// ClearApp: the smallest application on the OpenGL layer. Each frame it
// clears the window to a colour that drifts with time, so a person sees
// frames running, and writes a caption with the overlay font through the
// renderer.
#pragma once

#include "opengl/opengl_app.h"

// The clear colour at `seconds` since the frame loop started: each channel
// follows its own slow sine between 0.1 and 0.9.
void clearColourAt(float seconds, float &r, float &g, float &b);

class ClearApp : public OpenGLApp {
public:
    // Fails, with the reason in the error log, when the window got no
    // OpenGL context. Loads the overlay font; without it no caption is
    // drawn.
    bool load() override;
    bool drawFrame() override;
};
