// DDS files: the library's own storage format, the only one that carries
// compressed blocks, whole mipmap chains and volumes.
//
// One 128-byte little-endian header, then the pixel buffer exactly as held
// in memory. Image reads only the fields it needs and writes a fixed
// pattern for the rest; Image3D likewise for volumes.
//
// Rule: a header that cannot describe the file (zero or negative sizes, a
// level count beyond the chain, sizes that overflow or lie far beyond the
// file's length) is refused, and so is a file that ends before its level 0
// is complete, as with every other reader. Later levels missing from a file
// that is otherwise whole are zero (loadImage rebuilds plain ones).
#include "utilities/file_system.h"
#include "image/image.h"
#include "image/image_io.h"
#include "image/image_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const size_t HEADER_SIZE = 128;

// Header offsets.
enum {
    OFS_MAGIC = 0,
    OFS_SIZE = 4,
    OFS_FLAGS = 8,
    OFS_HEIGHT = 12,
    OFS_WIDTH = 16,
    OFS_PITCH = 20,
    OFS_DEPTH = 24,
    OFS_MIPMAPS = 28,
    OFS_RESERVED = 32,
    OFS_PF_SIZE = 76,
    OFS_PF_FLAGS = 80,
    OFS_FOURCC = 84,
    OFS_BITS = 88,
    OFS_RED_MASK = 92,
    OFS_GREEN_MASK = 96,
    OFS_BLUE_MASK = 100,
    OFS_ALPHA_MASK = 104,
    OFS_CAPS = 108,
    OFS_CAPS2 = 112,
};

const uint32_t DDSD_DEFAULT = 0x1007;      // caps, height, width, pixel format
const uint32_t DDSD_MIPMAPCOUNT = 0x20000;
const uint32_t DDSCAPS_TEXTURE = 0x1000;
const uint32_t DDSCAPS_MIPMAPPED = 0x400008;  // complex and mipmap
const uint32_t DDSCAPS2_VOLUME = 0x200000;
const uint32_t DDPF_ALPHAPIXELS = 1;
const uint32_t DDPF_FOURCC = 4;
const uint32_t DDPF_RGB = 0x40;
const uint32_t DDPF_LUMINANCE = 0x20000;

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// A header may promise more bytes than the file holds (a short file loads
// zero-filled), but not wildly more: beyond this the header is a lie and the
// allocation it asks for is refused.
bool promisesTooMuch(uint64_t promised, uint64_t available) {
    const uint64_t slack = 65536;
    return promised > 2 * available + slack;
}

uint32_t get32(const unsigned char *header, size_t offset) {
    const unsigned char *p = header + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(unsigned char *header, size_t offset, uint32_t value) {
    unsigned char *p = header + offset;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// Exchanges byte 0 and byte 2 of every pixel of `stride` bytes in `size` bytes.
void swapRedBlue(unsigned char *data, size_t size, size_t stride) {
    if (stride < 3) return;
    size_t count = size / stride;
    for (size_t i = 0; i < count; i++, data += stride) {
        unsigned char t = data[0];
        data[0] = data[2];
        data[2] = t;
    }
}

// Fills the fields every written header has: the magic, the header size,
// the flags, the dimensions, the level count and the pixel format's size.
// The pixel format itself, the depth and the caps are the caller's.
void startHeader(unsigned char *header, int width, int height, int mipMapCount) {
    std::memcpy(header, "DDS ", 4);
    put32(header, OFS_SIZE, 124);
    put32(header, OFS_FLAGS, DDSD_DEFAULT | (mipMapCount > 1 ? DDSD_MIPMAPCOUNT : 0));
    put32(header, OFS_HEIGHT, uint32_t(height));
    put32(header, OFS_WIDTH, uint32_t(width));
    put32(header, OFS_MIPMAPS, mipMapCount > 1 ? uint32_t(mipMapCount) : 0);
    put32(header, OFS_PF_SIZE, 32);
}

// Where the bytes of a DDS file come from: a file or a block of memory,
// read in order. Both loaders read the header and then the pixel data in
// one call.
class DdsSource {
public:
    explicit DdsSource(image_io::InputFile &in) : source(in) {}

    uint64_t size() const { return source.size(); }

    // Up to `n` bytes, fewer when the source ends first; 0 when a read fails.
    size_t read(void *dst, size_t n) {
        const uint64_t left = source.size() - position;
        const size_t count = n < left ? n : size_t(left);
        if (!source.read(position, count, dst)) return 0;
        position += count;
        return count;
    }

private:
    image_io::InputFile &source;
    uint64_t position = 0;
};

// Reads the header; false when the source is shorter than a header.
bool readHeader(DdsSource &source, unsigned char header[HEADER_SIZE]) {
    if (source.size() < HEADER_SIZE) return false;
    return source.read(header, HEADER_SIZE) == HEADER_SIZE;
}

// Levels of a full chain for these dimensions: the bit length of the largest.
int chainLength(uint32_t w, uint32_t h, uint32_t d) {
    uint32_t largest = w > h ? w : h;
    if (d > largest) largest = d;
    int n = 0;
    for (; largest > 0; largest >>= 1) n++;
    return n;
}

// A dimension from the header: 1 to 2^31-1, else the header is refused.
bool validDimension(uint32_t value) { return value >= 1 && value <= 0x7fffffffu; }

// Allocates `allocSize` bytes, reads up to `readSize` of them from the
// source and zeroes everything not read. Null when allocation fails or the
// source ends before `wholeSize` bytes (level 0) were read.
unsigned char *readPixels(DdsSource &source, uint64_t wholeSize, uint64_t readSize, uint64_t allocSize) {
    if (allocSize > uint64_t(SIZE_MAX) || allocSize == 0) return nullptr;
    if (source.size() - HEADER_SIZE < wholeSize) return nullptr;
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(size_t(allocSize)));
    if (buffer == nullptr) return nullptr;
    size_t got = readSize > 0 ? source.read(buffer, size_t(readSize)) : 0;
    if (got < wholeSize) {
        std::free(buffer);
        return nullptr;
    }
    std::memset(buffer + got, 0, size_t(allocSize) - got);
    return buffer;
}

// The pixel-format part of a header that Image writes for `format`.
void describeFormat(unsigned char *header, FORMAT format) {
    uint32_t channels = uint32_t(getChannelCount(format));
    uint32_t flags, fourcc = 0;
    if (isCompressedFormat(format)) {
        flags = DDPF_FOURCC;
        switch (format) {
            case FORMAT_DXT1: fourcc = fourCC('D', 'X', 'T', '1'); break;
            case FORMAT_DXT3: fourcc = fourCC('D', 'X', 'T', '3'); break;
            case FORMAT_DXT5: fourcc = fourCC('D', 'X', 'T', '5'); break;
            default: fourcc = fourCC('A', 'T', 'I', '2'); break;
        }
    } else {
        flags = channels <= 2 ? DDPF_LUMINANCE : DDPF_RGB;
        if (channels == 2 || channels == 4) flags |= DDPF_ALPHAPIXELS;
    }
    uint32_t bits = 8 * channels;
    uint32_t red = 0xff, green = 0, blue = 0, alpha = 0;
    if (channels >= 3) {
        red = 0xff0000;
        green = 0xff00;
        blue = 0xff;
        alpha = 0xff000000;
    } else if (channels == 2) {
        alpha = 0xff00;
    }
    if (format == FORMAT_RGB565) {
        // The channel rule would describe 24-bit pixels; the data holds
        // 16-bit words, so write the standard 5:6:5 description instead.
        flags = DDPF_RGB;
        bits = 16;
        red = 0xf800;
        green = 0x07e0;
        blue = 0x001f;
        alpha = 0;
    }
    put32(header, OFS_PF_FLAGS, flags);
    put32(header, OFS_FOURCC, fourcc);
    put32(header, OFS_BITS, bits);
    put32(header, OFS_RED_MASK, red);
    put32(header, OFS_GREEN_MASK, green);
    put32(header, OFS_BLUE_MASK, blue);
    put32(header, OFS_ALPHA_MASK, alpha);
}

// What a two-dimensional file's header says: size, level count and format.
// False for a header the reader refuses.
bool parseImageHeader(const unsigned char *header, bool allocMipMaps, int &width, int &height, int &mipMapCount,
                      FORMAT &format) {
    if (std::memcmp(header, "DDS ", 4) != 0) return false;

    uint32_t w = get32(header, OFS_WIDTH), h = get32(header, OFS_HEIGHT);
    if (!validDimension(w) || !validDimension(h)) return false;
    width = int(w);
    height = int(h);

    int chain = chainLength(w, h, 1);
    uint32_t stated = get32(header, OFS_MIPMAPS);
    if (stated > uint32_t(chain)) return false;
    // With room for mipmaps the file is taken to hold the complete chain.
    mipMapCount = (stated > 0 && allocMipMaps) ? chain : 1;

    switch (get32(header, OFS_FOURCC)) {
        case fourCC('D', 'X', 'T', '1'): format = FORMAT_DXT1; break;
        case fourCC('D', 'X', 'T', '3'): format = FORMAT_DXT3; break;
        case fourCC('D', 'X', 'T', '5'): format = FORMAT_DXT5; break;
        case fourCC('A', 'T', 'I', '2'): format = FORMAT_ATI2; break;
        default:
            switch (get32(header, OFS_BITS)) {
                case 8: format = FORMAT_I8; break;
                case 16: format = get32(header, OFS_ALPHA_MASK) != 0 ? FORMAT_IA8 : FORMAT_I16; break;
                case 24: format = FORMAT_RGB8; break;
                case 32: format = FORMAT_RGBA8; break;
                default: return false;
            }
    }
    return true;
}

bool loadImageDDS(DdsSource &source, bool allocMipMaps, unsigned char *&pixels, int &width, int &height,
                  int &mipMapCount, FORMAT &format) {
    unsigned char header[HEADER_SIZE];
    if (!readHeader(source, header)) return false;
    if (!parseImageHeader(header, allocMipMaps, width, height, mipMapCount, format)) return false;

    uint64_t readSize = 0, allocSize = 0;
    if (!computeMipMappedSize(width, height, 1, 0, mipMapCount, format, readSize)) return false;
    allocSize = readSize;
    if (isPlainFormat(format) && allocMipMaps &&
        !computeMipMappedSize(width, height, 1, 0, ALL_MIPMAPS, format, allocSize))
        return false;
    if (promisesTooMuch(readSize, source.size() - HEADER_SIZE)) return false;
    uint64_t level0Size = 0;
    if (!computeMipMappedSize(width, height, 1, 0, 1, format, level0Size)) return false;

    pixels = readPixels(source, level0Size, readSize, allocSize);
    return pixels != nullptr;
}

bool loadVolumeDDS(DdsSource &source, bool useRGBA, unsigned char *&pixels, int &width, int &height, int &depth,
                   int &mipMapCount, FORMAT &format) {
    unsigned char header[HEADER_SIZE];
    if (!readHeader(source, header)) return false;
    if (std::memcmp(header, "DDS ", 4) != 0) return false;

    uint32_t w = get32(header, OFS_WIDTH), h = get32(header, OFS_HEIGHT), d = get32(header, OFS_DEPTH);
    if (!validDimension(w) || !validDimension(h) || !validDimension(d)) return false;
    width = int(w);
    height = int(h);
    depth = int(d);

    uint32_t stated = get32(header, OFS_MIPMAPS);
    if (stated > uint32_t(chainLength(w, h, d))) return false;
    mipMapCount = stated > 0 ? int(stated) : 1;

    uint32_t bits = get32(header, OFS_BITS);
    format = bits == 8 ? FORMAT_I8 : bits == 24 ? FORMAT_RGB8 : FORMAT_RGBA8;

    uint64_t size = 0;
    if (!computeMipMappedSize(width, height, depth, 0, mipMapCount, format, size)) return false;
    if (promisesTooMuch(size, source.size() - HEADER_SIZE)) return false;
    uint64_t level0Size = 0;
    if (!computeMipMappedSize(width, height, depth, 0, 1, format, level0Size)) return false;
    pixels = readPixels(source, level0Size, size, size);
    if (pixels == nullptr) return false;

    // The file holds blue first. The exchange steps by the buffer's own
    // pixel size, which is bits / 8 for the 24- and 32-bit files it is
    // meant for and stays inside the buffer for any other bit count.
    if (useRGBA && bits >= 24) swapRedBlue(pixels, size_t(size), size_t(getBytesPerPixel(format)));
    return true;
}

}  // namespace

// --- Image -----------------------------------------------------------------

bool readDDSInfo(const char *filename, ImageFileInfo &info) {
    image_io::InputFile in;
    if (!in.open(filename)) return false;
    DdsSource source(in);
    unsigned char header[HEADER_SIZE];
    bool ok = readHeader(source, header) &&
              parseImageHeader(header, false, info.width, info.height, info.mipMapCount, info.format);
    // Described as stored: the levels the header says the file holds, 1 when
    // it gives no count.
    if (ok) {
        const uint32_t stated = get32(header, OFS_MIPMAPS);
        info.mipMapCount = stated > 0 ? int(stated) : 1;
    }
    uint64_t level0Size = 0;
    // As the reader does, a file that ends inside level 0 is refused.
    ok = ok && computeMipMappedSize(info.width, info.height, 1, 0, 1, info.format, level0Size) &&
         level0Size <= source.size() - HEADER_SIZE;
    info.depth = 1;
    return ok;
}

static bool finishImageLoad(bool ok, bool useRGBA, unsigned char *newPixels, int w, int h, int levels, FORMAT fmt,
                            Image &image) {
    if (!ok) return false;
    size_t readSize = 0;
    uint64_t bytes = 0;
    if (computeMipMappedSize(w, h, 1, 0, levels, fmt, bytes)) readSize = size_t(bytes);
    if (useRGBA && (fmt == FORMAT_RGB8 || fmt == FORMAT_RGBA8))
        swapRedBlue(newPixels, readSize, size_t(getBytesPerPixel(fmt)));
    image.loadFromMemory(newPixels, w, h, fmt, true, false);
    return true;
}

bool Image::loadDDS(const char *filename, bool useRGBA, bool allocMipMaps) {
    image_io::InputFile in;
    return in.open(filename) && readDDS(in, useRGBA, allocMipMaps);
}

bool Image::loadDDSFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps) {
    image_io::InputFile in;
    in.openMemory(data, size);
    return readDDS(in, useRGBA, allocMipMaps);
}

bool Image::readDDS(image_io::InputFile &in, bool useRGBA, bool allocMipMaps) {
    DdsSource source(in);
    unsigned char *newPixels = nullptr;
    int w = 0, h = 0, levels = 0;
    FORMAT fmt = FORMAT_NONE;
    bool ok = loadImageDDS(source, allocMipMaps, newPixels, w, h, levels, fmt);
    if (!finishImageLoad(ok, useRGBA, newPixels, w, h, levels, fmt, *this)) return false;
    mipMapCount = levels;
    return true;
}

bool Image::saveDDS(const char *filename, bool useRGBA) const {
    switch (format) {
        case FORMAT_I8: case FORMAT_IA8: case FORMAT_RGB8: case FORMAT_RGBA8: case FORMAT_RGB565:
        case FORMAT_DXT1: case FORMAT_DXT3: case FORMAT_DXT5: case FORMAT_ATI2: break;
        default: return false;
    }
    // A count of 0 (a loader that left it for loadImage to set) still means level 0.
    size_t size = getMipMappedSize(0, mipMapCount > 0 ? mipMapCount : 1, FORMAT_NONE);
    if (size == SIZE_MAX || pixels == nullptr || width <= 0 || height <= 0) return false;

    unsigned char header[HEADER_SIZE] = {};
    startHeader(header, width, height, mipMapCount);
    describeFormat(header, format);
    put32(header, OFS_CAPS, DDSCAPS_TEXTURE | (mipMapCount > 1 ? DDSCAPS_MIPMAPPED : 0));

    AtomicFile out;
    if (out.open(filename) == nullptr) return false;
    out.write(header, HEADER_SIZE);
    // The file holds blue first: exchange in place, write, exchange back.
    bool swap = useRGBA && (format == FORMAT_RGB8 || format == FORMAT_RGBA8);
    if (swap) swapRedBlue(pixels, size, size_t(getBytesPerPixel(format)));
    out.write(pixels, size);
    if (swap) swapRedBlue(pixels, size, size_t(getBytesPerPixel(format)));
    return out.commit();
}

// --- Image3D ---------------------------------------------------------------

static bool finishVolumeLoad(bool ok, unsigned char *newPixels, int w, int h, int d, FORMAT fmt, Image3D &image) {
    if (!ok) return false;
    image.loadFromMemory(newPixels, w, h, d, fmt, true, false);
    return true;
}

bool Image3D::loadDDS(const char *filename, bool useRGBA) {
    image_io::InputFile in;
    return in.open(filename) && readDDS(in, useRGBA);
}

bool Image3D::loadDDSFromMemory(const unsigned char *data, size_t size, bool useRGBA) {
    image_io::InputFile in;
    in.openMemory(data, size);
    return readDDS(in, useRGBA);
}

bool Image3D::readDDS(image_io::InputFile &in, bool useRGBA) {
    DdsSource source(in);
    unsigned char *newPixels = nullptr;
    int w = 0, h = 0, d = 0, levels = 0;
    FORMAT fmt = FORMAT_NONE;
    bool ok = loadVolumeDDS(source, useRGBA, newPixels, w, h, d, levels, fmt);
    if (!finishVolumeLoad(ok, newPixels, w, h, d, fmt, *this)) return false;
    mipMapCount = levels;
    return true;
}

bool readDDSReservedWords(const unsigned char *data, size_t size, uint32_t (&reserved)[DDS_RESERVED_WORDS]) {
    if (data == nullptr || size < HEADER_SIZE) return false;
    for (int i = 0; i < DDS_RESERVED_WORDS; i++) reserved[i] = get32(data, OFS_RESERVED + 4 * size_t(i));
    return true;
}

bool Image3D::saveDDS(const char *filename) const {
    const uint32_t none[DDS_RESERVED_WORDS] = {};
    return saveDDS(filename, none);
}

bool Image3D::saveDDS(const char *filename, const uint32_t (&reserved)[DDS_RESERVED_WORDS]) const {
    if (format > FORMAT_RGBA16 || isFloatFormat(format)) return false;
    size_t size = getMipMappedSize(0, mipMapCount > 0 ? mipMapCount : 1, FORMAT_NONE);
    if (size == SIZE_MAX || pixels == nullptr || width <= 0 || height <= 0 || depth <= 0) return false;

    unsigned char header[HEADER_SIZE] = {};
    startHeader(header, width, height, mipMapCount);
    put32(header, OFS_DEPTH, uint32_t(depth));
    put32(header, OFS_PF_FLAGS, DDPF_LUMINANCE);
    // Bits per pixel follow the stored pixel size, so a 16-bit integer
    // volume says how many bytes each of its pixels takes.
    put32(header, OFS_BITS, uint32_t(8 * getBytesPerPixel(format)));
    put32(header, OFS_RED_MASK, 0xff);
    put32(header, OFS_CAPS, DDSCAPS_TEXTURE);
    put32(header, OFS_CAPS2, DDSCAPS2_VOLUME);
    for (int i = 0; i < DDS_RESERVED_WORDS; i++) put32(header, OFS_RESERVED + 4 * size_t(i), reserved[i]);

    AtomicFile out;
    if (out.open(filename) == nullptr) return false;
    out.write(header, HEADER_SIZE);
    out.write(pixels, size);
    return out.commit();
}
