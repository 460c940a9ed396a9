#pragma once
// URLs: a string, relative to an optional base URL. Archived as a "c" has-base flag, the base as
// an "@" group when there is one, then the string as an "@" group.
#include <string>
#include <string_view>

#include "platform/Object.h"
#include "platform/String.h"

namespace vx {

class URL : public Object {
    VX_OBJECT(URL)
public:
    URL() : string_(make<String>()) {}
    explicit URL(std::string string, Ref<URL> base = nullptr)
        : string_(make<String>(std::move(string))), base_(std::move(base)) {}
    // A "file://" URL of an absolute path, with the bytes that need it percent-encoded.
    static Ref<URL> fileURLWithPath(std::string_view path);

    const std::string& relativeString() const noexcept { return string_->utf8(); }
    URL* baseURL() const noexcept { return base_.get(); }
    // The string resolved against the base (RFC 3986); the string itself when there is no base.
    std::string absoluteString() const;
    std::string scheme() const;
    bool isFileURL() const { return scheme() == "file"; }
    // The percent-decoded path of the absolute URL.
    std::string path() const;
    std::string lastPathComponent() const;

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override;
    // The absolute string; a relative URL also shows its base: "rel -- base".
    std::string description() const override;

    // Resolves `reference` against the absolute URL `base` (RFC 3986, section 5.2).
    static std::string resolve(std::string_view base, std::string_view reference);

private:
    Ref<String> string_;  // kept as an object so that the archive writes the same one each time
    Ref<URL> base_;
};

}  // namespace vx
