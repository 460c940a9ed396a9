#pragma once
// Dictionaries: keys compared with isEqual and hash, iterated in insertion order (which for a
// dictionary read from an archive is the file's order, so it writes back the same). Archived as
// "i" count, then one "@" key group and one "@" value group per entry.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Object.h"
#include "platform/OrderedObjectMap.h"

namespace vx {

class Array;
class MutableDictionary;

class Dictionary : public Object {
    VX_OBJECT(Dictionary)
public:
    using Entry = OrderedObjectMap<Ref<Object>>::Entry;

    Dictionary() = default;
    // A dictionary (mutable or not) holding these keys and values as given, not copied, in order,
    // as an archive reads one.
    static Ref<Dictionary> madeOfEntries(bool mutableForm, std::vector<std::pair<Ref<Object>, Ref<Object>>> entries);
    // Entries in order; a later equal key replaces the value of the earlier one in its place.
    Dictionary(std::initializer_list<std::pair<Ref<Object>, Ref<Object>>> entries);

    size_t count() const noexcept { return map_.size(); }
    bool empty() const noexcept { return map_.empty(); }
    Object* objectForKey(const Object* key) const;
    // Looks a string key up by its text without making a string.
    Object* objectForKey(std::string_view stringKey) const;
    const std::vector<Entry>& entries() const noexcept { return map_.entries(); }
    Object* keyAt(size_t i) const { return map_[i].key.get(); }
    Object* valueAt(size_t i) const { return map_[i].value.get(); }
    auto begin() const noexcept { return map_.entries().begin(); }
    auto end() const noexcept { return map_.entries().end(); }
    Ref<Array> allKeys() const;
    Ref<Array> allValues() const;

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override { return map_.size(); }
    std::string description() const override;
    // An immutable dictionary (the receiver itself when it is one); keys and values are shared.
    Ref<Object> copy() const override;
    Ref<MutableDictionary> mutableCopy() const;

protected:
    // Sets the value of `key` (kept as given, not copied); appends when the key is new.
    void put(Ref<Object> key, Ref<Object> value);
    size_t findString(std::string_view text) const;

    OrderedObjectMap<Ref<Object>> map_;
};

class MutableDictionary : public Dictionary {
    VX_OBJECT(MutableDictionary)
public:
    MutableDictionary() = default;
    MutableDictionary(std::initializer_list<std::pair<Ref<Object>, Ref<Object>>> entries) : Dictionary(entries) {}

    // The key is copied (a mutable key changed later must not move its entry); an existing
    // entry keeps its place and its key. Throws std::invalid_argument for none.
    void setObject(Ref<Object> value, const Object* key);
    void setObject(Ref<Object> value, std::string_view stringKey);
    void removeObjectForKey(const Object* key);
    void removeObjectForKey(std::string_view stringKey);
    void removeAllObjects() noexcept { map_.clear(); }
    void addEntriesFromDictionary(const Dictionary& other);
    void setDictionary(const Dictionary& other);
};

}  // namespace vx
