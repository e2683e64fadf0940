#include "geometry/model.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <unistd.h>

namespace {

uint32_t fromLittleEndian(const unsigned char *b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void toLittleEndian(uint32_t v, unsigned char *b) {
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}

// A file being read, with the number of bytes it still holds, so that no
// count from the file makes us allocate more than the file can fill.
class Reader {
public:
    explicit Reader(std::ifstream &in) : in(in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        remaining = (size > 0 && in) ? uint64_t(size) : 0;
    }

    bool holds(uint64_t bytes) const { return bytes <= remaining; }

    bool read(void *to, uint64_t bytes) {
        if (!holds(bytes)) return false;
        if (bytes == 0) return true;
        in.read(static_cast<char *>(to), static_cast<std::streamsize>(bytes));
        if (uint64_t(in.gcount()) != bytes) {
            remaining = 0;
            return false;
        }
        remaining -= bytes;
        return true;
    }

    bool skip(uint64_t bytes) {
        if (!holds(bytes)) return false;
        in.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
        remaining -= bytes;
        return bool(in);
    }

    bool readU32(uint32_t &value) {
        unsigned char b[4];
        if (!read(b, 4)) return false;
        value = fromLittleEndian(b);
        return true;
    }

private:
    std::ifstream &in;
    uint64_t remaining;
};

enum class Record { Read, Skipped, End };

// Reads one batch record into batch. Skipped: the record was whole but the
// batch is unusable; End: the file cannot hold the record.
Record readBatch(Reader &file, Batch &batch) {
    uint32_t header[6];
    for (uint32_t &field : header) {
        if (!file.readU32(field)) return Record::End;
    }
    batch.nVertices = header[0];
    batch.nIndices = header[1];
    batch.vertexSize = header[2];
    batch.indexSize = header[3];
    batch.primitiveType = header[4];
    const uint32_t nAttributes = header[5];

    if (!file.holds(uint64_t(nAttributes) * sizeof(AttributeFormat))) return Record::End;
    for (uint32_t i = 0; i < nAttributes; i++) {
        unsigned char b[sizeof(AttributeFormat)];
        if (!file.read(b, sizeof(b))) return Record::End;
        batch.formats.add(AttributeFormat{fromLittleEndian(b), fromLittleEndian(b + 4), fromLittleEndian(b + 8),
                                          fromLittleEndian(b + 12), fromLittleEndian(b + 16)});
    }

    // Every vertex takes at least one byte of the file: vertices without
    // bytes are a count the file does not hold.
    const uint64_t vertexBytes = uint64_t(batch.nVertices) * batch.vertexSize;
    if (!file.holds(vertexBytes) || !file.holds(batch.nVertices)) return Record::End;
    batch.vertices = new (std::nothrow) unsigned char[static_cast<size_t>(vertexBytes)];
    if (batch.vertices == nullptr || !file.read(batch.vertices, vertexBytes)) return Record::End;

    const uint64_t indexBytes = uint64_t(batch.nIndices) * batch.indexSize;
    if (batch.nIndices > 0) {
        if (!file.holds(indexBytes) || !file.holds(batch.nIndices)) return Record::End;
        if (batch.indexSize != 2 && batch.indexSize != 4) {
            return file.skip(indexBytes) ? Record::Skipped : Record::End;
        }
        batch.indices = new (std::nothrow) unsigned char[static_cast<size_t>(indexBytes)];
        if (batch.indices == nullptr || !file.read(batch.indices, indexBytes)) return Record::End;
    }

    return Model::isStorable(batch) ? Record::Read : Record::Skipped;
}

bool writeAll(std::ofstream &out, const void *data, uint64_t bytes) {
    if (bytes > 0) out.write(static_cast<const char *>(data), static_cast<std::streamsize>(bytes));
    return bool(out);
}

bool writeU32(std::ofstream &out, uint32_t value) {
    unsigned char b[4];
    toLittleEndian(value, b);
    return writeAll(out, b, 4);
}

}  // namespace

Model::~Model() {
    for (unsigned int i = 0; i < batches.getCount(); i++) delete batches[i];
}

Batch *Model::createBatch() { return new Batch(); }

bool Model::isStorable(const Batch &batch) {
    for (unsigned int i = 0; i < batch.formats.getCount(); i++) {
        if (attributeEnd(batch.formats[i]) > batch.vertexSize) return false;
    }
    if (batch.nVertices > 0 && (batch.vertexSize == 0 || batch.vertices == nullptr)) return false;
    if (batch.nIndices > 0 && ((batch.indexSize != 2 && batch.indexSize != 4) || batch.indices == nullptr)) {
        return false;
    }
    return true;
}

bool Model::loadFromFile(const char *fileName) {
    // A folder opens as a stream here but is not a file to read.
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error)) return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    Reader file(in);

    uint32_t version, nBatches;
    if (!file.readU32(version) || !file.readU32(nBatches)) return true;

    for (uint32_t i = 0; i < nBatches; i++) {
        Batch *batch = createBatch();
        const Record result = readBatch(file, *batch);
        if (result == Record::Read) {
            batches.add(batch);
            continue;
        }
        delete batch;
        if (result == Record::End) break;
    }
    return true;
}

bool Model::saveToFile(const char *fileName) const {
    for (unsigned int i = 0; i < batches.getCount(); i++) {
        if (!isStorable(*batches[i])) return false;
    }

    // Written beside the target and renamed over it, so a reader never sees
    // a half-written model.
    const std::string target(fileName);
    const std::string temporary = target + ".tmp" + std::to_string(getpid());
    bool ok;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        ok = bool(out) && writeU32(out, MODEL_FILE_VERSION) && writeU32(out, batches.getCount());
        for (unsigned int i = 0; ok && i < batches.getCount(); i++) {
            const Batch &b = *batches[i];
            ok = writeU32(out, b.nVertices) && writeU32(out, b.nIndices) && writeU32(out, b.vertexSize) &&
                 writeU32(out, b.indexSize) && writeU32(out, b.primitiveType) && writeU32(out, b.formats.getCount());
            for (unsigned int k = 0; ok && k < b.formats.getCount(); k++) {
                const AttributeFormat &f = b.formats[k];
                ok = writeU32(out, f.type) && writeU32(out, f.format) && writeU32(out, f.size) &&
                     writeU32(out, f.offset) && writeU32(out, f.index);
            }
            ok = ok && writeAll(out, b.vertices, uint64_t(b.nVertices) * b.vertexSize);
            if (ok && b.nIndices > 0) ok = writeAll(out, b.indices, uint64_t(b.nIndices) * b.indexSize);
        }
        if (ok) {
            out.flush();
            ok = bool(out);
        }
        out.close();
        ok = ok && !out.fail();
    }
    if (ok && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}
