// The TGA, BMP, PCX, PNG and JPEG readers' whole outputs on every file of
// their fuzz corpora (and the loadImage corpus entries that reach them) and,
// for the first three, on generated files of every layout they take,
// fingerprinted, against the outputs recorded in reader_outputs.txt before
// the readers were rewritten (for speed, and to read from memory). Each file is read in both byte orders, with and
// without room for mipmaps.
//
// To re-record after a deliberate change of behaviour, run this test with
// TARVO_RECORD_READER_OUTPUTS=<file> and review the difference.
#include "image/image.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const char *const kTable = TARVO_SOURCE_DIR "/tests/image/reader_outputs.txt";

using Reader = bool (Image::*)(const char *, bool, bool);

// "-" for a refused file, else width x height, format, level count and the
// fingerprint of the whole buffer (the room for mipmaps included).
std::string outcome(Reader read, const std::string &file, bool useRGBA, bool allocMipMaps) {
    Image image;
    if (!(image.*read)(file.c_str(), useRGBA, allocMipMaps)) return "-";
    std::ostringstream s;
    s << image.getWidth() << 'x' << image.getHeight() << ':' << image.getFormat() << ':' << image.getMipMapCount()
      << ':' << std::hex << fnv1a(image.getPixels(), image.getMipMappedSize(0, image.getMipMapCount()));
    return s.str();
}

std::string outcomes(Reader read, const std::string &file) {
    std::string line;
    for (bool useRGBA : {true, false})
        for (bool allocMipMaps : {false, true}) line += " " + outcome(read, file, useRGBA, allocMipMaps);
    return line;
}

// Well-formed files of every layout the readers take, in several sizes
// (odd widths for the BMP fill bytes), with random pixels and random
// run-length packets; named by layout and size.
struct Generated {
    std::string name;
    Reader read;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> randomBytes(std::mt19937 &random, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = uint8_t(random() >> 24);
    return v;
}

void append(std::vector<uint8_t> &to, const std::vector<uint8_t> &more) { to.insert(to.end(), more.begin(), more.end()); }

void put16At(std::vector<uint8_t> &b, size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32At(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    put16At(b, at, v & 0xffff);
    put16At(b, at + 2, v >> 16);
}

// Run-length packets that give exactly `pixels` pixels of `pixelBytes`.
std::vector<uint8_t> tgaPackets(std::mt19937 &random, size_t pixels, size_t pixelBytes) {
    std::vector<uint8_t> out;
    while (pixels > 0) {
        size_t count = 1 + random() % 128;
        if (count > pixels) count = pixels;
        bool repeat = random() % 2;
        out.push_back(uint8_t((repeat ? 0x80 : 0) | (count - 1)));
        append(out, randomBytes(random, (repeat ? 1 : count) * pixelBytes));
        pixels -= count;
    }
    return out;
}

std::vector<Generated> generatedFiles() {
    std::vector<Generated> files;
    std::mt19937 random(20261221);
    // The last two take several reads of the readers' largest piece.
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 1}, {5, 3}, {17, 2}, {67, 33}, {64, 4}, {601, 157}, {600, 300}};
    for (const auto &size : sizes) {
        const int w = size[0], h = size[1];
        const std::string dims = "-" + std::to_string(w) + "x" + std::to_string(h);
        const size_t n = size_t(w) * h;
        // TGA: grey, colour-mapped, 16, 24 and 32 bits, raw and run-length,
        // bottom row first and top row first.
        const struct { const char *name; unsigned type, bits; bool mapped; } tgas[] = {
            {"grey8", 3, 8, false}, {"mapped8", 1, 8, true}, {"rgb16", 2, 16, false}, {"rgb24", 2, 24, false},
            {"rgba32", 2, 32, false}, {"rle-grey8", 11, 8, false}, {"rle-mapped8", 9, 8, true},
            {"rle16", 10, 16, false}, {"rle24", 10, 24, false}, {"rle32", 10, 32, false}};
        for (const auto &t : tgas) {
            for (bool topFirst : {false, true}) {
                std::vector<uint8_t> f(18, 0);
                f[2] = uint8_t(t.type);
                if (t.mapped) {
                    f[1] = 1;
                    put16At(f, 5, 256);
                    f[7] = 24;
                }
                put16At(f, 12, unsigned(w));
                put16At(f, 14, unsigned(h));
                f[16] = uint8_t(t.bits);
                f[17] = topFirst ? 0x20 : 0;
                if (t.mapped) append(f, randomBytes(random, 768));
                append(f, t.type & 8 ? tgaPackets(random, n, t.bits / 8) : randomBytes(random, n * t.bits / 8));
                files.push_back({std::string("tga-") + t.name + (topFirst ? "-top" : "") + dims, &Image::loadTGA, f});
            }
        }
        // BMP: 8-bit palette, 24 and 32 bits; bottom row first and (negative
        // height) top row first.
        for (unsigned bits : {8u, 24u, 32u}) {
            for (bool topFirst : {false, true}) {
                const size_t stride = (size_t(w) * bits / 8 + 3) & ~size_t(3);
                const size_t palette = bits == 8 ? 1024 : 0;
                std::vector<uint8_t> f(54, 0);
                f[0] = 'B';
                f[1] = 'M';
                put32At(f, 2, uint32_t(54 + palette + stride * h));
                put32At(f, 10, uint32_t(54 + palette));
                put32At(f, 14, 40);
                put32At(f, 18, uint32_t(w));
                put32At(f, 22, topFirst ? uint32_t(-h) : uint32_t(h));
                put16At(f, 26, 1);
                put16At(f, 28, bits);
                append(f, randomBytes(random, palette + stride * h));
                files.push_back({"bmp-" + std::to_string(bits) + (topFirst ? "-top" : "") + dims, &Image::loadBMP, f});
            }
        }
        // PCX: 8-bit palette and 24-bit planar, lines of the width and
        // padded by one byte; random run-length data, more than enough.
        for (unsigned planes : {1u, 3u}) {
            for (unsigned pad : {0u, 1u}) {
                std::vector<uint8_t> f(128, 0);
                f[0] = 10;
                f[1] = 5;
                f[2] = 1;
                f[3] = 8;
                put16At(f, 8, unsigned(w - 1));
                put16At(f, 10, unsigned(h - 1));
                f[65] = uint8_t(planes);
                put16At(f, 66, unsigned(w) + pad);
                append(f, randomBytes(random, 2 * (w + pad) * planes * h + 16));
                if (planes == 1) {
                    f.push_back(12);
                    append(f, randomBytes(random, 768));
                }
                files.push_back({"pcx-" + std::to_string(8 * planes) + (pad ? "-padded" : "") + dims, &Image::loadPCX,
                                 f});
            }
        }
    }
    return files;
}

// Every corpus file that reaches one of the five readers, by its name
// under fuzz/corpus, and every generated file, with its outcomes.
std::map<std::string, std::string> currentOutcomes(const std::string &scratch) {
    const std::string corpus = std::string(TARVO_SOURCE_DIR) + "/fuzz/corpus/";
    const struct { const char *dir; Reader read; } direct[] = {
        {"tga", &Image::loadTGA}, {"bmp", &Image::loadBMP}, {"pcx", &Image::loadPCX},
        {"png", &Image::loadPNG}, {"jpeg", &Image::loadJPEG}};
    std::map<std::string, std::string> result;
    for (const auto &d : direct)
        for (const auto &e : fs::directory_iterator(corpus + d.dir))
            result[std::string(d.dir) + "/" + e.path().filename().string()] = outcomes(d.read, e.path().string());
    // The loadImage target picks the extension by its first byte (entries 1
    // to 6 of its table are JPEG twice, PNG, TGA, BMP and PCX); the file
    // starts at byte 2.
    for (const auto &e : fs::directory_iterator(corpus + "loadimage")) {
        std::vector<uint8_t> bytes = readFileBytes(e.path().string());
        if (bytes.size() < 2) continue;
        const Reader readers[6] = {&Image::loadJPEG, &Image::loadJPEG, &Image::loadPNG,
                                   &Image::loadTGA,  &Image::loadBMP,  &Image::loadPCX};
        unsigned pick = bytes[0] % 9;
        if (pick < 1 || pick > 6) continue;
        writeFileBytes(scratch, std::vector<uint8_t>(bytes.begin() + 2, bytes.end()));
        result["loadimage/" + e.path().filename().string()] = outcomes(readers[pick - 1], scratch);
    }
    for (const Generated &g : generatedFiles()) {
        writeFileBytes(scratch, g.bytes);
        result["generated/" + g.name] = outcomes(g.read, scratch);
    }
    return result;
}

}  // namespace

class ReaderOutputs : public ScratchDirTest {};

TEST_F(ReaderOutputs, EveryCorpusFileReadsAsRecorded) {
    std::map<std::string, std::string> now = currentOutcomes(path("file"));
    ASSERT_FALSE(now.empty());
    if (const char *record = std::getenv("TARVO_RECORD_READER_OUTPUTS")) {
        std::ofstream out(record);
        for (const auto &[name, line] : now) out << name << line << "\n";
        GTEST_SKIP() << "recorded " << now.size() << " files to " << record;
    }
    std::ifstream in(kTable);
    ASSERT_TRUE(in) << kTable;
    std::map<std::string, std::string> recorded;
    std::string line;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        if (space != std::string::npos) recorded[line.substr(0, space)] = line.substr(space);
    }
    for (const auto &[name, expected] : recorded) {
        auto it = now.find(name);
        if (it == now.end()) {
            ADD_FAILURE() << name << ": recorded but no longer in the corpus";
            continue;
        }
        EXPECT_EQ(it->second, expected) << name;
    }
    // Files added to the corpus later have no recorded outcome to hold to.
}
