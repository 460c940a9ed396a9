// What the player's and the tool's registration installs: the system's classes by name and the
// renderer's cameras as the transforms of placed containers.
#include <gtest/gtest.h>

#include "collections/ContainerTransforms.h"
#include "platform/Class.h"
#include "render/Camera3D.h"
#include "system/SystemRegistration.h"

namespace vx {
namespace {

TEST(SystemRegistration, GlyphIsKnownByNameAndContainersArePlacedByCameras) {
    registerSystemClasses();
    const Class* glyph = Class::named("Glyph");
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->version(), 1);
    EXPECT_NE(Class::named("CopExplicit"), nullptr);

    TransformSettings s;
    s.rotation = std::array<float, 4>{45, 0, 0, 1};
    s.zoom = 2;
    Ref<Object> t = ContainerTransforms::makeTransform(s);
    auto* camera = as<Camera3D>(t.get());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->m_tbRot()[0], 45);
    EXPECT_EQ(camera->zoomFactor(), 2);
}

}  // namespace
}  // namespace vx
