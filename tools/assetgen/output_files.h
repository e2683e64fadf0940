// Writing into the data tree: folders made on demand, every file written
// whole or not at all (a temporary file renamed over the target).
#pragma once

#include <string>

// Makes `path` and every missing folder above it. False when one cannot be made.
bool makeFolders(const std::string &path);

// Makes the folder of `path`, then writes size bytes to it atomically.
bool writeFileAtomically(const std::string &path, const void *data, size_t size);

// The folder part of a path ("" when it has none).
std::string folderOf(const std::string &path);
