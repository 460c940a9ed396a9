/*
 * Implements an ordered list of owned objects, fixed in Array and editable in MutableArray. No
 * element is ever null: the constructor, the decoder and the editing methods that take an object
 * check for it, so the other methods use elements without a test. Copies share the elements and
 * duplicate only the list.
 */
#include "platform/Array.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Class.h"
#include "platform/ElementDecoding.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "platform/ValueDescription.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(Array, "NSArray", Object, 0)
VX_DEFINE_CLASS_NAMED(MutableArray, "NSMutableArray", Array, 0)

namespace {
// Passes the reference through, so a check can stand inside the expression that stores it; the
// throw then comes before the list changes.
Ref<Object> required(Ref<Object> o) {
    if (!o) throw std::invalid_argument("a list cannot hold none");
    return o;
}
}  // namespace

Array::Array(std::vector<Ref<Object>> objects) : items_(std::move(objects)) {
    for (const auto& o : items_) required(o);
}

Object* Array::objectAtIndex(size_t index) const {
    if (index >= items_.size()) throw std::out_of_range("index " + std::to_string(index) + " beyond the list");
    return items_[index].get();
}

// Finds the first equal element, which may be another object than the one given;
// indexOfObjectIdenticalTo() compares addresses instead.
size_t Array::indexOfObject(const Object* object) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (vx::isEqual(items_[i].get(), object)) return i;
    return npos;
}

size_t Array::indexOfObjectIdenticalTo(const Object* object) const noexcept {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == object) return i;
    return npos;
}

// The count goes first because initWithCoder() reads it to know how many objects follow.
void Array::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeInt(static_cast<int32_t>(items_.size()));
    for (const auto& o : items_) coder.encodeObject(o.get());
}

void Array::initWithCoder(TypedUnarchiver& coder) {
    size_t at = coder.offset();
    // "i" group (1 byte type + 1 byte value at least) per element: "@" type string and object.
    const size_t n = checkedElementCount(coder, coder.decodeInt(), 2, at);
    items_.clear();
    // Bounded by the data (the count was checked against what remains) and capped.
    items_.reserve(std::min<size_t>(n, 4096));
    for (size_t i = 0; i < n; ++i) {
        // Taken before the object is read, so the check is given the place where this element
        // begins.
        at = coder.offset();
        Ref<Object> o = coder.decodeObject();
        checkedElement(coder, o, at);
        items_.push_back(std::move(o));
    }
}

bool Array::isEqual(const Object& other) const {
    if (this == &other) return true;
    // A MutableArray passes this cast too, so an editable and a fixed list with equal elements in
    // the same order are equal.
    const auto* a = as<Array>(&other);
    if (!a || a->items_.size() != items_.size()) return false;
    for (size_t i = 0; i < items_.size(); ++i)
        if (!vx::isEqual(items_[i].get(), a->items_[i].get())) return false;
    return true;
}

std::string Array::description() const { return describeIndented(this, 0); }

Ref<Object> Array::copy() const {
    // Only an exact Array may answer itself. A MutableArray can be edited later, so its copy is a
    // new plain Array that those edits do not reach.
    if (isMemberOf(Array::staticClass())) return Ref<Object>(const_cast<Array*>(this));
    return make<Array>(items_);
}

Ref<MutableArray> Array::mutableCopy() const { return make<MutableArray>(items_); }

void MutableArray::addObject(Ref<Object> object) { items_.push_back(required(std::move(object))); }

void MutableArray::insertObject(Ref<Object> object, size_t index) {
    // An index equal to the size is allowed and appends, unlike in the replacing and removing
    // methods.
    if (index > items_.size()) throw std::out_of_range("insertion index beyond the list");
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), required(std::move(object)));
}

void MutableArray::replaceObjectAtIndex(size_t index, Ref<Object> object) {
    if (index >= items_.size()) throw std::out_of_range("index beyond the list");
    items_[index] = required(std::move(object));
}

void MutableArray::removeObjectAtIndex(size_t index) {
    if (index >= items_.size()) throw std::out_of_range("index beyond the list");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void MutableArray::removeLastObject() {
    if (items_.empty()) throw std::out_of_range("removing from an empty list");
    items_.pop_back();
}

void MutableArray::removeObject(const Object* object) {
    // Keeps the object alive while equal elements (perhaps its last owners) go.
    const Ref<Object> keep(const_cast<Object*>(object));
    std::erase_if(items_, [&](const Ref<Object>& o) { return vx::isEqual(o.get(), object); });
}

void MutableArray::removeObjectIdenticalTo(const Object* object) {
    // Only addresses are compared, so the object need not be kept alive while its entries go.
    std::erase_if(items_, [&](const Ref<Object>& o) { return o.get() == object; });
}

void MutableArray::addObjectsFromArray(const Array& other) {
    // Copy first: `other` may be this list.
    std::vector<Ref<Object>> add = other.objects();
    // No null check is needed, as the elements come from a list that already keeps that rule.
    items_.insert(items_.end(), add.begin(), add.end());
}

}  // namespace vx
