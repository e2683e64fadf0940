/*
 * Builds an ordered list of folders, probes each for marker files and words the message for a
 * failed search. The candidates feed the search, and its result feeds the message; list order
 * alone decides which folder wins. The working folder is not changed here.
 */
#include "program/data_folder.h"

#include <algorithm>

#include "utilities/file_system.h"
#include "utilities/folders.h"

namespace {

// `folder` joined with a relative path written with forward slashes, which
// the file functions of both systems take.
std::string join(const std::string &folder, const std::string &relative) {
    // Adding a slash to an empty folder would turn the relative path into one from the root.
    if (folder.empty()) return relative;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + relative : folder + "/" + relative;
}

}  // namespace

std::vector<std::string> dataFolderCandidates(const std::string &workingFolder, const std::string &executablePath) {
    std::vector<std::string> candidates;
    auto add = [&](const std::string &folder) {
        // Folders are compared as text, so two spellings of one folder both stay.
        if (!folder.empty() && std::find(candidates.begin(), candidates.end(), folder) == candidates.end()) {
            candidates.push_back(folder);
        }
    };
    add(workingFolder);
    if (!executablePath.empty()) {
        // The system gives the executable's real path (links resolved), so
        // its folder's parent can be taken by name.
        const std::string own = files::folderOf(executablePath);
        const std::string above = files::folderOf(own);
        // For /usr/bin/demo this adds /usr/bin, then /usr/share/tarvo/Demo and /usr/data/Demo.
        add(own);
        add(join(above, "share/tarvo/Demo"));
        add(join(above, "data/Demo"));
    }
    return candidates;
}

DataFolderSearch findDataFolder(const std::vector<std::string> &candidates, const char *const *markers) {
    DataFolderSearch search;
    for (const std::string &folder : candidates) {
        search.tried.push_back(folder);
        for (const char *const *marker = markers; *marker != nullptr; marker++) {
            // One marker is enough: the first hit ends the whole search, so tried stops at the
            // winning folder.
            if (files::exists(join(folder, *marker).c_str())) {
                search.found = folder;
                return search;
            }
        }
    }
    return search;
}

std::string describeMissingData(const DataFolderSearch &search, const char *const *markers) {
    std::string names;
    for (const char *const *marker = markers; *marker != nullptr; marker++) {
        names += (names.empty() ? "" : ", ") + std::string(*marker);
    }
    std::string line = "The demo's data folder (holding " + names +
                       ", beside ../Models and ../Textures) is none of the folders looked in:";
    // With no candidates the line simply ends at the colon.
    for (size_t i = 0; i < search.tried.size(); i++) line += (i == 0 ? " " : ", ") + search.tried[i];
    return line;
}
