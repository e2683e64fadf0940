// readImageInfo: the extension chooses the format, as in loadImage; the
// TGA, BMP and PCX headers are read here, the DDS, PNG and JPEG headers by
// their own files.
#include "image/image_info.h"

#include "image/image_io.h"

#include <cstring>

using namespace image_io;

namespace {

// The first `n` bytes of a file and its size; false when it is shorter.
bool readStart(const char *filename, uint8_t *into, size_t n, uint64_t &size) {
    InputFile in;
    // InputFile::read refuses a range that runs past the end, so a file shorter than `n` fails
    // here and `size` stays unset.
    if (!in.open(filename) || !in.read(0, n, into)) return false;
    size = in.size();
    return true;
}

// Narrows the dimensions to int, so callers run acceptableSize first. They call this last, which
// leaves `info` untouched when a header is refused.
void describe(ImageFileInfo &info, uint64_t width, uint64_t height, FORMAT format) {
    info.width = int(width);
    info.height = int(height);
    info.depth = 1;
    info.format = format;
    info.mipMapCount = 1;
}

}  // namespace

bool readTGAInfo(const char *filename, ImageFileInfo &info) {
    uint8_t h[18];
    uint64_t size = 0;
    if (!readStart(filename, h, sizeof h, size)) return false;
    const unsigned bits = h[16], w = get16(h + 12), ht = get16(h + 14);
    // Palette entries take whole bytes: 256 entries of 24 bits give 256 * 3 = 768, and a 15-bit
    // entry rounds up to 2.
    const uint64_t mapBytes = uint64_t(get16(h + 5)) * ((h[7] + 7u) / 8);
    // The header, the id field of h[0] bytes and the palette must fit in the file; the pixel data
    // after them is not checked.
    if (sizeof h + h[0] + mapBytes > size) return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (!acceptableSize(w, ht)) return false;
    // 8-bit pixels count as colour only when a palette is present, otherwise as grey; 16-bit
    // pixels are reported with four channels.
    const FORMAT format =
        bits == 8 ? (mapBytes > 0 ? FORMAT_RGB8 : FORMAT_I8) : (bits == 24 ? FORMAT_RGB8 : FORMAT_RGBA8);
    describe(info, w, ht, format);
    return true;
}

bool readBMPInfo(const char *filename, ImageFileInfo &info) {
    uint8_t h[54];
    uint64_t size = 0;
    if (!readStart(filename, h, sizeof h, size) || h[0] != 'B' || h[1] != 'M') return false;
    const int64_t w = int32_t(get32(h + 18));
    // Held in 64 bits so that negating the lowest 32-bit value, -2147483648, cannot overflow.
    int64_t ht = int32_t(get32(h + 22));
    const unsigned bits = get16(h + 28);
    if (bits != 8 && bits != 24 && bits != 32) return false;
    if (bits == 8 && get32(h + 30) != 0) return false;
    if (ht < 0) ht = -ht;  // rows stored top first
    // A negative width is passed as 0, since the cast to unsigned would turn it into a huge
    // number.
    if (!acceptableSize(uint64_t(w < 0 ? 0 : w), uint64_t(ht))) return false;
    describe(info, uint64_t(w), uint64_t(ht), bits == 32 ? FORMAT_RGBA8 : FORMAT_RGB8);
    return true;
}

bool readPCXInfo(const char *filename, ImageFileInfo &info) {
    uint8_t h[128];
    uint64_t size = 0;
    if (!readStart(filename, h, sizeof h, size)) return false;
    const unsigned planes = h[65], bitsPerPlane = h[3];
    if ((planes != 1 && planes != 3) || bitsPerPlane != 8) return false;
    const unsigned xMin = get16(h + 4), yMin = get16(h + 6), xMax = get16(h + 8), yMax = get16(h + 10);
    // Must precede the subtraction below, which would wrap on reversed bounds.
    if (xMax < xMin || yMax < yMin) return false;
    // Both bounds are inclusive: 0 to 639 is 640 pixels.
    const uint64_t w = uint64_t(xMax) - xMin + 1, ht = uint64_t(yMax) - yMin + 1;
    if (!acceptableSize(w, ht)) return false;
    describe(info, w, ht, FORMAT_RGB8);
    return true;
}

bool readImageInfo(const char *filename, ImageFileInfo &info) {
    info = ImageFileInfo();
    // Without a dot the pointer is null, which extensionIs matches to nothing, so the call ends in
    // false with `info` at its defaults.
    const char *dot = filename != nullptr ? std::strrchr(filename, '.') : nullptr;
    if (extensionIs(dot, ".dds")) return readDDSInfo(filename, info);
    if (extensionIs(dot, ".jpg") || extensionIs(dot, ".jpeg")) return readJPEGInfo(filename, info);
    if (extensionIs(dot, ".png")) return readPNGInfo(filename, info);
    if (extensionIs(dot, ".tga")) return readTGAInfo(filename, info);
    if (extensionIs(dot, ".bmp")) return readBMPInfo(filename, info);
    if (extensionIs(dot, ".pcx")) return readPCXInfo(filename, info);
    return false;
}
