/*
 * Turns argv into an Options in one left-to-right pass, then checks what can only be judged once
 * everything has been read: the number of file names and the options that exclude or need each
 * other. Values go straight into the caller's Options as they are met, so after PARSE_ERROR,
 * PARSE_HELP or PARSE_VERSION it may be partly filled in. File names are collected apart and
 * become input and output only in the final checks. The extension helpers share a convention: an
 * extension carries its dot, and its case does not matter when it is compared.
 */
#include "options.h"

#include "image/image_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// A whole decimal number in [low, high].
bool parseInt(const char *text, int low, int high, int &value) {
    // parseOptions passes null when the arguments have run out, so a missing value fails here just
    // as a malformed one does.
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // With no digits at all strtol leaves end at the start of the text, and with "12x" it stops at
    // the x, so testing *end catches both. errno catches numbers too large for long, which is why
    // it is cleared before the call. The range test comes before the narrowing to int, and value
    // keeps its old contents on failure.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = int(v);
    return true;
}

}  // namespace

ParseResult parseOptions(int argc, char **argv, Options &o, std::string &error) {
    std::string positional[2];
    int positionals = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        // Only a leading "--" marks an option, so "-" and "-x" count as file names. Once a bare
        // "--" has been seen everything counts as one, which is how a file whose name starts with
        // "--" can be given.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (positionals == 2) {
                error = "too many file names";
                return PARSE_ERROR;
            }
            positional[positionals++] = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            // Help and version return at once: later arguments are not looked at and the file
            // count is not checked, though a mistake further left has already been reported.
            return PARSE_HELP;
        } else if (arg == "--version") {
            return PARSE_VERSION;
        } else if (arg == "--info") {
            o.info = true;
        } else if (arg == "--volume") {
            o.volume = true;
        } else if (arg == "--bgra") {
            o.useRGBA = false;
        } else if (arg == "--decompress") {
            o.decompress = true;
        } else if (arg == "--grayscale") {
            o.grayscale = true;
        } else if (arg == "--normalmap") {
            o.normalMap = true;
        } else if (arg == "--keep-height") {
            o.keepHeight = true;
        } else if (arg == "--mipmaps") {
            if (next == nullptr) {
                error = "--mipmaps needs none, allocate or create";
                return PARSE_ERROR;
            }
            // Stepping i here consumes the mode word, so the loop does not take it for a file
            // name.
            std::string mode = argv[++i];
            if (mode == "none") {
                o.mipMapMode = MIPMAPS_NONE;
            } else if (mode == "allocate") {
                o.mipMapMode = MIPMAPS_ALLOCATE;
            } else if (mode == "create") {
                o.mipMapMode = MIPMAPS_CREATE;
            } else {
                error = "--mipmaps needs none, allocate or create, not '" + mode + "'";
                return PARSE_ERROR;
            }
        } else if (arg == "--quality") {
            if (!parseInt(next, 1, 100, o.quality)) {
                error = "--quality needs a number from 1 to 100";
                return PARSE_ERROR;
            }
            // The number was read through next, so i still stands on the option and has to move
            // past its value.
            i++;
        } else if (arg == "--resize") {
            // The height is two places after the option and may be missing even when the width is
            // there; null then makes parseInt fail.
            const char *h = i + 2 < argc ? argv[i + 2] : nullptr;
            if (!parseInt(next, 1, 65536, o.resizeWidth) || !parseInt(h, 1, 65536, o.resizeHeight)) {
                error = "--resize needs a width and a height from 1 to 65536";
                return PARSE_ERROR;
            }
            // The readers' own limit: a resize must not make a picture that
            // no reader would ever accept (65536 x 65536 would be 12 GB).
            if (uint64_t(o.resizeWidth) * uint64_t(o.resizeHeight) > image_io::kMaxFilePixels) {
                error = "--resize " + std::to_string(o.resizeWidth) + " x " + std::to_string(o.resizeHeight) +
                        " is more than the " + std::to_string(image_io::kMaxFilePixels) + " pixels a picture may have";
                return PARSE_ERROR;
            }
            // This leaves i on the height, so argv[i + 1] is the word after it. The method is
            // optional: in "--resize 64 32 nearest" the third word is consumed, while in "--resize
            // 64 32 a.png" it stays for the next turn as a file name. A file actually called
            // "nearest" needs a "--" or another argument in between.
            i += 2;
            o.resize = true;
            if (i + 1 < argc) {
                std::string method = argv[i + 1];
                if (method == "nearest" || method == "bilinear" || method == "bicubic") {
                    o.resizeMethod = method == "nearest" ? RESIZE_NEAREST
                                     : method == "bicubic" ? RESIZE_BICUBIC
                                                           : RESIZE_BILINEAR;
                    i++;
                }
            }
        } else {
            error = "unknown option " + arg;
            return PARSE_ERROR;
        }
    }
    // These checks wait until the loop is done so that the order of the arguments does not matter.
    // With --info the output name stays as it was.
    if (o.info) {
        if (positionals != 1) {
            error = "--info needs exactly one file";
            return PARSE_ERROR;
        }
        o.input = positional[0];
    } else {
        if (positionals != 2) {
            error = positionals < 2 ? "an input and an output file are needed" : "too many file names";
            return PARSE_ERROR;
        }
        o.input = positional[0];
        o.output = positional[1];
    }
    if (o.keepHeight && !o.normalMap) {
        error = "--keep-height goes with --normalmap";
        return PARSE_ERROR;
    }
    if (o.volume && (o.decompress || o.grayscale || o.normalMap || o.resize)) {
        error = "with --volume only --mipmaps, --bgra and --info apply";
        return PARSE_ERROR;
    }
    return PARSE_OK;
}

std::string extensionOf(const std::string &file) {
    // The dot is part of the result: "wall.old.DDS" gives ".DDS".
    size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

bool knownExtension(const std::string &e) {
    static const char *const known[] = {".dds", ".jpg", ".jpeg", ".png", ".tga", ".bmp", ".pcx"};
    for (const char *k : known) {
        if (strcasecmp(e.c_str(), k) == 0) return true;
    }
    return false;
}

bool writerAccepts(const std::string &e, int format, bool volume) {
    const char *ext = e.c_str();
    if (strcasecmp(ext, ".dds") == 0) {
        // The range tests here and below rely on the order of the format enumerators, so adding or
        // moving one between the two ends changes what is accepted. The volume flag matters for
        // .dds alone.
        if (volume) return format >= FORMAT_I8 && format <= FORMAT_RGBA16;
        return (format >= FORMAT_I8 && format <= FORMAT_RGBA8) || format == FORMAT_RGB565 || isCompressedFormat(format);
    }
    if (strcasecmp(ext, ".jpg") == 0 || strcasecmp(ext, ".jpeg") == 0) return format == FORMAT_I8 || format == FORMAT_RGB8;
    if (strcasecmp(ext, ".png") == 0) return format >= FORMAT_I8 && format <= FORMAT_RGBA8;
    // Every extension not handled above ends here, unknown ones included, so a true result does
    // not mean that the extension is known; knownExtension answers that.
    return format == FORMAT_I8 || format == FORMAT_RGB8 || format == FORMAT_RGBA8;
}
