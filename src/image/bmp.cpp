// Windows BMP: 8-bit palette, 24- and 32-bit pixels, rows padded to four
// bytes, bottom row first.
//
// Reading rules beyond the plain 54-byte layout: the palette follows the
// information header whatever its size (40, 108 or 124 bytes), holds the
// "colours used" count of entries (256 when 0), and the rows start at the
// pixel-data offset when that lies past the palette; a negative height means
// top row first. A file too short for its rows is refused.
#include "utilities/file_system.h"
#include "image/image_io.h"
#include "image/image.h"

#include <cstring>
#include <vector>

using namespace image_io;

namespace {

const size_t kFileHeaderSize = 14;
const size_t kHeaderSize = 54;

}  // namespace

bool Image::loadBMP(const char *filename, bool useRGBA, bool allocMipMaps) {
    clear();
    InputFile in;
    return in.open(filename) && readBMP(in, useRGBA, allocMipMaps);
}

bool Image::loadBMPFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps) {
    clear();
    InputFile in;
    in.openMemory(data, size);
    return readBMP(in, useRGBA, allocMipMaps);
}

bool Image::readBMP(InputFile &in, bool useRGBA, bool allocMipMaps) {
    uint8_t h[kHeaderSize];
    if (!in.read(0, kHeaderSize, h)) return false;
    if (h[0] != 'B' || h[1] != 'M') return false;

    uint32_t dataOffset = get32(h + 10);
    uint32_t infoSize = get32(h + 14);
    int64_t w = int32_t(get32(h + 18));
    int64_t ht = int32_t(get32(h + 22));
    unsigned bits = get16(h + 28);
    uint32_t compression = get32(h + 30);
    uint32_t coloursUsed = get32(h + 46);

    if (bits != 8 && bits != 24 && bits != 32) return false;
    if (bits == 8 && compression != 0) return false;
    bool topFirst = ht < 0;
    if (topFirst) ht = -ht;
    if (!acceptableSize(uint64_t(w < 0 ? 0 : w), uint64_t(ht))) return false;

    const uint64_t fileSize = in.size();
    uint64_t paletteStart = kFileHeaderSize + (infoSize >= 40 && infoSize <= fileSize ? infoSize : 40);
    size_t paletteEntries = 0;
    if (bits == 8) paletteEntries = (coloursUsed == 0 || coloursUsed > 256) ? 256 : coloursUsed;
    uint64_t paletteEnd = paletteStart + paletteEntries * 4;
    if (paletteEnd > fileSize) return false;
    uint64_t dataStart = (dataOffset >= paletteEnd && dataOffset < fileSize) ? dataOffset : paletteEnd;

    const size_t pixelBytes = bits / 8;
    const size_t rowBytes = size_t(w) * pixelBytes;
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    // The last row may lack its fill bytes; everything before it must be whole.
    if (fileSize - dataStart < uint64_t(stride) * uint64_t(ht - 1) + rowBytes) return false;

    uint8_t palette[1024] = {};
    if (bits == 8) {
        if (!in.read(paletteStart, paletteEntries * 4, palette)) return false;
        if (useRGBA) swapRedBlue(palette, 256, 4);
    }

    if (!allocatePixels(int(w), int(ht), bits == 32 ? FORMAT_RGBA8 : FORMAT_RGB8, allocMipMaps)) return false;

    // Other rows are read a few hundred kilobytes at a time and each
    // converted into its image row while it is still in the cache.
    const size_t outRow = size_t(width) * getChannelCount(format);
    auto convert = [&](size_t fileRow, const uint8_t *src) {
        unsigned char *dst = pixels + (topFirst ? fileRow : size_t(height) - 1 - fileRow) * outRow;
        if (bits == 8) {
            for (int x = 0; x < width; x++, dst += 3) std::memcpy(dst, palette + src[x] * 4, 3);
        } else if (useRGBA) {
            copySwappingRedBlue(dst, src, size_t(width), int(pixelBytes));
        } else {
            std::memcpy(dst, src, rowBytes);
        }
    };
    // Colour rows without fill bytes take the same room in the image as in
    // the file and are read straight into their place.
    const bool inPlace = bits != 8 && stride == rowBytes;
    if (!(inPlace ? readRowsIntoPlace(in, dataStart, pixels, size_t(height), rowBytes, !topFirst,
                                      useRGBA ? int(pixelBytes) : 0)
                  : forEachRow(in, dataStart, size_t(height), rowBytes, stride, convert))) {
        clear();
        return false;
    }
    return true;
}

bool Image::saveBMP(const char *filename, bool useRGBA) const {
    if (format != FORMAT_I8 && format != FORMAT_RGB8 && format != FORMAT_RGBA8) return false;
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    const int channels = getChannelCount(format);
    const bool grey = format == FORMAT_I8;
    const size_t rowBytes = size_t(width) * channels;
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    const uint64_t imageSize = uint64_t(stride) * uint64_t(height);
    const uint64_t fileSize = kHeaderSize + (grey ? 1024 : 0) + imageSize;
    if (fileSize > 0xffffffffu) return false;

    uint8_t header[kHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, uint32_t(fileSize));
    put32(header + 10, grey ? 1078 : 54);
    put32(header + 14, 40);
    put32(header + 18, uint32_t(width));
    put32(header + 22, uint32_t(height));
    put16(header + 26, 1);
    put16(header + 28, unsigned(8 * channels));
    put32(header + 34, uint32_t(imageSize));
    put32(header + 38, 2835);
    put32(header + 42, 2835);

    AtomicFile out;
    if (out.open(filename) == nullptr) return false;
    out.write(header, sizeof(header));
    if (grey) {
        uint8_t palette[1024];
        for (int k = 0; k < 256; k++) std::memset(palette + k * 4, k, 4);
        out.write(palette, sizeof(palette));
    }
    std::vector<uint8_t> block(size_t(imageSize), 0);
    for (int y = 0; y < height; y++) {
        const unsigned char *src = pixels + size_t(height - 1 - y) * rowBytes;
        uint8_t *dst = block.data() + size_t(y) * stride;
        if (grey)
            std::memcpy(dst, src, rowBytes);
        else
            copyRowToBlueFirst(dst, src, width, channels, useRGBA);
    }
    out.write(block.data(), block.size());
    return out.commit();
}
