#pragma once
// The polyline value: an ordered list of points. The points are shared nodes (tessellations,
// curves and merges hand the same Vector objects on), kept by reference, never copied unless
// asked. A contour is sampled by curve parameter (one unit per segment, wrapping around), by arc
// length and by abscissa, and draws itself as a line strip.
#include <cstdint>
#include <vector>

#include "core/Quelcom.h"
#include "values/Track.h"

namespace vx {

class Vector;

class Contour : public Quelcom, public Track {
    VX_OBJECT(Contour)
public:
    Contour() = default;

    // The number of points.
    uint32_t segment() const noexcept { return uint32_t(vertex_.size()); }
    // Point i, or none out of range.
    Vector* vertex(int64_t i) const noexcept;
    // The last point, or none for an empty contour.
    Vector* lastVertex() const noexcept;
    const std::vector<Ref<Vector>>& vertices() const noexcept { return vertex_; }
    // Appends the point itself, then grows the bounding sphere by it.
    void addVertex(Vector* point);
    // Appends the point itself, leaving the bounding sphere.
    void plainAddVertex(Vector* point);
    // Copies of the points in place of the list.
    void setVertices(const std::vector<Ref<Vector>>& points);
    // No points, no bounding sphere.
    void reset();
    bool closed() const noexcept { return closed_; }
    void setClosed(bool c) noexcept { closed_ = c; }

    // Sum of the distances between consecutive points (the closing segment never counts).
    float length() const;
    Ref<Vector> pointInContourWithT(float t) const override;
    Ref<Vector> pointInContourWithM(float m) const override;
    Ref<Vector> pointInContourWithX(float x) const override;

    // A line strip, each point with its (x, y) as texture coordinates, unlit unless the renderer
    // state asks lines to be lit; under the picking name 0. An alias draws what it stands for.
    void draw() override;
    Quelcom* exploreStack(std::span<const uint32_t> names, uint32_t depth) override { return this; }
    // Picked after points, before surfaces.
    uint32_t pickingPriority() const override { return 2; }

    // "%d segments".
    std::string tagDescription() const override;
    // The same points shared, the same closing flag and properties.
    Ref<Object> copy() const override;
    // Copies of the points, added one by one so that the bounding sphere is computed.
    Ref<Quelcom> deepCopy() const override;
    static Ref<Contour> readFromData(Object* object);

    // The explicit value: "I" count, "c" closed, then each point's three "f". An archive of
    // version 0 holds the points as one list object instead.
    void encodeExplicitlyWithCoder(TypedArchiver& coder) const override;
    void decodeExplicitlyWithCoder(TypedUnarchiver& coder) override;
    void initExplicitlyWithCoder(TypedUnarchiver& coder) override;
    void dropHeldNodes() override;

private:
    void readExplicit(TypedUnarchiver& coder, int32_t version);

    std::vector<Ref<Vector>> vertex_;
    bool closed_ = false;
};

}  // namespace vx
