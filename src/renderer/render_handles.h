// Handles into the renderer's tables, shared by the framework (the font
// texture of the overlay) and the renderer that hands them out.
//
// Rule: a handle is an index into the renderer's texture or shader table;
// -1 means none. Define these names here only.
#pragma once

typedef int TextureID;
typedef int ShaderID;

constexpr TextureID TEXTURE_NONE = -1;
constexpr ShaderID SHADER_NONE = -1;
