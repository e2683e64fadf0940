// PNG through libpng: every valid file is read into FORMAT_I8, FORMAT_IA8,
// FORMAT_RGB8 or FORMAT_RGBA8 (16-bit channels scaled to 8, low bit depths
// and palettes expanded by libpng); written as 8-bit grey, grey with alpha,
// RGB or RGBA.
//
// Rule: libpng reports errors by jumping back to the setjmp point of the
// function that called it; that function owns nothing with a destructor,
// and everything it must release lives in a state record of its caller.
// The reader takes its bytes from a file or from memory through libpng's
// read callback.
// Colour is stored red first when useRGBA is true and blue first when it is
// false, as every other reader does.
#include "utilities/file_system.h"
#include "image/image_io.h"
#include "image/image.h"
#include "image/image_info.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <png.h>

using namespace image_io;

namespace {

// Deflate cannot expand data by more than 1032 times, so a file of n bytes
// never holds more than this many bytes of raw rows.
const uint64_t kMaxInflation = 1032;

// The largest chunk libpng may allocate, the limit it ships with.
const png_alloc_size_t kMaxChunkBytes = 8000000;

void silentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void silentWarning(png_structp, png_const_charp) {}

// What reading one file holds: libpng's structures, the stream it reads
// from, and the picture's buffer until the image takes it.
struct PngReading {
    explicit PngReading(InputFile &in) : source(in), stream(in) {}
    ~PngReading() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        std::free(rows);
        std::free(buffer);
    }
    PngReading(const PngReading &) = delete;
    PngReading &operator=(const PngReading &) = delete;

    InputFile &source;
    InputStream stream;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep *rows = nullptr;
    unsigned char *buffer = nullptr;
};

// libpng's read callback: the next bytes of the stream, or libpng's error
// (which jumps back to the reader) when the file ends first.
void readFromStream(png_structp png, png_bytep into, size_t n) {
    if (!static_cast<InputStream *>(png_get_io_ptr(png))->read(into, n)) png_error(png, "the file ends early");
}

const FORMAT kFormats[] = {FORMAT_NONE, FORMAT_I8, FORMAT_IA8, FORMAT_RGB8, FORMAT_RGBA8};

// The picture a file holds, as the conversions give it.
struct PngLayout {
    png_uint_32 width = 0, height = 0;
    int channels = 0;
};

// Reads the header of an opened, signature-checked file and sets up the
// conversions to 8-bit pixels. False on any libpng error or a picture the
// file cannot hold.
bool readHeader(PngReading &s, bool useRGBA, PngLayout &picture) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_read_fn(s.png, &s.stream, readFromStream);
    png_set_chunk_malloc_max(s.png, kMaxChunkBytes);
    // Only the critical chunks make the picture: text, colour profiles and
    // the rest are skipped unread, so a lying length there (libpng only
    // warns about one) never makes it allocate.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_sig_bytes(s.png, 8);
    png_read_info(s.png, s.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!acceptableSize(w, h)) return false;
    uint64_t rawRow = png_get_rowbytes(s.png, s.info);
    if ((rawRow + 1) * h > kMaxInflation * s.source.size()) return false;

    if (depth == 16) png_set_scale_16(s.png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // A palette picture is red, green and blue from its entries; libpng
        // would turn transparency entries into an alpha channel, so drop it.
        png_set_palette_to_rgb(s.png);
        if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_strip_alpha(s.png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    if (!useRGBA && (colourType & PNG_COLOR_MASK_COLOR)) png_set_bgr(s.png);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    int channels = png_get_channels(s.png, s.info);
    if (channels < 1 || channels > 4 || png_get_bit_depth(s.png, s.info) != 8) return false;
    size_t rowBytes = size_t(w) * channels;
    if (png_get_rowbytes(s.png, s.info) != rowBytes) return false;

    picture.width = w;
    picture.height = h;
    picture.channels = channels;
    return true;
}

// Reads the picture of an opened, signature-checked file.
bool readPicture(PngReading &s, bool useRGBA, bool allocMipMaps, PngLayout &picture) {
    if (!readHeader(s, useRGBA, picture)) return false;
    if (setjmp(png_jmpbuf(s.png))) return false;
    const png_uint_32 w = picture.width, h = picture.height;
    const int channels = picture.channels;
    const size_t rowBytes = size_t(w) * channels;
    // With allocMipMaps the buffer has room for the whole chain.
    uint64_t bufferBytes = 0;
    if (!computeMipMappedSize(int(w), int(h), 1, 0, allocMipMaps ? ALL_MIPMAPS : 1, kFormats[channels], bufferBytes))
        return false;
    // png_read_image writes every pixel of every row (all seven passes of
    // an interlaced file) or fails, and then the buffer is freed unused.
    s.buffer = allocateForReader(size_t(bufferBytes), rowBytes * h);
    s.rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * h));
    if (s.buffer == nullptr || s.rows == nullptr) return false;
    for (png_uint_32 y = 0; y < h; y++) s.rows[y] = s.buffer + size_t(y) * rowBytes;
    png_read_image(s.png, s.rows);
    png_read_end(s.png, nullptr);
    return true;
}

// What writing one file holds: the file being written and libpng's
// structures.
struct PngWriting {
    AtomicFile out;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriting() {
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
};

bool writePicture(PngWriting &s, const unsigned char *pixels, int width, int height, int channels,
                  int colourType, bool swapRedBlue) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.out.stream());
    png_set_IHDR(s.png, s.info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    if (swapRedBlue) png_set_bgr(s.png);
    size_t rowBytes = size_t(width) * channels;
    for (int y = 0; y < height; y++) png_write_row(s.png, pixels + size_t(y) * rowBytes);
    png_write_end(s.png, s.info);
    return true;
}

// Checks the signature and creates libpng's structures.
bool startPNG(PngReading &s) {
    png_byte signature[8];
    if (s.source.size() < 8 || !s.stream.read(signature, 8) || png_sig_cmp(signature, 0, 8) != 0) return false;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (s.png == nullptr) return false;
    s.info = png_create_info_struct(s.png);
    return s.info != nullptr;
}

}  // namespace

bool readPNGInfo(const char *filename, ImageFileInfo &info) {
    InputFile in;
    if (!in.open(filename)) return false;
    PngReading s(in);
    PngLayout picture;
    if (!startPNG(s) || !readHeader(s, true, picture)) return false;
    info.width = int(picture.width);
    info.height = int(picture.height);
    info.depth = 1;
    info.format = kFormats[picture.channels];
    info.mipMapCount = 1;
    return true;
}

bool Image::loadPNG(const char *filename, bool useRGBA, bool allocMipMaps) {
    clear();
    InputFile in;
    return in.open(filename) && readPNG(in, useRGBA, allocMipMaps);
}

bool Image::loadPNGFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps) {
    clear();
    InputFile in;
    in.openMemory(data, size);
    return readPNG(in, useRGBA, allocMipMaps);
}

bool Image::readPNG(InputFile &in, bool useRGBA, bool allocMipMaps) {
    PngReading s(in);
    if (!startPNG(s)) return false;
    PngLayout picture;
    if (!readPicture(s, useRGBA, allocMipMaps, picture)) return false;
    loadFromMemory(s.buffer, int(picture.width), int(picture.height), kFormats[picture.channels], true, allocMipMaps);
    s.buffer = nullptr;
    return true;
}

bool Image::savePNG(const char *filename, bool useRGBA) const {
    int colourType;
    switch (format) {
    case FORMAT_I8: colourType = PNG_COLOR_TYPE_GRAY; break;
    case FORMAT_IA8: colourType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case FORMAT_RGB8: colourType = PNG_COLOR_TYPE_RGB; break;
    case FORMAT_RGBA8: colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    default: return false;
    }
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    PngWriting s;
    if (s.out.open(filename) == nullptr) return false;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (s.png == nullptr) return false;
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) return false;
    bool swapRedBlue = !useRGBA && getChannelCount(format) >= 3;
    if (!writePicture(s, pixels, width, height, getChannelCount(format), colourType, swapRedBlue)) return false;
    return s.out.commit();
}
