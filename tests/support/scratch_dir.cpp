/*
 * Claims a newly made folder on construction and deletes its whole tree on destruction; the calls
 * between work on paths under root, which stays fixed once set.
 */
#include "support/scratch_dir.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    // A random name, taken only if nobody has it: create_directory says
    // whether it made the folder.
    std::random_device seed;
    // Widened before the shift, since moving a 32-bit value by 32 is undefined.
    std::mt19937_64 random((uint64_t(seed()) << 32) ^ seed());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; attempt++) {
        const fs::path candidate = base / ("tarvo-test-" + std::to_string(random() % 1000000000000ull));
        std::error_code error;
        // False means a taken name or a failed creation; either uses up one attempt.
        if (fs::create_directory(candidate, error)) {
            root = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder under " + base.string());
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // An exception leaving a destructor would end the program, hence the error_code overload.
    fs::remove_all(root, ignored);
}

std::string ScratchDir::makeFolder(const std::string &name) const {
    const std::string folder = path(name);
    std::error_code error;
    fs::create_directories(folder, error);
    // Marks the test failed but lets it run on, so the path is returned regardless.
    if (error) ADD_FAILURE() << "cannot make " << folder << ": " << error.message();
    return folder;
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
