// Splitting a .shd file into its two stage sources.
#include "renderer/shader_file.h"

#include <algorithm>
#include <cstring>

namespace {

const char vertexMarker[] = "[Vertex shader]";
const char fragmentMarker[] = "[Fragment shader]";

// Offset of the first occurrence of `marker`, or `size` when there is none.
size_t findMarker(const char *text, size_t size, const char *marker, size_t length) {
    const char *end = text + size;
    return (size_t) (std::search(text, end, marker, marker + length) - text);
}

// The stage text from `begin` up to `end`, and no further than a zero byte.
void buildStage(String &source, const char *text, size_t markerEnd, size_t end, const char *header) {
    const int lines = (int) std::count(text, text + markerEnd, '\n');
    if (header != nullptr) source += header;
    source.appendFormat("#line %d\n", lines);
    const char *stage = text + markerEnd;
    const void *zero = std::memchr(stage, '\0', end - markerEnd);
    const size_t length = zero != nullptr ? (size_t) ((const char *) zero - stage) : end - markerEnd;
    source.append(stage, (unsigned int) length);
}

}  // namespace

void splitShaderFile(const char *text, size_t size, const char *header, ShaderFileStages &stages) {
    const size_t vertexLength = sizeof(vertexMarker) - 1, fragmentLength = sizeof(fragmentMarker) - 1;
    const size_t vertex = findMarker(text, size, vertexMarker, vertexLength);
    const size_t fragment = findMarker(text, size, fragmentMarker, fragmentLength);
    stages.hasVertex = vertex < size;
    stages.hasFragment = fragment < size;
    if (stages.hasVertex) {
        const size_t end = stages.hasFragment && fragment > vertex ? fragment : size;
        buildStage(stages.vertexSource, text, vertex + vertexLength, end, header);
    }
    if (stages.hasFragment) {
        const size_t end = stages.hasVertex && vertex > fragment ? vertex : size;
        buildStage(stages.fragmentSource, text, fragment + fragmentLength, end, header);
    }
}
