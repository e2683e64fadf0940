// imgconv: converts image files with the image library, or describes one.
//
//   imgconv --info FILE               one JSON line: width, height, depth, format, mipmaps
//                                     (from the header alone: nothing is decoded)
//   imgconv [options] INPUT OUTPUT    loadImage, the processing asked for, saveImage
//
// Exit status: 0 on success, 1 when a file cannot be read, converted or
// written (the message names the file and the reason when it is known), 2 for
// a usage error.
#include "image/image.h"
#include "image/image_info.h"
#include "options.h"
#include "utilities/file_system.h"
#include "utilities/folders.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// Goes to standard output with status 0 for --help, and to standard error below the message with
// status 2 for a usage error, so a script reading the output never gets it mixed in after a bad
// call.
const char *const kUsage =
    "usage: imgconv --info FILE\n"
    "       imgconv [options] INPUT OUTPUT\n"
    "\n"
    "Reads INPUT and writes OUTPUT, each in the format of its extension:\n"
    ".dds, .jpg, .jpeg, .png, .tga, .bmp or .pcx (in any letter case).\n"
    "\n"
    "options:\n"
    "  --info                 print one JSON line describing FILE and exit; read from the\n"
    "                         file's header alone unless processing options are given;\n"
    "                         for a DDS file, mipmaps is the number of levels it holds\n"
    "  --mipmaps MODE         none (default), allocate or create: bring the picture to\n"
    "                         power-of-two size and allocate or build its mipmap chain\n"
    "  --bgra                 keep colour blue first in memory (default red first)\n"
    "  --decompress           turn DXT1/DXT3/DXT5/ATI2 pixels into plain colour\n"
    "  --grayscale            turn colour into grey\n"
    "  --normalmap            turn the picture, as a height map, into a normal map\n"
    "  --keep-height          with --normalmap, keep the height in alpha\n"
    "  --resize W H [METHOD]  resample to W x H; METHOD nearest, bilinear (default) or bicubic\n"
    "  --quality Q            JPEG quality 1..100 (default 75)\n"
    "  --volume               read and write a volume DDS file\n"
    "  --help                 print this text\n"
    "  --version              print the version\n"
    "\n"
    "A picture with several mipmap levels written to a format that holds one\n"
    "level is written as its level 0.\n";

const char *formatName(int format) {
    // Indexed directly by the format's number, so the order here must follow the image library's
    // FORMAT values from FORMAT_NONE up to FORMAT_X24. A format added to the enumeration needs its
    // name at the same position, or every later one is reported under the wrong name.
    static const char *const names[] = {
        "FORMAT_NONE",    "FORMAT_I8",     "FORMAT_IA8",    "FORMAT_RGB8",     "FORMAT_RGBA8",   "FORMAT_I16",
        "FORMAT_IA16",    "FORMAT_RGB16",  "FORMAT_RGBA16", "FORMAT_I16F",     "FORMAT_IA16F",   "FORMAT_RGB16F",
        "FORMAT_RGBA16F", "FORMAT_I32F",   "FORMAT_IA32F",  "FORMAT_RGB32F",   "FORMAT_RGBA32F", "FORMAT_RGB565",
        "FORMAT_DXT1",    "FORMAT_DXT3",   "FORMAT_DXT5",   "FORMAT_ATI2",     "FORMAT_X16",     "FORMAT_X24",
    };
    // Numbers outside the table fall back to the first name instead of reading past the array.
    return (format >= 0 && format <= FORMAT_X24) ? names[format] : "FORMAT_NONE";
}

int usageError(const std::string &message) {
    std::fprintf(stderr, "imgconv: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Always returns 1, so a caller can report and leave with the exit status in one statement. An
// empty reason drops the colon and leaves only the action and the file name.
int fail(const char *what, const std::string &file, const std::string &reason) {
    if (reason.empty())
        std::fprintf(stderr, "imgconv: %s %s\n", what, file.c_str());
    else
        std::fprintf(stderr, "imgconv: %s %s: %s\n", what, file.c_str(), reason.c_str());
    return 1;
}

// Works out the reason after a read has already failed, from the cheapest test to the last one
// left: the extension, then the volume rule, then whether the file opens at all. The file is
// opened afresh here, so the answer does not depend on what the loader left in errno.
std::string readFailure(const std::string &file, bool volume) {
    std::string ext = extensionOf(file);
    if (!knownExtension(ext)) return "unknown file type (use .dds, .jpg, .jpeg, .png, .tga, .bmp or .pcx)";
    if (volume && strcasecmp(ext.c_str(), ".dds") != 0) return "a volume is read from a .dds file only";
    std::FILE *f = files::openForReading(file.c_str());
    if (f == nullptr) return errno == EINVAL ? "not a regular file" : std::strerror(errno);
    std::fclose(f);
    // The name is acceptable and the file opens, so only its contents are left to blame.
    return "not a valid or supported " + ext + " file";
}

// `error` is errno right after the writer failed: the reason when the file
// itself could not be made or written.
std::string writeFailure(const std::string &file, int format, bool volume, int error) {
    std::string ext = extensionOf(file);
    if (!knownExtension(ext)) return "unknown file type (use .dds, .jpg, .jpeg, .png, .tga, .bmp or .pcx)";
    if (volume && strcasecmp(ext.c_str(), ".dds") != 0) return "a volume is written to a .dds file only";
    // Tested before errno, because a format the file type cannot hold explains the failure better
    // than any system error does.
    if (!writerAccepts(ext, format, volume)) {
        std::string reason = std::string(formatName(format)) + " cannot be stored in a " + ext + " file";
        if (isCompressedFormat(format)) reason += " (try --decompress)";
        return reason;
    }
    // Zero means no system call reported a reason; callers clear errno just before saving so that
    // this test can be relied on.
    if (error != 0) return std::strerror(error);
    // The slash is kept: "out/a.png" gives "out/", "/a.png" gives "/" and not an empty string, and
    // a bare "a.png" gives the current directory.
    std::string dir = file.find('/') == std::string::npos ? "." : file.substr(0, file.rfind('/') + 1);
    if (access(dir.c_str(), W_OK) != 0) return std::strerror(errno);
    return "";
}

// The levels a DDS file says it holds: its header's mipmap count, where 0
// means level 0 alone. 0 when the file has no DDS header.
int storedDdsLevels(const std::string &file) {
    // The 4-byte magic and the start of the header, just far enough to include the mipmap count in
    // bytes 28 to 31.
    unsigned char header[32];
    std::FILE *f = files::openForReading(file.c_str());
    if (f == nullptr) return 0;
    const size_t got = std::fread(header, 1, sizeof(header), f);
    std::fclose(f);
    if (got != sizeof(header) || std::memcmp(header, "DDS ", 4) != 0) return 0;
    // Put together byte by byte, lowest first, so the result does not depend on the machine's byte
    // order: 0A 00 00 00 gives 10.
    const uint32_t count = uint32_t(header[28]) | uint32_t(header[29]) << 8 | uint32_t(header[30]) << 16 |
                           uint32_t(header[31]) << 24;
    return count == 0 ? 1 : int(count);
}

// Nothing needs JSON escaping, since the values are integers and a name from the fixed table.
void printInfo(int width, int height, int depth, int format, int mipmaps) {
    std::printf("{\"width\":%d,\"height\":%d,\"depth\":%d,\"format\":\"%s\",\"mipmaps\":%d}\n", width, height, depth,
                formatName(format), mipmaps);
}

int runVolume(const Options &o) {
    Image3D volume;
    // The extension is tested first, so a file of another type never reaches the DDS loader;
    // readFailure repeats the test to name that reason.
    if (strcasecmp(extensionOf(o.input).c_str(), ".dds") != 0 || !volume.loadDDS(o.input.c_str(), o.useRGBA))
        return fail("cannot read", o.input, readFailure(o.input, true));
    // Building the chain is the one processing step applied to a volume, and it comes before the
    // description so that --info counts the new levels.
    if (o.mipMapMode == MIPMAPS_CREATE && !volume.createMipMaps())
        return fail("cannot convert", o.input, "mipmaps are built for 8-bit volumes only");
    if (o.info) {
        printInfo(volume.getWidth(), volume.getHeight(), volume.getDepth(), volume.getFormat(),
                  volume.getMipMapCount());
        return 0;
    }
    // Successful calls need not reset errno, so an old value left by loading could otherwise be
    // reported as the reason for a failed save.
    errno = 0;
    if (strcasecmp(extensionOf(o.output).c_str(), ".dds") != 0 || !volume.saveDDS(o.output.c_str()))
        return fail("cannot write", o.output, writeFailure(o.output, volume.getFormat(), true, errno));
    return 0;
}

// --info without processing: the header alone says it, whatever the size.
int describeFile(const Options &o) {
    ImageFileInfo info;
    if (!readImageInfo(o.input.c_str(), info)) return fail("cannot read", o.input, readFailure(o.input, false));
    printInfo(info.width, info.height, info.depth, info.format, info.mipMapCount);
    return 0;
}

int run(const Options &o) {
    if (o.volume) return runVolume(o);
    // Any option that changes the pixels, their format or the chain needs the picture decoded,
    // because the description must show the result and not the stored file.
    if (o.info && !o.decompress && !o.grayscale && !o.normalMap && !o.resize && o.mipMapMode == MIPMAPS_NONE)
        return describeFile(o);
    Image image;
    if (!image.loadImage(o.input.c_str(), o.useRGBA, o.mipMapMode))
        return fail("cannot read", o.input, readFailure(o.input, false));

    // Comes first because the steps below work on plain pixels: a DXT1 picture has to be unpacked
    // before it can become grey, a normal map or another size.
    if (o.decompress) image.decompress(o.useRGBA);
    if (o.grayscale && image.getFormat() != FORMAT_I8 && !image.toGrayScale(o.useRGBA, true))
        return fail("cannot convert", o.input,
                    std::string("--grayscale needs 8-bit colour, not ") + formatName(image.getFormat()));
    if (o.normalMap) {
        // A height map has one channel, so colour is made grey first; a picture that is already
        // FORMAT_I8, stored so or made so by --grayscale, goes straight on.
        if (image.getFormat() != FORMAT_I8 && !image.toGrayScale(o.useRGBA, false))
            return fail("cannot convert", o.input,
                        std::string("--normalmap needs 8-bit grey or colour, not ") + formatName(image.getFormat()));
        if (!image.toNormalMap(o.useRGBA, o.keepHeight))
            return fail("cannot convert", o.input, "the normal map could not be made");
    }
    if (o.resize) {
        const FORMAT f = image.getFormat();
        // Relies on the order of the FORMAT values: FORMAT_RGB565 and the compressed formats come
        // after FORMAT_RGBA16, so this one comparison refuses them all.
        if (isFloatFormat(f) || f > FORMAT_RGBA16)
            return fail("cannot convert", o.input,
                        std::string("--resize needs plain 8-bit pixels, not ") + formatName(f));
        if (!image.resize(o.resizeWidth, o.resizeHeight, o.resizeMethod))
            return fail("cannot convert", o.input,
                        "not enough memory for a " + std::to_string(o.resizeWidth) + " x " +
                            std::to_string(o.resizeHeight) + " picture");
        // Resampling keeps level 0 only; rebuild the chain that was asked for.
        if (o.mipMapMode == MIPMAPS_CREATE) image.createMipMaps();
    }

    if (o.info) {
        // Without a chain asked for or a resampling, the picture is described
        // as stored: a DDS file tells how many levels it holds, although only
        // level 0 was read.
        int levels = image.getMipMapCount();
        // For example, a DDS file with 10 levels described with --grayscale still prints 10, while
        // --mipmaps or --resize makes the count that of the picture in memory.
        if (o.mipMapMode == MIPMAPS_NONE && !o.resize && strcasecmp(extensionOf(o.input).c_str(), ".dds") == 0) {
            const int stored = storedDdsLevels(o.input);
            // Zero means the header could not be read again, and then the loaded picture's own
            // count stands.
            if (stored > 0) levels = stored;
        }
        printInfo(image.getWidth(), image.getHeight(), 1, image.getFormat(), levels);
        return 0;
    }
    errno = 0;
    if (!image.saveImage(o.output.c_str(), o.useRGBA, o.quality))
        return fail("cannot write", o.output, writeFailure(o.output, image.getFormat(), false, errno));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // The arguments as UTF-8 (on Windows from the wide command line, so any
    // file name arrives whole).
    files::CommandLine line(argc, argv);
    // From here on only the converted arguments are used, so the parser and the file functions see
    // the same UTF-8 names.
    argc = line.count();
    argv = line.values();
    Options options;
    std::string error;
    // Help and version end the program before any file is touched; only PARSE_OK leaves the switch
    // and reaches run, whose result is the exit status.
    switch (parseOptions(argc, argv, options, error)) {
    case PARSE_HELP: std::fputs(kUsage, stdout); return 0;
    case PARSE_VERSION: std::printf("imgconv %s\n", IMGCONV_VERSION); return 0;
    case PARSE_ERROR: return usageError(error);
    case PARSE_OK: break;
    }
    return run(options);
}
