/*
 * Gives each test class its superclass and the version its archives record.
 */
#include "ArchiveTestSupport.h"

namespace vxtest {

VX_DEFINE_CLASS(ArchTestNode, vx::Object, 0)
VX_DEFINE_CLASS(ArchTestBase, vx::Object, 2)
VX_DEFINE_CLASS(ArchTestSub, ArchTestBase, 3)
VX_DEFINE_CLASS(ArchTestSkipper, vx::Object, 0)

}  // namespace vxtest
