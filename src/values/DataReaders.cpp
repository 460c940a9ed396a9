// The typed readers of attribute dictionaries.
#include "platform/AttributedString.h"
#include "platform/Numbers.h"
#include "platform/String.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/VXText.h"

namespace vx {

// Any string answers true, whether or not its text is a number, so the answer tells the kind of
// object and not that the text was numeric.
bool Data::readFloatFromData(Object* object, float& out) {
    if (auto* p = as<Parameter>(object)) {
        out = p->value();
        return true;
    }
    if (auto* s = as<String>(object)) {
        out = s->floatValue();
        return true;
    }
    return false;
}

bool Data::readStringFromData(Object* object, Ref<String>& out) {
    if (auto* t = as<VXText>(object)) {
        out = t->value();
        return true;
    }
    if (auto* s = as<String>(object)) {
        // Hands out the same string object, not a copy.
        out = Ref<String>(s);
        return true;
    }
    if (auto* p = as<Parameter>(object)) {
        // Two decimals are kept: 2.5 becomes "2.50".
        out = str(formatC("%#3.2f", double(p->value())));
        return true;
    }
    return false;
}

// Plain strings and texts without a styled value are refused; callers wanting those use
// readStringFromData.
bool Data::readAttributedStringFromData(Object* object, Ref<AttributedString>& out) {
    auto* t = as<VXText>(object);
    if (!t || !t->attributedValue()) return false;
    out = Ref<AttributedString>(t->attributedValue());
    return true;
}

}  // namespace vx
