#pragma once
// Sets and counted sets, insertion-ordered, members compared with isEqual and hash. A counted set
// is a small flat map of member -> count. Archived as "I" count, then one "@" group per member; a
// counted set adds an "I" count group after each member (see CountedSet).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/Object.h"
#include "platform/OrderedObjectMap.h"

namespace vx {

class Array;
class MutableSet;

class Set : public Object {
    VX_OBJECT(Set)
public:
    using Entry = OrderedObjectMap<uint32_t>::Entry;  // member and its count (1 in plain sets)

    Set() = default;
    Set(std::initializer_list<Ref<Object>> members);
    // A set (0), mutable set (1) or counted set (2) of these distinct members with their counts,
    // in order, as an archive reads one.
    static Ref<Set> madeOfEntries(int form, std::vector<std::pair<Ref<Object>, uint32_t>> entries);

    // Number of distinct members.
    size_t count() const noexcept { return map_.size(); }
    bool empty() const noexcept { return map_.empty(); }
    bool containsObject(const Object* object) const { return member(object) != nullptr; }
    // The member equal to `object`, or none.
    Object* member(const Object* object) const;
    Object* anyObject() const noexcept { return map_.empty() ? nullptr : map_[0].key.get(); }
    Object* objectAt(size_t i) const { return map_[i].key.get(); }
    const std::vector<Entry>& entries() const noexcept { return map_.entries(); }
    std::vector<Ref<Object>> allObjects() const;
    bool isSubsetOfSet(const Set& other) const;
    bool intersectsSet(const Set& other) const;

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    // Same members (counted sets also compare their counts).
    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override { return map_.size(); }
    std::string description() const override;
    Ref<Object> copy() const override;
    Ref<MutableSet> mutableCopy() const;

protected:
    // Adds `n` to the member's count, appending it when new.
    void addCounted(Ref<Object> object, uint32_t n);

    OrderedObjectMap<uint32_t> map_;
};

class MutableSet : public Set {
    VX_OBJECT(MutableSet)
public:
    MutableSet() = default;
    MutableSet(std::initializer_list<Ref<Object>> members) : Set(members) {}

    // Adding a member already present changes nothing (a counted set counts it once more).
    // Throws std::invalid_argument for none.
    virtual void addObject(Ref<Object> object);
    // Removes the member (a counted set lowers its count, removing it at zero).
    virtual void removeObject(const Object* object);
    void removeAllObjects() noexcept { map_.clear(); }
    void unionSet(const Set& other);
    void minusSet(const Set& other);
    void intersectSet(const Set& other);
};

class CountedSet : public MutableSet {
    VX_OBJECT(CountedSet)
public:
    CountedSet() = default;
    CountedSet(std::initializer_list<Ref<Object>> members);

    void addObject(Ref<Object> object) override;
    // Adds it `count` times at once (none when count is 0).
    void addObject(Ref<Object> object, uint32_t count);
    void removeObject(const Object* object) override;
    // How many times `object` was added (0 when it is not a member).
    uint32_t countForObject(const Object* object) const;

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    std::string description() const override;
    Ref<Object> copy() const override;  // counted sets have no immutable form: an independent copy
};

}  // namespace vx
