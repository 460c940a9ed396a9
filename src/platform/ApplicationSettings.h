#pragma once
// The application settings of the process ("Max texture size", "Max rectangle texture size", ...):
// objects under string keys, written where the value is learnt (the renderer reads the driver's
// limits when it sets up a context) and read on any thread (image code on update threads).
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/Dictionary.h"

namespace vx {

class ApplicationSettings {
public:
    static constexpr std::string_view kMaxTextureSize = "Max texture size";
    static constexpr std::string_view kMaxRectangleTextureSize = "Max rectangle texture size";

    // The process's settings (made on first use, never destroyed).
    static ApplicationSettings& shared();

    // None removes the entry.
    void setObject(std::string_view key, Ref<Object> value);
    Ref<Object> objectForKey(std::string_view key) const;
    void setNumber(std::string_view key, double value);
    // The value under key when it is a number.
    std::optional<double> number(std::string_view key) const;
    // A copy of every entry.
    Ref<MutableDictionary> snapshot() const;

private:
    mutable std::mutex mutex_;
    Ref<MutableDictionary> values_ = make<MutableDictionary>();
};

}  // namespace vx
