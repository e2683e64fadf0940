// What an image file holds, read from its header alone.
//
// Rule: nothing is decoded and no pixel buffer is allocated, so a small
// file that would decode to gigabytes is described in a moment. The answer
// is what loadImage(filename, useRGBA, MIPMAPS_NONE) gives for a file whose
// pixel data is whole; a header the loader would refuse is refused here too.
#pragma once

#include "image/image.h"

struct ImageFileInfo {
    int width = 0, height = 0, depth = 1;
    FORMAT format = FORMAT_NONE;
    int mipMapCount = 1;
};

// Chooses the format by the extension, as loadImage does.
bool readImageInfo(const char *filename, ImageFileInfo &info);

// The formats' own header readers.
bool readDDSInfo(const char *filename, ImageFileInfo &info);
bool readPNGInfo(const char *filename, ImageFileInfo &info);
bool readJPEGInfo(const char *filename, ImageFileInfo &info);
bool readTGAInfo(const char *filename, ImageFileInfo &info);
bool readBMPInfo(const char *filename, ImageFileInfo &info);
bool readPCXInfo(const char *filename, ImageFileInfo &info);
