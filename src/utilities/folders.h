// Where the program is and where it works: its own executable, the working
// folder, the user's cache folder, and the command line as UTF-8.
//
// Rule: every path here is UTF-8 on every system (Windows paths are turned
// into UTF-16 only at the system's edge), and every function answers empty
// or false rather than guessing when the system cannot tell.
// folders_posix.cpp and folders_win32.cpp hold the two systems' sides.
#pragma once

#include <string>
#include <vector>

namespace files {

// The running program's own file, as an absolute path (/proc/self/exe,
// GetModuleFileNameW); empty when the system does not say.
std::string executablePath();

// The folder part of a path ("." for a bare name, "/" for the root); both
// separators count on Windows.
std::string folderOf(const std::string &path);

// The working folder, absolute; empty when it cannot be read.
std::string currentFolder();

// Makes `path` the working folder; false (errno set) when it cannot.
bool setCurrentFolder(const std::string &path);

// `path` against the working folder when it is relative; unchanged when it
// is absolute or the working folder is unknown. Links are not followed.
std::string absolutePath(const std::string &path);

// True when this user may make files in the folder `path`.
bool folderWritable(const std::string &path);

// Makes the folder and any missing parent; true when it is there afterwards.
bool makeFolders(const std::string &path);

// The user's folder for files a program can make again: on Linux
// $XDG_CACHE_HOME/<name> (default ~/.cache/<name>), on Windows
// %LOCALAPPDATA%\<name>. Not created here; empty when no home is known.
std::string userCacheFolder(const char *name);

// The command line as UTF-8 texts, the program's name first. On Windows it
// comes from the wide command line (GetCommandLineW), so any name the user
// typed arrives whole; elsewhere it is argv as given.
std::vector<std::string> commandLine(int argc, char **argv);

// commandLine() kept alive in the argc/argv form, for code that reads the
// arguments so: `files::CommandLine line(argc, argv); argv = line.values();`.
class CommandLine {
public:
    CommandLine(int argc, char **argv) : words(commandLine(argc, argv)) {
        for (std::string &word : words) pointers.push_back(&word[0]);
        pointers.push_back(nullptr);
    }
    CommandLine(const CommandLine &) = delete;
    CommandLine &operator=(const CommandLine &) = delete;
    int count() const { return int(words.size()); }
    char **values() { return pointers.data(); }

private:
    std::vector<std::string> words;
    std::vector<char *> pointers;
};

}  // namespace files
