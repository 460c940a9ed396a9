#pragma once
// A point in time as seconds since 1 January 2001 UTC (the platform's reference date). Archived as
// one "d" group.
#include "platform/Object.h"

namespace vx {

class Date : public Object {
    VX_OBJECT(Date)
public:
    // Seconds between 1 January 1970 and 1 January 2001.
    static constexpr double kUnixToReference = 978307200.0;

    Date() = default;
    explicit Date(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}
    static Ref<Date> now();
    static Ref<Date> withTimeIntervalSince1970(double seconds) { return make<Date>(seconds - kUnixToReference); }
    static double currentTimeIntervalSinceReferenceDate();

    double timeIntervalSinceReferenceDate() const noexcept { return seconds_; }
    double timeIntervalSince1970() const noexcept { return seconds_ + kUnixToReference; }
    double timeIntervalSinceDate(const Date& other) const noexcept { return seconds_ - other.seconds_; }

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override;
    // "2001-09-09 01:46:40 +0000", with milliseconds when the time has a fraction.
    std::string description() const override;

private:
    double seconds_ = 0;
};

}  // namespace vx
