/*
 * Works out which OpenGL and window-system extensions the current context offers and loads the
 * function pointers that go with them. Two tables drive it: glRows ties a flag to its name in the
 * GL string and to an optional fetcher, and windowSystemRows ties a WGL flag to its counterparts
 * on other platforms. The no-argument initExtensions gathers the strings from GL and the platform
 * and hands them to the three-argument one, which fills the flags first and then whatever depends
 * on them. The results are plain globals shared by the whole program, and they describe the
 * context of the latest call.
 */
#include "gl/gl_extensions.h"

#include <cstring>

#include "platform/platform.h"

// Expands to one definition per listed name, such as bool GL_ARB_shadow = false; so an extension
// tested before the first initExtensions call reads as absent.
#define TARVO_DEFINE_FLAG(name) bool name = false;
// The header declares its externs from this same list, so a name added there gets its definition
// here with no further edit. It still needs a row in a table below, or its own assignment in
// initExtensions, to become true.
TARVO_EXTENSION_FLAGS(TARVO_DEFINE_FLAG)
#undef TARVO_DEFINE_FLAG

#define TARVO_DEFINE_ENTRY(type, name) type name = nullptr;
TARVO_ALL_ENTRIES(TARVO_DEFINE_ENTRY)
#undef TARVO_DEFINE_ENTRY

PFNWGLSWAPINTERVALEXTPROC wglSwapIntervalEXT = nullptr;
// Borrowed, not copied: this is the pointer initExtensions was given, so the string has to stay
// alive for as long as anyone reads it here.
const char *windowSystemExtensions = nullptr;

// Walks through the strstr hits until one is bounded on both sides by a space or an end of the
// list. GL_ARB_multisample is therefore not found inside WGL_ARB_multisample, where the character
// before the hit is W, nor GL_EXT_texture inside GL_EXT_texture3D, where the character after it is
// 3.
bool isExtensionSupported(const char *extensions, const char *name) {
    // A null list simply offers nothing. The empty name must be turned away here because strstr
    // finds it at each position, the terminator included, and the step to hit + 1 would then leave
    // the string.
    if (extensions == nullptr || name == nullptr || name[0] == '\0') return false;
    const size_t length = strlen(name);
    const char *from = extensions;
    // A hit counts only as a whole name: it starts the list or follows a
    // space, and ends the list or is followed by one.
    while (const char *hit = strstr(from, name)) {
        // The test for the start of the list comes first, so hit[-1] is not read in front of the
        // string.
        const bool starts = hit == extensions || hit[-1] == ' ';
        // The whole name matched at hit, so this index is at most the list's terminator and stays
        // inside the string.
        const char after = hit[length];
        if (starts && (after == ' ' || after == '\0')) return true;
        // A hit that is only part of a longer name does not end the search. Looking for
        // GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture", the hit at 0 is followed by 3 and
        // rejected; the next, at 17, follows a space and ends the list, so the answer is true.
        from = hit + 1;
    }
    // strstr found no further hit, so the name occurs at most as part of longer names.
    return false;
}

namespace {

// Fetches one row's entry points; a null answer is stored as it comes.
#define TARVO_FETCH_ENTRY(type, name) name = reinterpret_cast<type>(lookup(#name));
// Builds a fetcher by passing TARVO_FETCH_ENTRY to an entry list macro, which applies it to each
// of its pairs. fetchTexture3D, for example, becomes a function whose body is glTexImage3DEXT =
// reinterpret_cast<PFNGLTEXIMAGE3DEXTPROC>(lookup("glTexImage3DEXT")); the looked-up string comes
// from the pointer's own name, so the two cannot differ.
#define TARVO_FETCHER(function, list) \
    void function(ProcAddressLookup lookup) { list(TARVO_FETCH_ENTRY) }

// The functions generated here share the signature GLRow::fetch expects. Three of them,
// fetchProgram, fetchVertexAttribs and fetchBlendEquation, are not in the table, because more than
// one extension can call for them; initExtensions calls them after its first loop.
TARVO_FETCHER(fetchMultisample, TARVO_ARB_MULTISAMPLE_ENTRIES)
TARVO_FETCHER(fetchMultitexture, TARVO_ARB_MULTITEXTURE_ENTRIES)
TARVO_FETCHER(fetchOcclusionQuery, TARVO_ARB_OCCLUSION_QUERY_ENTRIES)
TARVO_FETCHER(fetchShaderObjects, TARVO_ARB_SHADER_OBJECTS_ENTRIES)
TARVO_FETCHER(fetchTextureCompression, TARVO_ARB_TEXTURE_COMPRESSION_ENTRIES)
TARVO_FETCHER(fetchTransposeMatrix, TARVO_ARB_TRANSPOSE_MATRIX_ENTRIES)
TARVO_FETCHER(fetchVertexBlend, TARVO_ARB_VERTEX_BLEND_ENTRIES)
TARVO_FETCHER(fetchVertexBufferObject, TARVO_ARB_VERTEX_BUFFER_OBJECT_ENTRIES)
TARVO_FETCHER(fetchProgram, TARVO_ARB_VERTEX_PROGRAM_ENTRIES)
TARVO_FETCHER(fetchVertexShader, TARVO_ARB_VERTEX_SHADER_ENTRIES)
TARVO_FETCHER(fetchVertexAttribs, TARVO_VERTEX_ATTRIBS_ENTRIES)
TARVO_FETCHER(fetchEnvmapBumpmap, TARVO_ATI_ENVMAP_BUMPMAP_ENTRIES)
TARVO_FETCHER(fetchAtiFragmentShader, TARVO_ATI_FRAGMENT_SHADER_ENTRIES)
TARVO_FETCHER(fetchPnTriangles, TARVO_ATI_PN_TRIANGLES_ENTRIES)
TARVO_FETCHER(fetchVertexStreams, TARVO_ATI_VERTEX_STREAMS_ENTRIES)
TARVO_FETCHER(fetchBlendColor, TARVO_EXT_BLEND_COLOR_ENTRIES)
TARVO_FETCHER(fetchBlendFuncSeparate, TARVO_EXT_BLEND_FUNC_SEPARATE_ENTRIES)
TARVO_FETCHER(fetchBlendEquation, TARVO_BLEND_EQUATION_ENTRIES)
TARVO_FETCHER(fetchDrawRangeElements, TARVO_EXT_DRAW_RANGE_ELEMENTS_ENTRIES)
TARVO_FETCHER(fetchFogCoord, TARVO_EXT_FOG_COORD_ENTRIES)
TARVO_FETCHER(fetchPolygonOffset, TARVO_EXT_POLYGON_OFFSET_ENTRIES)
TARVO_FETCHER(fetchTexture3D, TARVO_EXT_TEXTURE3D_ENTRIES)
TARVO_FETCHER(fetchNvOcclusionQuery, TARVO_NV_OCCLUSION_QUERY_ENTRIES)
TARVO_FETCHER(fetchRegisterCombiners, TARVO_NV_REGISTER_COMBINERS_ENTRIES)
TARVO_FETCHER(fetchFramebufferObject, TARVO_EXT_FRAMEBUFFER_OBJECT_ENTRIES)

#undef TARVO_FETCHER
#undef TARVO_FETCH_ENTRY

int swapIntervalThroughPlatform(int interval) {
    // && binds tighter than ?:, so the result is 1 only when a platform exists and it accepted the
    // interval. Without a platform the answer is 0 and nothing is called.
    return platform != nullptr && platform->setSwapInterval(interval) ? 1 : 0;
}

// One GL row: its flag, its name and what it fetches (null: flag only).
struct GLRow {
    // Points at the global flag, which initExtensions overwrites on each call, with false as well
    // as true.
    bool *flag;
    // Matched as a whole name against the GL extension string.
    const char *name;
    // Null does not mean that the extension has no functions: GL_ARB_vertex_program has null here
    // and gets its entry points from fetchProgram and fetchVertexAttribs after the table has been
    // walked.
    void (*fetch)(ProcAddressLookup);
};

// In the order of the checks. Rows whose entry points are shared with
// other rows fetch nothing here; the shared sets follow the table.
const GLRow glRows[] = {
    {&GL_ARB_depth_texture, "GL_ARB_depth_texture", nullptr},
    {&GL_ARB_fragment_program, "GL_ARB_fragment_program", nullptr},
    {&GL_ARB_fragment_shader, "GL_ARB_fragment_shader", nullptr},
    {&GL_ARB_multisample, "GL_ARB_multisample", fetchMultisample},
    {&GL_ARB_multitexture, "GL_ARB_multitexture", fetchMultitexture},
    {&GL_ARB_occlusion_query, "GL_ARB_occlusion_query", fetchOcclusionQuery},
    {&GL_ARB_shader_objects, "GL_ARB_shader_objects", fetchShaderObjects},
    {&GL_ARB_shading_language_100, "GL_ARB_shading_language_100", nullptr},
    {&GL_ARB_shadow, "GL_ARB_shadow", nullptr},
    {&GL_ARB_shadow_ambient, "GL_ARB_shadow_ambient", nullptr},
    {&GL_ARB_texture_compression, "GL_ARB_texture_compression", fetchTextureCompression},
    {&GL_ARB_texture_cube_map, "GL_ARB_texture_cube_map", nullptr},
    {&GL_ARB_texture_env_add, "GL_ARB_texture_env_add", nullptr},
    {&GL_ARB_texture_env_combine, "GL_ARB_texture_env_combine", nullptr},
    {&GL_ARB_texture_env_crossbar, "GL_ARB_texture_env_crossbar", nullptr},
    {&GL_ARB_texture_env_dot3, "GL_ARB_texture_env_dot3", nullptr},
    {&GL_ARB_transpose_matrix, "GL_ARB_transpose_matrix", fetchTransposeMatrix},
    {&GL_ARB_vertex_blend, "GL_ARB_vertex_blend", fetchVertexBlend},
    {&GL_ARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object", fetchVertexBufferObject},
    {&GL_ARB_vertex_program, "GL_ARB_vertex_program", nullptr},
    {&GL_ARB_vertex_shader, "GL_ARB_vertex_shader", fetchVertexShader},
    {&GL_ATI_envmap_bumpmap, "GL_ATI_envmap_bumpmap", fetchEnvmapBumpmap},
    {&GL_ATI_fragment_shader, "GL_ATI_fragment_shader", fetchAtiFragmentShader},
    {&GL_ATI_pn_triangles, "GL_ATI_pn_triangles", fetchPnTriangles},
    {&GL_ATI_texture_compression_3dc, "GL_ATI_texture_compression_3dc", nullptr},
    {&GL_ATI_texture_float, "GL_ATI_texture_float", nullptr},
    {&GL_ATI_texture_mirror_once, "GL_ATI_texture_mirror_once", nullptr},
    {&GL_ATI_vertex_streams, "GL_ATI_vertex_streams", fetchVertexStreams},
    {&GL_EXT_blend_color, "GL_EXT_blend_color", fetchBlendColor},
    {&GL_EXT_blend_func_separate, "GL_EXT_blend_func_separate", fetchBlendFuncSeparate},
    {&GL_EXT_blend_minmax, "GL_EXT_blend_minmax", nullptr},
    {&GL_EXT_blend_subtract, "GL_EXT_blend_subtract", nullptr},
    {&GL_EXT_draw_range_elements, "GL_EXT_draw_range_elements", fetchDrawRangeElements},
    {&GL_EXT_fog_coord, "GL_EXT_fog_coord", fetchFogCoord},
    {&GL_EXT_packed_pixels, "GL_EXT_packed_pixels", nullptr},
    {&GL_EXT_polygon_offset, "GL_EXT_polygon_offset", fetchPolygonOffset},
    {&GL_EXT_separate_specular_color, "GL_EXT_separate_specular_color", nullptr},
    {&GL_EXT_stencil_wrap, "GL_EXT_stencil_wrap", nullptr},
    {&GL_EXT_texture3D, "GL_EXT_texture3D", fetchTexture3D},
    {&GL_EXT_texture_compression_s3tc, "GL_EXT_texture_compression_s3tc", nullptr},
    // GL_EXT_texture_edge_clamp: set below from either of its two names.
    {&GL_EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic", nullptr},
    {&GL_EXT_texture_lod_bias, "GL_EXT_texture_lod_bias", nullptr},
    {&GL_EXT_texture_rectangle, "GL_EXT_texture_rectangle", nullptr},
    {&GL_HP_occlusion_test, "GL_HP_occlusion_test", nullptr},
    {&GL_NV_blend_square, "GL_NV_blend_square", nullptr},
    {&GL_NV_occlusion_query, "GL_NV_occlusion_query", fetchNvOcclusionQuery},
    {&GL_NV_register_combiners, "GL_NV_register_combiners", fetchRegisterCombiners},
    {&GL_NV_texture_env_combine4, "GL_NV_texture_env_combine4", nullptr},
    {&GL_SGIS_generate_mipmap, "GL_SGIS_generate_mipmap", nullptr},
    {&GL_EXT_framebuffer_object, "GL_EXT_framebuffer_object", fetchFramebufferObject},
};

// One window-system row: its flag, the platform's names for it (searched
// in the window-system string) and its own name (searched in the GL string).
struct WindowSystemRow {
    // Holds the outcome of the string search first; initExtensions then adjusts the pixel format,
    // pbuffer and render texture flags after the loop.
    bool *flag;
    // Searched in both strings, the window-system one and the GL one.
    const char *wglName;
    // Alternatives, of which one is enough. Unused slots are null and the search skips them; a
    // fourth name for a row would need a larger array.
    const char *platformNames[3];
};

// A row with no platform names can still be found under its WGL name. Swap control fills all three
// slots, so a platform string with just GLX_MESA_swap_control sets WGL_EXT_swap_control.
const WindowSystemRow windowSystemRows[] = {
    {&WGL_ARB_pbuffer, "WGL_ARB_pbuffer", {nullptr, nullptr, nullptr}},
    {&WGL_ARB_pixel_format, "WGL_ARB_pixel_format", {nullptr, nullptr, nullptr}},
    {&WGL_ARB_make_current_read, "WGL_ARB_make_current_read", {"GLX_SGI_make_current_read", nullptr, nullptr}},
    {&WGL_ARB_multisample, "WGL_ARB_multisample", {"GLX_ARB_multisample", nullptr, nullptr}},
    {&WGL_ARB_render_texture, "WGL_ARB_render_texture", {nullptr, nullptr, nullptr}},
    {&WGL_ATI_pixel_format_float, "WGL_ATI_pixel_format_float", {"GLX_ARB_fbconfig_float", nullptr, nullptr}},
    {&WGL_EXT_swap_control, "WGL_EXT_swap_control",
     {"GLX_EXT_swap_control", "GLX_MESA_swap_control", "GLX_SGI_swap_control"}},
};

// Adapts the platform object to ProcAddressLookup, a plain function pointer that has no room for
// an object. The global is read on each call, and without a platform the answer is null, which the
// fetchers store in the pointer as it is.
void *platformLookup(const char *name) {
    return platform != nullptr ? platform->getProcAddress(name) : nullptr;
}

}  // namespace

// Runs in a fixed order: the table flags, the shared entry points that depend on them, the
// window-system rows, and last the overrides built on both. The lookup is called without a null
// check, so it must be valid as soon as an extension with entry points is listed. With both
// strings null the only flag left true is WGL_ARB_pixel_format.
void initExtensions(const char *glExtensions, const char *windowSystemExtensionString,
                    ProcAddressLookup lookup) {
    // Keeps the caller's pointer, null included; a second call replaces it.
    windowSystemExtensions = windowSystemExtensionString;

    // The flag is assigned whether or not the name is found, so one that was true for an earlier
    // context drops to false when the new one lacks the extension. Its pointers are not cleared,
    // which is why callers go by the flag.
    for (const GLRow &row : glRows) {
        *row.flag = isExtensionSupported(glExtensions, row.name);
        // Fetching only listed extensions matters because a lookup may return an address even for
        // a function the context does not support, as glXGetProcAddress can.
        if (*row.flag && row.fetch != nullptr) row.fetch(lookup);
    }
    // Kept out of the table because a row holds one name to search for, while either of these two
    // sets the flag.
    GL_EXT_texture_edge_clamp = isExtensionSupported(glExtensions, "GL_SGIS_texture_edge_clamp") ||
                                isExtensionSupported(glExtensions, "GL_EXT_texture_edge_clamp");

    // Entry points shared by more than one extension.
    if (GL_ARB_vertex_program || GL_ARB_fragment_program) fetchProgram(lookup);
    // The two extensions share the attribute functions, so either one is reason enough to fetch
    // them, and a driver with both causes a single fetch. One with GL_ARB_vertex_shader alone gets
    // these, but not the set from fetchProgram above.
    if (GL_ARB_vertex_program || GL_ARB_vertex_shader) fetchVertexAttribs(lookup);
    // glBlendEquationEXT is the only entry in this set, and both extensions select their blend
    // modes through it.
    if (GL_EXT_blend_minmax || GL_EXT_blend_subtract) fetchBlendEquation(lookup);

    // Each row's flag is the OR of three searches: its WGL name in the window-system string, its
    // platform names in that same string, and its WGL name in the GL string. Given
    // "GLX_SGI_swap_control GLX_ARB_multisample", the swap control and multisample flags become
    // true through their platform names.
    for (const WindowSystemRow &row : windowSystemRows) {
        // A WGL platform lists the row under its own name.
        bool found = isExtensionSupported(windowSystemExtensionString, row.wglName);
        // Goes through all three slots without stopping at a match; found is only ever raised
        // here, so the order of the names has no effect.
        for (const char *name : row.platformNames) {
            // The null test marks an unused slot. isExtensionSupported would also answer false for
            // it.
            if (name != nullptr && isExtensionSupported(windowSystemExtensionString, name)) found = true;
        }
        *row.flag = found || isExtensionSupported(glExtensions, row.wglName);
    }
    // The platform chooses the framebuffer from attributes on its own, and
    // render targets are framebuffer objects.
    WGL_ARB_pixel_format = true;
    // Has to come after both loops: the first sets GL_EXT_framebuffer_object, and the second would
    // overwrite this result with its own search. A pbuffer flag that is already true stays true
    // without framebuffer objects.
    WGL_ARB_pbuffer = WGL_ARB_pbuffer || GL_EXT_framebuffer_object;
    // Decided separately from the pbuffer flag: with framebuffer objects both are true, and
    // without them each keeps what its own search found.
    WGL_ARB_render_texture = WGL_ARB_render_texture || GL_EXT_framebuffer_object;
    // Points at a local function instead of a looked-up address, so the platform's own swap call
    // is used whichever of the names was found. The pointer is not reset when a later context
    // lacks swap control, so test the flag first.
    if (WGL_EXT_swap_control) wglSwapIntervalEXT = swapIntervalThroughPlatform;
}

// Needs a current context for glGetString and, for anything newer than OpenGL 1.1, the platform
// global already set. Call it again after a new context is made current, since flags and addresses
// are those of the previous one until then.
void initExtensions() {
    // glGetString returns unsigned bytes, hence the cast. It returns null when it fails, and all
    // flags taken from the GL string alone then come out false.
    const char *glExtensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    const char *windowSystem = platform != nullptr ? platform->getWindowSystemExtensions() : nullptr;
    // An empty string is turned into null, so readers of windowSystemExtensions have one value to
    // test for "no extensions".
    if (windowSystem != nullptr && windowSystem[0] == '\0') windowSystem = nullptr;
    // Calls the three-argument overload. Strings and lookup are parameters there, so that function
    // works with any source of them, not just the platform.
    initExtensions(glExtensions, windowSystem, platformLookup);
}
