/*
 * Calls staticClass() on the listed value classes, so that the registry holds them even when
 * nothing else has used them yet.
 */
#include "platform/Registration.h"

#include "platform/ArchivedObject.h"
#include "platform/Array.h"
#include "platform/AttributedString.h"
#include "platform/Class.h"
#include "platform/Color.h"
#include "platform/DataBlock.h"
#include "platform/Date.h"
#include "platform/Dictionary.h"
#include "platform/Font.h"
#include "platform/Null.h"
#include "platform/Number.h"
#include "platform/Set.h"
#include "platform/String.h"
#include "platform/URL.h"

namespace vx {

// The list runs in the initialiser of a function-local static, which C++ runs once: threads that
// call at the same time wait for it to finish, and an exception leaves it to be tried again by the
// next call. A class missing from the list is registered only when other code first calls its
// staticClass().
void registerPlatformClasses() {
    // Each staticClass() enters its class in the registry on first use; later calls find it made.
    static const bool done = [] {
        Object::staticClass();
        ArchivedObject::staticClass();
        String::staticClass();
        MutableString::staticClass();
        Value::staticClass();
        Number::staticClass();
        Array::staticClass();
        MutableArray::staticClass();
        Dictionary::staticClass();
        MutableDictionary::staticClass();
        Set::staticClass();
        MutableSet::staticClass();
        CountedSet::staticClass();
        DataBlock::staticClass();
        MutableDataBlock::staticClass();
        AttributedString::staticClass();
        MutableAttributedString::staticClass();
        URL::staticClass();
        Color::staticClass();
        Date::staticClass();
        Font::staticClass();
        Null::staticClass();
        return true;
    }();
    (void)done;
}

}  // namespace vx
