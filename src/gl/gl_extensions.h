// OpenGL extension flags and entry points.
//
// Rule: the program links only against OpenGL 1.1. Everything newer is
// reached through the pointers below, which initExtensions() fills for the
// context that is current. Test the flag before calling an entry point: a
// pointer may still hold the address fetched for an earlier context.
//
// Include this header instead of <GL/gl.h>, and before any other header
// that pulls in the GL headers.
#pragma once

#if defined(__gl_h_) || defined(__GL_H__) || defined(__gl_glext_h_)
#error "gl/gl_extensions.h must be included before the system GL headers"
#endif

// Names that Mesa's gl.h declares as prototypes of its own; they are renamed
// while the system headers are read so that the pointers below keep them.
#define glActiveTextureARB tarvoSystemPrototype_glActiveTextureARB
// Macro replacement works on whole identifiers, so only the function name changes; the type
// PFNGLCLIENTACTIVETEXTUREARBPROC, which the pointer declaration below needs, comes out of the
// system headers untouched.
#define glClientActiveTextureARB tarvoSystemPrototype_glClientActiveTextureARB
// The texture coordinate names come as four sizes by four number types (d, f, i, s), each with a
// plain and a v form: 32 names. Only the f and fv forms, eight in all, return as pointers through
// TARVO_ARB_MULTITEXTURE_ENTRIES. The other 24 are undeclared once the renames are lifted, so a
// call to glMultiTexCoord1dARB does not compile.
#define glMultiTexCoord1dARB tarvoSystemPrototype_glMultiTexCoord1dARB
// Renaming a name that gets no pointer has a use too: under its plain name the system prototype
// would let a call compile and then demand the symbol from the GL library at link time, against
// the rule at the top.
#define glMultiTexCoord1dvARB tarvoSystemPrototype_glMultiTexCoord1dvARB
// One of the names that return as pointers. Without this line the later extern
// PFNGLMULTITEXCOORD1FARBPROC glMultiTexCoord1fARB; would redeclare a function as a variable,
// which the compiler rejects.
#define glMultiTexCoord1fARB tarvoSystemPrototype_glMultiTexCoord1fARB
// Needs a line of its own, because the macro for glMultiTexCoord1fARB does not match the longer
// identifier with the v.
#define glMultiTexCoord1fvARB tarvoSystemPrototype_glMultiTexCoord1fvARB
// To make an integer form callable, add its type and name to TARVO_ARB_MULTITEXTURE_ENTRIES. The
// declaration, the null definition and the fetch all expand from that list, and the rename and its
// #undef are already in place.
#define glMultiTexCoord1iARB tarvoSystemPrototype_glMultiTexCoord1iARB
#define glMultiTexCoord1ivARB tarvoSystemPrototype_glMultiTexCoord1ivARB
#define glMultiTexCoord1sARB tarvoSystemPrototype_glMultiTexCoord1sARB
#define glMultiTexCoord1svARB tarvoSystemPrototype_glMultiTexCoord1svARB
// Each rename in this block has its #undef after the two includes, and the two lists must stay in
// step. A rename left standing would go on rewriting the name in all code that follows, in the
// files that include this header as well.
#define glMultiTexCoord2dARB tarvoSystemPrototype_glMultiTexCoord2dARB
#define glMultiTexCoord2dvARB tarvoSystemPrototype_glMultiTexCoord2dvARB
// Traced through the build: the system prototype is read as
// tarvoSystemPrototype_glMultiTexCoord2fARB, the #undef frees the plain name, and
// TARVO_DECLARE_ENTRY then declares it as a pointer. fetchMultitexture fills that pointer, and
// callers write glMultiTexCoord2fARB(unit, s, t) as they would for a function.
#define glMultiTexCoord2fARB tarvoSystemPrototype_glMultiTexCoord2fARB
#define glMultiTexCoord2fvARB tarvoSystemPrototype_glMultiTexCoord2fvARB
#define glMultiTexCoord2iARB tarvoSystemPrototype_glMultiTexCoord2iARB
#define glMultiTexCoord2ivARB tarvoSystemPrototype_glMultiTexCoord2ivARB
#define glMultiTexCoord2sARB tarvoSystemPrototype_glMultiTexCoord2sARB
#define glMultiTexCoord2svARB tarvoSystemPrototype_glMultiTexCoord2svARB
// The renamed prototypes are declarations without a definition. A function that is declared but
// not used needs no symbol, so they add nothing to the link.
#define glMultiTexCoord3dARB tarvoSystemPrototype_glMultiTexCoord3dARB
#define glMultiTexCoord3dvARB tarvoSystemPrototype_glMultiTexCoord3dvARB
// The pointer behind this name is null until initExtensions finds GL_ARB_multitexture, so a call
// before that, or on a driver without the extension, goes through a null pointer.
#define glMultiTexCoord3fARB tarvoSystemPrototype_glMultiTexCoord3fARB
#define glMultiTexCoord3fvARB tarvoSystemPrototype_glMultiTexCoord3fvARB
#define glMultiTexCoord3iARB tarvoSystemPrototype_glMultiTexCoord3iARB
#define glMultiTexCoord3ivARB tarvoSystemPrototype_glMultiTexCoord3ivARB
#define glMultiTexCoord3sARB tarvoSystemPrototype_glMultiTexCoord3sARB
#define glMultiTexCoord3svARB tarvoSystemPrototype_glMultiTexCoord3svARB
// These macros work only if they stand before the first reading of gl.h. Had it been included
// earlier, its include guard would make the include below empty and the plain prototypes would
// already be declared; the #error test at the top stops the build with a clear message instead.
#define glMultiTexCoord4dARB tarvoSystemPrototype_glMultiTexCoord4dARB
#define glMultiTexCoord4dvARB tarvoSystemPrototype_glMultiTexCoord4dvARB
#define glMultiTexCoord4fARB tarvoSystemPrototype_glMultiTexCoord4fARB
#define glMultiTexCoord4fvARB tarvoSystemPrototype_glMultiTexCoord4fvARB
#define glMultiTexCoord4iARB tarvoSystemPrototype_glMultiTexCoord4iARB
#define glMultiTexCoord4ivARB tarvoSystemPrototype_glMultiTexCoord4ivARB
#define glMultiTexCoord4sARB tarvoSystemPrototype_glMultiTexCoord4sARB
// The renames cover the multitexture names only. Other entry points, such as glBindBufferARB, are
// declared as functions by glext.h when GL_GLEXT_PROTOTYPES is defined, and would then clash with
// the pointers of the same name below. That macro must therefore not be defined when this header
// is read.
#define glMultiTexCoord4svARB tarvoSystemPrototype_glMultiTexCoord4svARB
#include <GL/gl.h>
#include <GL/glext.h>
#undef glActiveTextureARB
#undef glClientActiveTextureARB
#undef glMultiTexCoord1dARB
#undef glMultiTexCoord1dvARB
#undef glMultiTexCoord1fARB
#undef glMultiTexCoord1fvARB
#undef glMultiTexCoord1iARB
#undef glMultiTexCoord1ivARB
#undef glMultiTexCoord1sARB
#undef glMultiTexCoord1svARB
#undef glMultiTexCoord2dARB
#undef glMultiTexCoord2dvARB
#undef glMultiTexCoord2fARB
#undef glMultiTexCoord2fvARB
#undef glMultiTexCoord2iARB
#undef glMultiTexCoord2ivARB
#undef glMultiTexCoord2sARB
#undef glMultiTexCoord2svARB
#undef glMultiTexCoord3dARB
#undef glMultiTexCoord3dvARB
#undef glMultiTexCoord3fARB
#undef glMultiTexCoord3fvARB
#undef glMultiTexCoord3iARB
#undef glMultiTexCoord3ivARB
#undef glMultiTexCoord3sARB
#undef glMultiTexCoord3svARB
#undef glMultiTexCoord4dARB
#undef glMultiTexCoord4dvARB
#undef glMultiTexCoord4fARB
#undef glMultiTexCoord4fvARB
#undef glMultiTexCoord4iARB
#undef glMultiTexCoord4ivARB
#undef glMultiTexCoord4sARB
#undef glMultiTexCoord4svARB

// The system headers define a macro per extension name; the flags take
// those names instead.
#undef GL_ARB_depth_texture
#undef GL_ARB_fragment_program
#undef GL_ARB_fragment_shader
#undef GL_ARB_multisample
#undef GL_ARB_multitexture
#undef GL_ARB_occlusion_query
#undef GL_ARB_shader_objects
#undef GL_ARB_shading_language_100
#undef GL_ARB_shadow
#undef GL_ARB_shadow_ambient
#undef GL_ARB_texture_compression
#undef GL_ARB_texture_cube_map
#undef GL_ARB_texture_env_add
#undef GL_ARB_texture_env_combine
#undef GL_ARB_texture_env_crossbar
#undef GL_ARB_texture_env_dot3
#undef GL_ARB_transpose_matrix
#undef GL_ARB_vertex_blend
#undef GL_ARB_vertex_buffer_object
#undef GL_ARB_vertex_program
#undef GL_ARB_vertex_shader
#undef GL_ATI_envmap_bumpmap
#undef GL_ATI_fragment_shader
#undef GL_ATI_pn_triangles
#undef GL_ATI_texture_compression_3dc
#undef GL_ATI_texture_float
#undef GL_ATI_texture_mirror_once
#undef GL_ATI_vertex_streams
#undef GL_EXT_blend_color
#undef GL_EXT_blend_func_separate
#undef GL_EXT_blend_minmax
#undef GL_EXT_blend_subtract
#undef GL_EXT_draw_range_elements
#undef GL_EXT_fog_coord
#undef GL_EXT_packed_pixels
#undef GL_EXT_polygon_offset
#undef GL_EXT_separate_specular_color
#undef GL_EXT_stencil_wrap
#undef GL_EXT_texture3D
#undef GL_EXT_texture_compression_s3tc
#undef GL_EXT_texture_edge_clamp
#undef GL_EXT_texture_filter_anisotropic
#undef GL_EXT_texture_lod_bias
#undef GL_EXT_texture_rectangle
#undef GL_HP_occlusion_test
#undef GL_NV_blend_square
#undef GL_NV_occlusion_query
#undef GL_NV_register_combiners
#undef GL_NV_texture_env_combine4
#undef GL_SGIS_generate_mipmap
#undef GL_EXT_framebuffer_object
#undef WGL_ARB_pbuffer
#undef WGL_ARB_pixel_format
#undef WGL_ARB_make_current_read
#undef WGL_ARB_multisample
#undef WGL_ARB_render_texture
#undef WGL_ATI_pixel_format_float
#undef WGL_EXT_swap_control

// Every extension flag, in the order the extensions are checked.
#define TARVO_EXTENSION_FLAGS(X) \
    X(GL_ARB_depth_texture) \
    X(GL_ARB_fragment_program) \
    X(GL_ARB_fragment_shader) \
    X(GL_ARB_multisample) \
    X(GL_ARB_multitexture) \
    X(GL_ARB_occlusion_query) \
    X(GL_ARB_shader_objects) \
    X(GL_ARB_shading_language_100) \
    X(GL_ARB_shadow) \
    X(GL_ARB_shadow_ambient) \
    X(GL_ARB_texture_compression) \
    X(GL_ARB_texture_cube_map) \
    X(GL_ARB_texture_env_add) \
    X(GL_ARB_texture_env_combine) \
    X(GL_ARB_texture_env_crossbar) \
    X(GL_ARB_texture_env_dot3) \
    X(GL_ARB_transpose_matrix) \
    X(GL_ARB_vertex_blend) \
    X(GL_ARB_vertex_buffer_object) \
    X(GL_ARB_vertex_program) \
    X(GL_ARB_vertex_shader) \
    X(GL_ATI_envmap_bumpmap) \
    X(GL_ATI_fragment_shader) \
    X(GL_ATI_pn_triangles) \
    X(GL_ATI_texture_compression_3dc) \
    X(GL_ATI_texture_float) \
    X(GL_ATI_texture_mirror_once) \
    X(GL_ATI_vertex_streams) \
    X(GL_EXT_blend_color) \
    X(GL_EXT_blend_func_separate) \
    X(GL_EXT_blend_minmax) \
    X(GL_EXT_blend_subtract) \
    X(GL_EXT_draw_range_elements) \
    X(GL_EXT_fog_coord) \
    X(GL_EXT_packed_pixels) \
    X(GL_EXT_polygon_offset) \
    X(GL_EXT_separate_specular_color) \
    X(GL_EXT_stencil_wrap) \
    X(GL_EXT_texture3D) \
    X(GL_EXT_texture_compression_s3tc) \
    X(GL_EXT_texture_edge_clamp) \
    X(GL_EXT_texture_filter_anisotropic) \
    X(GL_EXT_texture_lod_bias) \
    X(GL_EXT_texture_rectangle) \
    X(GL_HP_occlusion_test) \
    X(GL_NV_blend_square) \
    X(GL_NV_occlusion_query) \
    X(GL_NV_register_combiners) \
    X(GL_NV_texture_env_combine4) \
    X(GL_SGIS_generate_mipmap) \
    X(GL_EXT_framebuffer_object) \
    X(WGL_ARB_pbuffer) \
    X(WGL_ARB_pixel_format) \
    X(WGL_ARB_make_current_read) \
    X(WGL_ARB_multisample) \
    X(WGL_ARB_render_texture) \
    X(WGL_ATI_pixel_format_float) \
    X(WGL_EXT_swap_control)

// Window-system rows. There is no WGL here; its rows keep their names and
// carry the platform's equivalents:
//   WGL_ARB_pixel_format        always true: the platform chooses the
//                               framebuffer from GLAttributes itself
//   WGL_ARB_multisample         GLX_ARB_multisample
//   WGL_EXT_swap_control        GLX_EXT_swap_control, GLX_MESA_swap_control
//                               or GLX_SGI_swap_control; wglSwapIntervalEXT
//                               then sets the interval through the platform
//   WGL_ARB_pbuffer,            GL_EXT_framebuffer_object: render targets are
//   WGL_ARB_render_texture      framebuffer objects (entry points below)
//                               unless the WGL string lists both, and then
//                               pbuffers (renderer/pbuffer.h)
//   WGL_ARB_make_current_read   GLX_SGI_make_current_read
//   WGL_ATI_pixel_format_float  GLX_ARB_fbconfig_float
// Each row is searched first in the window-system string and then, under
// its own WGL name, in the GL string. The WGL pixel format, pbuffer and
// render-texture entry points have no counterpart and are not declared
// here; the WGL side fetches its own.

// Entry points per row, as X(pointer type, name).
// GL_ARB_multisample
#define TARVO_ARB_MULTISAMPLE_ENTRIES(X) \
    X(PFNGLSAMPLECOVERAGEARBPROC, glSampleCoverageARB)

// GL_ARB_multitexture
#define TARVO_ARB_MULTITEXTURE_ENTRIES(X) \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB) \
    X(PFNGLMULTITEXCOORD1FARBPROC, glMultiTexCoord1fARB) \
    X(PFNGLMULTITEXCOORD1FVARBPROC, glMultiTexCoord1fvARB) \
    X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB) \
    X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB) \
    X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB) \
    X(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB) \
    X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB) \
    X(PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB)

// GL_ARB_occlusion_query
#define TARVO_ARB_OCCLUSION_QUERY_ENTRIES(X) \
    X(PFNGLGENQUERIESARBPROC, glGenQueriesARB) \
    X(PFNGLDELETEQUERIESARBPROC, glDeleteQueriesARB) \
    X(PFNGLISQUERYARBPROC, glIsQueryARB) \
    X(PFNGLBEGINQUERYARBPROC, glBeginQueryARB) \
    X(PFNGLENDQUERYARBPROC, glEndQueryARB) \
    X(PFNGLGETQUERYIVARBPROC, glGetQueryivARB) \
    X(PFNGLGETQUERYOBJECTIVARBPROC, glGetQueryObjectivARB) \
    X(PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuivARB)

// GL_ARB_shader_objects
#define TARVO_ARB_SHADER_OBJECTS_ENTRIES(X) \
    X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB) \
    X(PFNGLGETHANDLEARBPROC, glGetHandleARB) \
    X(PFNGLDETACHOBJECTARBPROC, glDetachObjectARB) \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB) \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB) \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB) \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB) \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB) \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB) \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB) \
    X(PFNGLVALIDATEPROGRAMARBPROC, glValidateProgramARB) \
    X(PFNGLUNIFORM1FARBPROC, glUniform1fARB) \
    X(PFNGLUNIFORM2FARBPROC, glUniform2fARB) \
    X(PFNGLUNIFORM3FARBPROC, glUniform3fARB) \
    X(PFNGLUNIFORM4FARBPROC, glUniform4fARB) \
    X(PFNGLUNIFORM1IARBPROC, glUniform1iARB) \
    X(PFNGLUNIFORM2IARBPROC, glUniform2iARB) \
    X(PFNGLUNIFORM3IARBPROC, glUniform3iARB) \
    X(PFNGLUNIFORM4IARBPROC, glUniform4iARB) \
    X(PFNGLUNIFORM1FVARBPROC, glUniform1fvARB) \
    X(PFNGLUNIFORM2FVARBPROC, glUniform2fvARB) \
    X(PFNGLUNIFORM3FVARBPROC, glUniform3fvARB) \
    X(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB) \
    X(PFNGLUNIFORM1IVARBPROC, glUniform1ivARB) \
    X(PFNGLUNIFORM2IVARBPROC, glUniform2ivARB) \
    X(PFNGLUNIFORM3IVARBPROC, glUniform3ivARB) \
    X(PFNGLUNIFORM4IVARBPROC, glUniform4ivARB) \
    X(PFNGLUNIFORMMATRIX2FVARBPROC, glUniformMatrix2fvARB) \
    X(PFNGLUNIFORMMATRIX3FVARBPROC, glUniformMatrix3fvARB) \
    X(PFNGLUNIFORMMATRIX4FVARBPROC, glUniformMatrix4fvARB) \
    X(PFNGLGETOBJECTPARAMETERFVARBPROC, glGetObjectParameterfvARB) \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB) \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB) \
    X(PFNGLGETATTACHEDOBJECTSARBPROC, glGetAttachedObjectsARB) \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB) \
    X(PFNGLGETACTIVEUNIFORMARBPROC, glGetActiveUniformARB) \
    X(PFNGLGETUNIFORMFVARBPROC, glGetUniformfvARB) \
    X(PFNGLGETUNIFORMIVARBPROC, glGetUniformivARB) \
    X(PFNGLGETSHADERSOURCEARBPROC, glGetShaderSourceARB)

// GL_ARB_texture_compression
#define TARVO_ARB_TEXTURE_COMPRESSION_ENTRIES(X) \
    X(PFNGLCOMPRESSEDTEXIMAGE1DARBPROC, glCompressedTexImage1DARB) \
    X(PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, glCompressedTexImage2DARB) \
    X(PFNGLCOMPRESSEDTEXIMAGE3DARBPROC, glCompressedTexImage3DARB) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE1DARBPROC, glCompressedTexSubImage1DARB) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC, glCompressedTexSubImage2DARB) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE3DARBPROC, glCompressedTexSubImage3DARB) \
    X(PFNGLGETCOMPRESSEDTEXIMAGEARBPROC, glGetCompressedTexImageARB)

// GL_ARB_transpose_matrix
#define TARVO_ARB_TRANSPOSE_MATRIX_ENTRIES(X) \
    X(PFNGLLOADTRANSPOSEMATRIXFARBPROC, glLoadTransposeMatrixfARB) \
    X(PFNGLLOADTRANSPOSEMATRIXDARBPROC, glLoadTransposeMatrixdARB) \
    X(PFNGLMULTTRANSPOSEMATRIXFARBPROC, glMultTransposeMatrixfARB) \
    X(PFNGLMULTTRANSPOSEMATRIXDARBPROC, glMultTransposeMatrixdARB)

// GL_ARB_vertex_blend
#define TARVO_ARB_VERTEX_BLEND_ENTRIES(X) \
    X(PFNGLWEIGHTBVARBPROC, glWeightbvARB) \
    X(PFNGLWEIGHTSVARBPROC, glWeightsvARB) \
    X(PFNGLWEIGHTIVARBPROC, glWeightivARB) \
    X(PFNGLWEIGHTFVARBPROC, glWeightfvARB) \
    X(PFNGLWEIGHTDVARBPROC, glWeightdvARB) \
    X(PFNGLWEIGHTUBVARBPROC, glWeightubvARB) \
    X(PFNGLWEIGHTUSVARBPROC, glWeightusvARB) \
    X(PFNGLWEIGHTUIVARBPROC, glWeightuivARB) \
    X(PFNGLWEIGHTPOINTERARBPROC, glWeightPointerARB) \
    X(PFNGLVERTEXBLENDARBPROC, glVertexBlendARB)

// GL_ARB_vertex_buffer_object
#define TARVO_ARB_VERTEX_BUFFER_OBJECT_ENTRIES(X) \
    X(PFNGLBINDBUFFERARBPROC, glBindBufferARB) \
    X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB) \
    X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB) \
    X(PFNGLISBUFFERARBPROC, glIsBufferARB) \
    X(PFNGLBUFFERDATAARBPROC, glBufferDataARB) \
    X(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB) \
    X(PFNGLGETBUFFERSUBDATAARBPROC, glGetBufferSubDataARB) \
    X(PFNGLMAPBUFFERARBPROC, glMapBufferARB) \
    X(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB) \
    X(PFNGLGETBUFFERPARAMETERIVARBPROC, glGetBufferParameterivARB) \
    X(PFNGLGETBUFFERPOINTERVARBPROC, glGetBufferPointervARB)

// GL_ARB_vertex_program
#define TARVO_ARB_VERTEX_PROGRAM_ENTRIES(X) \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB) \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB) \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB) \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB) \
    X(PFNGLPROGRAMENVPARAMETER4DARBPROC, glProgramEnvParameter4dARB) \
    X(PFNGLPROGRAMENVPARAMETER4DVARBPROC, glProgramEnvParameter4dvARB) \
    X(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB) \
    X(PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fvARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4DARBPROC, glProgramLocalParameter4dARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4DVARBPROC, glProgramLocalParameter4dvARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4FVARBPROC, glProgramLocalParameter4fvARB) \
    X(PFNGLGETPROGRAMENVPARAMETERDVARBPROC, glGetProgramEnvParameterdvARB) \
    X(PFNGLGETPROGRAMENVPARAMETERFVARBPROC, glGetProgramEnvParameterfvARB) \
    X(PFNGLGETPROGRAMLOCALPARAMETERDVARBPROC, glGetProgramLocalParameterdvARB) \
    X(PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC, glGetProgramLocalParameterfvARB) \
    X(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB) \
    X(PFNGLGETPROGRAMSTRINGARBPROC, glGetProgramStringARB) \
    X(PFNGLISPROGRAMARBPROC, glIsProgramARB)

// GL_ARB_vertex_shader
#define TARVO_ARB_VERTEX_SHADER_ENTRIES(X) \
    X(PFNGLBINDATTRIBLOCATIONARBPROC, glBindAttribLocationARB) \
    X(PFNGLGETACTIVEATTRIBARBPROC, glGetActiveAttribARB) \
    X(PFNGLGETATTRIBLOCATIONARBPROC, glGetAttribLocationARB)

// VERTEX_ATTRIBS
#define TARVO_VERTEX_ATTRIBS_ENTRIES(X) \
    X(PFNGLVERTEXATTRIB1SARBPROC, glVertexAttrib1sARB) \
    X(PFNGLVERTEXATTRIB1FARBPROC, glVertexAttrib1fARB) \
    X(PFNGLVERTEXATTRIB1DARBPROC, glVertexAttrib1dARB) \
    X(PFNGLVERTEXATTRIB2SARBPROC, glVertexAttrib2sARB) \
    X(PFNGLVERTEXATTRIB2FARBPROC, glVertexAttrib2fARB) \
    X(PFNGLVERTEXATTRIB2DARBPROC, glVertexAttrib2dARB) \
    X(PFNGLVERTEXATTRIB3SARBPROC, glVertexAttrib3sARB) \
    X(PFNGLVERTEXATTRIB3FARBPROC, glVertexAttrib3fARB) \
    X(PFNGLVERTEXATTRIB3DARBPROC, glVertexAttrib3dARB) \
    X(PFNGLVERTEXATTRIB4SARBPROC, glVertexAttrib4sARB) \
    X(PFNGLVERTEXATTRIB4FARBPROC, glVertexAttrib4fARB) \
    X(PFNGLVERTEXATTRIB4DARBPROC, glVertexAttrib4dARB) \
    X(PFNGLVERTEXATTRIB4NUBARBPROC, glVertexAttrib4NubARB) \
    X(PFNGLVERTEXATTRIB1SVARBPROC, glVertexAttrib1svARB) \
    X(PFNGLVERTEXATTRIB1FVARBPROC, glVertexAttrib1fvARB) \
    X(PFNGLVERTEXATTRIB1DVARBPROC, glVertexAttrib1dvARB) \
    X(PFNGLVERTEXATTRIB2SVARBPROC, glVertexAttrib2svARB) \
    X(PFNGLVERTEXATTRIB2FVARBPROC, glVertexAttrib2fvARB) \
    X(PFNGLVERTEXATTRIB2DVARBPROC, glVertexAttrib2dvARB) \
    X(PFNGLVERTEXATTRIB3SVARBPROC, glVertexAttrib3svARB) \
    X(PFNGLVERTEXATTRIB3FVARBPROC, glVertexAttrib3fvARB) \
    X(PFNGLVERTEXATTRIB3DVARBPROC, glVertexAttrib3dvARB) \
    X(PFNGLVERTEXATTRIB4BVARBPROC, glVertexAttrib4bvARB) \
    X(PFNGLVERTEXATTRIB4SVARBPROC, glVertexAttrib4svARB) \
    X(PFNGLVERTEXATTRIB4IVARBPROC, glVertexAttrib4ivARB) \
    X(PFNGLVERTEXATTRIB4UBVARBPROC, glVertexAttrib4ubvARB) \
    X(PFNGLVERTEXATTRIB4USVARBPROC, glVertexAttrib4usvARB) \
    X(PFNGLVERTEXATTRIB4UIVARBPROC, glVertexAttrib4uivARB) \
    X(PFNGLVERTEXATTRIB4FVARBPROC, glVertexAttrib4fvARB) \
    X(PFNGLVERTEXATTRIB4DVARBPROC, glVertexAttrib4dvARB) \
    X(PFNGLVERTEXATTRIB4NBVARBPROC, glVertexAttrib4NbvARB) \
    X(PFNGLVERTEXATTRIB4NSVARBPROC, glVertexAttrib4NsvARB) \
    X(PFNGLVERTEXATTRIB4NIVARBPROC, glVertexAttrib4NivARB) \
    X(PFNGLVERTEXATTRIB4NUBVARBPROC, glVertexAttrib4NubvARB) \
    X(PFNGLVERTEXATTRIB4NUSVARBPROC, glVertexAttrib4NusvARB) \
    X(PFNGLVERTEXATTRIB4NUIVARBPROC, glVertexAttrib4NuivARB) \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB) \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB) \
    X(PFNGLGETVERTEXATTRIBDVARBPROC, glGetVertexAttribdvARB) \
    X(PFNGLGETVERTEXATTRIBFVARBPROC, glGetVertexAttribfvARB) \
    X(PFNGLGETVERTEXATTRIBIVARBPROC, glGetVertexAttribivARB) \
    X(PFNGLGETVERTEXATTRIBPOINTERVARBPROC, glGetVertexAttribPointervARB)

// GL_ATI_envmap_bumpmap
#define TARVO_ATI_ENVMAP_BUMPMAP_ENTRIES(X) \
    X(PFNGLTEXBUMPPARAMETERIVATIPROC, glTexBumpParameterivATI) \
    X(PFNGLTEXBUMPPARAMETERFVATIPROC, glTexBumpParameterfvATI) \
    X(PFNGLGETTEXBUMPPARAMETERIVATIPROC, glGetTexBumpParameterivATI) \
    X(PFNGLGETTEXBUMPPARAMETERFVATIPROC, glGetTexBumpParameterfvATI)

// GL_ATI_fragment_shader
#define TARVO_ATI_FRAGMENT_SHADER_ENTRIES(X) \
    X(PFNGLGENFRAGMENTSHADERSATIPROC, glGenFragmentShadersATI) \
    X(PFNGLBINDFRAGMENTSHADERATIPROC, glBindFragmentShaderATI) \
    X(PFNGLDELETEFRAGMENTSHADERATIPROC, glDeleteFragmentShaderATI) \
    X(PFNGLBEGINFRAGMENTSHADERATIPROC, glBeginFragmentShaderATI) \
    X(PFNGLENDFRAGMENTSHADERATIPROC, glEndFragmentShaderATI) \
    X(PFNGLPASSTEXCOORDATIPROC, glPassTexCoordATI) \
    X(PFNGLSAMPLEMAPATIPROC, glSampleMapATI) \
    X(PFNGLCOLORFRAGMENTOP1ATIPROC, glColorFragmentOp1ATI) \
    X(PFNGLCOLORFRAGMENTOP2ATIPROC, glColorFragmentOp2ATI) \
    X(PFNGLCOLORFRAGMENTOP3ATIPROC, glColorFragmentOp3ATI) \
    X(PFNGLALPHAFRAGMENTOP1ATIPROC, glAlphaFragmentOp1ATI) \
    X(PFNGLALPHAFRAGMENTOP2ATIPROC, glAlphaFragmentOp2ATI) \
    X(PFNGLALPHAFRAGMENTOP3ATIPROC, glAlphaFragmentOp3ATI) \
    X(PFNGLSETFRAGMENTSHADERCONSTANTATIPROC, glSetFragmentShaderConstantATI)

// GL_ATI_pn_triangles
#define TARVO_ATI_PN_TRIANGLES_ENTRIES(X) \
    X(PFNGLPNTRIANGLESIATIPROC, glPNTrianglesiATI) \
    X(PFNGLPNTRIANGLESFATIPROC, glPNTrianglesfATI)

// GL_ATI_vertex_streams
#define TARVO_ATI_VERTEX_STREAMS_ENTRIES(X) \
    X(PFNGLCLIENTACTIVEVERTEXSTREAMATIPROC, glClientActiveVertexStreamATI) \
    X(PFNGLVERTEXBLENDENVIATIPROC, glVertexBlendEnviATI) \
    X(PFNGLVERTEXBLENDENVFATIPROC, glVertexBlendEnvfATI) \
    X(PFNGLVERTEXSTREAM2SATIPROC, glVertexStream2sATI) \
    X(PFNGLVERTEXSTREAM2SVATIPROC, glVertexStream2svATI) \
    X(PFNGLVERTEXSTREAM2IATIPROC, glVertexStream2iATI) \
    X(PFNGLVERTEXSTREAM2IVATIPROC, glVertexStream2ivATI) \
    X(PFNGLVERTEXSTREAM2FATIPROC, glVertexStream2fATI) \
    X(PFNGLVERTEXSTREAM2FVATIPROC, glVertexStream2fvATI) \
    X(PFNGLVERTEXSTREAM2DATIPROC, glVertexStream2dATI) \
    X(PFNGLVERTEXSTREAM2DVATIPROC, glVertexStream2dvATI) \
    X(PFNGLVERTEXSTREAM3SATIPROC, glVertexStream3sATI) \
    X(PFNGLVERTEXSTREAM3SVATIPROC, glVertexStream3svATI) \
    X(PFNGLVERTEXSTREAM3IATIPROC, glVertexStream3iATI) \
    X(PFNGLVERTEXSTREAM3IVATIPROC, glVertexStream3ivATI) \
    X(PFNGLVERTEXSTREAM3FATIPROC, glVertexStream3fATI) \
    X(PFNGLVERTEXSTREAM3FVATIPROC, glVertexStream3fvATI) \
    X(PFNGLVERTEXSTREAM3DATIPROC, glVertexStream3dATI) \
    X(PFNGLVERTEXSTREAM3DVATIPROC, glVertexStream3dvATI) \
    X(PFNGLVERTEXSTREAM4SATIPROC, glVertexStream4sATI) \
    X(PFNGLVERTEXSTREAM4SVATIPROC, glVertexStream4svATI) \
    X(PFNGLVERTEXSTREAM4IATIPROC, glVertexStream4iATI) \
    X(PFNGLVERTEXSTREAM4IVATIPROC, glVertexStream4ivATI) \
    X(PFNGLVERTEXSTREAM4FATIPROC, glVertexStream4fATI) \
    X(PFNGLVERTEXSTREAM4FVATIPROC, glVertexStream4fvATI) \
    X(PFNGLVERTEXSTREAM4DATIPROC, glVertexStream4dATI) \
    X(PFNGLVERTEXSTREAM4DVATIPROC, glVertexStream4dvATI) \
    X(PFNGLNORMALSTREAM3BATIPROC, glNormalStream3bATI) \
    X(PFNGLNORMALSTREAM3BVATIPROC, glNormalStream3bvATI) \
    X(PFNGLNORMALSTREAM3SATIPROC, glNormalStream3sATI) \
    X(PFNGLNORMALSTREAM3SVATIPROC, glNormalStream3svATI) \
    X(PFNGLNORMALSTREAM3IATIPROC, glNormalStream3iATI) \
    X(PFNGLNORMALSTREAM3IVATIPROC, glNormalStream3ivATI) \
    X(PFNGLNORMALSTREAM3FATIPROC, glNormalStream3fATI) \
    X(PFNGLNORMALSTREAM3FVATIPROC, glNormalStream3fvATI) \
    X(PFNGLNORMALSTREAM3DATIPROC, glNormalStream3dATI) \
    X(PFNGLNORMALSTREAM3DVATIPROC, glNormalStream3dvATI)

// GL_EXT_blend_color
#define TARVO_EXT_BLEND_COLOR_ENTRIES(X) \
    X(PFNGLBLENDCOLOREXTPROC, glBlendColorEXT)

// GL_EXT_blend_func_separate
#define TARVO_EXT_BLEND_FUNC_SEPARATE_ENTRIES(X) \
    X(PFNGLBLENDFUNCSEPARATEEXTPROC, glBlendFuncSeparateEXT)

// BLEND_EQUATION
#define TARVO_BLEND_EQUATION_ENTRIES(X) \
    X(PFNGLBLENDEQUATIONEXTPROC, glBlendEquationEXT)

// GL_EXT_draw_range_elements
#define TARVO_EXT_DRAW_RANGE_ELEMENTS_ENTRIES(X) \
    X(PFNGLDRAWRANGEELEMENTSEXTPROC, glDrawRangeElementsEXT)

// GL_EXT_fog_coord
#define TARVO_EXT_FOG_COORD_ENTRIES(X) \
    X(PFNGLFOGCOORDFEXTPROC, glFogCoordfEXT) \
    X(PFNGLFOGCOORDDEXTPROC, glFogCoorddEXT) \
    X(PFNGLFOGCOORDFVEXTPROC, glFogCoordfvEXT) \
    X(PFNGLFOGCOORDDVEXTPROC, glFogCoorddvEXT) \
    X(PFNGLFOGCOORDPOINTEREXTPROC, glFogCoordPointerEXT)

// GL_EXT_polygon_offset
#define TARVO_EXT_POLYGON_OFFSET_ENTRIES(X) \
    X(PFNGLPOLYGONOFFSETEXTPROC, glPolygonOffsetEXT)

// GL_EXT_texture3D
#define TARVO_EXT_TEXTURE3D_ENTRIES(X) \
    X(PFNGLTEXIMAGE3DEXTPROC, glTexImage3DEXT)

// GL_NV_occlusion_query
#define TARVO_NV_OCCLUSION_QUERY_ENTRIES(X) \
    X(PFNGLGENOCCLUSIONQUERIESNVPROC, glGenOcclusionQueriesNV) \
    X(PFNGLDELETEOCCLUSIONQUERIESNVPROC, glDeleteOcclusionQueriesNV) \
    X(PFNGLISOCCLUSIONQUERYNVPROC, glIsOcclusionQueryNV) \
    X(PFNGLBEGINOCCLUSIONQUERYNVPROC, glBeginOcclusionQueryNV) \
    X(PFNGLENDOCCLUSIONQUERYNVPROC, glEndOcclusionQueryNV) \
    X(PFNGLGETOCCLUSIONQUERYIVNVPROC, glGetOcclusionQueryivNV) \
    X(PFNGLGETOCCLUSIONQUERYUIVNVPROC, glGetOcclusionQueryuivNV)

// GL_NV_register_combiners
#define TARVO_NV_REGISTER_COMBINERS_ENTRIES(X) \
    X(PFNGLCOMBINERPARAMETERFVNVPROC, glCombinerParameterfvNV) \
    X(PFNGLCOMBINERPARAMETERFNVPROC, glCombinerParameterfNV) \
    X(PFNGLCOMBINERPARAMETERIVNVPROC, glCombinerParameterivNV) \
    X(PFNGLCOMBINERPARAMETERINVPROC, glCombinerParameteriNV) \
    X(PFNGLCOMBINERINPUTNVPROC, glCombinerInputNV) \
    X(PFNGLCOMBINEROUTPUTNVPROC, glCombinerOutputNV) \
    X(PFNGLFINALCOMBINERINPUTNVPROC, glFinalCombinerInputNV) \
    X(PFNGLGETCOMBINERINPUTPARAMETERFVNVPROC, glGetCombinerInputParameterfvNV) \
    X(PFNGLGETCOMBINERINPUTPARAMETERIVNVPROC, glGetCombinerInputParameterivNV) \
    X(PFNGLGETCOMBINEROUTPUTPARAMETERFVNVPROC, glGetCombinerOutputParameterfvNV) \
    X(PFNGLGETCOMBINEROUTPUTPARAMETERIVNVPROC, glGetCombinerOutputParameterivNV) \
    X(PFNGLGETFINALCOMBINERINPUTPARAMETERFVNVPROC, glGetFinalCombinerInputParameterfvNV) \
    X(PFNGLGETFINALCOMBINERINPUTPARAMETERIVNVPROC, glGetFinalCombinerInputParameterivNV)

// GL_EXT_framebuffer_object
#define TARVO_EXT_FRAMEBUFFER_OBJECT_ENTRIES(X) \
    X(PFNGLISRENDERBUFFEREXTPROC, glIsRenderbufferEXT) \
    X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT) \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT) \
    X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT) \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT) \
    X(PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC, glGetRenderbufferParameterivEXT) \
    X(PFNGLISFRAMEBUFFEREXTPROC, glIsFramebufferEXT) \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT) \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT) \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE1DEXTPROC, glFramebufferTexture1DEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE3DEXTPROC, glFramebufferTexture3DEXT) \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT) \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC, glGetFramebufferAttachmentParameterivEXT) \
    X(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmapEXT)

// Every entry point, for declaring and defining the pointers.
#define TARVO_ALL_ENTRIES(X) \
    TARVO_ARB_MULTISAMPLE_ENTRIES(X) \
    TARVO_ARB_MULTITEXTURE_ENTRIES(X) \
    TARVO_ARB_OCCLUSION_QUERY_ENTRIES(X) \
    TARVO_ARB_SHADER_OBJECTS_ENTRIES(X) \
    TARVO_ARB_TEXTURE_COMPRESSION_ENTRIES(X) \
    TARVO_ARB_TRANSPOSE_MATRIX_ENTRIES(X) \
    TARVO_ARB_VERTEX_BLEND_ENTRIES(X) \
    TARVO_ARB_VERTEX_BUFFER_OBJECT_ENTRIES(X) \
    TARVO_ARB_VERTEX_PROGRAM_ENTRIES(X) \
    TARVO_ARB_VERTEX_SHADER_ENTRIES(X) \
    TARVO_VERTEX_ATTRIBS_ENTRIES(X) \
    TARVO_ATI_ENVMAP_BUMPMAP_ENTRIES(X) \
    TARVO_ATI_FRAGMENT_SHADER_ENTRIES(X) \
    TARVO_ATI_PN_TRIANGLES_ENTRIES(X) \
    TARVO_ATI_VERTEX_STREAMS_ENTRIES(X) \
    TARVO_EXT_BLEND_COLOR_ENTRIES(X) \
    TARVO_EXT_BLEND_FUNC_SEPARATE_ENTRIES(X) \
    TARVO_BLEND_EQUATION_ENTRIES(X) \
    TARVO_EXT_DRAW_RANGE_ELEMENTS_ENTRIES(X) \
    TARVO_EXT_FOG_COORD_ENTRIES(X) \
    TARVO_EXT_POLYGON_OFFSET_ENTRIES(X) \
    TARVO_EXT_TEXTURE3D_ENTRIES(X) \
    TARVO_NV_OCCLUSION_QUERY_ENTRIES(X) \
    TARVO_NV_REGISTER_COMBINERS_ENTRIES(X) \
    TARVO_EXT_FRAMEBUFFER_OBJECT_ENTRIES(X)

// The #undef lines for the extension names have to come before this expansion. With the system
// macro still in force, a name defined as 1 would turn the declaration into extern bool 1; and
// fail to compile. It also follows that code after this header cannot use #ifdef GL_ARB_shadow to
// ask about an extension: the name is a variable now, to be tested at run time.
#define TARVO_DECLARE_FLAG(name) extern bool name;
// A new extension takes several matching edits: an #undef for its name, a line in
// TARVO_EXTENSION_FLAGS and a row in one of the tables in gl_extensions.cpp. If it has functions,
// it also needs an entry list, a place for that list in TARVO_ALL_ENTRIES and a fetcher. A flag
// without a row or an assignment of its own links without complaint but stays false, and a list
// missing from TARVO_ALL_ENTRIES leaves its pointers undeclared.
TARVO_EXTENSION_FLAGS(TARVO_DECLARE_FLAG)
#undef TARVO_DECLARE_FLAG

#define TARVO_DECLARE_ENTRY(type, name) extern type name;
TARVO_ALL_ENTRIES(TARVO_DECLARE_ENTRY)
#undef TARVO_DECLARE_ENTRY

// Swap control through the platform; returns whether the interval was taken.
typedef int (*PFNWGLSWAPINTERVALEXTPROC)(int interval);
// Kept out of TARVO_ALL_ENTRIES because it is not looked up by name: initExtensions points it at a
// function that calls the platform's setSwapInterval and returns 1 or 0. It is null until a
// context with WGL_EXT_swap_control has been initialised and keeps its value afterwards, so test
// that flag before calling, as with the other entry points.
extern PFNWGLSWAPINTERVALEXTPROC wglSwapIntervalEXT;

// The window-system extension string of the latest initExtensions() call
// (null when the platform has none).
extern const char *windowSystemExtensions;

// Whether `name` stands in the space-separated list `extensions`: a hit
// counts when the character after it is a space or the end. The character
// before it is not examined, so the tail of a longer name matches
// (GL_ARB_multisample inside WGL_ARB_multisample) and the head does not
// (GL_EXT_texture inside GL_EXT_texture3D).
bool isExtensionSupported(const char *extensions, const char *name);

// Where entry points come from: null when the name is not offered.
typedef void *(*ProcAddressLookup)(const char *name);

// Sets every flag anew from the two extension strings (either may be null)
// and fetches the entry points of each extension found. Entry points of an
// extension not found are left as they were.
void initExtensions(const char *glExtensions, const char *windowSystemExtensionString,
                    ProcAddressLookup lookup);

// The same for the context current on this thread, with the strings and
// the lookup of the process-wide platform.
void initExtensions();
