// Fuzz target: splitting arbitrary bytes as a .shd file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "renderer/shader_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ShaderFileStages stages;
    splitShaderFile(reinterpret_cast<const char *>(data), size, size % 2 ? "#define X 1\n" : nullptr, stages);
    // The sources are zero-terminated text of the length they claim.
    if (stages.hasVertex && std::strlen(stages.vertexSource.getString()) > size + 64) __builtin_trap();
    if (stages.hasFragment && std::strlen(stages.fragmentSource.getString()) > size + 64) __builtin_trap();
    return 0;
}
