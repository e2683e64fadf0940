// ZSoft PCX: 8-bit palette and 24-bit planar pictures, run-length coded.
//
// Reading rules beyond the plain layout: the picture spans the minimum to the
// maximum corner; each plane row holds "bytes per line" bytes when that is
// at least the width (the extra bytes are padding); the run-length data is
// one stream over all plane rows, so a run may cross into the next row, and
// a run past the last row is cut there. A file whose data ends before the
// picture is complete, or an 8-bit file shorter than its palette, is refused.
#include "image/atomic_file.h"
#include "image/file_common.h"
#include "image/image.h"

#include <cstring>
#include <vector>

using namespace imagefile;

namespace {

const size_t kHeaderSize = 128;
const size_t kPaletteSize = 768;

// The run-length stream, decoded one plane row at a time. A run carries
// over into the next row; a run with a count of 0 yields nothing.
struct RunDecoder {
    const uint8_t *in;
    size_t size;
    size_t at = 0;
    uint8_t value = 0;
    size_t left = 0;  // bytes of the current run still to give

    // Fills `line` with the next n decoded bytes; false when the data ends first.
    bool fill(uint8_t *line, size_t n) {
        size_t o = 0;
        while (o < n) {
            if (left > 0) {
                size_t m = left < n - o ? left : n - o;
                std::memset(line + o, value, m);
                o += m;
                left -= m;
                continue;
            }
            if (at >= size) return false;
            uint8_t b = in[at++];
            if (b < 192) {
                line[o++] = b;
                continue;
            }
            if (at >= size) return false;
            value = in[at++];
            left = b & 63;
        }
        return true;
    }
};

// Encodes one plane row with the writer's run rules into `out`; returns the
// number of bytes written (at most 2 * n).
size_t encodeRow(const uint8_t *row, size_t n, size_t step, uint8_t *out) {
    size_t o = 0;
    size_t i = 0;
    while (i < n) {
        uint8_t v = row[i * step];
        size_t run = 1;
        while (i + run < n && row[(i + run) * step] == v) run++;
        i += run;
        if (run == 1) {
            if (v >= 192) out[o++] = 193;
            out[o++] = v;
            continue;
        }
        while (run > 0) {
            size_t piece = run < 63 ? run : 63;
            out[o++] = uint8_t(192 + piece);
            out[o++] = v;
            run -= piece;
        }
    }
    return o;
}

}  // namespace

bool Image::loadPCX(const char *filename, bool useRGBA, bool allocMipMaps) {
    clear();
    std::vector<uint8_t> file;
    if (!readWholeFile(filename, file) || file.size() < kHeaderSize) return false;
    const uint8_t *h = file.data();
    unsigned bitsPerPlane = h[3];
    unsigned xMin = get16(h + 4), yMin = get16(h + 6), xMax = get16(h + 8), yMax = get16(h + 10);
    unsigned planes = h[65];
    unsigned bytesPerLine = get16(h + 66);
    unsigned bits = bitsPerPlane * planes;
    // 8-bit pixels in one plane (palette) or three (red, green, blue);
    // other plane layouts with the same total, such as 8 planes of 1 bit,
    // are not these pixels.
    if ((bits != 8 && bits != 24) || bitsPerPlane != 8) return false;
    if (xMax < xMin || yMax < yMin) return false;
    uint64_t w = uint64_t(xMax) - xMin + 1, ht = uint64_t(yMax) - yMin + 1;
    if (!acceptableSize(w, ht)) return false;

    const int planeRows = bits == 8 ? 1 : 3;
    const uint8_t *data = file.data() + kHeaderSize;
    size_t available = file.size() - kHeaderSize;
    const uint8_t *palette = nullptr;
    if (bits == 8) {
        if (available < kPaletteSize) return false;
        palette = file.data() + file.size() - kPaletteSize;
        available -= kPaletteSize;
    }
    size_t lineBytes = bytesPerLine >= w ? bytesPerLine : size_t(w);
    // Two bytes of data give at most 63 bytes of picture: refuse pictures
    // the data could never fill before allocating them.
    uint64_t needed = uint64_t(lineBytes) * planeRows * ht;
    if (needed / 63 > available / 2 + 1) return false;

    if (!allocatePixels(int(w), int(ht), FORMAT_RGB8, allocMipMaps)) return false;

    // Each plane row is decoded into `line` (padding included), then its
    // picture bytes go to their channel: red to byte 0 when useRGBA is true
    // and to byte 2 when it is false, blue the other way.
    RunDecoder decoder{data, available};
    std::vector<uint8_t> line(lineBytes);
    const int red = useRGBA ? 0 : 2, blue = useRGBA ? 2 : 0;
    const int channelOfPlane[3] = {red, 1, blue};
    for (int y = 0; y < height; y++) {
        unsigned char *row = pixels + size_t(y) * width * 3;
        for (int p = 0; p < planeRows; p++) {
            if (!decoder.fill(line.data(), lineBytes)) {
                clear();
                return false;
            }
            if (palette != nullptr) {
                unsigned char *dst = row;
                for (int x = 0; x < width; x++, dst += 3) {
                    const uint8_t *e = palette + line[x] * 3;
                    dst[red] = e[0];
                    dst[1] = e[1];
                    dst[blue] = e[2];
                }
            } else {
                unsigned char *dst = row + channelOfPlane[p];
                for (int x = 0; x < width; x++, dst += 3) *dst = line[x];
            }
        }
    }
    return true;
}

bool Image::savePCX(const char *filename, bool useRGBA) const {
    if (format != FORMAT_I8 && format != FORMAT_RGB8 && format != FORMAT_RGBA8) return false;
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 65535 || height > 65536) return false;
    const bool grey = format == FORMAT_I8;
    const int channels = getChannelCount(format);

    uint8_t header[kHeaderSize] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    put16(header + 8, unsigned(width - 1));
    put16(header + 10, unsigned(height - 1));
    put16(header + 12, 72);
    put16(header + 14, 72);
    for (int k = 0; k < 16; k++) std::memset(header + 16 + k * 3, 15 - k, 3);
    header[65] = grey ? 1 : 3;
    put16(header + 66, unsigned(width));
    put16(header + 68, 1);

    AtomicFile out;
    if (out.open(filename) == nullptr) return false;
    out.write(header, sizeof(header));
    // Plane 0 is red, 1 green, 2 blue; alpha is not stored.
    const int planeByte[3] = {useRGBA ? 0 : 2, 1, useRGBA ? 2 : 0};
    const int planes = grey ? 1 : 3;
    std::vector<uint8_t> scratch(2 * size_t(width));
    for (int y = 0; y < height; y++) {
        const unsigned char *row = pixels + size_t(y) * width * channels;
        for (int p = 0; p < planes; p++) {
            size_t n = encodeRow(row + (grey ? 0 : planeByte[p]), size_t(width), size_t(channels), scratch.data());
            out.write(scratch.data(), n);
        }
    }
    if (grey) {
        // The palette marker byte, then 256 grey entries.
        uint8_t palette[1 + kPaletteSize];
        palette[0] = 12;
        for (int k = 0; k < 256; k++) std::memset(palette + 1 + k * 3, k, 3);
        out.write(palette, sizeof(palette));
    }
    return out.commit();
}
