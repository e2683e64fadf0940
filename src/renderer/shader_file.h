// The .shd shader file: both stages of a GLSL program in one text, each
// after its section marker, "[Vertex shader]" or "[Fragment shader]"
// (exactly so spelled; the first occurrence of each counts). A stage's text
// runs from after its marker to the start of the other marker when that
// follows, else to the end; text before the first marker is not used.
//
// Each stage's source is the caller's header, a "#line N" directive and
// the stage text, where N counts the line feeds up to the end of the
// marker: under GLSL's #line rule (the next line is N + 1) compiler
// messages then name lines of the file.
#pragma once

#include <cstddef>

#include "utilities/str.h"

struct ShaderFileStages {
    bool hasVertex = false;
    bool hasFragment = false;
    String vertexSource;
    String fragmentSource;
};

// Splits the `size` bytes at `text` (which need not end with a zero byte;
// a zero byte inside a stage ends that stage's text). `header` may be null.
void splitShaderFile(const char *text, size_t size, const char *header, ShaderFileStages &stages);
