// Where the current user's desktop is: the XDG desktop directory named in
// user-dirs.dirs, else ~/Desktop, else the home folder.
#pragma once

#include <string>

// With explicit places, for tests; `configHome` empty means home/.config.
std::string findDesktopFolder(const std::string &home, const std::string &configHome);

// From $HOME and $XDG_CONFIG_HOME.
std::string findDesktopFolder();
