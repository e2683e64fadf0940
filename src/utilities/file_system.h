// The file service: how the program opens the files it reads and writes.
//
// Rule: a path the user controls may name anything (a FIFO, a device, a
// folder, a symbolic link). Files are read only when they are regular files,
// opened without ever blocking; logs and recordings are written only into a
// regular file or a new one, never through a symbolic link; whole files are
// replaced atomically, so a reader sees the old file or the complete new one.
// Every failure leaves errno set to its reason (EINVAL for a place that is not
// a regular file, ELOOP for a link that is not followed).
//
// The operating system's side lives in file_system_posix.cpp (and a file per
// other system beside it); the rest of the program sees only this header.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace files {

// Opens a regular file for reading in binary mode. The open never waits (a
// FIFO without a writer is refused at once, not waited for); null when the
// path is missing or is not a regular file.
std::FILE *openForReading(const char *path);

// Opens a file for writing in binary mode, created or truncated. A symbolic
// link at the path is not followed and anything but a regular file is
// refused before it is truncated; null on refusal or failure.
std::FILE *openForWriting(const char *path);

// The size in bytes of the regular file behind an open stream (as
// openForReading gives one); false (errno set) when the system cannot say.
bool sizeOf(std::FILE *file, unsigned long long &size);

// Reads exactly `size` bytes at byte `offset` of an open stream, without
// using or moving the stream's position, so several threads may read one
// stream at once (on Windows they take turns). False (errno set) when the
// file ends first or a read fails.
bool readAt(std::FILE *file, unsigned long long offset, void *into, size_t size);

// True when anything exists at the path (a file, a folder, a link, even a
// dangling one, or a file that cannot be read).
bool exists(const char *path);

// The path a symbolic link at `path` finally points to, links followed to
// the end of the chain (which need not exist yet); `path` itself when it is
// not a link.
std::string resolveLinks(const char *path);

// The reason of an errno value in words, as the C library gives it.
std::string describeError(int error);

// Whether `name` has the form of the temporary names AtomicFile gives for a
// target named `targetBase` (no folder): ".~" and lower-case letters and
// digits, as long as the target's name up to 16 characters. Targets of
// fewer than 4 characters get no recognisable names.
bool isTemporaryNameFor(const std::string &targetBase, const std::string &name);

// Temporaries older than this many seconds are leftovers of a writer that
// was killed between its last write and its rename.
constexpr long LEFTOVER_TEMPORARY_AGE = 60;

// Writes a whole file or nothing.
//
// Rule: the bytes go to a temporary file in the target's folder; only when
// every write, the flush and the sync to disk succeeded does it take the
// target's place, in one rename. Where the system can, the temporary file
// has no name until then, so a program killed half-way leaves nothing
// behind; otherwise its name is no longer than the target's. A program
// killed between naming its temporary and the rename leaves it behind: the
// next successful commit into that folder removes the regular files whose
// names have the form of the target's temporaries and that are older than
// LEFTOVER_TEMPORARY_AGE. An existing target keeps its permissions. A
// symbolic link at the target is replaced, not written through
// (resolveLinks first to write through it).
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
    // Flushes, syncs, closes and puts the file in the target's place. False
    // (and nothing left behind, the target as it was) when any step failed.
    bool commit();
    // Closes and removes the temporary file.
    void abandon();

    std::FILE *stream() const { return file; }
    // The errno of the step that failed last (0 when none did). A failed
    // open or commit also leaves errno at it, and abandoning keeps errno.
    int error() const { return lastError; }

private:
    std::FILE *file = nullptr;
    std::string target;
    std::string temporary;  // empty while the temporary file has no name
    bool failed = false;
    int lastError = 0;
};

}  // namespace files

using files::AtomicFile;
