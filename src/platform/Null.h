#pragma once
// The placeholder for "no object" inside collections. One shared instance; every instance read
// from an archive is replaced by it. Archived with no groups.
#include "platform/Object.h"

namespace vx {

class Null : public Object {
    VX_OBJECT(Null)
public:
    static Null* null();

    Ref<Object> awakeAfterUsingCoder(TypedUnarchiver& coder) override;
    bool isEqual(const Object& other) const override { return as<Null>(&other) != nullptr; }
    size_t hash() const noexcept override { return 0x4e756c6c; }
    std::string description() const override { return "<null>"; }
};

}  // namespace vx
