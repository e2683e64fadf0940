// assetgen [--font FACE] <out>: builds the demo's generated data files under
// <out> (the data tree whose Demo folder is the program's working
// directory): the font, the two models, the textures, the saucer's path and
// the flythrough. Every file is written atomically; on any failure it names
// the file and exits with status 1. FACE is the TrueType face the font is
// rendered from (default: DejaVu Sans).
// assetgen --icons <folder>: draws the program's icon into <folder>
// (tarvo-demo-16/32/48/256.png and tarvo-demo.ico).
#include <cstdio>
#include <cstring>
#include <string>

#include "flights.h"
#include "font_asset.h"
#include "icon.h"
#include "models.h"
#include "textures.h"

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--icons") == 0) {
        std::string error;
        if (!writeIcons(argv[2], error)) {
            std::fprintf(stderr, "assetgen: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    const char *face = defaultFontFace;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--font") == 0) {
        face = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg != 1) {
        std::fprintf(stderr, "usage: assetgen [--font FACE] <data folder>\n       assetgen --icons <folder>\n");
        return 2;
    }
    const std::string out = argv[arg];
    std::string error;
    const bool ok = writeFontAssets(out, face, error) && writeModels(out, error) && writeTextures(out, error) &&
                    writeFlights(out, error);
    if (!ok) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
