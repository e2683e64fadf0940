// Vector and matrix mathematics: vec2, vec3, vec4, mat4 and the few
// matrices, interpolations and index helpers the frame needs.
//
// Rule: mat4 is stored row by row (element (r, c) at index 4*r + c) and
// transforms column vectors (M * v); a translation sits in column 3. OpenGL's
// fixed-function matrix calls take column-major arrays, so hand them
// transpose(M).m, e.g. glLoadMatrixf(transpose(projection).m).
//
// All types are plain packed floats: trivially copyable, and the default
// constructor leaves them uninitialised. Member operators change the left
// operand in place; free operators return a new value. Nothing allocates.
#pragma once

#include <cmath>

struct vec2 {
    float x, y;

    vec2() = default;
    vec2(float x_, float y_) : x(x_), y(y_) {}

    vec2 &operator+=(const vec2 &v) { x += v.x; y += v.y; return *this; }
    vec2 &operator-=(const vec2 &v) { x -= v.x; y -= v.y; return *this; }
    vec2 &operator*=(float s) { x *= s; y *= s; return *this; }
};

struct vec3 {
    float x, y, z;

    vec3() = default;
    vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    vec3 &operator+=(const vec3 &v) { x += v.x; y += v.y; z += v.z; return *this; }
    vec3 &operator-=(const vec3 &v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    vec3 &operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    vec3 &operator/=(float s) { return *this *= 1.0f / s; }
};

struct vec4 {
    float x, y, z, w;

    vec4() = default;
    vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    vec4(const vec3 &v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    vec4 &operator+=(const vec4 &v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    vec4 &operator-=(const vec4 &v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    vec4 &operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }

    vec3 xyz() const { return vec3(x, y, z); }
};

struct mat4 {
    float m[16];  // row by row: element (r, c) is m[4 * r + c]

    float &operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }

    // M <- M * translate(v): each row r gains M(r,0)*v.x + M(r,1)*v.y + M(r,2)*v.z
    // in column 3. The camera's view matrix is a rotation followed by this.
    void translate(const vec3 &v);
};

static_assert(sizeof(vec2) == 2 * sizeof(float), "vec2 is packed");
static_assert(sizeof(vec3) == 3 * sizeof(float), "vec3 is packed (vertex records rely on it)");
static_assert(sizeof(vec4) == 4 * sizeof(float), "vec4 is packed");
static_assert(sizeof(mat4) == 16 * sizeof(float), "mat4 is sixteen packed floats");

// vec2
inline vec2 operator+(const vec2 &a, const vec2 &b) { return vec2(a.x + b.x, a.y + b.y); }
inline vec2 operator-(const vec2 &a, const vec2 &b) { return vec2(a.x - b.x, a.y - b.y); }
inline vec2 operator-(const vec2 &v) { return vec2(-v.x, -v.y); }
inline vec2 operator*(const vec2 &v, float s) { return vec2(v.x * s, v.y * s); }
inline vec2 operator*(float s, const vec2 &v) { return vec2(v.x * s, v.y * s); }
inline float dot(const vec2 &a, const vec2 &b) { return a.x * b.x + a.y * b.y; }

// vec3
inline vec3 operator+(const vec3 &a, const vec3 &b) { return vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline vec3 operator-(const vec3 &a, const vec3 &b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
// The scalar is subtracted from every component.
inline vec3 operator-(const vec3 &v, float s) { return vec3(v.x - s, v.y - s, v.z - s); }
inline vec3 operator-(const vec3 &v) { return vec3(-v.x, -v.y, -v.z); }
// Componentwise product.
inline vec3 operator*(const vec3 &a, const vec3 &b) { return vec3(a.x * b.x, a.y * b.y, a.z * b.z); }
inline vec3 operator*(const vec3 &v, float s) { return vec3(v.x * s, v.y * s, v.z * s); }
inline vec3 operator*(float s, const vec3 &v) { return vec3(v.x * s, v.y * s, v.z * s); }
// One reciprocal, three multiplications.
inline vec3 operator/(const vec3 &v, float s) { return v * (1.0f / s); }

inline float dot(const vec3 &a, const vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(const vec3 &a, const vec3 &b) {
    return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float length(const vec3 &v) { return std::sqrt(dot(v, v)); }
// No guard against the zero vector: callers normalise directions only.
inline vec3 normalize(const vec3 &v) { return v * (1.0f / std::sqrt(dot(v, v))); }
inline vec3 lerp(const vec3 &a, const vec3 &b, float t) { return a * (1 - t) + b * t; }

// vec4
inline vec4 operator+(const vec4 &a, const vec4 &b) { return vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline vec4 operator-(const vec4 &a, const vec4 &b) { return vec4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline vec4 operator*(const vec4 &v, float s) { return vec4(v.x * s, v.y * s, v.z * s, v.w * s); }
inline vec4 operator*(float s, const vec4 &v) { return v * s; }
inline float dot(const vec4 &a, const vec4 &b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// a*(1 - t) + b*t: the particles' colour ramp.
inline vec4 lerp(const vec4 &a, const vec4 &b, float t) { return a * (1 - t) + b * t; }

inline float lerp(float a, float b, float t) { return a * (1 - t) + b * t; }

// mat4
mat4 operator*(const mat4 &a, const mat4 &b);  // (r, c) = sum over k of A(r, k) * B(k, c)
vec4 operator*(const mat4 &m, const vec4 &v);  // M * v, v a column vector
mat4 transpose(const mat4 &m);
mat4 identity4();
// The identity with column 3 = (v.x, v.y, v.z, 1).
mat4 translate(const vec3 &v);

// Rotation from three angles in radians: Rz(c) * Rx(a) * Ry(-b), so the
// angle about y turns the opposite way to the other two. The view matrix is
// rotateZXY(-angle x, -angle y, -angle z) followed by translate(-position).
mat4 rotateZXY(float a, float b, float c);

// Projection looking along +z: clip w = eye z, z = zNear maps to -1 and
// z = zFar to +1. fov is the horizontal field of view in radians, aspect is
// height / width.
mat4 perspectiveMatrix(float fov, float aspect, float zNear, float zFar);

// The cubic through p1 (t = 0) and p2 (t = 1) with slope p2 - p0 at t = 0
// (twice a Catmull-Rom slope): key-frame interpolation.
float cubicInterpolate(float p0, float p1, float p2, float p3, float t);

// i mod n in 0 ... n - 1 (the remainder, plus n when it is negative); n > 0.
inline int wrapIndex(int i, int n) {
    int r = i % n;
    return r < 0 ? r + n : r;
}
