/*
 * Turns a model file into batches in memory and back. loadFromFile wraps the open file in a
 * Reader, which counts the bytes still unread, and calls readBatch for the announced records in
 * turn; the Record that comes back decides whether the batch is kept, dropped while reading goes
 * on, or dropped with reading stopped. Records carry no length or marker, so one must be consumed
 * to its last byte before the next can be found. isStorable serves both directions: saving refuses
 * what loading would skip.
 */
#include "geometry/model.h"

#include <cstdio>
#include <new>
#include <string>

#include "utilities/file_system.h"

namespace {

// Built byte by byte, so the host's own byte order plays no part: the bytes 1, 2, 0, 0 give 1 + 2
// * 256 = 513. Each byte is widened to uint32_t before its shift, because a byte of 128 or more
// shifted by 24 as an int would reach the sign bit.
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
    // If the size cannot be found, or the seek back to the start fails, remaining is 0 as for an
    // empty file, and every request for more than zero bytes is then refused.
    explicit Reader(std::FILE *in) : in(in) {
        off_t size = -1;
        if (fseeko(in, 0, SEEK_END) == 0) size = ftello(in);
        remaining = (size > 0 && fseeko(in, 0, SEEK_SET) == 0) ? uint64_t(size) : 0;
    }

    bool holds(uint64_t bytes) const { return bytes <= remaining; }
    uint64_t left() const { return remaining; }

    bool read(void *to, uint64_t bytes) {
        if (!holds(bytes)) return false;
        if (bytes == 0) return true;
        if (std::fread(to, 1, static_cast<size_t>(bytes), in) != bytes) {
            // After a short read the file position no longer matches the count, so the count is
            // emptied and later reads fail as well.
            remaining = 0;
            return false;
        }
        remaining -= bytes;
        return true;
    }

    bool skip(uint64_t bytes) {
        if (!holds(bytes)) return false;
        remaining -= bytes;
        return fseeko(in, static_cast<off_t>(bytes), SEEK_CUR) == 0;
    }

    bool readU32(uint32_t &value) {
        unsigned char b[4];
        if (!read(b, 4)) return false;
        value = fromLittleEndian(b);
        return true;
    }

private:
    std::FILE *in;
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

    // An attribute is decoded from five 32-bit fields at bytes 0 to 19, so the file layout relies
    // on sizeof(AttributeFormat) being 20. Widening to 64 bits keeps a huge count from wrapping
    // round to a small product that would pass.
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
        // The second test matters when indexSize is 0: indexBytes is then 0 and fits in any file,
        // however large nIndices is.
        if (!file.holds(indexBytes) || !file.holds(batch.nIndices)) return Record::End;
        if (batch.indexSize != 2 && batch.indexSize != 4) {
            // The unusable indices are still stepped over, so that the next record is read from
            // its own first byte.
            return file.skip(indexBytes) ? Record::Skipped : Record::End;
        }
        batch.indices = new (std::nothrow) unsigned char[static_cast<size_t>(indexBytes)];
        if (batch.indices == nullptr || !file.read(batch.indices, indexBytes)) return Record::End;
    }

    // Judged only now, with the whole record consumed, so that a skipped batch leaves the file at
    // the start of the next one.
    return Model::isStorable(batch) ? Record::Read : Record::Skipped;
}

bool writeAll(AtomicFile &out, const void *data, uint64_t bytes) {
    return bytes == 0 || out.write(data, static_cast<size_t>(bytes));
}

bool writeU32(AtomicFile &out, uint32_t value) {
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

bool Model::loadFromFile(const char *fileName, ModelFileDamage *damage) {
    ModelFileDamage found;
    // Only a regular file is read (a folder or a FIFO is not a model).
    std::FILE *in = files::openForReading(fileName);
    if (in == nullptr) return false;
    Reader file(in);

    uint32_t version, nBatches;
    if (!file.readU32(version) || !file.readU32(nBatches)) {
        found.cutShort = true;
        nBatches = 0;
    }
    // A false nBatches cannot keep this loop running: a record takes at least the 24 bytes of its
    // header, so a file that runs out soon gives End.
    for (uint32_t i = 0; i < nBatches; i++) {
        Batch *batch = createBatch();
        const Record result = readBatch(file, *batch);
        if (result == Record::Read) {
            batches.add(batch);
            continue;
        }
        delete batch;
        if (result == Record::End) {
            found.cutShort = true;
            break;
        }
        found.unusableBatches++;
    }
    if (!found.cutShort) found.bytesAfterLastBatch = file.left();
    std::fclose(in);
    if (damage != nullptr) *damage = found;
    return true;
}

bool Model::saveToFile(const char *fileName) const {
    // All batches are checked before the file is opened, so one bad batch means nothing is
    // written.
    for (unsigned int i = 0; i < batches.getCount(); i++) {
        if (!isStorable(*batches[i])) return false;
    }

    // Written beside the target and renamed over it, so a reader never sees
    // a half-written model.
    AtomicFile out;
    bool ok = out.open(fileName) != nullptr;
    ok = ok && writeU32(out, MODEL_FILE_VERSION) && writeU32(out, batches.getCount());
    for (unsigned int i = 0; ok && i < batches.getCount(); i++) {
        const Batch &b = *batches[i];
        ok = writeU32(out, b.nVertices) && writeU32(out, b.nIndices) && writeU32(out, b.vertexSize) &&
             writeU32(out, b.indexSize) && writeU32(out, b.primitiveType) && writeU32(out, b.formats.getCount());
        for (unsigned int k = 0; ok && k < b.formats.getCount(); k++) {
            const AttributeFormat &f = b.formats[k];
            // This order must stay that of AttributeFormat's members, which readBatch fills by
            // position.
            ok = writeU32(out, f.type) && writeU32(out, f.format) && writeU32(out, f.size) &&
                 writeU32(out, f.offset) && writeU32(out, f.index);
        }
        ok = ok && writeAll(out, b.vertices, uint64_t(b.nVertices) * b.vertexSize);
        if (ok && b.nIndices > 0) ok = writeAll(out, b.indices, uint64_t(b.nIndices) * b.indexSize);
    }
    return ok && out.commit();
}
