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
#include <memory>
#include <vector>

using namespace imagefile;

namespace {

const size_t kHeaderSize = 128;
const size_t kPaletteSize = 768;

// Spare bytes after a decoded plane row: the decoder stores literals in
// pieces of 16 and short runs as two words, and a run (at most 63 bytes)
// may pass the row's end before its rest is carried over to the next row.
const size_t kLineSlack = 128;

// Bytes of run-length data looked at together.
const size_t kWindow = 64;

// Copies n bytes (at most kWindow) in pieces of 16; up to 15 bytes past the
// end of both are read or written, which the callers leave room for.
inline void copyShort(uint8_t *dst, const uint8_t *src, size_t n) {
    for (size_t i = 0; i < n; i += 16) std::memcpy(dst + i, src + i, 16);
}

inline uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The run-length stream, decoded one plane row at a time. A run carries
// over into the next row; a run with a count of 0 yields nothing.
// The data is read from the file a piece of about kReadChunk bytes at a
// time as decoding goes on, so that it is still in the cache when decoded.
struct RunDecoder {
    InputFile &file;
    uint64_t next;       // file offset of the data not yet read
    uint64_t unread;     // bytes of data not yet read
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kReadChunk);
    const uint8_t *in = buffer.data();
    size_t size = 0;     // bytes in the buffer
    size_t at = 0;       // position of the next token in the buffer
    uint8_t value = 0;
    size_t left = 0;     // bytes of the current run still to give

    // Keeps the bytes not yet decoded and reads more after them. A read
    // that fails ends the data there.
    void refill() {
        if (unread == 0) return;
        std::memmove(buffer.data(), buffer.data() + at, size - at);
        size -= at;
        at = 0;
        size_t n = buffer.size() - size;
        if (n > unread) n = size_t(unread);
        if (!file.read(next, n, buffer.data() + size)) {
            unread = 0;
            return;
        }
        size += n;
        next += n;
        unread -= n;
    }

    // Decodes from the 64 bytes of data at `at` (a token start) into `line`
    // from `o` on, until the window's tokens are used or the row is full;
    // returns the new `o` (above n when a run passed the row's end). The
    // run bytes of the window are found at once as a bit mask (a byte of
    // 192 or more that is not the value of the run before it), so that the
    // loop only visits runs; the literals between two runs are copied as
    // one piece. Needs 80 bytes of data from `at` on.
    size_t fillFromWindow(uint8_t *line, size_t n, size_t o) {
        const uint64_t even = 0x5555555555555555ull;
        uint64_t high = 0;
        for (int k = 0; k < 8; k++) {
            const uint64_t w = load64(in + at + 8 * k);
            high |= ((((w & (w << 1)) >> 7) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56 << (8 * k);
        }
        // In a stretch of bytes of 192 or more the run bytes and their
        // values alternate, starting with a run byte: the run bytes are the
        // stretch's bytes at an even distance from its start.
        const uint64_t starts = high & ~(high << 1);
        const uint64_t evenStretches = high & ~(high + (starts & even));
        uint64_t runs = (evenStretches & even) | (high & ~evenStretches & ~even);

        const uint8_t *window = in + at;
        size_t from = 0;  // window offset of the next token
        for (;;) {
            const size_t run = runs == 0 ? kWindow : size_t(__builtin_ctzll(runs));
            size_t literals = run > from ? run - from : 0;
            if (literals >= n - o) {
                copyShort(line + o, window + from, n - o);
                at += from + (n - o);
                return n;
            }
            copyShort(line + o, window + from, literals);
            o += literals;
            if (runs == 0) {
                at += from > kWindow ? from : kWindow;  // past the value of a run byte at the window's end
                return o;
            }
            runs &= runs - 1;
            const uint8_t count = window[run] & 63, v = window[run + 1];
            const uint64_t pattern = v * 0x0101010101010101ull;
            std::memcpy(line + o, &pattern, 8);
            std::memcpy(line + o + 8, &pattern, 8);
            if (count > 16) std::memset(line + o + 16, v, count - 16);
            o += count;
            from = run + 2;
            if (o >= n) {
                at += from;
                return o;
            }
        }
    }

    // Fills `line` (n bytes and kLineSlack spare ones after them) with the
    // next n decoded bytes; false when the data ends first.
    bool fill(uint8_t *line, size_t n) {
        size_t o = left < n ? left : n;
        std::memset(line, value, o);
        left -= o;
        while (o < n) {
            if (size - at < kWindow + 16) refill();
            if (size - at >= kWindow + 16) {
                o = fillFromWindow(line, n, o);
                continue;
            }
            // The last bytes of the data, one at a time.
            if (at >= size) return false;
            uint8_t b = in[at++];
            if (b < 192) {
                line[o++] = b;
                continue;
            }
            if (at >= size) return false;
            value = in[at++];
            size_t count = b & 63;
            std::memset(line + o, value, count);
            o += count;
        }
        // A run that went past the row gives the rest to the next one.
        if (o > n) {
            value = line[n];
            left = o - n;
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
    InputFile in;
    uint8_t h[kHeaderSize];
    if (!in.open(filename) || !in.read(0, kHeaderSize, h)) return false;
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
    size_t available = size_t(in.size() - kHeaderSize);
    if (bits == 8) {
        if (available < kPaletteSize) return false;
        available -= kPaletteSize;
    }
    size_t lineBytes = bytesPerLine >= w ? bytesPerLine : size_t(w);
    // Two bytes of data give at most 63 bytes of picture: refuse pictures
    // the data could never fill before allocating them.
    uint64_t needed = uint64_t(lineBytes) * planeRows * ht;
    if (needed / 63 > available / 2 + 1) return false;

    uint8_t palette[kPaletteSize];
    if (bits == 8 && !in.read(in.size() - kPaletteSize, kPaletteSize, palette)) return false;

    if (!allocatePixels(int(w), int(ht), FORMAT_RGB8, allocMipMaps)) return false;

    // Each plane row is decoded into a line (padding included), then its
    // picture bytes go to their channel: red to byte 0 when useRGBA is true
    // and to byte 2 when it is false, blue the other way.
    RunDecoder decoder{in, kHeaderSize, available};
    const size_t linePitch = lineBytes + kLineSlack;
    std::vector<uint8_t> lines(3 * linePitch);
    uint8_t *line[3] = {lines.data(), lines.data() + linePitch, lines.data() + 2 * linePitch};
    uint32_t colours[256];
    if (bits == 8) {
        for (int k = 0; k < 256; k++) {
            const uint8_t *e = palette + 3 * k;
            colours[k] = useRGBA ? (e[0] | e[1] << 8 | e[2] << 16) : (e[2] | e[1] << 8 | e[0] << 16);
        }
    }
    for (int y = 0; y < height; y++) {
        unsigned char *row = pixels + size_t(y) * width * 3;
        for (int p = 0; p < planeRows; p++) {
            if (!decoder.fill(line[p], lineBytes)) {
                clear();
                return false;
            }
        }
        if (bits == 8) {
            // Four bytes stored for each pixel, the fourth overwritten by
            // the next one; the last pixel is stored as three.
            unsigned char *dst = row;
            for (int x = 0; x + 1 < width; x++, dst += 3) std::memcpy(dst, &colours[line[0][x]], 4);
            std::memcpy(dst, &colours[line[0][width - 1]], 3);
        } else if (useRGBA) {
            weavePlanes(row, line[0], line[1], line[2], size_t(width));
        } else {
            weavePlanes(row, line[2], line[1], line[0], size_t(width));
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
