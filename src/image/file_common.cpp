/*
 * Helpers for image files: putting the red and blue bytes of pixels in the wanted order, and
 * reading a file either in pieces or whole. Both ways of reading first measure the stream with
 * streamSize. InputFile keeps that size and checks each later read against it, while readWholeFile
 * sizes its vector by it and empties the vector again on failure.
 */
#include "image/file_common.h"

#include "utilities/file_system.h"

#include <cstdio>
#include <strings.h>

namespace imagefile {

void swapRedBlue(unsigned char *p, size_t count, size_t step) {
    for (size_t i = 0; i < count; i++, p += step) {
        unsigned char t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

// Without useRGBA the source is already blue first and is copied in order. When swapping, src and
// dst must be separate rows, since dst[0] is written before src[0] is read.
void copyRowToBlueFirst(uint8_t *dst, const unsigned char *src, int width, int channels, bool useRGBA) {
    const int red = useRGBA ? 0 : 2, blue = useRGBA ? 2 : 0;
    for (int x = 0; x < width; x++, src += channels, dst += channels) {
        dst[0] = src[blue];
        dst[1] = src[1];
        dst[2] = src[red];
        if (channels == 4) dst[3] = src[3];
    }
}

long streamSize(std::FILE *file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    // The old position is restored so that the caller can read on from where it was.
    if (std::fseek(file, here, SEEK_SET) != 0) return -1;
    return size;
}

bool InputFile::open(const char *filename) {
    close();
    if (filename == nullptr) return false;
    file = files::openForReading(filename);
    if (file == nullptr) return false;
    long size = streamSize(file);
    if (size < 0) {
        close();
        return false;
    }
    bytes = uint64_t(size);
    return true;
}

void InputFile::close() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    bytes = 0;
}

bool InputFile::read(uint64_t offset, size_t n, void *into) {
    // Subtracting, once offset is known to be within the file, avoids the wrap that offset + n
    // could suffer. In a 100-byte file, offset 90 passes with n = 10 and fails with n = 11.
    if (file == nullptr || offset > bytes || n > bytes - offset) return false;
    if (n == 0) return true;
    if (std::fseek(file, long(offset), SEEK_SET) != 0) return false;
    return std::fread(into, 1, n, file) == n;
}

bool readWholeFile(const char *filename, std::vector<uint8_t> &bytes) {
    bytes.clear();
    if (filename == nullptr) return false;
    std::FILE *file = files::openForReading(filename);
    if (file == nullptr) return false;
    long size = streamSize(file);
    bool ok = size >= 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    if (!ok) bytes.clear();
    return ok;
}

bool extensionIs(const char *dot, const char *ext) { return dot != nullptr && strcasecmp(dot, ext) == 0; }

}  // namespace imagefile
