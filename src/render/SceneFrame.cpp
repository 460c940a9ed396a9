/*
 * Builds an orthonormal frame from a contour and derives the view size, camera eyes and outline
 * from it. sceneFrameFrom comes first: it orthogonalises two edges, then measures the extents of
 * all vertices along the resulting axes. The other functions take its SceneFrame as given and rely
 * on u and w being unit and perpendicular.
 */
#include "render/SceneFrame.h"

#include <cmath>

namespace vx {
namespace {

Vec3f operator-(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f operator+(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f operator*(const Vec3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vec3f& a) { return std::sqrt(dot(a, a)); }
// As vectors normalise: refused when the length is not above 0.0001.
bool normalize(Vec3f& a) {
    const float l = length(a);
    // Written as a negated comparison so that a NaN length is refused too; a refused vector is
    // left unchanged.
    if (!(std::fabs(double(l)) > 0.0001)) return false;
    a = {a.x / l, a.y / l, a.z / l};
    return true;
}

}  // namespace

std::array<Vec3f, 4> SceneFrame::corners() const {
    const Vec3f halfU = u * (width / 2), halfW = w * (height / 2);
    // For a 4 x 2 frame the offsets from the centre along (u, w) are (-2, 1), (2, 1), (-2, -1) and
    // (2, -1).
    return {centre - halfU + halfW, centre + halfU + halfW, centre - halfU - halfW, centre + halfU - halfW};
}

std::optional<SceneFrame> sceneFrameFrom(std::span<const Vec3f> v, bool landscape) {
    const size_t l = landscape ? 1 : 0;
    if (v.size() < l + 3) return std::nullopt;
    SceneFrame f;
    f.u = v[l + 1] - v[l];
    if (!normalize(f.u)) return std::nullopt;
    f.w = v[l + 2] - v[l];
    // Removes the part of the second edge that lies along u: with u = (1, 0, 0), the edge (3, 4,
    // 0) becomes (0, 4, 0), then (0, 1, 0) once normalised.
    f.w = f.w - f.u * dot(f.u, f.w);
    if (!normalize(f.w)) return std::nullopt;
    // Offsets are measured from v[0], in landscape too, so zero belongs to both ranges and is a
    // valid start. If u runs from -1 to 3, the width is 4 and the centre lies 1 along u from v[0].
    float umin = 0, umax = 0, wmin = 0, wmax = 0;
    for (const Vec3f& p : v) {
        const Vec3f e = p - v[0];
        const float a = dot(e, f.u), b = dot(e, f.w);
        umin = std::min(umin, a);
        umax = std::max(umax, a);
        wmin = std::min(wmin, b);
        wmax = std::max(wmax, b);
    }
    f.width = umax - umin;
    f.height = wmax - wmin;
    f.centre = v[0] + f.u * ((umax + umin) / 2) + f.w * ((wmin + wmax) / 2);
    f.normal = cross(f.u, f.w);
    return f;
}

bool SceneViewSize::fits(int maxWidth, int maxHeight) const noexcept {
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0 && width <= maxWidth &&
           height <= maxHeight;
}

SceneViewSize sceneViewSize(float scale, const SceneFrame& frame) {
    // A scale of 800 on a 4 x 3 frame gives 800 x 600.
    return {std::round(double(scale)), std::round(double(scale * frame.height / frame.width))};
}

bool isPerspectiveAngle(float angle) noexcept { return std::tan(double(angle)) > 0; }

SceneEye perspectiveEye(const SceneFrame& frame, float angle, bool mirror) {
    Vec3f n = mirror ? frame.normal * -1.0f : frame.normal;
    // At this distance the frame's height exactly fills the angle: a height of 2 seen at 60
    // degrees gives 1 / tan(30 degrees), about 1.73.
    const float d = (frame.height / 2) / float(std::tan(double(angle / 2)));
    normalize(n);
    return {frame.centre + n * d, frame.centre, frame.w, d};
}

SceneEye orthographicEye(const SceneFrame& frame, bool mirror) {
    const Vec3f n = mirror ? frame.normal * -1.0f : frame.normal;
    return {frame.centre, frame.centre - n, frame.w, 0.0f};
}

std::vector<Vec3f> perspectiveOutline(const SceneFrame& frame, const Vec3f& eye, float farFactor) {
    const std::array<Vec3f, 4> c = frame.corners();
    std::vector<Vec3f> out(c.begin(), c.end());
    // Each far corner stays on the ray from the eye through its near corner, so a corner 2 away
    // with a factor of 5 lands 10 away.
    for (int i : {2, 3, 0, 1}) out.push_back(eye + (c[i] - eye) * farFactor);
    out.push_back(eye);
    return out;
}

}  // namespace vx
