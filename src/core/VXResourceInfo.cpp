/*
 * Keeps the URL of a resource and archives it alone, so the status, project, resource object and
 * avatar do not travel with the archive.
 */
#include "core/VXResourceInfo.h"

#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(VXResourceInfo, Object, 0)

VXResourceInfo::VXResourceInfo() = default;
VXResourceInfo::~VXResourceInfo() = default;

void VXResourceInfo::setURL(URL* url) {
    // An equal URL leaves the present object in place, so a pointer handed out by url() stays the
    // current one.
    if (vx::isEqual(url, myURL_.get())) return;
    myURL_ = url;
}

void VXResourceInfo::subscribeToProject(Object* project) { project_ = project; }
void VXResourceInfo::unsubscribeProject() { project_ = nullptr; }

void VXResourceInfo::encodeWithCoder(TypedArchiver& coder) const { coder.encodeObject(myURL_.get()); }

void VXResourceInfo::initWithCoder(TypedUnarchiver& coder) {
    myURL_ = as<URL>(coder.decodeObject().get());
}

std::string VXResourceInfo::description() const {
    return "<VXResourceInfo: " + (myURL_ ? myURL_->description() : std::string("(null)")) + ">";
}

}  // namespace vx
