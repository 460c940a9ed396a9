// Placed containers textured by real image values, as the player registers them: the 2-D texture
// bitmap with its stretch factors, and the rectangle-texture bitmap with its pixel width as both
// factors and the y offset corrected by its proportions.
#include <gtest/gtest.h>

#include "collections/Bitmap.h"
#include "collections/CopExplicit.h"
#include "collections/ExplicitContainer.h"
#include "geometry/Picture.h"
#include "geometry/TextureSizes.h"
#include "geometry/VXImage.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "render/Camera3D.h"
#include "support/KeyedData.h"
#include "system/SystemRegistration.h"
#include "values/Data.h"
#include "values/Parameter.h"

namespace vx {
namespace {

using vxtest::dataOf;

TEST(PlacedTexture, ImageValuesTextureTheContainerWithTheirBitmaps) {
    registerSystemClasses();
    TextureSizes::setMaxTextureSize(1024);
    TextureSizes::setMaxRectangleTextureSize(4096);
    struct Case {
        const char* key;
        uint32_t w, h;
        float stretchS, stretchT, yBias;
    };
    // 256 x 128 has allowed sides: the picture's own bitmap, stretched to a square of its width.
    for (const Case c : {Case{"TEXTURE", 256, 128, 1, 2, 0.25f}, Case{"FAST TEXTURE", 200, 100, 200, 200, 0.25f - 0.5f}}) {
        SCOPED_TRACE(c.key);
        Ref<Bitmap> pixels = make<Bitmap>(c.w, c.h, 32);
        Ref<VXImage> image = make<VXImage>(make<Picture>(pixels));
        Ref<Quelcom> node = Operation::makeNode<CopExplicit>();
        Ref<Data> attributes = dataOf({{c.key, image}, {"TEXTURE DY", Parameter::withValue(0.25f)}});
        node->operation()->connect(attributes.get(), "Attributes");
        node->operation()->refreshDefinition();
        ASSERT_EQ(node->operation()->performOperation(), 2u);
        auto& container = *static_cast<ExplicitContainer*>(node.get());
        EXPECT_EQ(container.myBmp(), pixels.get());
        auto* u = as<Camera3D>(container.texTransform());
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->stretchS(), c.stretchS);
        EXPECT_EQ(u->stretchT(), c.stretchT);
        EXPECT_FLOAT_EQ(u->yBias(), c.yBias);
        node->detachQuelcom();
    }
    TextureSizes::reset();
}

}  // namespace
}  // namespace vx
