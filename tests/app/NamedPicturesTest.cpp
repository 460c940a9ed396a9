// Image values named by a text: the player's sample picture and the pictures of its resource
// folder, and nothing outside that folder.
#include <QImage>

#include "AppTestSupport.h"
#include "app/MyAppDelegate.h"
#include "geometry/VXImage.h"
#include "platform/String.h"

namespace apptest {
namespace {

using namespace vx;

// The picture of the image node a text reads as (none when it reads as none).
Ref<Picture> pictureOf(const char* text) {
    Ref<Quelcom> node = VXImage::readFromData(str(text).get());
    auto* image = as<VXImage>(node.get());
    return image ? Ref<Picture>(image->image()) : nullptr;
}

TEST(NamedPicturesTest, TextsNameTheSamplePictureAndResourcePictures) {
    AppFolder folder{infoList(QStringLiteral("Pictures"), 0), {}};
    QImage logo(7, 5, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(folder.path() + QStringLiteral("/Resources/Logo.png")));
    {
        MyAppDelegate delegate{ApplicationFolder(folder.path())};
        Ref<Picture> sample = pictureOf("Sample Picture");
        ASSERT_TRUE(sample);
        EXPECT_GT(sample->width(), 0.0f);
        Ref<Picture> named = pictureOf("Logo");
        ASSERT_TRUE(named);
        EXPECT_EQ(named->width(), 7.0f);
        EXPECT_EQ(named->representations().front()->row(2)[0], 255);  // red
        EXPECT_FALSE(VXImage::readFromData(str("Missing").get()));
        EXPECT_FALSE(VXImage::readFromData(str("../Resources/Logo").get()));
    }
    // The provider goes with the delegate.
    EXPECT_FALSE(VXImage::readFromData(str("Sample Picture").get()));
}

}  // namespace
}  // namespace apptest
