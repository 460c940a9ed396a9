#pragma once
// Ordered lists of objects. Archived as "i" count, then one "@" group per element; the class
// written (NSArray or NSMutableArray) follows mutability.
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/Object.h"

namespace vx {

class MutableArray;

class Array : public Object {
    VX_OBJECT(Array)
public:
    Array() = default;
    // Elements must not be none.
    explicit Array(std::vector<Ref<Object>> objects);
    Array(std::initializer_list<Ref<Object>> objects) : Array(std::vector<Ref<Object>>(objects)) {}

    size_t count() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    // The element at `index`; throws std::out_of_range past the end.
    Object* objectAtIndex(size_t index) const;
    // The element at `index`, or none when the index is not below the count.
    Object* objertAtIndex(size_t index) const noexcept { return index < items_.size() ? items_[index].get() : nullptr; }
    Object* firstObject() const noexcept { return items_.empty() ? nullptr : items_.front().get(); }
    Object* lastObject() const noexcept { return items_.empty() ? nullptr : items_.back().get(); }
    const std::vector<Ref<Object>>& objects() const noexcept { return items_; }
    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

    static constexpr size_t npos = static_cast<size_t>(-1);
    // First index of an element equal to (or identical to) `object`, or npos.
    size_t indexOfObject(const Object* object) const;
    size_t indexOfObjectIdenticalTo(const Object* object) const noexcept;
    bool containsObject(const Object* object) const { return indexOfObject(object) != npos; }

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    // The count: elements may change while the list is a key, so they cannot take part.
    size_t hash() const noexcept override { return items_.size(); }
    std::string description() const override;
    // An immutable list (the receiver itself when it is one); the elements are shared.
    Ref<Object> copy() const override;
    Ref<MutableArray> mutableCopy() const;

protected:
    std::vector<Ref<Object>> items_;
};

class MutableArray : public Array {
    VX_OBJECT(MutableArray)
public:
    MutableArray() = default;
    explicit MutableArray(std::vector<Ref<Object>> objects) : Array(std::move(objects)) {}
    MutableArray(std::initializer_list<Ref<Object>> objects) : Array(objects) {}

    // Each throws std::invalid_argument for a none object and std::out_of_range for a bad index.
    void addObject(Ref<Object> object);
    void insertObject(Ref<Object> object, size_t index);
    void replaceObjectAtIndex(size_t index, Ref<Object> object);
    void removeObjectAtIndex(size_t index);
    void removeLastObject();
    // Removes every element equal to `object` (or identical to it).
    void removeObject(const Object* object);
    void removeObjectIdenticalTo(const Object* object);
    void removeAllObjects() noexcept { items_.clear(); }
    void addObjectsFromArray(const Array& other);
    void setArray(const Array& other) { items_ = other.objects(); }
};

}  // namespace vx
