// Truevision TGA: colour-mapped, grey and 16/24/32-bit true colour, raw or
// run-length coded, read into 8-bit images; written uncompressed.
//
// Reading rules beyond the plain layout: the ID field is skipped and the
// colour map read from where it really lies; an 8-bit picture is
// colour-mapped exactly when it has a colour map; origin bit 5 of the
// descriptor (top row first) is honoured. A file that cannot hold the pixels
// its header promises is refused.
#include "utilities/file_system.h"
#include "image/image_io.h"
#include "image/image.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace image_io;

namespace {

const size_t kHeaderSize = 18;

// Expands run-length packets into `out` (outSize bytes of pixels of
// `pixelBytes` each). A packet that runs past the image is cut at its end.
// False when the data ends before the image is complete.
bool expandRunLength(const uint8_t *in, size_t inSize, uint8_t *out, size_t outSize, size_t pixelBytes) {
    size_t at = 0, done = 0;
    while (done < outSize) {
        if (at >= inSize) return false;
        uint8_t packet = in[at++];
        size_t count = size_t(packet & 0x7f) + 1;
        size_t bytes = count * pixelBytes;
        if (bytes > outSize - done) bytes = outSize - done;
        if (packet & 0x80) {
            if (inSize - at < pixelBytes) return false;
            const uint8_t *pixel = in + at;
            at += pixelBytes;
            for (size_t i = 0; i < bytes; i++) out[done + i] = pixel[i % pixelBytes];
        } else {
            size_t literal = count * pixelBytes;
            if (inSize - at < bytes) return false;
            std::memcpy(out + done, in + at, bytes);
            at += literal < inSize - at ? literal : inSize - at;
        }
        done += bytes;
    }
    return true;
}

// Reads a colour map of `length` entries of `bits` each into a 256-entry
// table of blue, green, red; entries the map does not give stay black.
bool readColourMap(const uint8_t *map, unsigned length, unsigned bits, uint8_t palette[768]) {
    std::memset(palette, 0, 768);
    unsigned entryBytes = (bits + 7) / 8;
    if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    unsigned n = length < 256 ? length : 256;
    for (unsigned i = 0; i < n; i++) {
        const uint8_t *e = map + size_t(i) * entryBytes;
        if (entryBytes == 2) {
            unsigned v = get16(e);
            palette[i * 3 + 0] = uint8_t((v & 31) << 3);
            palette[i * 3 + 1] = uint8_t(((v >> 5) & 31) << 3);
            palette[i * 3 + 2] = uint8_t(((v >> 10) & 31) << 3);
        } else {
            palette[i * 3 + 0] = e[0];
            palette[i * 3 + 1] = e[1];
            palette[i * 3 + 2] = e[2];
        }
    }
    return true;
}

}  // namespace

bool Image::loadTGA(const char *filename, bool useRGBA, bool allocMipMaps) {
    clear();
    InputFile in;
    return in.open(filename) && readTGA(in, useRGBA, allocMipMaps);
}

bool Image::loadTGAFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps) {
    clear();
    InputFile in;
    in.openMemory(data, size);
    return readTGA(in, useRGBA, allocMipMaps);
}

bool Image::readTGA(InputFile &in, bool useRGBA, bool allocMipMaps) {
    uint8_t h[kHeaderSize];
    if (!in.read(0, kHeaderSize, h)) return false;
    unsigned idLength = h[0];
    unsigned imageType = h[2];
    unsigned mapLength = get16(h + 5);
    unsigned mapBits = h[7];
    unsigned w = get16(h + 12), ht = get16(h + 14);
    unsigned bits = h[16];
    bool topFirst = (h[17] & 0x20) != 0;

    uint64_t mapBytes = uint64_t(mapLength) * ((mapBits + 7) / 8);
    uint64_t dataStart = kHeaderSize + idLength + mapBytes;
    if (dataStart > in.size()) return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (!acceptableSize(w, ht)) return false;

    bool mapped = bits == 8 && mapBytes > 0;
    uint8_t palette[768];
    if (mapped) {
        std::vector<uint8_t> map(static_cast<size_t>(mapBytes));
        if (!in.read(kHeaderSize + idLength, map.size(), map.data()) ||
            !readColourMap(map.data(), mapLength, mapBits, palette))
            return false;
    }

    const size_t pixelBytes = bits / 8;
    const size_t pixelCount = size_t(w) * ht;
    const size_t total = pixelCount * pixelBytes;
    const uint64_t available = in.size() - dataStart;
    const bool runLength = (imageType & 8) != 0;
    // A packet of 1 + pixelBytes bytes gives at most 128 pixels: refuse
    // images the data could never fill before allocating them.
    if (runLength && pixelCount / 128 > available / (1 + pixelBytes) + 1) return false;
    if (!runLength && available < total) return false;

    FORMAT fmt = bits == 8 ? (mapped ? FORMAT_RGB8 : FORMAT_I8) : (bits == 24 ? FORMAT_RGB8 : FORMAT_RGBA8);
    if (!allocatePixels(int(w), int(ht), fmt, allocMipMaps)) return false;
    const size_t rowBytes = size_t(w) * pixelBytes;
    const size_t outRow = size_t(w) * getChannelCount(fmt);
    const int red = useRGBA ? 0 : 2, blue = useRGBA ? 2 : 0;

    // One file row into its image row, converted to the image's format.
    auto convert = [&](size_t fileRow, const uint8_t *src) {
        unsigned char *dst = pixels + (topFirst ? fileRow : ht - 1 - fileRow) * outRow;
        switch (bits) {
        case 8:
            if (!mapped) {
                std::memcpy(dst, src, w);
                break;
            }
            for (unsigned x = 0; x < w; x++, dst += 3) {
                const uint8_t *e = palette + src[x] * 3;
                dst[blue] = e[0];
                dst[1] = e[1];
                dst[red] = e[2];
            }
            break;
        case 16:
            for (unsigned x = 0; x < w; x++, dst += 4) {
                unsigned v = get16(src + x * 2);
                dst[red] = uint8_t(((v >> 10) & 31) << 3);
                dst[1] = uint8_t(((v >> 5) & 31) << 3);
                dst[blue] = uint8_t((v & 31) << 3);
                dst[3] = (v & 0x8000) ? 255 : 0;
            }
            break;
        default:  // 24 and 32: blue, green, red (, alpha)
            if (useRGBA)
                copySwappingRedBlue(dst, src, w, int(pixelBytes));
            else
                std::memcpy(dst, src, rowBytes);
            break;
        }
    };

    bool ok;
    if (!runLength) {
        // Grey and true-colour rows take the same room in the image as in
        // the file and are read straight into their place; 8-bit mapped and
        // 16-bit rows a few hundred kilobytes at a time, each converted
        // while it is still in the cache.
        if (bits >= 24 || (bits == 8 && !mapped))
            ok = readRowsIntoPlace(in, dataStart, pixels, ht, rowBytes, !topFirst,
                                   bits >= 24 && useRGBA ? int(pixelBytes) : 0);
        else
            ok = forEachRow(in, dataStart, ht, rowBytes, rowBytes, convert);
    } else {
        std::unique_ptr<uint8_t[]> data(new uint8_t[total]);
        size_t packed = size_t(available);
        std::unique_ptr<uint8_t[]> input(new uint8_t[packed > 0 ? packed : 1]);
        ok = in.read(dataStart, packed, input.get()) && expandRunLength(input.get(), packed, data.get(), total, pixelBytes);
        for (size_t y = 0; ok && y < ht; y++) convert(y, data.get() + y * rowBytes);
    }
    if (!ok) clear();
    return ok;
}

bool Image::saveTGA(const char *filename, bool useRGBA) const {
    if (format != FORMAT_I8 && format != FORMAT_RGB8 && format != FORMAT_RGBA8) return false;
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
    const int channels = getChannelCount(format);
    const bool grey = format == FORMAT_I8;

    uint8_t header[kHeaderSize] = {};
    header[1] = grey ? 1 : 0;
    header[2] = grey ? 1 : 2;
    put16(header + 5, grey ? 256 : 0);
    header[7] = grey ? 24 : 0;
    put16(header + 12, unsigned(width));
    put16(header + 14, unsigned(height));
    header[16] = uint8_t(8 * channels);

    AtomicFile out;
    if (out.open(filename) == nullptr) return false;
    out.write(header, sizeof(header));
    const size_t rowBytes = size_t(width) * channels;
    if (grey) {
        uint8_t palette[768];
        for (int k = 0; k < 256; k++) palette[k * 3] = palette[k * 3 + 1] = palette[k * 3 + 2] = uint8_t(k);
        out.write(palette, sizeof(palette));
        for (int y = height - 1; y >= 0; y--) out.write(pixels + size_t(y) * rowBytes, rowBytes);
        return out.commit();
    }
    std::vector<uint8_t> block(rowBytes * height);
    uint8_t *dst = block.data();
    for (int y = height - 1; y >= 0; y--, dst += rowBytes)
        copyRowToBlueFirst(dst, pixels + size_t(y) * rowBytes, width, channels, useRGBA);
    out.write(block.data(), block.size());
    return out.commit();
}
