// assetgen <out>: builds the demo's generated data files under <out> (the
// data tree whose Demo folder is the program's working directory).
#include <cstdio>
#include <string>

#include "font_asset.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: assetgen <data folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    std::string error;
    if (!writeFontAssets(out, defaultFontFace, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
