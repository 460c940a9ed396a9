/*
 * Builds and combines 4x4 matrices whose element (row, col) sits at index col * 4 + row. Rotation,
 * look-at and perspective fill a temporary matrix and multiply it onto the right of this one, so
 * the transform called last acts on a vertex first; translate and scale write the same product
 * straight into the columns it changes. Where a value is rounded from double to float is part of
 * the result: moving a rounding can change the last bits and break equality with matrices read
 * back from the library.
 */
#include "render/FloatMatrix.h"

#include <cmath>

namespace vx {
namespace {

constexpr double kPi = 3.14159265358979323846;

// product := a * b, row by row: a row of a is read whole before that row of the product is
// written, so the product may be a.
void multiply4(float* product, const float* a, const float* b) noexcept {
    // Column-major lookup: A(1, 2) reads a[2 * 4 + 1], which is a[9].
    auto A = [a](int row, int col) { return a[col * 4 + row]; };
    auto B = [b](int row, int col) { return b[col * 4 + row]; };
    for (int i = 0; i < 4; ++i) {
        const float ai0 = A(i, 0), ai1 = A(i, 1), ai2 = A(i, 2), ai3 = A(i, 3);
        product[0 * 4 + i] = ai0 * B(0, 0) + ai1 * B(1, 0) + ai2 * B(2, 0) + ai3 * B(3, 0);
        product[1 * 4 + i] = ai0 * B(0, 1) + ai1 * B(1, 1) + ai2 * B(2, 1) + ai3 * B(3, 1);
        product[2 * 4 + i] = ai0 * B(0, 2) + ai1 * B(1, 2) + ai2 * B(2, 2) + ai3 * B(3, 2);
        product[3 * 4 + i] = ai0 * B(0, 3) + ai1 * B(1, 3) + ai2 * B(2, 3) + ai3 * B(3, 3);
    }
}

// The look-at helpers work in float, with the square root taken in double.
void normalize3(float v[3]) noexcept {
    // The squares are summed in float and only the root is taken in double. A zero vector is left
    // as it is, since dividing by r would turn it into NaN.
    const float r = float(std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
    if (r == 0.0f) return;
    v[0] /= r;
    v[1] /= r;
    v[2] /= r;
}

// out must not be a or b: its elements are written while the inputs are still being read.
void cross3(const float a[3], const float b[3], float out[3]) noexcept {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

FloatMatrix::FloatMatrix() noexcept : m_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

FloatMatrix FloatMatrix::fromDoubles(const double m[16]) noexcept {
    FloatMatrix r;
    for (int i = 0; i < 16; ++i) r.m_[i] = float(m[i]);
    return r;
}

FloatMatrix FloatMatrix::fromFloats(const float m[16]) noexcept {
    FloatMatrix r;
    for (int i = 0; i < 16; ++i) r.m_[i] = m[i];
    return r;
}

void FloatMatrix::toDoubles(double out[16]) const noexcept {
    for (int i = 0; i < 16; ++i) out[i] = double(m_[i]);
}

// b must be a different object from this one, because the rows of the product overwrite m_ while b
// is still being read.
void FloatMatrix::multiply(const FloatMatrix& b) noexcept { multiply4(m_.data(), m_.data(), b.m_.data()); }

void FloatMatrix::rotate(float angle, float x, float y, float z) noexcept {
    if (angle == 0.0f) return;
    // The angle is converted in double, rounded to float, and its sine and cosine taken in float.
    const float radians = float(angle * kPi / 180.0);
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    FloatMatrix r;
    auto M = [&r](int row, int col) -> float& { return r.m_[col * 4 + row]; };
    bool optimized = false;
    // Rotations about a coordinate axis are built directly, as the library does.
    if (x == 0.0f) {
        if (y == 0.0f) {
            if (z != 0.0f) {
                optimized = true;
                M(0, 0) = c;
                M(1, 1) = c;
                // Only the sign of the axis component counts here, so its length needs no
                // normalising: a negative z just reverses the turn. With 90 degrees about (0, 0,
                // 1), s is 1 and M(1, 0) = 1 carries the x axis onto y.
                M(0, 1) = z < 0.0f ? s : -s;
                M(1, 0) = z < 0.0f ? -s : s;
            }
        } else if (z == 0.0f) {
            optimized = true;
            M(0, 0) = c;
            M(2, 2) = c;
            M(0, 2) = y < 0.0f ? -s : s;
            M(2, 0) = y < 0.0f ? s : -s;
        }
    } else if (y == 0.0f && z == 0.0f) {
        optimized = true;
        M(1, 1) = c;
        M(2, 2) = c;
        M(1, 2) = x < 0.0f ? s : -s;
        M(2, 1) = x < 0.0f ? -s : s;
    }
    if (!optimized) {
        // An all-zero axis also arrives here, and this test returns before the divisions by mag.
        const float mag = std::sqrt(x * x + y * y + z * z);
        if (mag <= 1.0e-4f) return;
        x /= mag;
        y /= mag;
        z /= mag;
        const float xx = x * x, yy = y * y, zz = z * z;
        const float xy = x * y, yz = y * z, zx = z * x;
        const float xs = x * s, ys = y * s, zs = z * s;
        // The general axis-angle matrix. For 90 degrees about (1, 1, 0), x and y become 0.707, s
        // is 1 and c about 0, so M(0, 0) and M(0, 1) are 0.5, M(0, 2) is 0.707 and M(2, 0) is
        // -0.707.
        const float oneC = 1.0f - c;
        M(0, 0) = (oneC * xx) + c;
        M(0, 1) = (oneC * xy) - zs;
        M(0, 2) = (oneC * zx) + ys;
        M(1, 0) = (oneC * xy) + zs;
        M(1, 1) = (oneC * yy) + c;
        M(1, 2) = (oneC * yz) - xs;
        M(2, 0) = (oneC * zx) - ys;
        M(2, 1) = (oneC * yz) + xs;
        M(2, 2) = (oneC * zz) + c;
    }
    multiply(r);
}

void FloatMatrix::translate(float x, float y, float z) noexcept {
    float* m = m_.data();
    // Only the last column of the product differs from this matrix, and each line reads just its
    // own row, so updating in place is sound. On the identity, translate(2, 3, 4) sets m[12] to
    // m[14] to 2, 3, 4 and leaves m[15] at 1.
    m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
    m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
    m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
    m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
}

void FloatMatrix::scale(float x, float y, float z) noexcept {
    float* m = m_.data();
    for (int i = 0; i < 4; ++i) {
        m[i] *= x;
        m[4 + i] *= y;
        m[8 + i] *= z;
    }
}

void FloatMatrix::lookAt(double eyeX, double eyeY, double eyeZ, double centerX, double centerY, double centerZ,
                         double upX, double upY, double upZ) noexcept {
    // The differences are taken in double and rounded afterwards. With an eye at 100000000 and a
    // center at 100000001 this gives 1; rounding both to float first would give 0.
    float forward[3] = {float(centerX - eyeX), float(centerY - eyeY), float(centerZ - eyeZ)};
    float up[3] = {float(upX), float(upY), float(upZ)};
    float side[3];
    normalize3(forward);
    cross3(forward, up, side);
    normalize3(side);
    // Replaces the caller's up by one square to both side and forward; these are already of unit
    // length, so the result needs no normalising.
    cross3(side, forward, up);
    FloatMatrix v;
    // Rows: side, up, -forward.
    v.m_[0] = side[0];
    v.m_[4] = side[1];
    v.m_[8] = side[2];
    v.m_[1] = up[0];
    v.m_[5] = up[1];
    v.m_[9] = up[2];
    v.m_[2] = -forward[0];
    v.m_[6] = -forward[1];
    v.m_[10] = -forward[2];
    multiply(v);
    // Multiplied on last, so it acts first: the eye moves to the origin before the axes are
    // turned.
    translate(float(-eyeX), float(-eyeY), float(-eyeZ));
}

void FloatMatrix::perspective(double fovy, double aspect, double zNear, double zFar) noexcept {
    const double radians = fovy / 2 * kPi / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    double p[16] = {};
    // With fovy 90, aspect 2, zNear 1 and zFar 3, the cotangent is 1 and p[0] is 0.5, p[10] is -2
    // and p[14] is -3. A point at z = -1 then gets depth -1 / 1 = -1, and one at z = -3 gets 3 / 3
    // = 1.
    p[0] = cotangent / aspect;
    p[5] = cotangent;
    p[10] = -(zFar + zNear) / deltaZ;
    p[11] = -1;
    p[14] = -2 * zNear * zFar / deltaZ;
    multiplyDoubles(p);
}

}  // namespace vx
