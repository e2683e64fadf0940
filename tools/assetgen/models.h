// The two model files of the data tree.
#pragma once

#include <string>

// Writes <out>/Models/Room/Map.kgeo and <out>/Models/UFO2.kgeo. False, with
// the reason in `error`, when one cannot be written.
bool writeModels(const std::string &out, std::string &error);
