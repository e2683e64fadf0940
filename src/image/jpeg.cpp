// JPEG through libjpeg (interface 62): grey, RGB and four-component files
// read scanline by scanline straight into the image rows; grey and RGB
// written with a settable quality.
//
// Rule: libjpeg's fatal errors end in our error_exit, which jumps back to
// the function that called the library; nothing is printed. Data that ends
// before the picture is complete (libjpeg would invent grey rows for it)
// counts as a fatal error too, so a cut-off file gives false.
#include "image/atomic_file.h"
#include "image/file_common.h"
#include "image/image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

using namespace imagefile;

namespace {

// libjpeg's own working memory (the whole coefficient set of a progressive
// file) is capped; beyond it the library stops with an error.
const long kMaxLibraryMemory = 1L << 30;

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
    int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) errorExit(cinfo);
    cinfo->err->num_warnings++;
}

void silentOutput(j_common_ptr) {}

void setUpErrors(ErrorManager &err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = silentOutput;
}

struct ReadState {
    ErrorManager err;
    jpeg_decompress_struct cinfo;
    bool created = false;
    std::FILE *file = nullptr;
    unsigned char *buffer = nullptr;
    ReadState() { std::memset(&cinfo, 0, sizeof(cinfo)); }
    ~ReadState() {
        if (created) jpeg_destroy_decompress(&cinfo);
        std::free(buffer);
        if (file != nullptr) std::fclose(file);
    }
};

struct Picture {
    JDIMENSION width = 0, height = 0;
    int components = 0;
};

bool readPicture(ReadState &s, bool useRGBA, bool allocMipMaps, Picture &picture) {
    if (setjmp(s.err.jump)) return false;
    jpeg_CreateDecompress(&s.cinfo, JPEG_LIB_VERSION, sizeof(s.cinfo));
    s.created = true;
    s.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    jpeg_stdio_src(&s.cinfo, s.file);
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
    s.buffer = static_cast<unsigned char *>(std::calloc(size_t(bytes), 1));
    if (s.buffer == nullptr) return false;

    const size_t rowBytes = size_t(w) * components;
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

struct WriteState {
    ErrorManager err;
    jpeg_compress_struct cinfo;
    bool created = false;
    AtomicFile out;
    unsigned char *scratch = nullptr;
    WriteState() { std::memset(&cinfo, 0, sizeof(cinfo)); }
    ~WriteState() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(scratch);
    }
};

bool writePicture(WriteState &s, const unsigned char *pixels, int width, int height, int components,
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

bool Image::loadJPEG(const char *filename, bool useRGBA, bool allocMipMaps) {
    clear();
    if (filename == nullptr) return false;
    ReadState s;
    setUpErrors(s.err);
    s.cinfo.err = &s.err.pub;
    s.file = std::fopen(filename, "rb");
    if (s.file == nullptr) return false;
    Picture picture;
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
    WriteState s;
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
