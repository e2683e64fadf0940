// Image file input and output: what the DDS, TGA, BMP, PCX, PNG and JPEG
// readers and writers share (the source they read from, a file or memory;
// row reads, pixel byte orders, little-endian fields, size checks). Files
// are opened through the file service: only regular files are read.
//
// Rule: a reader never trusts a size it read from a file. Every count is
// checked against what the file can hold before anything is allocated, and
// no picture larger than kMaxFilePixels is ever allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The readers move pixels as whole little-endian words.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the image file readers assume a little-endian host"
#endif

namespace image_io {

// The largest picture a reader accepts: 16384 x 16384 pixels. Larger ones
// cannot become textures, and a lying header must not make us allocate
// gigabytes.
const uint64_t kMaxFilePixels = uint64_t(1) << 28;

// What a reader reads from: a file opened for reading, or bytes in memory
// (which the caller keeps while it is read), with its size known; reads
// whole blocks at given offsets, straight into the caller's memory.
class InputFile {
public:
    InputFile() = default;
    ~InputFile() { close(); }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    bool open(const char *filename);
    // The `size` bytes at `data` instead of a file.
    void openMemory(const uint8_t *data, size_t size);
    void close();
    uint64_t size() const { return bytes; }
    // Reads exactly `n` bytes at `offset`; false when the file ends first.
    // Several threads may read at once.
    bool read(uint64_t offset, size_t n, void *into);
    // The bytes when the source is memory; null for a file.
    const uint8_t *memoryBytes() const { return memory; }

private:
    std::FILE *file = nullptr;
    const uint8_t *memory = nullptr;
    uint64_t bytes = 0;
};

// Bytes of file data a reader converts at a time: small enough to stay in
// the processor's cache between the read and the conversion.
const size_t kReadChunk = size_t(256) << 10;

// An InputFile read in order from its start, for a library that asks for a
// few bytes at a time: memory is copied straight from its place, a file
// through a read-ahead buffer of kReadAhead bytes, so that small requests
// cost no system call each.
class InputStream {
public:
    explicit InputStream(InputFile &in) : source(in) {}
    // The next `n` bytes; false when fewer are left or a read fails.
    bool read(void *into, size_t n);

    static const size_t kReadAhead = size_t(64) << 10;

private:
    InputFile &source;
    uint64_t next = 0;          // offset of the first byte not yet in the buffer
    std::vector<uint8_t> buffer;
    size_t at = 0, held = 0;    // the buffer's next byte and its bytes
};

// Reads `rows` rows of `rowBytes` bytes lying `stride` bytes apart from
// `offset` on, several rows per read into one scratch buffer of about
// kReadChunk bytes, and calls row(index, bytes) for each, in file order.
// The last row needs no fill bytes after it. False when the file ends
// first.
template <typename Row>
bool forEachRow(InputFile &in, uint64_t offset, size_t rows, size_t rowBytes, size_t stride, Row row) {
    if (rows == 0) return true;
    const size_t perRead = stride >= kReadChunk ? 1 : kReadChunk / stride;
    std::vector<uint8_t> scratch((perRead - 1) * stride + rowBytes);
    for (size_t first = 0; first < rows; first += perRead) {
        const size_t n = rows - first < perRead ? rows - first : perRead;
        if (!in.read(offset + uint64_t(first) * stride, (n - 1) * stride + rowBytes, scratch.data())) return false;
        for (size_t i = 0; i < n; i++) row(first + i, scratch.data() + i * stride);
    }
    return true;
}

// Reads `rows` rows of `rowBytes` bytes stored back to back from `offset` on
// straight into `image`, where they take the same room: the first file row
// becomes the last image row when `bottomFirst`. Each read of about
// kReadChunk bytes lands in its final place and is then put in order in
// place while it is still in the cache: rows reversed when `bottomFirst`,
// red and blue exchanged in pixels of `swapPixelBytes` (3 or 4; 0 for no
// exchange). Large pictures are read on several threads, a piece each. False
// when the file ends first (the image then holds some of the rows).
bool readRowsIntoPlace(InputFile &in, uint64_t offset, uint8_t *image, size_t rows, size_t rowBytes, bool bottomFirst,
                       int swapPixelBytes);

// Copies `count` pixels of 3 (or 4) bytes from src to dst, exchanging bytes
// 0 and 2 of each (red and blue); byte 1 and a fourth byte are kept. dst
// may be src (an exchange in place), but the two must not otherwise overlap.
void copySwappingRedBlue(uint8_t *dst, const uint8_t *src, size_t count, int pixelBytes);

// Weaves three planes of `count` bytes into `count` 3-byte pixels: byte k
// of pixel i is byte i of plane k.
void weavePlanes(uint8_t *dst, const uint8_t *p0, const uint8_t *p1, const uint8_t *p2, size_t count);

// A new buffer of `bytes` bytes from malloc for a reader that writes all of
// its first `filled` bytes itself: only the bytes after them (the room for
// the smaller levels) are cleared. Null when there is not enough memory.
unsigned char *allocateForReader(size_t bytes, size_t filled);

inline unsigned get16(const uint8_t *p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
inline uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(uint8_t *p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// True when a width x height picture is one a reader may allocate.
inline bool acceptableSize(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxFilePixels && height <= kMaxFilePixels &&
           width * height <= kMaxFilePixels;
}

// Exchanges byte 0 and byte 2 of each of `count` pixels of `step` bytes.
void swapRedBlue(unsigned char *p, size_t count, size_t step);

// Copies one row of `width` pixels of `channels` (3 or 4) bytes into file
// order: blue, green, red (, alpha). With useRGBA the row holds red first and
// the two are exchanged; without it the row is already in file order.
void copyRowToBlueFirst(uint8_t *dst, const unsigned char *src, int width, int channels, bool useRGBA);

// Case-insensitive comparison of a file name's extension (from its last
// '.') with `ext` (".png"). `dot` is the last '.' of the name.
bool extensionIs(const char *dot, const char *ext);

}  // namespace image_io
