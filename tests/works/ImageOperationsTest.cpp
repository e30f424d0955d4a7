/*
 * Checks two groups of image helpers. FixOrientation must redraw a bitmap upright for every EXIF
 * orientation, which is checked pixel by pixel on a 3x2 bitmap with six different pixels so that
 * any mirror or turn shows. KTCategory's scaling and cropping helpers are checked on a banded
 * 640x480 picture by sampling colour and alpha where the bands, the cut or the transparent padding
 * should fall. Colour checks use a tolerance, because scaling blends pixels near the edges.
 */
#include "FixOrientation.h"
#include "KTCategory.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 3x2 bitmap with six different pixels:  a b c
//                                           d e f
const QRgb a = qRgb(255, 0, 0), b = qRgb(0, 255, 0), c = qRgb(0, 0, 255);
const QRgb d = qRgb(255, 255, 0), e = qRgb(0, 255, 255), f = qRgb(255, 0, 255);

// No two pixels are equal, so all eight orientations give eight different results.
QImage asymmetric()
{
    QImage image(3, 2, QImage::Format_RGB32);
    const QRgb pixels[2][3] = {{a, b, c}, {d, e, f}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, pixels[y][x]);
    return image;
}

// Rows top to bottom; comparing whole rows checks the shape too, such as three rows of two after a
// quarter turn.
std::vector<std::vector<QRgb>> rowsOf(const QImage& image)
{
    std::vector<std::vector<QRgb>> rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < image.width(); ++x)
            rows.back().push_back(image.pixel(x, y));
    }
    return rows;
}

struct OrientationCase {
    const char* name;
    ImageOrientation orientation;
    std::vector<std::vector<QRgb>> shown; // the picture as a viewer honouring the EXIF tag shows it
};

// Written from the EXIF meanings: 2 mirrors left-right, 3 turns half round, 4 mirrors top-bottom,
// 5 transposes, 6 turns a quarter clockwise, 7 transposes about the other diagonal, 8 turns a
// quarter counter-clockwise.
const OrientationCase orientationCases[] = {
    {"Up", ImageOrientation::Up, {{a, b, c}, {d, e, f}}},
    {"UpMirrored", ImageOrientation::UpMirrored, {{c, b, a}, {f, e, d}}},
    {"Down", ImageOrientation::Down, {{f, e, d}, {c, b, a}}},
    {"DownMirrored", ImageOrientation::DownMirrored, {{d, e, f}, {a, b, c}}},
    {"LeftMirrored", ImageOrientation::LeftMirrored, {{a, d}, {b, e}, {c, f}}},
    {"Right", ImageOrientation::Right, {{d, a}, {e, b}, {f, c}}},
    {"RightMirrored", ImageOrientation::RightMirrored, {{f, c}, {e, b}, {d, a}}},
    {"Left", ImageOrientation::Left, {{c, f}, {b, e}, {a, d}}},
};

class FixOrientationCases : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(FixOrientationCases, RedrawsThePictureUpright)
{
    // For Right, the stored bottom-left d comes to the top left and a comes to the top right,
    // giving the first row {d, a}.
    const QImage upright = FixOrientation::fixOrientation(asymmetric(), GetParam().orientation);
    EXPECT_EQ(rowsOf(upright), GetParam().shown);
    // The redrawn picture keeps the 32-bit RGB format.
    EXPECT_EQ(upright.format(), QImage::Format_RGB32);
}

INSTANTIATE_TEST_SUITE_P(Exif, FixOrientationCases, ::testing::ValuesIn(orientationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixOrientation, UpComesBackAsItself)
{
    const QImage bitmap = asymmetric();
    // Equal cache keys mean the same image comes back and nothing is redrawn.
    EXPECT_EQ(FixOrientation::fixOrientation(bitmap, ImageOrientation::Up).cacheKey(), bitmap.cacheKey());
}

TEST(FixOrientation, PortraitPhotoTurnedRightKeepsItsShownSize)
{
    // A camera's 3264x2448 bitmap tagged Right is shown 2448x3264, the top-left stored corner at
    // the top right.
    QImage bitmap(3264, 2448, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    QPainter(&bitmap).fillRect(0, 0, 100, 100, Qt::white);
    const QImage upright = FixOrientation::fixOrientation(bitmap, ImageOrientation::Right);
    EXPECT_EQ(upright.size(), QSize(2448, 3264));
    // The white 100x100 square stored at the top left lands at x 2348 to 2447 after the turn, so x
    // 2397, y 50 is white.
    EXPECT_EQ(upright.pixel(2447 - 50, 50), qRgb(255, 255, 255));
    EXPECT_EQ(upright.pixel(50, 50), qRgb(0, 0, 0));
}

// 640x480: a red band left of x = 80, a blue band from x = 560, between them yellow above
// y = 240 and green below.
QImage landscape()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 640, 480, Qt::green);
    painter.fillRect(80, 0, 480, 240, Qt::yellow);
    painter.fillRect(0, 0, 80, 480, Qt::red);
    painter.fillRect(560, 0, 80, 480, Qt::blue);
    return image;
}

// Allows 15 per channel and needs near-full opacity, because scaling blends pixels near colour
// edges.
bool looksLike(QRgb pixel, QColor colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 16 && qAbs(qGreen(pixel) - colour.green()) < 16
        && qAbs(qBlue(pixel) - colour.blue()) < 16 && qAlpha(pixel) > 240;
}

TEST(KTCategory, ScaleAndCropTakesTheMiddleSquare)
{
    // Covering 220x220 keeps the middle 480x480 of the picture, x 80 to 560, which is exactly the
    // yellow and green area between the bands. That area is scaled by 220/480, so y 50 falls in
    // yellow and y 170 in green.
    const QImage thumb = KTCategory::imageScaleAndCropToMaxSize(landscape(), QSizeF(220, 220));
    ASSERT_EQ(thumb.size(), QSize(220, 220));
    // Only the middle 480x480 is left: neither side band shows at the edges.
    for (int y : {2, 217}) {
        for (int x : {1, 218}) {
            const QRgb p = thumb.pixel(x, y);
            EXPECT_FALSE(looksLike(p, Qt::red) || looksLike(p, Qt::blue)) << x << "," << y;
        }
    }
    EXPECT_TRUE(looksLike(thumb.pixel(110, 50), Qt::yellow));
    EXPECT_TRUE(looksLike(thumb.pixel(110, 170), Qt::green));
}

TEST(KTCategory, ScaleAndCropIsAlwaysSquareOfTheLargerSide)
{
    // The turned copy is 480x640, to check that tall pictures behave the same way.
    const QImage portrait = landscape().transformed(QTransform().rotate(90));
    const struct {
        QSizeF target;
        int side;
    } cases[] = {{{120, 87}, 120}, {{90, 65}, 90}, {{41, 30}, 41}, {{62, 62}, 62}, {{30, 41}, 41}};
    for (const auto& c : cases) {
        EXPECT_EQ(KTCategory::imageScaleAndCropToMaxSize(landscape(), c.target).size(), QSize(c.side, c.side));
        EXPECT_EQ(KTCategory::imageScaleAndCropToMaxSize(portrait, c.target).size(), QSize(c.side, c.side));
    }
    // Upscaling works the same way.
    EXPECT_EQ(KTCategory::imageScaleAndCropToMaxSize(QImage(40, 30, QImage::Format_RGB32), {220, 220}).size(),
              QSize(220, 220));
}

TEST(KTCategory, CenterScaleFillsASameAspectTarget)
{
    // 640x480 and 400x300 are both 4:3, so the picture fills the target and every sampled pixel is
    // opaque.
    const QImage fitted = KTCategory::imageCenterScaleCropToSize(landscape(), QSizeF(400, 300));
    ASSERT_EQ(fitted.size(), QSize(400, 300));
    for (int y : {0, 150, 299})
        for (int x : {0, 200, 399})
            EXPECT_EQ(qAlpha(fitted.pixel(x, y)), 255) << x << "," << y;
}

TEST(KTCategory, CenterScaleLeavesTransparentBandsAroundAWideVideo)
{
    QImage wide(1280, 720, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    const QImage fitted = KTCategory::imageCenterScaleCropToSize(wide, QSizeF(400, 300));
    ASSERT_EQ(fitted.size(), QSize(400, 300));
    // The picture is 400x225, drawn from y = 37.5 to 262.5.
    for (int y : {0, 20, 36, 263, 280, 299})
        EXPECT_EQ(qAlpha(fitted.pixel(200, y)), 0) << y;
    for (int y : {38, 150, 261})
        EXPECT_TRUE(looksLike(fitted.pixel(200, y), Qt::blue)) << y;

    // A tall picture gets bands left and right.
    const QImage tall = KTCategory::imageCenterScaleCropToSize(wide.transformed(QTransform().rotate(90)), {400, 300});
    ASSERT_EQ(tall.size(), QSize(400, 300));
    EXPECT_EQ(qAlpha(tall.pixel(10, 150)), 0);
    EXPECT_EQ(qAlpha(tall.pixel(390, 150)), 0);
    EXPECT_TRUE(looksLike(tall.pixel(200, 150), Qt::blue));
}

TEST(KTCategory, ScaleAspectAndCenterCrop)
{
    // The longer side is set to the maximum, shrinking or growing: 640x480 at 100 gives 100x75,
    // and 30x60 at 120 gives 60x120.
    EXPECT_EQ(KTCategory::imageScaleAspectToMaxSize(landscape(), 100).size(), QSize(100, 75));
    EXPECT_EQ(KTCategory::imageScaleAspectToMaxSize(QImage(30, 60, QImage::Format_RGB32), 120).size(),
              QSize(60, 120));

    // The cut is taken without scaling from x 120 to 520 and y 40 to 440, so 10,10 is source
    // 130,50 (yellow) and 10,390 is source 130,430 (green).
    const QImage cut = KTCategory::imageCenterCropToSize(landscape(), QSizeF(400, 400));
    ASSERT_EQ(cut.size(), QSize(400, 400));
    EXPECT_TRUE(looksLike(cut.pixel(10, 10), Qt::yellow));
    EXPECT_TRUE(looksLike(cut.pixel(10, 390), Qt::green));

    // A target larger than the source pads it: the picture starts at x 30, so x 5 is transparent
    // and x 35 is source x 5 in the red band.
    const QImage padded = KTCategory::imageCenterCropToSize(landscape(), QSizeF(700, 500));
    EXPECT_EQ(qAlpha(padded.pixel(5, 250)), 0);
    EXPECT_TRUE(looksLike(padded.pixel(35, 250), Qt::red));
}

TEST(KTCategory, NullImagesAndEmptySizesGiveNull)
{
    // A null image, a zero-width target and a zero maximum each give a null image.
    EXPECT_TRUE(KTCategory::imageScaleAndCropToMaxSize(QImage(), {220, 220}).isNull());
    EXPECT_TRUE(KTCategory::imageCenterScaleCropToSize(landscape(), {0, 300}).isNull());
    EXPECT_TRUE(KTCategory::imageScaleAspectToMaxSize(landscape(), 0).isNull());
}

} // namespace
