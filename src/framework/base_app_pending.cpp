// Minimal body for the overlay until the renderer's state model is part of
// the build: nothing is drawn, but a screenshot asked for is still taken.

#include "framework/base_app.h"

void BaseApp::drawGUI() { takePendingScreenshots(); }
