#pragma once
// Planar outlines through the GLU polygon tessellator. Each row of the point table holds a
// contour (or one row a container of contours); the tessellator's callbacks write a compact token
// table, read afterwards to build the result. CTesselate gives the outline of the region the
// contours enclose under the winding rule chosen by the flavor, as one closed contour (the first
// boundary loop); Tesselate (below) fills the region with triangles.
//
// The tables are fixed: 15000 token entries, 3000 combined vertices, 7499 input points per
// polygon. Beyond them the tessellation is refused with a logged message, never overrun.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "collections/Barycenter.h"
#include "core/Vec3f.h"
#include "geometry/RankedArrivals.h"
#include "geometry/SurfaceGenerator.h"
#include "platform/ReferenceStock.h"

struct GLUtesselator;

namespace vx {

class Contour;
class Surface;
class Vector;

class CTesselate : public Barycenter {
    VX_OBJECT(CTesselate)
public:
    // The token stream.
    static constexpr int16_t kFan = 0, kStrip = 1, kTriangles = 2, kCombined = 3, kError = 4, kEnd = 5, kVertex = 6,
                             kLineLoop = 7;
    // The source of a combined vertex.
    static constexpr int16_t kCombinedSource = 9999;
    static constexpr uint32_t kSeqLimit = 14999;
    static constexpr uint32_t kCombinedLimit = 3000;
    static constexpr size_t kPairLimit = 7500;

    struct Table {
        uint32_t index = 0;
        uint32_t vIndex = 0;
        std::array<float, 9003> interCoords{};
        std::array<int16_t, 15003> seq{};
    };

    CTesselate();
    ~CTesselate() override;
    void initClass() override;
    const Class& expectedResult() const override;

    // Hands the outlines to the tessellator, which fills the table; false when the first row has
    // no point, on a coordinate that is not a number or when a table would overflow (logged).
    bool sendDataToTesselator();
    const Table& table() const noexcept { return *table_; }
    // The first loop of the table, closed: 2; 1 when not computable.
    uint32_t performOperation() override;

    // The table's archive, the couples again (they replace the first), the flavor.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

protected:
    // The point of a vertex token: a new vector at a combined vertex, else the source's own point
    // (read from the sources as they were handed over, in the same computation).
    Ref<Vector> pointOf(int16_t source, int16_t index) const;
    // Its coordinates only; false when the token names no point.
    bool coordsOf(int16_t source, int16_t index, Vec3f& out) const noexcept;
    Contour* source(size_t s) const;
    Contour* handedSource(int16_t s) const noexcept;
    // Once the table is read: the sources are the rows' to keep, not this operation's.
    void forgetSources() noexcept { sources_.clear(); }
    size_t sourceCount() const;

    Ref<Vector> normal_;
    bool boundary_ = true;
    std::unique_ptr<Table> table_;

private:
    GLUtesselator* tess_ = nullptr;
    // The vertices handed over and their (source, index) pairs, alive until the polygon ends.
    std::vector<double> coords_;
    std::vector<int16_t> pairs_;
    // The contour of each source index, found once per computation.
    std::vector<Contour*> sources_;
};

// Fills the region of the outlines with triangles: a surface in the plane z = 0 whose parameters
// are the points' x and y, every normal (0, 0, 1), one vector shared by all the corners. The
// operation generates its surface. A computation makes the previous one's triangles and points
// again where nothing else holds them (a document remade at every change would otherwise free
// and make them all each time), and ranks the triangles once they are all made.
class Tesselate : public CTesselate, public SurfaceGenerator {
    VX_OBJECT(Tesselate)
public:
    static constexpr const char* kAttributes = "Attributes";

    Tesselate();
    ~Tesselate() override;
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    const Class& expectedResult() const override;
    // The table's definition, + 256 when "Attributes" is no dictionary value.
    void updateDefinition() override;
    // Every primitive of the table as triangles of the surface: 2; 1 when not computable.
    uint32_t performOperation() override;

    Ref<Vector> pointAt(float u, float v) override;
    Ref<Vector> normalAt(float u, float v) override;
    Ref<Vector> shareNormal(Vector* normal) override;

    void initWithCoder(TypedUnarchiver& coder) override;

private:
    // The triangles of a computation in the order they were made, and their ranking.
    std::vector<Ref<Surface>> made_;
    RankedArrivals arrivals_;
    // The previous computation's triangles and points, made again in this one; the thread that
    // computes meanwhile (only its own calls take a spare point: another caller of pointAt, such
    // as a copy of the surface being refined, makes a new one).
    std::vector<Ref<Surface>> spare_;
    size_t spareAt_ = 0;
    std::vector<Ref<Vector>> sparePoints_;
    size_t pointAt_ = 0;
    // The references of the shared normal that the corners hold, taken back from the previous
    // triangles and handed to the new ones during a computation.
    ReferenceStock<Vector> normals_;
    double born_ = 0.0;  // the date of birth of what a computation makes again
    std::vector<Ref<Surface>> ordered_;
    bool filling() const noexcept { return filling_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    std::atomic<std::thread::id> filling_{};
};

}  // namespace vx
