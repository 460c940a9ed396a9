/*
 * Turns a node into text by its class: a Parameter gives one number, a Vector three labelled ones,
 * and other nodes their own tag description.
 */
#include "ValueText.h"

#include "DumpText.h"
#include "core/Quelcom.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vxtool {

std::string valueText(const vx::Quelcom& node) {
    if (auto* p = vx::as<vx::Parameter>(&node)) return formatReal(p->value(), true);
    if (auto* v = vx::as<vx::Vector>(&node))
        return "X=" + formatReal(v->xCoord(), true) + " Y=" + formatReal(v->yCoord(), true) + " Z=" +
               formatReal(v->zCoord(), true);
    return node.tagDescription();
}

}  // namespace vxtool
