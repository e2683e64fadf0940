// Path: a looping key-frame curve. A flat array of floats grouped into keys
// of keySize floats, one key per unit of the parameter, evaluated with
// cubicInterpolate through the two keys around the parameter and their
// outer neighbours; key indices wrap, so the curve is closed.
//
// Rule: a Path is either empty or holds whole keys exactly as its file
// stated them. A file that cannot be trusted (missing, cut short, a count
// or key size that makes no sense) leaves the path empty, and evaluating an
// empty path gives zeros, so a bad file never reaches past the array.
//
// File (".pth", little-endian): int32 count of floats, int32 keySize, then
// count floats, key after key.
#pragma once

#include <cstdint>

class String;

class Path {
public:
    Path() = default;
    ~Path();
    Path(const Path &) = delete;
    Path &operator=(const Path &) = delete;

    // Replaces the keys by the file's. False, with the path left empty and
    // the reason in *reason when given, when the file cannot be opened (or
    // is not a regular file),
    // holds fewer floats than it states, or states a negative count or a
    // key size below 1. A file with fewer floats than one key loads with no
    // keys (true; getKeyCount() tells).
    bool load(const char *fileName, String *reason = nullptr);

    // Writes n floats to out: value first + c of the key curve at parameter
    // t, for c = 0 ... n - 1. Values past the key size, and every value of a
    // path without keys, are 0.
    void evaluate(float t, float *out, unsigned int first, unsigned int n) const;

    // Replaces the keys by count floats from values (count / keySize keys).
    void set(const float *values, uint32_t count, uint32_t keySize);
    // Frees the values: the path is as new.
    void clear();

    uint32_t getKeyCount() const { return keySize == 0 ? 0 : count / keySize; }
    uint32_t getKeySize() const { return keySize; }
    uint32_t getCount() const { return count; }
    const float *getValues() const { return values; }

private:
    uint32_t capacity = 0;
    uint32_t count = 0;
    float *values = nullptr;
    uint32_t keySize = 1;
};
