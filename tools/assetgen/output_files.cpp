/*
 * Makes the folders a path needs, working from the top down, then writes the file through
 * AtomicFile.
 */
#include "output_files.h"

#include <sys/stat.h>

#include "utilities/file_system.h"

bool makeFolders(const std::string &path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); i++) {
        // Each slash and the end close a prefix: "a/b" tries "a", then "a/b"; a leading slash
        // gives an empty one, which is skipped.
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty()) {
                struct stat st;
                if (stat(partial.c_str(), &st) != 0 && mkdir(partial.c_str(), 0755) != 0) return false;
            }
        }
        if (i < path.size()) partial += path[i];
    }
    return true;
}

std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool writeFileAtomically(const std::string &path, const void *data, size_t size) {
    const std::string folder = folderOf(path);
    if (!folder.empty() && !makeFolders(folder)) return false;
    AtomicFile file;
    // The commit runs only after open and write succeed.
    return file.open(path.c_str()) != nullptr && file.write(data, size) && file.commit();
}
