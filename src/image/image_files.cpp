// loadImage and saveImage: the file format is chosen by the extension after
// the last '.', compared without regard to case, in a fixed order; a loaded
// picture is then prepared for texturing as the mipmap mode asks.
#include "image/image_io.h"
#include "image/image.h"

#include <cstring>

using namespace image_io;

namespace {

enum FileKind { KIND_NONE, KIND_DDS, KIND_JPEG, KIND_PNG, KIND_TGA, KIND_BMP, KIND_PCX };

// The extension table, in the order it is searched.
const struct {
    const char *extension;
    FileKind kind;
} kExtensions[] = {
    {".dds", KIND_DDS}, {".jpg", KIND_JPEG}, {".jpeg", KIND_JPEG}, {".png", KIND_PNG},
    {".tga", KIND_TGA}, {".bmp", KIND_BMP},  {".pcx", KIND_PCX},
};

FileKind kindOf(const char *dot) {
    for (const auto &e : kExtensions) {
        if (extensionIs(dot, e.extension)) return e.kind;
    }
    return KIND_NONE;
}

// The power of two a dimension is brought to: the nearer one, where a
// dimension exactly three quarters of the way up rounds up (96 -> 128,
// 95 -> 64).
int roundToPowerOfTwo(int dimension) {
    long long p = 1;
    while (p < dimension) p <<= 1;
    if (4LL * dimension < 3 * p) p >>= 1;
    return int(p);
}

}  // namespace

bool Image::loadImage(const char *filename, bool useRGBA, MIPMAP_MODE mipMapMode) {
    clear();
    const char *dot = filename != nullptr ? std::strrchr(filename, '.') : nullptr;
    if (dot == nullptr) return false;
    const bool allocMipMaps = mipMapMode > MIPMAPS_NONE;
    bool loaded = false;
    switch (kindOf(dot)) {
    case KIND_DDS: loaded = loadDDS(filename, useRGBA, allocMipMaps); break;
    case KIND_JPEG: loaded = loadJPEG(filename, useRGBA, allocMipMaps); break;
    case KIND_PNG: loaded = loadPNG(filename, useRGBA, allocMipMaps); break;
    case KIND_TGA: loaded = loadTGA(filename, useRGBA, allocMipMaps); break;
    case KIND_BMP: loaded = loadBMP(filename, useRGBA, allocMipMaps); break;
    case KIND_PCX: loaded = loadPCX(filename, useRGBA, allocMipMaps); break;
    case KIND_NONE: break;
    }
    if (!loaded) return false;
    prepareForTexturing(mipMapMode);
    return true;
}

bool Image::loadImageFromMemory(const unsigned char *data, size_t size, const char *filename, bool useRGBA,
                                MIPMAP_MODE mipMapMode) {
    clear();
    const char *dot = filename != nullptr ? std::strrchr(filename, '.') : nullptr;
    if (dot == nullptr) return false;
    const bool allocMipMaps = mipMapMode > MIPMAPS_NONE;
    bool loaded = false;
    switch (kindOf(dot)) {
    case KIND_DDS: loaded = loadDDSFromMemory(data, size, useRGBA, allocMipMaps); break;
    case KIND_JPEG: loaded = loadJPEGFromMemory(data, size, useRGBA, allocMipMaps); break;
    case KIND_PNG: loaded = loadPNGFromMemory(data, size, useRGBA, allocMipMaps); break;
    case KIND_TGA: loaded = loadTGAFromMemory(data, size, useRGBA, allocMipMaps); break;
    case KIND_BMP: loaded = loadBMPFromMemory(data, size, useRGBA, allocMipMaps); break;
    case KIND_PCX: loaded = loadPCXFromMemory(data, size, useRGBA, allocMipMaps); break;
    case KIND_NONE: break;
    }
    if (!loaded) return false;
    prepareForTexturing(mipMapMode);
    return true;
}

void Image::prepareForTexturing(MIPMAP_MODE mipMapMode) {
    if (mipMapMode == MIPMAPS_NONE) {
        mipMapCount = 1;
        return;
    }
    const int newWidth = roundToPowerOfTwo(width), newHeight = roundToPowerOfTwo(height);
    // A format resize refuses (compressed, float) keeps its size.
    if (newWidth != width || newHeight != height) resize(newWidth, newHeight, RESIZE_BILINEAR);
    if (mipMapCount == 0) mipMapCount = getMipMapCountFromDimensions();
    if (mipMapMode == MIPMAPS_CREATE) createMipMaps();
}

bool Image::saveImage(const char *filename, bool useRGBA, int quality) const {
    const char *dot = filename != nullptr ? std::strrchr(filename, '.') : nullptr;
    if (dot == nullptr) return false;
    switch (kindOf(dot)) {
    case KIND_DDS: return saveDDS(filename, useRGBA);
    case KIND_JPEG: return saveJPEG(filename, useRGBA, quality);
    case KIND_PNG: return savePNG(filename, useRGBA);
    case KIND_TGA: return saveTGA(filename, useRGBA);
    case KIND_BMP: return saveBMP(filename, useRGBA);
    case KIND_PCX: return savePCX(filename, useRGBA);
    case KIND_NONE: break;
    }
    return false;
}
