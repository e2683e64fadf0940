// assetgen <out>: builds the demo's generated data files under <out> (the
// data tree whose Demo folder is the program's working directory). Every
// file is written atomically; on any failure it names the file and exits
// with status 1.
#include <cstdio>
#include <string>

#include "flights.h"
#include "font_asset.h"
#include "models.h"
#include "textures.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: assetgen <data folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    std::string error;
    const bool ok = writeFontAssets(out, defaultFontFace, error) && writeModels(out, error) &&
                    writeTextures(out, error) && writeFlights(out, error);
    if (!ok) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
