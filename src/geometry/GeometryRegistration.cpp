/*
 * Makes the geometry classes known by calling staticClass on each, and attaches the readers and
 * queries that are looked up by name. It also registers the image classes and installs the image
 * access for textures. The work runs under call_once: a second call does nothing, and a thread
 * arriving meanwhile waits until the first has finished.
 */
#include "geometry/GeometryRegistration.h"

#include <mutex>

#include "core/NamedQuery.h"
#include "geometry/BezierCurve.h"
#include "geometry/CTesselate.h"
#include "geometry/Contour.h"
#include "geometry/Fan.h"
#include "geometry/ImageTextureAccess.h"
#include "geometry/Join.h"
#include "geometry/MergeContour.h"
#include "geometry/Reverse.h"
#include "geometry/Sphere.h"
#include "geometry/Subdivide.h"
#include "geometry/Surface.h"
#include "geometry/VXImage.h"
#include "platform/Class.h"

namespace vx {

void registerGeometryClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        Contour::staticClass();
        using Reader = Ref<Quelcom>(Object*);
        // The lambda converts Ref<Contour> to the Ref<Quelcom> that the Reader signature asks for.
        Contour::staticClass().addMethod<Reader>("readFromData:", [](Object* o) { return Ref<Quelcom>(Contour::readFromData(o)); });
        // queryCOUNT: the number of points; queryLENGTH: the length.
        addQuery(Contour::staticClass(), "COUNT", [](Object& o) { return float(static_cast<Contour&>(o).segment()); });
        // The cast is unchecked: it relies on the query being run on contours only, as it is
        // entered on their class.
        addQuery(Contour::staticClass(), "LENGTH", [](Object& o) { return static_cast<Contour&>(o).length(); });
        Reverse::staticClass();
        registerImageClasses();
        VXImage::staticClass().addMethod<Reader>("readFromData:", [](Object* o) { return VXImage::readFromData(o); });
        installImageTextureAccess();
        BezierCurve::staticClass();
        CTesselate::staticClass();
        Tesselate::staticClass();
        Fan::staticClass();
        Join::staticClass();
        MergeContour::staticClass();
        Sphere::staticClass();
        Subdivide::staticClass();
        Surface::staticClass();
        Surface::staticClass().addMethod<Reader>("readFromData:", [](Object* o) { return Ref<Quelcom>(Surface::readFromData(o)); });
    });
}

}  // namespace vx
