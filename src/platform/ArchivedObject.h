#pragma once
// An object read from an archive without a runtime class of its own: it keeps the class chain and
// the groups exactly as archived and writes them back unchanged. Readers make one for classes the
// runtime does not have, and for every object when reading generically (the dump tool).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/TypedValue.h"

namespace vx {

class ArchivedObject : public Object {
    VX_OBJECT(ArchivedObject)

public:
    struct Group {
        std::string types;
        std::vector<TypedValue> values;
    };
    // A reference to an object whose reading had not ended when it was met (an ancestor or this
    // object itself). Held as a plain link, never owned, so that no cycle of owners forms; its slot
    // in `values` holds nil. `leaf` counts the group's non-list values in order.
    struct Link {
        size_t group;
        size_t leaf;
        Object* target;
    };

    ArchivedObject() = default;
    // `archivedClass` heads the archived chain (placeholders for classes the runtime lacks).
    ArchivedObject(const Class* archivedClass, int64_t referenceNumber)
        : class_(archivedClass), number_(referenceNumber) {}

    const Class* archivedClass() const noexcept { return class_; }
    // The object's number in the archive it was read from (-1 when not read from one).
    int64_t referenceNumber() const noexcept { return number_; }
    const std::vector<Group>& groups() const noexcept { return groups_; }
    const std::vector<Link>& links() const noexcept { return links_; }
    // The plain link standing at a leaf of a group, or none.
    Object* linkAt(size_t group, size_t leaf) const noexcept;

    const Class& classForArchiver() const override;
    void encodeWithCoder(TypedArchiver& coder) const override;
    // Reads every group up to the end of the object.
    void initWithCoder(TypedUnarchiver& coder) override;
    std::string description() const override;

private:
    const Class* class_ = nullptr;
    int64_t number_ = -1;
    std::vector<Group> groups_;
    std::vector<Link> links_;
};

}  // namespace vx
