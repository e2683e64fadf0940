#include "formats/font_file.h"

#include <cstdio>
#include <cstring>

#include "formats/little_endian.h"
#include "utilities/file_system.h"

namespace {

constexpr int kRecordBytes = 20;

}  // namespace

bool readFontFile(FontChar font[FONT_CHAR_COUNT], const char *fileName) {
    // Only a regular file is read, and opening it never waits.
    std::FILE *file = files::openForReading(fileName);
    if (file == nullptr) return false;
    unsigned char header[4];
    const bool hasHeader = std::fread(header, 1, sizeof(header), file) == sizeof(header);
    unsigned char records[FONT_CHAR_COUNT * kRecordBytes];
    const size_t got = hasHeader ? std::fread(records, 1, sizeof(records), file) : 0;
    std::fclose(file);
    // Only whole records are taken: a torn last record would leave half a
    // float in a glyph.
    const size_t whole = got / kRecordBytes;
    for (size_t i = 0; i < whole; i++) {
        const unsigned char *r = records + i * kRecordBytes;
        font[i] = FontChar{getFloatLE(r), getFloatLE(r + 4), getFloatLE(r + 8), getFloatLE(r + 12), getFloatLE(r + 16)};
    }
    return true;
}

std::vector<unsigned char> encodeFontFile(const FontChar font[FONT_CHAR_COUNT]) {
    std::vector<unsigned char> bytes(FONT_FILE_SIZE, 0);
    putUint32LE(bytes.data(), FONT_CHAR_COUNT);
    for (int i = 0; i < FONT_CHAR_COUNT; i++) {
        unsigned char *r = bytes.data() + 4 + i * kRecordBytes;
        const FontChar &g = font[i];
        putFloatLE(r, g.s0);
        putFloatLE(r + 4, g.t0);
        putFloatLE(r + 8, g.s1);
        putFloatLE(r + 12, g.t1);
        putFloatLE(r + 16, g.ratio);
    }
    return bytes;
}
