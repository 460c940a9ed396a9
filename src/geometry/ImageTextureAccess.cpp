/*
 * Fills a table of image functions and hands it to ContainerTransforms, which can then work on
 * images as plain objects. An object that is not a VXImage yields a null bitmap.
 */
#include "geometry/ImageTextureAccess.h"

#include "collections/ContainerTransforms.h"
#include "geometry/TextureSizes.h"
#include "geometry/VXImage.h"

namespace vx {

void installImageTextureAccess() {
    ImageAccess access;
    access.readImage = [](Object* value) { return Ref<Object>(VXImage::readFromData(value)); };
    access.bitmapForTexture = [](Object& image) -> Object* {
        auto* i = as<VXImage>(&image);
        return i ? i->bitmapForTexture() : nullptr;
    };
    access.bitmapForRectTexture = [](Object& image) -> Object* {
        auto* i = as<VXImage>(&image);
        return i ? i->bitmapForRectTexture() : nullptr;
    };
    // The size is asked for when this function is called, not at installation.
    access.probeMaxRectangleTextureSize = [] { return double(TextureSizes::maxRectangleTextureSize()); };
    ContainerTransforms::setImageAccess(access);
}

}  // namespace vx
