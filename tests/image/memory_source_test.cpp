// The readers from memory give exactly what they give from the same bytes in
// a file: every corpus input (the broken ones refused alike) in both byte
// orders and mipmap modes, a picture large enough for the threaded paths and
// for reads past the file readers' read-ahead, and the same cut short.
#include "file_test_support.h"

#include <filesystem>
#include <random>

using namespace filetest;

namespace {

using FromFile = bool (Image::*)(const char *, bool, bool);
using FromMemory = bool (Image::*)(const unsigned char *, size_t, bool, bool);

struct Reader {
    const char *format;
    FromFile file;
    FromMemory memory;
};

void expectSame(const Reader &r, const std::string &path, const Bytes &bytes, const std::string &what) {
    for (int mode = 0; mode < 4; mode++) {
        const bool useRGBA = mode & 1, allocMipMaps = mode & 2;
        Image a, b;
        const bool fromFile = (a.*r.file)(path.c_str(), useRGBA, allocMipMaps);
        const bool fromMemory = (b.*r.memory)(bytes.data(), bytes.size(), useRGBA, allocMipMaps);
        ASSERT_EQ(fromFile, fromMemory) << what << " mode " << mode;
        if (!fromFile) continue;
        ASSERT_EQ(a.getWidth(), b.getWidth()) << what;
        ASSERT_EQ(a.getHeight(), b.getHeight()) << what;
        ASSERT_EQ(a.getFormat(), b.getFormat()) << what;
        ASSERT_EQ(a.getMipMapCount(), b.getMipMapCount()) << what;
        const size_t size = a.getMipMappedSize(0, a.getMipMapCount());
        ASSERT_EQ(std::memcmp(a.getPixels(), b.getPixels(), size), 0) << what << " mode " << mode;
    }
}

const Reader kReaders[] = {
    {"dds", &Image::loadDDS, &Image::loadDDSFromMemory},
    {"tga", &Image::loadTGA, &Image::loadTGAFromMemory},
    {"bmp", &Image::loadBMP, &Image::loadBMPFromMemory},
    {"pcx", &Image::loadPCX, &Image::loadPCXFromMemory},
    {"png", &Image::loadPNG, &Image::loadPNGFromMemory},
    {"jpeg", &Image::loadJPEG, &Image::loadJPEGFromMemory},
};

// The file name extension saveImage and loadImage take for a reader.
std::string extension(const Reader &r) { return std::strcmp(r.format, "jpeg") == 0 ? "jpg" : r.format; }

TEST(MemorySource, EveryCorpusInputReadsAsFromItsFile) {
    for (const Reader &r : kReaders) {
        const std::filesystem::path folder = std::filesystem::path(TARVO_SOURCE_DIR) / "fuzz/corpus" / r.format;
        int inputs = 0;
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            const std::string path = entry.path().string();
            expectSame(r, path, readFile(path), path);
            inputs++;
        }
        EXPECT_GT(inputs, 10) << folder;
    }
}

TEST(MemorySource, ALargePictureReadsAsFromItsFileOnEveryPath) {
    const int width = 1531, height = 1203;
    // Runs above, noise below: the PNG file too is larger than the file
    // readers read ahead at a time.
    Bytes pixels = pattern(width, height, 3, 5);
    std::mt19937 noise(7);
    for (size_t i = pixels.size() / 2; i < pixels.size(); i++) pixels[i] = uint8_t(noise() >> 24);
    ScratchDir scratch;
    Image image;
    makeImage(image, width, height, FORMAT_RGB8, pixels);
    for (const Reader &r : kReaders) {
        const std::string file = scratch.path(std::string("big.") + extension(r));
        ASSERT_TRUE(image.saveImage(file.c_str(), true, 90));
        expectSame(r, file, readFile(file), file);
    }
    // Cut short, the memory reader refuses as the file reader does.
    for (const Reader &r : kReaders) {
        const std::string file = scratch.path(std::string("big.") + extension(r));
        Bytes bytes = readFile(file);
        bytes.resize(bytes.size() / 2);
        const std::string cut = scratch.path(std::string("cut.") + extension(r));
        writeFile(cut, bytes);
        expectSame(r, cut, bytes, cut);
    }
}

}  // namespace

// loadImageFromMemory picks the reader by the name's extension and prepares
// the picture as loadImage does: every loadImage corpus input (its first
// byte picks the name, its second the mode and byte order, as in the fuzz
// target) gives the same image both ways.
TEST(MemorySource, LoadImageFromMemoryMatchesLoadImageOnEveryCorpusInput) {
    static const char *const names[] = {"f.dds", "f.jpg", "f.JPEG", "f.png", "f.Tga", "f.bmp", "f.pcx", "f.gif", "f"};
    ScratchDir scratch;
    const std::filesystem::path folder = std::filesystem::path(TARVO_SOURCE_DIR) / "fuzz/corpus/loadimage";
    int loaded = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const Bytes bytes = readFile(entry.path().string());
        if (bytes.size() < 2) continue;
        const std::string name = names[bytes[0] % 9];
        const Bytes file(bytes.begin() + 2, bytes.end());
        const std::string path = scratch.path(name);
        writeFile(path, file);
        for (int mode = 0; mode < 6; mode++) {
            const bool useRGBA = mode & 1;
            const MIPMAP_MODE mipMaps = MIPMAP_MODE(mode / 2);
            Image a, b;
            const bool fromFile = a.loadImage(path.c_str(), useRGBA, mipMaps);
            const bool fromMemory = b.loadImageFromMemory(file.data(), file.size(), name.c_str(), useRGBA, mipMaps);
            const std::string what = entry.path().filename().string() + " as " + name + " mode " + std::to_string(mode);
            ASSERT_EQ(fromFile, fromMemory) << what;
            if (!fromFile) continue;
            loaded++;
            ASSERT_EQ(a.getWidth(), b.getWidth()) << what;
            ASSERT_EQ(a.getHeight(), b.getHeight()) << what;
            ASSERT_EQ(a.getFormat(), b.getFormat()) << what;
            ASSERT_EQ(a.getMipMapCount(), b.getMipMapCount()) << what;
            ASSERT_EQ(std::memcmp(a.getPixels(), b.getPixels(), a.getMipMappedSize(0, a.getMipMapCount())), 0) << what;
        }
        std::filesystem::remove(path);
    }
    EXPECT_GT(loaded, 20);
}
