/*
 * Implements the larger matrix operations on row-major storage, along with the cubic
 * interpolation. The builders return new matrices meant to be chained by multiplication, the
 * rightmost acting on a vector first.
 */
#include "utilities/vector_math.h"

void mat4::translate(const vec3 &v) {
    for (int r = 0; r < 4; r++) {
        float *row = m + 4 * r;
        // Safe in place, as only column 3 is written while columns 0 to 2 are read.
        row[3] += row[0] * v.x + row[1] * v.y + row[2] * v.z;
    }
}

mat4 operator*(const mat4 &a, const mat4 &b) {
    mat4 p;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            float s = 0;
            for (int k = 0; k < 4; k++) s += a.m[4 * r + k] * b.m[4 * k + c];
            p.m[4 * r + c] = s;
        }
    }
    return p;
}

vec4 operator*(const mat4 &m, const vec4 &v) {
    const float *e = m.m;
    return vec4(e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3] * v.w,
                e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7] * v.w,
                e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11] * v.w,
                e[12] * v.x + e[13] * v.y + e[14] * v.z + e[15] * v.w);
}

mat4 transpose(const mat4 &m) {
    mat4 t;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) t.m[4 * c + r] = m.m[4 * r + c];
    }
    return t;
}

mat4 identity4() {
    mat4 m;
    // Indices 0, 5, 10 and 15 form the diagonal.
    for (int i = 0; i < 16; i++) m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return m;
}

mat4 translate(const vec3 &v) {
    mat4 m = identity4();
    m.m[3] = v.x;
    m.m[7] = v.y;
    m.m[11] = v.z;
    return m;
}

mat4 rotateZXY(float a, float b, float c) {
    const float sa = std::sin(a), ca = std::cos(a);
    const float sb = std::sin(b), cb = std::cos(b);
    const float sc = std::sin(c), cc = std::cos(c);
    mat4 m = identity4();
    // The three rotations multiplied out, filling just the upper 3 x 3 part; row 3 and column 3
    // stay those of the identity.
    m.m[0] = sa * sb * sc + cb * cc;
    m.m[1] = -ca * sc;
    m.m[2] = sa * cb * sc - sb * cc;
    m.m[4] = cb * sc - sa * sb * cc;
    m.m[5] = ca * cc;
    m.m[6] = -sb * sc - sa * cb * cc;
    m.m[8] = ca * sb;
    m.m[9] = sa;
    m.m[10] = ca * cb;
    return m;
}

mat4 perspectiveMatrix(float fov, float aspect, float zNear, float zFar) {
    const float t = std::tan(fov * 0.5f);
    mat4 m;
    for (float &e : m.m) e = 0.0f;
    m.m[0] = 1.0f / t;
    m.m[5] = 1.0f / (t * aspect);
    // These two terms set the depth range after division by w. With zNear 1 and zFar 3 they are 2
    // and -3, so z = 1 gives -1 / 1 = -1 and z = 3 gives 3 / 3 = 1. The planes must differ.
    m.m[10] = (zFar + zNear) / (zFar - zNear);
    m.m[11] = -2.0f * zFar * zNear / (zFar - zNear);
    m.m[14] = 1.0f;
    return m;
}

float cubicInterpolate(float p0, float p1, float p2, float p3, float t) {
    const float a0 = p3 - p2 - p0 + p1;
    const float a1 = p0 - p1 - a0;
    const float a2 = p2 - p0;
    const float a3 = p1;
    // Evaluated in nested form. At t = 1 the coefficients sum to p2; for points 0, 1, 2, 3 they
    // are 2, -3, 2, 1, and t = 0.5 gives 1.5.
    return a3 + t * (a2 + t * (a1 + t * a0));
}
