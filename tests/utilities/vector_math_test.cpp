/*
 * Checks the vector and matrix functions against values worked out by hand and against identities
 * that must hold between them. Matrices are stored row by row and multiply column vectors from the
 * left, so in a product the right-hand factor acts first; most of the matrix tests depend on that
 * convention. The rotation tests compare with three single-axis matrices built separately in the
 * helpers. Later tests cover the perspective projection, cubic interpolation between keys and the
 * wrapping of indices.
 */
#include "utilities/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float PI = 3.14159265358979f;

void expectNear(const vec3 &got, const vec3 &want, float eps = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// A tolerance of 0 asks for exact equality, used where no rounding can occur. A failure names the
// element by row and column, i / 4 and i % 4.
void expectNear(const mat4 &got, const mat4 &want, float eps = 1e-4f) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(got.m[i], want.m[i], eps) << "element (" << i / 4 << ", " << i % 4 << ")";
}

// The fourth component is 1 so that translations take effect. The result is not divided by w, so
// this suits only matrices whose last row is 0, 0, 0, 1.
vec3 transformPoint(const mat4 &m, const vec3 &p) { return (m * vec4(p, 1)).xyz(); }

// Expects exactly 16 values in reading order; the value for row r and column c lands in m[4 * r +
// c].
mat4 fromRows(std::initializer_list<float> values) {
    mat4 m;
    int i = 0;
    for (float v : values) m.m[i++] = v;
    return m;
}

// The usual right-handed rotations, written out independently of rotateZXY.
mat4 rotationX(float a) {
    return fromRows({1, 0, 0, 0, 0, std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1});
}
// A positive angle turns z towards x: a quarter turn takes (0, 0, 1) to (1, 0, 0). rotateZXY turns
// the other way about this axis, so the comparison further down passes the negated angle.
mat4 rotationY(float a) {
    return fromRows({std::cos(a), 0, std::sin(a), 0, 0, 1, 0, 0, -std::sin(a), 0, std::cos(a), 0, 0, 0, 0, 1});
}
mat4 rotationZ(float a) {
    return fromRows({std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

// A matrix with no zero and no symmetry, so a swapped index shows.
const mat4 SAMPLE = fromRows({1, 2, 3, 4, 5, -6, 7, 8, 9, 10, -11, 12, 13, 14, 15, 16.5f});

}  // namespace

// All six floats are read through one pointer, so padding inside vec3 or members in another order
// would show.
TEST(VectorMath, TypesArePackedAndInOrder) {
    vec3 v[2] = {vec3(1, 2, 3), vec3(4, 5, 6)};
    const float *f = &v[0].x;
    for (int i = 0; i < 6; i++) EXPECT_EQ(f[i], float(i + 1));
    vec4 c(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ((&c.x)[3], 0.4f);
}

TEST(VectorMath, Vec3Arithmetic) {
    const vec3 a(1, 2, 3), b(4, -5, 6);
    expectNear(a + b, vec3(5, -3, 9));
    expectNear(a - b, vec3(-3, 7, -3));
    expectNear(a - 1.0f, vec3(0, 1, 2));
    expectNear(-a, vec3(-1, -2, -3));
    expectNear(a * b, vec3(4, -10, 18));
    expectNear(2.0f * a, vec3(2, 4, 6));
    expectNear(a * 2.0f, vec3(2, 4, 6));
    expectNear(b / 4.0f, vec3(1, -1.25f, 1.5f));
    EXPECT_FLOAT_EQ(dot(a, b), 12.0f);

    // The compound operators run in sequence: (1, 2, 3) + (4, -5, 6) = (5, -3, 9), less 1 each is
    // (4, -4, 8), and halved (2, -2, 4).
    vec3 c = a;
    c += b;
    c -= vec3(1, 1, 1);
    c *= 0.5f;
    expectNear(c, vec3(2, -2, 4));
}

// Each axis crossed with the next gives the third, in the cycle x, y, z. For the last case the
// components are 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
TEST(VectorMath, CrossIsRightHanded) {
    expectNear(cross(vec3(1, 0, 0), vec3(0, 1, 0)), vec3(0, 0, 1));
    expectNear(cross(vec3(0, 1, 0), vec3(0, 0, 1)), vec3(1, 0, 0));
    expectNear(cross(vec3(0, 0, 1), vec3(1, 0, 0)), vec3(0, 1, 0));
    expectNear(cross(vec3(1, 2, 3), vec3(4, 5, 6)), vec3(-3, 6, -3));
}

// The lengths come out whole: (3, 0, -4) has length 5, and (2, 3, 6) has the root of 4 + 9 + 36,
// which is 7.
TEST(VectorMath, NormalizeAndLength) {
    const vec3 n = normalize(vec3(3, 0, -4));
    expectNear(n, vec3(0.6f, 0, -0.8f));
    EXPECT_NEAR(length(n), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(length(vec3(2, 3, 6)), 7.0f);
}

// The fourth component is blended like the others: at t = 0.25 it goes from 1 a quarter of the way
// to 0 and is 0.75.
TEST(VectorMath, LerpOfColours) {
    const vec4 a(0, 1, 0.5f, 1), b(1, 0, 0.5f, 0);
    const struct { float t; vec4 want; } cases[] = {
        {0.0f, a}, {1.0f, b}, {0.25f, vec4(0.25f, 0.75f, 0.5f, 0.75f)}};
    for (const auto &c : cases) {
        const vec4 got = lerp(a, b, c.t);
        EXPECT_FLOAT_EQ(got.x, c.want.x) << "t = " << c.t;
        EXPECT_FLOAT_EQ(got.y, c.want.y) << "t = " << c.t;
        EXPECT_FLOAT_EQ(got.z, c.want.z) << "t = " << c.t;
        EXPECT_FLOAT_EQ(got.w, c.want.w) << "t = " << c.t;
    }
    const vec4 s = a + b * 2.0f;
    EXPECT_FLOAT_EQ(s.x, 2.0f);
    EXPECT_FLOAT_EQ(s.w, 1.0f);
}

TEST(VectorMath, ProductAndTranspose) {
    // Row-major storage, column vectors: the product of a translation and a
    // scale applies the scale first.
    mat4 scale = identity4();
    scale(0, 0) = 2;
    scale(1, 1) = 3;
    scale(2, 2) = 4;
    // (1, 1, 1) is scaled to (2, 3, 4) and then moved to (12, 23, 34). In the opposite order below
    // it is moved to (11, 21, 31) first, and the scale then gives (22, 63, 124).
    const mat4 ts = translate(vec3(10, 20, 30)) * scale;
    expectNear(transformPoint(ts, vec3(1, 1, 1)), vec3(12, 23, 34));
    const mat4 st = scale * translate(vec3(10, 20, 30));
    expectNear(transformPoint(st, vec3(1, 1, 1)), vec3(22, 63, 124));

    const mat4 t = transpose(SAMPLE);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_EQ(t(r, c), SAMPLE(c, r));
    // (A B)^T = B^T A^T holds only with the right summation index.
    const mat4 b = rotateZXY(0.3f, -1.1f, 2.0f) * translate(vec3(1, -2, 3));
    expectNear(transpose(SAMPLE * b), transpose(b) * transpose(SAMPLE), 1e-3f);
    expectNear(SAMPLE * identity4(), SAMPLE, 0);
    expectNear(identity4() * SAMPLE, SAMPLE, 0);
}

TEST(VectorMath, TranslateMatrixHasColumnThree) {
    const mat4 t = translate(vec3(1.5f, -2, 7));
    expectNear(t, fromRows({1, 0, 0, 1.5f, 0, 1, 0, -2, 0, 0, 1, 7, 0, 0, 0, 1}), 0);
}

// Multiplying by a translation on the right changes only column 3, but in all four rows. SAMPLE
// and the perspective matrix have a last row other than 0, 0, 0, 1, so leaving that row out would
// show: for SAMPLE, element (3, 3) becomes 13*3 - 14*4 + 15*0.5 + 16.5 = 7.
TEST(VectorMath, TranslateInPlaceEqualsProductWithTranslation) {
    const vec3 v(3, -4, 0.5f);
    const mat4 cases[] = {identity4(), SAMPLE, rotateZXY(0.4f, 1.2f, -0.7f),
                          perspectiveMatrix(1.5f, 0.75f, 0.1f, 6000)};
    for (const mat4 &m : cases) {
        mat4 inPlace = m;
        inPlace.translate(v);
        expectNear(inPlace, m * translate(v), 1e-3f);
    }
}

// Quarter turns about one axis at a time, so a wrong sign or swapped axis can be read straight
// from the failing case. PI / 2 is rounded, so cosines come out near zero rather than zero and the
// results are compared with a tolerance.
TEST(VectorMath, RotateZXYMapsAxes) {
    const struct {
        float a, b, c;
        vec3 in, out;
    } cases[] = {
        {0, 0, 0, vec3(1, 2, 3), vec3(1, 2, 3)},
        {PI / 2, 0, 0, vec3(0, 1, 0), vec3(0, 0, 1)},
        {PI / 2, 0, 0, vec3(0, 0, 1), vec3(0, -1, 0)},
        {PI / 2, 0, 0, vec3(1, 0, 0), vec3(1, 0, 0)},
        // The angle about y turns the opposite way to the other two.
        {0, PI / 2, 0, vec3(1, 0, 0), vec3(0, 0, 1)},
        {0, PI / 2, 0, vec3(0, 0, 1), vec3(-1, 0, 0)},
        {0, 0, PI / 2, vec3(1, 0, 0), vec3(0, 1, 0)},
        {0, 0, PI / 2, vec3(0, 1, 0), vec3(-1, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "angles " << c.a << ", " << c.b << ", " << c.c);
        expectNear(transformPoint(rotateZXY(c.a, c.b, c.c), c.in), c.out);
    }
    expectNear(rotateZXY(0, 0, 0), identity4(), 0);
}

// The y turn is applied first, then x, then z, since the rightmost matrix acts first. The
// single-angle rows test one factor alone; the rows with three different angles fail if the order
// changes.
TEST(VectorMath, RotateZXYIsZThenXThenReversedY) {
    const float angles[][3] = {{0.3f, 0.0f, 0.0f}, {0.0f, 0.7f, 0.0f}, {0.5f, -1.2f, 2.1f}, {-2.5f, 0.9f, -0.4f}};
    for (const auto &a : angles) {
        SCOPED_TRACE(testing::Message() << "angles " << a[0] << ", " << a[1] << ", " << a[2]);
        const mat4 r = rotateZXY(a[0], a[1], a[2]);
        expectNear(r, rotationZ(a[2]) * rotationX(a[0]) * rotationY(-a[1]), 1e-5f);
        // Affine: row 3 and column 3 of the identity, and an orthonormal block.
        expectNear(r * transpose(r), identity4(), 1e-5f);
    }
}

// With near n = 0.1 and far f = 6000, element (2, 2) is (f + n) / (f - n) = 6000.1 / 5999.9 and
// element (2, 3) is -2 f n / (f - n) = -1200 / 5999.9. The 1 in element (3, 2) copies the eye's z
// into w. Those three and the two scales on the diagonal are the only nonzero elements, which
// leaves 11 zeros.
TEST(VectorMath, PerspectiveMatrixForTheDemo) {
    const mat4 p = perspectiveMatrix(1.5f, 0.75f, 0.1f, 6000);
    const float t = std::tan(0.75f);
    EXPECT_FLOAT_EQ(p(0, 0), 1 / t);
    EXPECT_FLOAT_EQ(p(1, 1), 1 / (t * 0.75f));
    EXPECT_FLOAT_EQ(p(2, 2), 1.0000333f);
    EXPECT_FLOAT_EQ(p(2, 3), -0.20000334f);
    EXPECT_EQ(p(3, 2), 1.0f);
    EXPECT_EQ(p(3, 3), 0.0f);

    // The column-major array OpenGL loads: element (r, c) at 4*c + r.
    const mat4 gl = transpose(p);
    EXPECT_FLOAT_EQ(gl.m[10], 1.0000333f);
    EXPECT_FLOAT_EQ(gl.m[14], -0.20000334f);
    EXPECT_EQ(gl.m[11], 1.0f);
    EXPECT_EQ(gl.m[15], 0.0f);
    int zeros = 0;
    for (float e : p.m) zeros += e == 0.0f;
    EXPECT_EQ(zeros, 11);
}

TEST(VectorMath, PerspectiveMapsFrustumToClipCube) {
    const struct { float fov, aspect, zNear, zFar; } cases[] = {
        {1.5f, 0.75f, 0.1f, 6000}, {1.0f, 1.0f, 1, 100}, {0.5f, 0.5625f, 2, 50}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "fov " << c.fov << " aspect " << c.aspect);
        const mat4 p = perspectiveMatrix(c.fov, c.aspect, c.zNear, c.zFar);
        const float t = std::tan(c.fov / 2);
        // The eye looks along +z; the horizontal field of view is fov and the
        // vertical one is narrowed by aspect (height / width).
        const struct { vec3 eye; vec3 ndc; } points[] = {
            {vec3(0, 0, c.zNear), vec3(0, 0, -1)},
            {vec3(0, 0, c.zFar), vec3(0, 0, 1)},
            {vec3(10 * t, 0, 10), vec3(1, 0, NAN)},
            {vec3(0, -10 * t * c.aspect, 10), vec3(0, -1, NAN)},
        };
        for (const auto &pt : points) {
            const vec4 clip = p * vec4(pt.eye, 1);
            EXPECT_FLOAT_EQ(clip.w, pt.eye.z);
            EXPECT_NEAR(clip.x / clip.w, pt.ndc.x, 1e-5f);
            EXPECT_NEAR(clip.y / clip.w, pt.ndc.y, 1e-5f);
            if (!std::isnan(pt.ndc.z)) {
                EXPECT_NEAR(clip.z / clip.w, pt.ndc.z, 1e-4f);
            }
        }
    }
}

// At t = 0 and t = 1 the curve must hit the second and third key whatever the outer two are; an
// outer key of 100 makes any leak from it obvious.
TEST(VectorMath, CubicInterpolatePassesThroughInnerKeys) {
    const float keys[][4] = {{0, 1, 2, 3}, {5, -1, 4, 100}, {-7, 0, 0, 9}, {2, 2, 2, 2}};
    for (const auto &k : keys) {
        SCOPED_TRACE(testing::Message() << k[0] << ", " << k[1] << ", " << k[2] << ", " << k[3]);
        EXPECT_FLOAT_EQ(cubicInterpolate(k[0], k[1], k[2], k[3], 0), k[1]);
        EXPECT_FLOAT_EQ(cubicInterpolate(k[0], k[1], k[2], k[3], 1), k[2]);
        // The slope at t = 0 is p2 - p0, twice that of a Catmull-Rom spline.
        const float h = 1e-3f;
        // A central difference around t = 0. It evaluates the curve slightly before 0 as well, so
        // the function must not clamp t to the range 0 to 1.
        const float slope = (cubicInterpolate(k[0], k[1], k[2], k[3], h) -
                             cubicInterpolate(k[0], k[1], k[2], k[3], -h)) / (2 * h);
        EXPECT_NEAR(slope, k[2] - k[0], 0.02f * (1 + std::fabs(k[2] - k[0])));
    }
    // Keys (1, 1, 1, 2): a0 = 1, a1 = -1, a2 = 0, a3 = 1, so 1 + t^2 (t - 1).
    EXPECT_FLOAT_EQ(cubicInterpolate(1, 1, 1, 2, 0.5f), 0.875f);
}

// In C++ the remainder takes the sign of the dividend: -6 % 5 is -1 and has to become 4. An exact
// multiple such as -5 must give 0 and not 5, and -11 shows that adding n once to the index itself
// is not enough.
TEST(VectorMath, WrapIndex) {
    const struct { int i, n, want; } cases[] = {
        {-1, 5, 4}, {7, 5, 2}, {0, 5, 0}, {4, 5, 4}, {5, 5, 0}, {-5, 5, 0}, {-6, 5, 4}, {-11, 5, 4}, {3, 1, 0}};
    for (const auto &c : cases) EXPECT_EQ(wrapIndex(c.i, c.n), c.want) << c.i << " mod " << c.n;
}
