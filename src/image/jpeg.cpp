// JPEG through libjpeg (interface 62): grey, RGB and four-component files
// read scanline by scanline straight into the image rows; grey and RGB
// written with a settable quality.
//
// Rule: libjpeg's fatal errors end in our error_exit, which jumps back to
// the function that called the library; nothing is printed. Every warning
// about corrupt or missing data counts as a fatal error too (libjpeg would
// invent grey rows for data that ends early), so a cut-off file gives false.
// Arithmetic decoding has no such warning: it reads zeros past the end of a
// scan's data. A scan of two or more blocks always leaves at least one
// coded byte, so one without any is data that ended before it began.
#include "utilities/file_system.h"
#include "image/image_io.h"
#include "image/image.h"
#include "image/image_info.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

using namespace image_io;

namespace {

// libjpeg's own working memory (the whole coefficient set of a progressive
// file) is capped; beyond it the library stops with an error.
const long kMaxLibraryMemory = 1L << 30;

// The reader holds the whole file in memory: a file larger than the cap of
// the library's working memory (the size of the largest picture's RGBA
// pixels) is not read at all.
const size_t kMaxFileBytes = size_t(kMaxLibraryMemory);

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) {
    ErrorManager *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    switch (cinfo->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        errorExit(cinfo);
        break;
    default:  // an unknown colour transform or JFIF revision: not damage
        cinfo->err->num_warnings++;
    }
}

// The marker structure of a JPEG file, walked without decoding: false when
// an arithmetic-coded scan of two or more blocks has no coded bytes at all.
// Anything else that is wrong is left to libjpeg to find.
class ScanCheck {
public:
    ScanCheck(const uint8_t *data, size_t size) : p(data), n(size) {}

    bool arithmeticScansHaveData() {
        if (n < 2 || p[0] != 0xFF || p[1] != 0xD8) return true;
        size_t i = 2;
        while (i + 1 < n) {
            if (p[i] != 0xFF) return true;
            while (i + 1 < n && p[i + 1] == 0xFF) i++;  // fill bytes
            if (i + 1 >= n) return true;
            const uint8_t marker = p[i + 1];
            i += 2;
            if (marker == 0xD9) return true;                                 // end of image
            if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
            if (i + 2 > n) return true;
            const size_t length = get16be(i);
            if (length < 2 || i + length > n) return true;
            if (isFrame(marker)) readFrame(marker, i + 2, length - 2);
            if (marker == 0xDA) {
                const uint64_t blocks = scanBlocks(i + 2, length - 2);
                i += length;
                const size_t start = i;
                i = endOfCodedData(i);
                if (arithmetic && i == start && blocks >= 2) return false;
                continue;
            }
            i += length;
        }
        return true;
    }

private:
    struct Component {
        int id, h, v;
    };

    size_t get16be(size_t at) const { return size_t(p[at]) << 8 | p[at + 1]; }
    static bool isFrame(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

    void readFrame(uint8_t marker, size_t at, size_t length) {
        arithmetic = marker >= 0xC9;
        if (length < 6) return;
        height = get16be(at + 1);
        width = get16be(at + 3);
        const size_t count = p[at + 5];
        components.clear();
        for (size_t c = 0; c < count && 6 + 3 * c + 2 < length; c++) {
            const uint8_t sampling = p[at + 6 + 3 * c + 1];
            components.push_back({p[at + 6 + 3 * c], sampling >> 4, sampling & 15});
        }
    }

    // Blocks the scan codes: two or more for an interleaved scan, else the
    // blocks of its one component.
    uint64_t scanBlocks(size_t at, size_t length) const {
        if (length < 1) return 0;
        const size_t count = p[at];
        if (count != 1) return count;
        if (length < 2) return 0;
        int hMax = 1, vMax = 1;
        for (const Component &c : components) {
            hMax = c.h > hMax ? c.h : hMax;
            vMax = c.v > vMax ? c.v : vMax;
        }
        for (const Component &c : components) {
            if (c.id != p[at + 1] || c.h < 1 || c.v < 1) continue;
            const uint64_t w = (uint64_t(width) * c.h + hMax - 1) / hMax, h = (uint64_t(height) * c.v + vMax - 1) / vMax;
            return ((w + 7) / 8) * ((h + 7) / 8);
        }
        return 0;
    }

    // The offset of the marker that ends the coded data starting at `i`
    // (stuffed zero bytes and restart markers belong to the data).
    size_t endOfCodedData(size_t i) const {
        while (i + 1 < n) {
            if (p[i] == 0xFF && p[i + 1] != 0x00 && !(p[i + 1] >= 0xD0 && p[i + 1] <= 0xD7)) {
                if (p[i + 1] == 0xFF) {  // fill before a marker
                    i++;
                    continue;
                }
                return i;
            }
            i++;
        }
        return n;
    }

    const uint8_t *p;
    size_t n;
    bool arithmetic = false;
    unsigned width = 0, height = 0;
    std::vector<Component> components;
};

void silentOutput(j_common_ptr) {}

void setUpErrors(ErrorManager &err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = silentOutput;
}

// What decoding one file holds: libjpeg's structures, the file's bytes and
// the picture's buffer until the image takes it.
struct JpegDecoding {
    ErrorManager err;
    jpeg_decompress_struct cinfo;
    bool created = false;
    const uint8_t *data = nullptr;
    size_t size = 0;
    unsigned char *buffer = nullptr;
    JpegDecoding() { std::memset(&cinfo, 0, sizeof(cinfo)); }
    ~JpegDecoding() {
        if (created) jpeg_destroy_decompress(&cinfo);
        std::free(buffer);
    }
};

// The picture a file holds, as libjpeg gives it.
struct JpegLayout {
    JDIMENSION width = 0, height = 0;
    int components = 0;
};

bool readPicture(JpegDecoding &s, bool useRGBA, bool allocMipMaps, JpegLayout &picture) {
    if (setjmp(s.err.jump)) return false;
    jpeg_CreateDecompress(&s.cinfo, JPEG_LIB_VERSION, sizeof(s.cinfo));
    s.created = true;
    s.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    jpeg_mem_src(&s.cinfo, s.data, static_cast<unsigned long>(s.size));
    jpeg_read_header(&s.cinfo, TRUE);
    jpeg_calc_output_dimensions(&s.cinfo);
    if (!acceptableSize(s.cinfo.output_width, s.cinfo.output_height)) return false;
    jpeg_start_decompress(&s.cinfo);

    const int components = s.cinfo.output_components;
    FORMAT format = components == 1 ? FORMAT_I8 : components == 3 ? FORMAT_RGB8 : components == 4 ? FORMAT_RGBA8
                                                                                                   : FORMAT_NONE;
    if (format == FORMAT_NONE) return false;
    const JDIMENSION w = s.cinfo.output_width, h = s.cinfo.output_height;
    uint64_t bytes = 0;
    if (!computeMipMappedSize(int(w), int(h), 1, 0, allocMipMaps ? ALL_MIPMAPS : 1, format, bytes)) return false;
    // Every row below is written by the library before the buffer becomes
    // the image's; a file that fails part-way frees it unused.
    const size_t rowBytes = size_t(w) * components;
    s.buffer = allocateForReader(size_t(bytes), rowBytes * h);
    if (s.buffer == nullptr) return false;
    while (s.cinfo.output_scanline < h) {
        JSAMPROW row = s.buffer + size_t(s.cinfo.output_scanline) * rowBytes;
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) return false;
        if (components >= 3 && !useRGBA) swapRedBlue(row, w, size_t(components));
    }
    jpeg_finish_decompress(&s.cinfo);
    picture.width = w;
    picture.height = h;
    picture.components = components;
    return true;
}

// What encoding one file holds: libjpeg's structures, the file being
// written and a row in the library's byte order.
struct JpegEncoding {
    ErrorManager err;
    jpeg_compress_struct cinfo;
    bool created = false;
    AtomicFile out;
    unsigned char *scratch = nullptr;
    JpegEncoding() { std::memset(&cinfo, 0, sizeof(cinfo)); }
    ~JpegEncoding() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(scratch);
    }
};

bool writePicture(JpegEncoding &s, const unsigned char *pixels, int width, int height, int components,
                  bool swapRedBlue, int quality) {
    if (setjmp(s.err.jump)) return false;
    jpeg_CreateCompress(&s.cinfo, JPEG_LIB_VERSION, sizeof(s.cinfo));
    s.created = true;
    s.cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&s.cinfo);
    s.cinfo.image_width = JDIMENSION(width);
    s.cinfo.image_height = JDIMENSION(height);
    s.cinfo.input_components = components;
    s.cinfo.num_components = components;
    s.cinfo.data_precision = 8;
    s.cinfo.input_gamma = 1.0;
    jpeg_set_quality(&s.cinfo, quality, FALSE);
    jpeg_stdio_dest(&s.cinfo, s.out.stream());
    jpeg_start_compress(&s.cinfo, TRUE);
    const size_t rowBytes = size_t(width) * components;
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        const unsigned char *src = pixels + size_t(s.cinfo.next_scanline) * rowBytes;
        JSAMPROW row = const_cast<JSAMPROW>(src);
        if (swapRedBlue) {
            // A copy of the row in red-first order: the image itself is
            // never touched, even when the library stops half-way.
            for (size_t i = 0; i < rowBytes; i += 3) {
                s.scratch[i] = src[i + 2];
                s.scratch[i + 1] = src[i + 1];
                s.scratch[i + 2] = src[i];
            }
            row = s.scratch;
        }
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

}  // namespace

namespace {

// What reading a file's header holds: libjpeg's structures and the file.
struct JpegHeaderReading {
    ErrorManager err;
    jpeg_decompress_struct cinfo;
    bool created = false;
    std::FILE *file = nullptr;
    JpegHeaderReading() { std::memset(&cinfo, 0, sizeof(cinfo)); }
    ~JpegHeaderReading() {
        if (created) jpeg_destroy_decompress(&cinfo);
        if (file != nullptr) std::fclose(file);
    }
};

bool readHeader(JpegHeaderReading &s, ImageFileInfo &info) {
    if (setjmp(s.err.jump)) return false;
    jpeg_CreateDecompress(&s.cinfo, JPEG_LIB_VERSION, sizeof(s.cinfo));
    s.created = true;
    jpeg_stdio_src(&s.cinfo, s.file);
    jpeg_read_header(&s.cinfo, TRUE);
    jpeg_calc_output_dimensions(&s.cinfo);
    if (!acceptableSize(s.cinfo.output_width, s.cinfo.output_height)) return false;
    const int components = s.cinfo.output_components;
    info.format = components == 1 ? FORMAT_I8 : components == 3 ? FORMAT_RGB8 : components == 4 ? FORMAT_RGBA8
                                                                                                : FORMAT_NONE;
    info.width = int(s.cinfo.output_width);
    info.height = int(s.cinfo.output_height);
    info.depth = 1;
    info.mipMapCount = 1;
    return info.format != FORMAT_NONE;
}

}  // namespace

bool readJPEGInfo(const char *filename, ImageFileInfo &info) {
    JpegHeaderReading s;
    setUpErrors(s.err);
    s.cinfo.err = &s.err.pub;
    s.file = files::openForReading(filename);
    return s.file != nullptr && readHeader(s, info);
}

bool Image::loadJPEG(const char *filename, bool useRGBA, bool allocMipMaps) {
    clear();
    // The whole file is read first: its scans are checked before anything
    // is decoded, and libjpeg then decodes from memory.
    std::vector<uint8_t> file;
    if (filename == nullptr || !files::readWholeFile(filename, file, kMaxFileBytes)) return false;
    return readJPEG(file.data(), file.size(), useRGBA, allocMipMaps);
}

bool Image::loadJPEGFromMemory(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps) {
    clear();
    return readJPEG(data, size, useRGBA, allocMipMaps);
}

bool Image::readJPEG(const unsigned char *data, size_t size, bool useRGBA, bool allocMipMaps) {
    if (data == nullptr || size == 0 || size > kMaxFileBytes) return false;
    JpegDecoding s;
    setUpErrors(s.err);
    s.cinfo.err = &s.err.pub;
    s.data = data;
    s.size = size;
    if (!ScanCheck(data, size).arithmeticScansHaveData()) return false;
    JpegLayout picture;
    if (!readPicture(s, useRGBA, allocMipMaps, picture)) return false;
    const FORMAT fmt = picture.components == 1 ? FORMAT_I8 : picture.components == 3 ? FORMAT_RGB8 : FORMAT_RGBA8;
    loadFromMemory(s.buffer, int(picture.width), int(picture.height), fmt, true, allocMipMaps);
    s.buffer = nullptr;
    return true;
}

bool Image::saveJPEG(const char *filename, bool useRGBA, int quality) const {
    if (format != FORMAT_I8 && format != FORMAT_RGB8) return false;
    if (pixels == nullptr || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return false;
    const int components = getChannelCount(format);
    JpegEncoding s;
    setUpErrors(s.err);
    s.cinfo.err = &s.err.pub;
    if (s.out.open(filename) == nullptr) return false;
    const bool swapRedBlue = components == 3 && !useRGBA;
    if (swapRedBlue) {
        s.scratch = static_cast<unsigned char *>(std::malloc(size_t(width) * 3));
        if (s.scratch == nullptr) return false;
    }
    if (!writePicture(s, pixels, width, height, components, swapRedBlue, quality)) return false;
    return s.out.commit();
}
