// imgconv's command line: the options, their parsing and the file-type
// rules the messages need.
#pragma once

#include "image/image.h"

#include <string>

struct Options {
    bool info = false;
    bool volume = false;
    bool useRGBA = true;
    bool decompress = false;
    bool grayscale = false;
    bool normalMap = false;
    bool keepHeight = false;
    bool resize = false;
    int resizeWidth = 0, resizeHeight = 0;
    RESIZE_METHOD resizeMethod = RESIZE_BILINEAR;
    MIPMAP_MODE mipMapMode = MIPMAPS_NONE;
    int quality = 75;
    std::string input, output;
};

enum ParseResult { PARSE_OK, PARSE_HELP, PARSE_VERSION, PARSE_ERROR };

// Parses argv into `options`; on PARSE_ERROR `error` says what was wrong.
ParseResult parseOptions(int argc, char **argv, Options &options, std::string &error);

// The text from the last '.' of a file name, or "" without one.
std::string extensionOf(const std::string &file);
// True for the extensions loadImage and saveImage know.
bool knownExtension(const std::string &extension);
// True when the writer of `extension` takes pictures in `format`.
bool writerAccepts(const std::string &extension, int format, bool volume);
