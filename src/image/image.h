// Image and Image3D: pictures in memory for textures, screenshots and the
// light volume map, with the pixel formats they share.
//
// Rule: an image holds one surface; all of its mipmap levels sit back to
// back in one buffer from the malloc/realloc/free heap, level 0 first, rows
// tightly packed top row first. Level offsets are computed on demand by the
// size walk (getMipMappedSize); no table of offsets is kept.
//
// 8-bit colour does not record its byte order: operations that create or
// read RGB8/RGBA8 colour take `useRGBA` (true: byte 0 red, byte 2 blue;
// false: byte 0 blue, byte 2 red). Green and alpha never move.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel formats. The values index constant tables (here and in the
// renderer), so their order is fixed.
enum FORMAT : int {
    FORMAT_NONE = 0,
    FORMAT_I8 = 1,
    FORMAT_IA8 = 2,
    FORMAT_RGB8 = 3,
    FORMAT_RGBA8 = 4,
    FORMAT_I16 = 5,
    FORMAT_IA16 = 6,
    FORMAT_RGB16 = 7,
    FORMAT_RGBA16 = 8,
    FORMAT_I16F = 9,
    FORMAT_IA16F = 10,
    FORMAT_RGB16F = 11,
    FORMAT_RGBA16F = 12,
    FORMAT_I32F = 13,
    FORMAT_IA32F = 14,
    FORMAT_RGB32F = 15,
    FORMAT_RGBA32F = 16,
    FORMAT_RGB565 = 17,   // little-endian word: red 15-11, green 10-5, blue 4-0
    FORMAT_DXT1 = 18,     // 4x4 blocks of 8 bytes
    FORMAT_DXT3 = 19,     // 4x4 blocks of 16 bytes
    FORMAT_DXT5 = 20,     // 4x4 blocks of 16 bytes
    FORMAT_ATI2 = 21,     // 4x4 blocks of 16 bytes: two DXT5-style alpha blocks
    FORMAT_X16 = 22,      // table entry only: no loader, writer or upload accepts it
    FORMAT_X24 = 23,      // table entry only
};

// Resampling methods of Image::resize.
enum RESIZE_METHOD : int {
    RESIZE_NEAREST = 0,
    RESIZE_BILINEAR = 1,
    RESIZE_BICUBIC = 2,
};

// Mipmap modes of Image::loadImage.
enum MIPMAP_MODE : int {
    MIPMAPS_NONE = 0,      // level 0 only
    MIPMAPS_ALLOCATE = 1,  // power-of-two size and room for the chain; only level 0 filled
    MIPMAPS_CREATE = 2,    // power-of-two size and the chain filled by createMipMaps
};

// The level count meaning "every level down to the smallest".
const int ALL_MIPMAPS = 0x7fffffff;

// Per-format properties. Any value outside 1..23 has 0 channels and 0 bytes.
inline int getChannelCount(int format) {
    static const int channels[] = {0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 3, 3, 4, 4, 2, 1, 1};
    return (format >= 0 && format <= FORMAT_X24) ? channels[format] : 0;
}

// Bytes of one pixel; for the compressed formats, bytes of one 4x4 block.
inline int getBytesPerPixel(int format) {
    static const int bytes[] = {0, 1, 2, 3, 4, 2, 4, 6, 8, 2, 4, 6, 8, 4, 8, 12, 16, 2, 8, 16, 16, 16, 2, 3};
    return (format >= 0 && format <= FORMAT_X24) ? bytes[format] : 0;
}

// Bytes of one 4x4 block of a compressed format, 0 for every other format.
inline int getBytesPerBlock(int format) {
    return format == FORMAT_DXT1 ? 8 : (format >= FORMAT_DXT3 && format <= FORMAT_ATI2) ? 16 : 0;
}

inline bool isPlainFormat(int format) { return format >= FORMAT_I8 && format <= FORMAT_RGBA32F; }
inline bool is8BitFormat(int format) { return format >= FORMAT_I8 && format <= FORMAT_RGBA8; }
inline bool is16BitFormat(int format) { return format >= FORMAT_I16 && format <= FORMAT_RGBA16; }
inline bool isFloatFormat(int format) { return format >= FORMAT_I16F && format <= FORMAT_RGBA32F; }
inline bool isHalfFloatFormat(int format) { return format >= FORMAT_I16F && format <= FORMAT_RGBA16F; }
inline bool isCompressedFormat(int format) { return format >= FORMAT_DXT1 && format <= FORMAT_ATI2; }

// Bytes of `nLevels` levels from `firstLevel` of a w x h x d image in
// `format`, by the size walk: stops after the first level whose dimensions
// are all 1. Returns false when the sum does not fit in 64 bits (or when a
// dimension is negative); `bytes` is then left unchanged.
bool computeMipMappedSize(int width, int height, int depth, int firstLevel, int nLevels, int format,
                          uint64_t &bytes);

namespace image_io {
class InputFile;
}  // namespace image_io

// A two-dimensional image.
class Image {
public:
    Image() = default;
    ~Image();
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    // --- Fields and sizes ---------------------------------------------------
    unsigned char *getPixels() const { return pixels; }
    // First byte of a level; null when level >= mipMapCount or nothing is held.
    unsigned char *getPixels(int level) const;
    int getWidth(int level = 0) const;
    int getHeight(int level = 0) const;
    FORMAT getFormat() const { return format; }
    int getMipMapCount() const { return mipMapCount; }
    bool getOwnsData() const { return ownsData; }
    // Levels of a full chain: the bit length of the larger dimension.
    int getMipMapCountFromDimensions() const;
    // Bytes of nLevels levels from firstLevel in `format` (FORMAT_NONE: the
    // image's own). Saturates at SIZE_MAX instead of wrapping.
    size_t getMipMappedSize(int firstLevel = 0, int nLevels = ALL_MIPMAPS, int format = FORMAT_NONE) const;
    // Pixels of nLevels levels from firstLevel (the same walk, one unit per pixel).
    size_t getPixelCount(int firstLevel = 0, int nLevels = ALL_MIPMAPS) const;

    // Deletes the buffer when owned; in every case pixels becomes null and
    // ownsData true. Dimensions, format and level count stay.
    void freeData();
    // freeData(), then width, height, mipMapCount and format become 0.
    void clear();
    // Adopts a caller's buffer (no copy). With mipMapped it must hold the
    // full chain. An owned buffer must come from malloc.
    void loadFromMemory(void *pixels, int width, int height, FORMAT format, bool ownsData, bool mipMapped);

    // --- Processing (image must own its buffer) -----------------------------
    // Fills levels 1 and up from level 0 by 2x2 box filtering.
    bool createMipMaps();
    // Resamples level 0 to newWidth x newHeight; only level 0 survives.
    bool resize(int newWidth, int newHeight, RESIZE_METHOD method);
    // FORMAT_I8 height map -> RGB8 normal map (RGBA8 with the height in alpha).
    bool toNormalMap(bool useRGBA, bool keepHeight);
    // Three- or four-channel 8-bit colour -> FORMAT_I8, every held level.
    bool toGrayScale(bool useRGBA, bool shrinkBuffer);
    // DXT1/ATI2 -> RGB8, DXT3/DXT5 -> RGBA8, every held level; other
    // formats are left as they are. Always true.
    bool decompress(bool useRGBA);

    // --- Files --------------------------------------------------------------
    bool loadDDS(const char *filename, bool useRGBA, bool allocMipMaps);
    // The same reader over a DDS file held in memory.
    bool loadDDSFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps);
    bool saveDDS(const char *filename, bool useRGBA) const;

    bool loadTGA(const char *filename, bool useRGBA, bool allocMipMaps);
    bool loadTGAFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps);
    bool saveTGA(const char *filename, bool useRGBA) const;
    bool loadBMP(const char *filename, bool useRGBA, bool allocMipMaps);
    bool loadBMPFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps);
    bool saveBMP(const char *filename, bool useRGBA) const;
    bool loadPCX(const char *filename, bool useRGBA, bool allocMipMaps);
    bool loadPCXFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps);
    bool savePCX(const char *filename, bool useRGBA) const;
    bool loadPNG(const char *filename, bool useRGBA, bool allocMipMaps);
    bool loadPNGFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps);
    bool savePNG(const char *filename, bool useRGBA) const;
    bool loadJPEG(const char *filename, bool useRGBA, bool allocMipMaps);
    bool loadJPEGFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps);
    bool saveJPEG(const char *filename, bool useRGBA, int quality) const;

    // Chooses the format by the extension after the last '.', then prepares
    // the picture for texturing as the mipmap mode asks.
    bool loadImage(const char *filename, bool useRGBA, MIPMAP_MODE mipMapMode);
    // The same for a file held in memory: `filename` only names the format
    // (by its extension) and is not opened.
    bool loadImageFromMemory(const unsigned char *data, size_t size, const char *filename, bool useRGBA,
                             MIPMAP_MODE mipMapMode);
    bool saveImage(const char *filename, bool useRGBA, int quality) const;

private:
    // The readers from a file or from memory (JPEG decodes from memory, so
    // its file is read whole first).
    bool readDDS(image_io::InputFile &in, bool useRGBA, bool allocMipMaps);
    bool readTGA(image_io::InputFile &in, bool useRGBA, bool allocMipMaps);
    bool readBMP(image_io::InputFile &in, bool useRGBA, bool allocMipMaps);
    bool readPCX(image_io::InputFile &in, bool useRGBA, bool allocMipMaps);
    bool readPNG(image_io::InputFile &in, bool useRGBA, bool allocMipMaps);
    bool readJPEG(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps);
    // What loadImage does after the reader: level count, power-of-two
    // size and mipmaps as the mode asks.
    void prepareForTexturing(MIPMAP_MODE mipMapMode);
    // Sets the dimensions and format, then allocates level 0 (or the whole
    // chain when allocMipMaps is true). Level 0 is left unset for the
    // caller to fill in full; the other levels are zero-filled. On failure
    // the image is cleared and false returned.
    bool allocatePixels(int w, int h, FORMAT fmt, bool allocMipMaps);

    unsigned char *pixels = nullptr;  // all held levels, level 0 first
    int width = 0;                    // of level 0
    int height = 0;
    int mipMapCount = 0;              // levels the buffer holds
    FORMAT format = FORMAT_NONE;
    bool ownsData = true;             // delete pixels on free or destruction
};

// A volume image: each level is its slices back to back, slice 0 first.
// The reserved words of a DDS header (offsets 32 to 75).
constexpr int DDS_RESERVED_WORDS = 11;

// The reserved words of the DDS header that `data` starts with; false when
// it is shorter than a header.
bool readDDSReservedWords(const unsigned char *data, size_t size, uint32_t (&reserved)[DDS_RESERVED_WORDS]);

class Image3D {
public:
    Image3D() = default;
    ~Image3D();
    Image3D(const Image3D &) = delete;
    Image3D &operator=(const Image3D &) = delete;

    unsigned char *getPixels() const { return pixels; }
    unsigned char *getPixels(int level) const;
    int getWidth(int level = 0) const;
    int getHeight(int level = 0) const;
    int getDepth(int level = 0) const;
    FORMAT getFormat() const { return format; }
    int getMipMapCount() const { return mipMapCount; }
    bool getOwnsData() const { return ownsData; }
    // Levels of a full chain: the bit length of the largest dimension.
    int getMipMapCountFromDimensions() const;
    size_t getMipMappedSize(int firstLevel = 0, int nLevels = ALL_MIPMAPS, int format = FORMAT_NONE) const;

    // Hands the pixel buffer (malloc'd, owned by the caller from now on)
    // over and leaves the image empty; null when it holds none of its own.
    unsigned char *releasePixels();
    void freeData();
    void loadFromMemory(void *pixels, int width, int height, int depth, FORMAT format, bool ownsData,
                        bool mipMapped);

    // Fills levels 1 and up by 2x2x2 box filtering; 8-bit formats only.
    bool createMipMaps();

    bool loadDDS(const char *filename, bool useRGBA);
    bool loadDDSFromMemory(const unsigned char *data, size_t size, bool useRGBA);
    bool saveDDS(const char *filename) const;
    // The same, with the header's reserved words (which readers ignore) set
    // to `reserved` instead of zero, for a writer that marks its files.
    bool saveDDS(const char *filename, const uint32_t (&reserved)[DDS_RESERVED_WORDS]) const;

private:
    // The reader from a file or from memory.
    bool readDDS(image_io::InputFile &in, bool useRGBA);

    unsigned char *pixels = nullptr;
    int width = 0;
    int height = 0;
    int depth = 0;
    int mipMapCount = 0;
    FORMAT format = FORMAT_NONE;
    bool ownsData = true;
};
