/*
 * Decides what may be built from single-node data, with one list for the node itself and another
 * for the values inside it. mayMake compares the class a header names with a fixed table, while
 * keepToPlainValues puts a filter on the unarchiver that accepts built-in platform values and
 * those registered through addPlainValueClass. The registered classes are shared by the whole
 * process under one mutex. A reader sets the filter before its first decode, as
 * Quelcom::initFromData does, and asks mayMake before it creates the node.
 */
#include "core/SingleNodeData.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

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
#include "platform/TypedUnarchiver.h"

namespace vx::singleNodeData {

namespace {

// The value classes with an explicit form. Classes of layers not built are simply not found.
constexpr std::array<std::string_view, 10> kNodeClasses = {
    "Quelcom", "Parameter", "Vector", "Data", "VXText", "Container", "Contour", "Surface", "Fan", "VXImage",
};

// Value classes of higher layers (a bitmap, a picture) that such data may hold, added at start-up.
std::mutex& extraMutex() {
    // Built on first use, so registration during static initialisation already finds it.
    static std::mutex m;
    return m;
}
// Callers hold extraMutex for as long as they use the returned reference.
std::vector<const Class*>& extraPlainValues() {
    static std::vector<const Class*> classes;
    return classes;
}

bool isExtraPlainValue(const Class* c) {
    std::lock_guard lock(extraMutex());
    const auto& extra = extraPlainValues();
    return std::find(extra.begin(), extra.end(), c) != extra.end();
}

bool isPlainValue(const Class* c) {
    if (!c) return false;
    // Classes match by identity, so a subclass passes only if listed itself, which is why the
    // mutable variants appear beside their bases.
    static const std::array<const Class*, 19> plain = {
        &String::staticClass(),     &MutableString::staticClass(),     &Value::staticClass(),
        &Number::staticClass(),     &Array::staticClass(),             &MutableArray::staticClass(),
        &Dictionary::staticClass(), &MutableDictionary::staticClass(), &Set::staticClass(),
        &MutableSet::staticClass(), &CountedSet::staticClass(),        &DataBlock::staticClass(),
        &MutableDataBlock::staticClass(), &AttributedString::staticClass(),
        &MutableAttributedString::staticClass(), &Color::staticClass(), &Font::staticClass(),
        &Date::staticClass(),       &Null::staticClass(),
    };
    // The lock is taken only when the built-in list has no match.
    return std::find(plain.begin(), plain.end(), c) != plain.end() || isExtraPlainValue(c);
}

}  // namespace

std::span<const std::string_view> nodeClassNames() { return kNodeClasses; }

bool mayMake(const Class& nodeClass) {
    return nodeClass.canCreate() &&
           std::find(kNodeClasses.begin(), kNodeClasses.end(), nodeClass.name()) != kNodeClasses.end();
}

void addPlainValueClass(const Class& valueClass) {
    std::lock_guard lock(extraMutex());
    auto& extra = extraPlainValues();
    // Search and insertion share one lock, so registering a class twice, even from two threads,
    // leaves one entry.
    if (std::find(extra.begin(), extra.end(), &valueClass) == extra.end()) extra.push_back(&valueClass);
}

void keepToPlainValues(TypedUnarchiver& coder) {
    // The filter consults the registered list at each call, so a class added later also counts for
    // readers already set up.
    coder.setClassFilter([](const Class* c, std::string_view) { return isPlainValue(c); });
}

}  // namespace vx::singleNodeData
