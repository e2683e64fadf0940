// Model: a list of batches read from (and written to) a ".kgeo" model file.
//
// File layout, all integers 32-bit little-endian, no padding:
//   a version value (ignored by the reader), the batch count B, then B
//   records of nVertices, nIndices, vertexSize, indexSize, primitiveType,
//   the attribute count A, A AttributeFormat records, the vertex bytes and
//   (when nIndices > 0) the index bytes.
//
// Rule: reading never trusts the file. A count or size that the rest of the
// file cannot hold ends the reading: the batches read whole so far stay, the
// partial one is dropped. A batch whose attributes reach past its vertexSize,
// or whose indices are neither 16 nor 32 bits, is skipped.
#pragma once

#include <cstdint>

#include "geometry/batch.h"
#include "utilities/array.h"

// The value saveToFile writes in the first header field.
constexpr uint32_t MODEL_FILE_VERSION = 1;

// What loadFromFile found wrong with a file that it still read as far as
// it went.
struct ModelFileDamage {
    bool cutShort = false;               // the header or a batch runs past the end of the file
    unsigned int unusableBatches = 0;    // whole records that describe no usable batch
    uint64_t bytesAfterLastBatch = 0;    // bytes no record accounts for
    bool any() const { return cutShort || unusableBatches > 0 || bytesAfterLastBatch > 0; }
};

class Model {
public:
    Model() = default;
    // Deletes every batch through its virtual destructor.
    virtual ~Model();
    // A new empty batch of the model's own kind (OpenGLModel makes OpenGLBatch).
    virtual Batch *createBatch();

    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;

    // Appends the file's batches to those already present. False only when
    // the file cannot be opened (or is not a regular file); a damaged file
    // is read as far as it goes, and `damage`, when given, says how.
    bool loadFromFile(const char *fileName, ModelFileDamage *damage = nullptr);

    // Writes every batch; the file is replaced atomically (temporary file,
    // then rename) and loads back identical. False, leaving any existing
    // file untouched, when it cannot be written or a batch could not be read
    // back (see isStorable).
    bool saveToFile(const char *fileName) const;

    // Takes ownership of a batch and appends it.
    void addBatch(Batch *batch) { batches.add(batch); }
    unsigned int getBatchCount() const { return batches.getCount(); }
    Batch *getBatch(unsigned int i) const { return batches[i]; }

    // Whether a batch is one the reader accepts: attributes inside the vertex,
    // 16- or 32-bit indices when it has any, arrays present for its counts.
    static bool isStorable(const Batch &batch);

protected:
    Array<Batch *> batches;
};
