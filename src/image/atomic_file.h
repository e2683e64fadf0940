// AtomicFile: writes a file in full or not at all.
//
// Rule: the bytes go to a temporary file beside the target; only when every
// write succeeded is it renamed over the target. A failed or abandoned write
// leaves no file behind and never a half-written target.
#pragma once

#include <cstdio>
#include <string>

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { abandon(); }
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file for `filename`; null when it cannot be made.
    std::FILE *open(const char *filename);
    // Writes through the open stream; false once any write has failed.
    bool write(const void *data, size_t size);
    // Flushes, closes and renames over the target. False (and nothing left
    // behind) when a write, the flush, the close or the rename failed.
    bool commit();
    // Closes and removes the temporary file.
    void abandon();

    std::FILE *stream() const { return file; }

private:
    std::FILE *file = nullptr;
    std::string target;
    std::string temporary;
    bool failed = false;
};
