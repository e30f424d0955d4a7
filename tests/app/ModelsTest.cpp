/*
 * Checks that PictureProperty derives the picture's path by dropping the "thumbnail" folder from
 * the thumbnail path, and loads the image possibly after a delay. The test polls until the image
 * appears, and for a missing file waits 100 ms and expects none.
 */
#include "PictureProperty.h"
#include "TestHelpers.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(PictureProperty, ThumbnailPathNamesThePictureAndLoadsTheImage)
{
    const QDir folder(testing_support::freshFolder("pictures/我的相册"));
    folder.mkdir("thumbnail");
    const QString thumb = folder.filePath("thumbnail/20140101_120000_000.jpg");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(thumb, "JPG"));

    PictureProperty picture;
    picture.setThumbnialPath(thumb);
    EXPECT_EQ(picture.path(), folder.filePath("20140101_120000_000.jpg"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !picture.thumbnailImage().isNull(); }));

    PictureProperty missing;
    missing.setThumbnialPath(folder.filePath("thumbnail/none.jpg"));
    testing_support::spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_TRUE(missing.thumbnailImage().isNull());
}

} // namespace
