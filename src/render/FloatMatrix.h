#pragma once
// A 4x4 column-major matrix in float, transformed the way the fixed-function matrix stack of
// the OpenGL library computes (rotation, translation, scale, look-at and perspective in float,
// products in the same order of operations), so that matrices computed here equal those the
// library would hold and read back.
#include <array>

namespace vx {

class FloatMatrix {
public:
    FloatMatrix() noexcept;  // the identity
    static FloatMatrix identity() noexcept { return {}; }
    // Each element rounded to float, as a matrix loaded or multiplied from doubles is.
    static FloatMatrix fromDoubles(const double m[16]) noexcept;
    static FloatMatrix fromFloats(const float m[16]) noexcept;

    const float* data() const noexcept { return m_.data(); }
    float operator[](int i) const noexcept { return m_[i]; }
    float& operator[](int i) noexcept { return m_[i]; }
    void toDoubles(double out[16]) const noexcept;

    // this := this * b.
    void multiply(const FloatMatrix& b) noexcept;
    void multiplyDoubles(const double b[16]) noexcept { multiply(fromDoubles(b)); }
    // Angle in degrees about the axis (x, y, z); an angle of 0 or an axis shorter than 1e-4
    // leaves the matrix as it is.
    void rotate(float angle, float x, float y, float z) noexcept;
    void rotate(const float angleAxis[4]) noexcept { rotate(angleAxis[0], angleAxis[1], angleAxis[2], angleAxis[3]); }
    void translate(float x, float y, float z) noexcept;
    void scale(float x, float y, float z) noexcept;
    // The viewing transform looking from eye to center with up as the upward direction, computed
    // in float as the utility library does, multiplied onto this.
    void lookAt(double eyeX, double eyeY, double eyeZ, double centerX, double centerY, double centerZ,
                double upX, double upY, double upZ) noexcept;
    // The perspective projection of the utility library (fovy in degrees), multiplied onto this;
    // nothing when the depth range, the angle's sine or the aspect is 0.
    void perspective(double fovy, double aspect, double zNear, double zFar) noexcept;

    friend bool operator==(const FloatMatrix&, const FloatMatrix&) = default;

private:
    std::array<float, 16> m_;
};

}  // namespace vx
