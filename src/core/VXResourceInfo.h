#pragma once
// The external resource (a file addressed by a URL) that a document or an operation depends on.
#include <cstdint>

#include "platform/Object.h"
#include "platform/URL.h"

namespace vx {

class Quelcom;
class String;
class Array;

class VXResourceInfo : public Object {
    VX_OBJECT(VXResourceInfo)
public:
    VXResourceInfo();
    ~VXResourceInfo() override;

    URL* url() const noexcept { return myURL_.get(); }
    // Replaces the URL when it differs (by value).
    void setURL(URL* url);
    Object* resourceObject() const noexcept { return resource_; }
    void setResourceObject(Object* object) noexcept { resource_ = object; }
    Quelcom* avatar() const noexcept { return avatar_; }
    void setAvatar(Quelcom* node) noexcept { avatar_ = node; }
    Object* project() const noexcept { return project_.get(); }
    void subscribeToProject(Object* project);
    void unsubscribeProject();
    uint32_t status() const noexcept { return status_; }
    String* localPath() const noexcept { return localPath_.get(); }

    // Class version 0: one object, the URL.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
    std::string description() const override;

private:
    uint32_t status_ = 0;
    Ref<URL> myURL_;
    Ref<String> localPath_;
    Object* resource_ = nullptr;
    Quelcom* avatar_ = nullptr;
    Ref<Object> project_;
    Ref<Array> whereUsed_;
};

}  // namespace vx
