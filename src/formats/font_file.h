// One glyph of the on-screen bitmap font: where it sits in the font texture
// and how wide it is. The application keeps 256 of them, one per byte value.
#pragma once

struct FontChar {
    float s0, t0;  // left and top texture coordinates
    float s1, t1;  // right and bottom texture coordinates
    float ratio;   // glyph width as a multiple of the character width
};
