/*
 * Makes the classes of the values layer known at run time and hangs functions on some of them that
 * other code finds by name. A single guarded pass first touches the class objects, then adds the
 * "readFromData:" converters and the named queries. Each query casts its object without a check,
 * so it must run only on an instance of the class it was added to.
 */
#include "values/ValuesRegistration.h"

#include <mutex>

#include "core/NamedQuery.h"
#include "platform/Class.h"
#include "platform/String.h"
#include "values/Absolut.h"
#include "values/Coord.h"
#include "values/Cross.h"
#include "values/Data.h"
#include "values/Follow.h"
#include "values/Function.h"
#include "values/Linear.h"
#include "values/Parameter.h"
#include "values/PointOp.h"
#include "values/Polar.h"
#include "values/Tri.h"
#include "values/VXText.h"
#include "values/Vector.h"

namespace vx {

void registerValueClasses() {
    // Callers arriving together wait here until the first has finished, so none goes on with half
    // the entries made.
    static std::once_flag once;
    std::call_once(once, [] {
        Parameter::staticClass();
        Vector::staticClass();
        Data::staticClass();
        VXText::staticClass();
        Linear::staticClass();
        Absolut::staticClass();
        Coord::staticClass();
        Function::staticClass();
        Tri::staticClass();
        PointOp::staticClass();
        Polar::staticClass();
        Cross::staticClass();
        Follow::staticClass();

        // The conversions of pasted and dragged objects, found by class.
        using Reader = Ref<Quelcom>(Object*);
        // The lambda widens the class's own Ref to Ref<Quelcom>, so one function type fits every
        // converter. An object of the wrong kind gives none, as Vector's reader does.
        Parameter::staticClass().addMethod<Reader>("readFromData:", [](Object* o) { return Ref<Quelcom>(Parameter::readFromData(o)); });
        Vector::staticClass().addMethod<Reader>("readFromData:", [](Object* o) { return Ref<Quelcom>(Vector::readFromData(o)); });
        Data::staticClass().addMethod<Reader>("readFromData:", [](Object* o) { return Ref<Quelcom>(Data::readFromData(o)); });
        VXText::staticClass().addMethod<Reader>("readFromData:", [](Object* o) { return Ref<Quelcom>(VXText::readFromData(o)); });

        // queryCOUNT: the number of first-level entries.
        addQuery(Data::staticClass(), "COUNT",
                 [](Object& o) { return float(static_cast<Data&>(o).count()); });
        // queryPARAMETRIC: the curve parameter of the point last found.
        addQuery(Follow::staticClass(), "PARAMETRIC",
                 [](Object& o) { return static_cast<Follow&>(o).parametric(); });
        // queryNUMERIC: the text's float value.
        addQuery(VXText::staticClass(), "NUMERIC",
                 [](Object& o) { return static_cast<VXText&>(o).value()->floatValue(); });
    });
}

}  // namespace vx
