// Where a program finds its data files when it is not started in their
// folder: double-clicked, started from a menu, from the project's root or
// from an installation in /usr.
//
// Rule: the working folder wins when it holds the files (a user who starts
// the program in a data tree of their own gets that tree); then the
// executable's own folder (an unpacked package keeps the program beside
// its data), then the installed tree ../share/tarvo/Demo beside the
// executable's folder, then the build tree's ../data/Demo. A folder counts
// when it holds any one of the marker files (the program's own files of
// that folder: a tree with one of them missing or broken is still the
// user's, and the program then says what is wrong with it).
#pragma once

#include <string>
#include <vector>

struct DataFolderSearch {
    std::string found;               // the first folder holding the marker; empty when none does
    std::vector<std::string> tried;  // every folder looked in, in order, without repeats
};

// The folders to look in, in order, for a program at `executablePath`
// started in `workingFolder` (either may be empty when unknown).
std::vector<std::string> dataFolderCandidates(const std::string &workingFolder, const std::string &executablePath);

// Looks for the markers (a list closed by a null) in each candidate.
DataFolderSearch findDataFolder(const std::vector<std::string> &candidates, const char *const *markers);

// The one line that tells the user where the files were looked for.
std::string describeMissingData(const DataFolderSearch &search, const char *const *markers);
