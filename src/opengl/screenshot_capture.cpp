// Reading the window's frame back for a screenshot.
#include "gl/gl_extensions.h"

#include "opengl/opengl_app.h"

#include <cstdlib>
#include <cstring>

#include "image/image.h"

// Called at the end of a frame, before it is presented: the default read
// buffer (the back buffer) then holds exactly what the viewer will see.
bool OpenGLApp::captureScreenshot(Image &image) {
    if (width <= 0 || height <= 0) return false;
    size_t rowBytes = size_t(width) * 3;
    size_t size = rowBytes * size_t(height);
    unsigned char *read = static_cast<unsigned char *>(std::malloc(size));
    unsigned char *pixels = static_cast<unsigned char *>(std::malloc(size));
    if (read == nullptr || pixels == nullptr) {
        std::free(read);
        std::free(pixels);
        return false;
    }

    // Rows tightly packed: a row of 801 RGB pixels is 2403 bytes, not
    // padded to a multiple of 4.
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, read);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);

    // GL returns the bottom row first; the image starts at the top.
    for (int i = 0; i < height; i++) {
        std::memcpy(pixels + size_t(i) * rowBytes, read + size_t(height - 1 - i) * rowBytes, rowBytes);
    }
    std::free(read);
    image.loadFromMemory(pixels, width, height, FORMAT_RGB8, true, false);
    return true;
}
