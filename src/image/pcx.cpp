// ZSoft PCX: 8-bit palette and 24-bit planar pictures, run-length coded.
//
// Reading rules beyond the plain layout: the picture spans the minimum to the
// maximum corner; each plane row holds "bytes per line" bytes when that is
// at least the width (the extra bytes are padding); the run-length data is
// one stream over all plane rows, so a run may cross into the next row, and
// a run past the last row is cut there. A file whose data ends before the
// picture is complete, or an 8-bit file shorter than its palette, is refused.
#include "utilities/file_system.h"
#include "image/image_io.h"
#include "image/image.h"
#include "utilities/job_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>


using namespace image_io;

namespace {

const size_t kHeaderSize = 128;
const size_t kPaletteSize = 768;

// Bytes of run-length data looked at together.
const size_t kWindow = 64;

// The token loop reads up to this many bytes from a token on when it takes
// a whole window at once.
const size_t kWindowReach = kWindow + 16;

// Spare bytes after every output the token loop fills: a run (at most 63
// bytes) may pass the output's end, and literals are stored in pieces of 16
// and short runs as two words.
const size_t kOutputSlack = 64;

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

// The run bytes among the 64 bytes at `window` (which starts at a token) as
// a bit mask: the bytes of 192 or more that are not the value of the run
// before them. In a stretch of bytes of 192 or more the run bytes and their
// values alternate, starting with a run byte: the run bytes are the
// stretch's bytes at an even distance from its start.
inline uint64_t runBytes(const uint8_t *window) {
    const uint64_t even = 0x5555555555555555ull;
    uint64_t high = 0;
    for (int k = 0; k < 8; k++) {
        const uint64_t w = load64(window + 8 * k);
        high |= ((((w & (w << 1)) >> 7) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56 << (8 * k);
    }
    const uint64_t starts = high & ~(high << 1);
    const uint64_t evenStretches = high & ~(high + (starts & even));
    return (evenStretches & even) | (high & ~evenStretches & ~even);
}

// Decodes from the 64 bytes of data at in[at] (a token start) into `line`
// from `o` (below n) on, until the window's tokens are used or `o` reaches
// n; returns the new `o` (above n when a run passed n) and moves `at` past
// the tokens used. Stores reach at most 63 bytes past n. The run bytes of
// the window are found at once, so that the loop only visits runs; the
// literals between two runs are copied as one piece. Needs 80 bytes of data
// from `at` on. Kept out of line: inlined into the token loop, the
// one-thread decode measured about 3% slower.
__attribute__((noinline)) size_t decodeWindow(const uint8_t *in, size_t &at, uint8_t *line, size_t n, size_t o) {
    const uint8_t *window = in + at;
    uint64_t runs = runBytes(window);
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

// The one token loop of both decoders. Decodes the tokens of data[at, stop)
// into out[o, limit) and returns the new `o`; moves `at` past the tokens
// used. It stops when `o` reaches `limit` (a run may pass it by up to 63
// bytes, which `out` has room for: the caller decides what the excess is)
// or when no whole token is left (a run byte whose value lies at or past
// `stop` is left for later). A run with a count of 0 gives nothing. Reads
// up to kWindowReach - 1 bytes past a token but never past `stop`.
size_t decodeTokens(const uint8_t *data, size_t &at, size_t stop, uint8_t *out, size_t o, size_t limit) {
    // Whole windows while one lies inside the data (a window uses at most
    // 65 bytes of tokens).
    while (o < limit && stop - at >= kWindowReach) o = decodeWindow(data, at, out, limit, o);
    // The last tokens, one at a time.
    while (o < limit && at < stop) {
        const uint8_t b = data[at];
        if (b < 192) {
            out[o++] = b;
            at++;
            continue;
        }
        if (stop - at < 2) break;
        const size_t count = b & 63;
        std::memset(out + o, data[at + 1], count);
        o += count;
        at += 2;
    }
    return o;
}

// The run-length stream, decoded one plane row at a time. A run that passes
// the row's end gives the rest to the next row. The data is read from the
// file a piece of about kReadChunk bytes at a time as decoding goes on, so
// that it is still in the cache when decoded.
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

    // Keeps the bytes not yet decoded and reads more after them; false when
    // there is nothing more to read. A read that fails ends the data there.
    bool refill() {
        if (unread == 0) return false;
        std::memmove(buffer.data(), buffer.data() + at, size - at);
        size -= at;
        at = 0;
        size_t n = buffer.size() - size;
        if (n > unread) n = size_t(unread);
        if (!file.read(next, n, buffer.data() + size)) {
            unread = 0;
            return false;
        }
        size += n;
        next += n;
        unread -= n;
        return true;
    }

    // Fills `line` (n bytes and kOutputSlack spare ones after them) with
    // the next n decoded bytes; false when the data ends first.
    bool fill(uint8_t *line, size_t n) {
        size_t o = left < n ? left : n;
        std::memset(line, value, o);
        left -= o;
        while ((o = decodeTokens(in, at, size, line, o, n)) < n)
            if (!refill()) return false;
        // A run that went past the row gives the rest to the next one.
        if (o > n) {
            value = line[n];
            left = o - n;
        }
        return true;
    }
};

// Large data is decoded on several threads. Any byte below 192 is either a
// literal or the value of a run, so the byte after it always starts a
// token. The data is cut into pieces of kPieceBytes: the tokens of piece i
// start right after the first byte below 192 at or after i * kPieceBytes
// (piece 0's at the data's start) and end where those of piece i + 1 start
// (the last piece's at the data's end). Both ends follow from the bytes
// alone, so each thread finds its own piece's, reading a little past the
// piece where it must, and decodes it into a buffer of its own; the plane
// rows are then woven from those buffers.
const size_t kPieceBytes = size_t(256) << 10;
// Data below this stays on one thread.
const size_t kParallelBytes = size_t(1) << 20;
// Rough cost of decoding a byte of data, in the units parallelRows takes
// (about a nanosecond).
const double kDecodeCostPerByte = 0.7;
// Bytes read at a time past a piece's end when looking for its last token.
const size_t kLookAhead = 4096;

// One piece of the data and what it decodes to.
struct Piece {
    std::vector<uint8_t> data;  // its bytes from its nominal start on
    std::vector<uint8_t> out;
};

enum class PieceOutcome { decoded, refused, tooMuch };

// Reads and decodes piece `index` of the `size` bytes of data at `offset`.
// `budget` is the output room all pieces may still take; when it runs out
// the file is left to the one-thread decoder, which needs no such room.
PieceOutcome decodePiece(InputFile &file, uint64_t offset, size_t size, size_t index, size_t needed,
                     std::atomic<ptrdiff_t> &budget, Piece &piece) {
    const size_t first = index * kPieceBytes, nominal = std::min(size, first + kPieceBytes) - first;
    std::vector<uint8_t> &data = piece.data;
    data.resize(nominal);
    if (!file.read(offset + first, nominal, data.data())) return PieceOutcome::refused;
    size_t have = nominal;
    // The tokens end after the first byte below 192 at or past the next
    // piece's start, or at the data's end.
    size_t stop = have;
    if (first + have < size) {
        for (size_t at = nominal;; at++) {
            if (at == have) {
                if (first + have == size) {
                    stop = have;
                    break;
                }
                const size_t more = std::min(kLookAhead, size - (first + have));
                data.resize(have + more);
                if (!file.read(offset + first + have, more, data.data() + have)) return PieceOutcome::refused;
                have += more;
            }
            if (data[at] < 192) {
                stop = at + 1;
                break;
            }
        }
    }
    size_t start = 0;
    if (index > 0) {
        start = stop;  // no byte below 192 in the piece: it holds no token
        for (size_t at = 0; at < nominal; at++)
            if (data[at] < 192) {
                start = at + 1;
                break;
            }
    }
    // Room for a little more than the data at first, doubled as the runs
    // ask; a piece never needs more than the whole picture, so what passes
    // that is cut off. A run that passes a smaller room lies in the slack,
    // which the next room keeps.
    size_t room = std::min(needed, (stop - start) + (stop - start) / 4 + 4096);
    if ((budget -= ptrdiff_t(room)) < 0) return PieceOutcome::tooMuch;
    piece.out.resize(room + kOutputSlack);
    size_t at = start, o = 0;
    for (;;) {
        o = decodeTokens(data.data(), at, stop, piece.out.data(), o, room);
        if (o < room || room == needed || at >= stop) break;
        const size_t grown = std::min(needed, 2 * room);
        if ((budget -= ptrdiff_t(grown - room)) < 0) return PieceOutcome::tooMuch;
        room = grown;
        piece.out.resize(room + kOutputSlack);
    }
    piece.out.resize(std::min(o, needed));
    std::vector<uint8_t>().swap(data);
    return PieceOutcome::decoded;
}

// The decoded stream, held as the pieces' outputs one after another.
struct DecodedPieces {
    const std::vector<Piece> &piece;
    std::vector<size_t> start;  // where each piece's output starts; the stream's length last

    explicit DecodedPieces(const std::vector<Piece> &pieces) : piece(pieces), start(pieces.size() + 1, 0) {
        for (size_t i = 0; i < pieces.size(); i++) start[i + 1] = start[i] + pieces[i].out.size();
    }
    size_t size() const { return start.back(); }

    // Bytes [from, from + n) of the stream (which must hold them): in place
    // when one piece holds them all, else gathered into `scratch`. `k` is a
    // piece at or before the one that holds `from`, carried from call to
    // call.
    const uint8_t *bytes(size_t from, size_t n, uint8_t *scratch, size_t &k) const {
        if (start[k] > from) k = 0;
        while (start[k + 1] <= from) k++;
        if (from + n <= start[k + 1]) return piece[k].out.data() + (from - start[k]);
        for (size_t at = from, j = k; at < from + n; j++) {
            const size_t part = std::min(from + n, start[j + 1]) - at;
            std::memcpy(scratch + (at - from), piece[j].out.data() + (at - start[j]), part);
            at += part;
        }
        return scratch;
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
    return in.open(filename) && readPCX(in, useRGBA, allocMipMaps);
}

bool Image::loadPCXFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps) {
    clear();
    InputFile in;
    in.openMemory(data, size);
    return readPCX(in, useRGBA, allocMipMaps);
}

bool Image::readPCX(InputFile &in, bool useRGBA, bool allocMipMaps) {
    uint8_t h[kHeaderSize];
    if (!in.read(0, kHeaderSize, h)) return false;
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
    uint32_t colours[256];
    if (bits == 8) {
        for (int k = 0; k < 256; k++) {
            const uint8_t *e = palette + 3 * k;
            colours[k] = useRGBA ? (e[0] | e[1] << 8 | e[2] << 16) : (e[2] | e[1] << 8 | e[0] << 16);
        }
    }
    auto weaveRow = [&](int y, const uint8_t *const line[3]) {
        unsigned char *row = pixels + size_t(y) * width * 3;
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
    };

    // The threaded decoder holds all the data and all the plane rows in
    // memory at once: only for data of sensible size (the data of a picture
    // is at most about twice its size) and padding; other files, and files
    // whose data would give far more than the picture, are decoded a row at
    // a time.
    const size_t pieces = (available + kPieceBytes - 1) / kPieceBytes;
    if (available >= kParallelBytes && available <= 2 * needed + kPieceBytes && lineBytes <= 2 * size_t(width) &&
        JobPool::process().threadsFor(pieces, double(kPieceBytes) * kDecodeCostPerByte) > 1) {
        std::vector<Piece> piece(pieces);
        // Enough for the first rooms and for each piece's room to double
        // up to twice what it gives, for the pieces that give the picture.
        std::atomic<ptrdiff_t> budget{ptrdiff_t(2 * needed + available + available / 4 + pieces * 8192)};
        std::atomic<PieceOutcome> outcome{PieceOutcome::decoded};
        JobPool::process().forRanges(pieces, double(kPieceBytes) * kDecodeCostPerByte, [&](size_t first, size_t end) {
            for (size_t i = first; i < end && outcome == PieceOutcome::decoded; i++) {
                PieceOutcome got = decodePiece(in, kHeaderSize, available, i, size_t(needed), budget, piece[i]);
                if (got != PieceOutcome::decoded) outcome = got;
            }
        });
        const DecodedPieces stream(piece);
        if (outcome == PieceOutcome::refused || (outcome == PieceOutcome::decoded && stream.size() < needed)) {
            clear();
            return false;
        }
        if (outcome == PieceOutcome::decoded) {
            JobPool::process().forRanges(size_t(height), double(width) * planeRows * 0.3, [&](size_t firstRow, size_t endRow) {
                std::vector<uint8_t> gathered(3 * size_t(width));
                size_t k = 0;
                for (int y = int(firstRow); y < int(endRow); y++) {
                    const uint8_t *line[3] = {};
                    for (int p = 0; p < planeRows; p++)
                        line[p] = stream.bytes((size_t(y) * planeRows + p) * lineBytes, size_t(width),
                                               gathered.data() + size_t(p) * width, k);
                    weaveRow(y, line);
                }
            });
            return true;
        }
        // Too much output for the room: decoded on one thread below.
    }

    RunDecoder decoder{in, kHeaderSize, available};
    const size_t linePitch = lineBytes + kOutputSlack;
    std::vector<uint8_t> lines(3 * linePitch);
    uint8_t *line[3] = {lines.data(), lines.data() + linePitch, lines.data() + 2 * linePitch};
    for (int y = 0; y < height; y++) {
        for (int p = 0; p < planeRows; p++) {
            if (!decoder.fill(line[p], lineBytes)) {
                clear();
                return false;
            }
        }
        weaveRow(y, line);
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
