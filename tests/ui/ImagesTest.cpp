/*
 * Checks the image resource from three sides. Every image the screens ask for must resolve through
 * UiImage to a non-blank pixmap at device pixel ratio 2, and every plain quoted ".png" name in the
 * source folders must resolve too. Button and ImageView must keep the ends of a stretched image
 * and change a disabled face. The drawing tests render widgets offscreen at scale 2 with drawn().
 * They then compare pixels, or whole device-pixel columns from columns(), between a widget at the
 * image's own size and one made larger.
 */
#include "Button.h"
#include "ImageView.h"
#include "UiImage.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

namespace {

// Every image the screens name, as they name it.
const char* const kNamedImages[] = {
    "viewBackground.png", "recordScreen_Guide_1.png", "recordScreen_Guide_2.png", "recordScreen_Guide_3.png",
    "recordScreen_Guide_4.png", "navigationBar.png", "navigationBar_BckButton.png",
    "navigationBar_BckButton_Highlight.png", "error_alert.png", "user_info.png", "user_info_highlight.png",
    "user_info_login.png", "user_info_login_highlight.png", "works_video_button.png",
    "works_video_button_highlight.png", "works_photo_button.png", "works_photo_button_highlight.png",
    "works_uploadMgr_button.png", "works_uploadMgr_button_highlight.png", "undistribute_button.png",
    "undistribute_button_highlight.png", "distributed_button.png", "distributed_button_highlight.png",
    "category_picker_button.png", "category_picker_button_highlight.png", "start_record_button.png",
    "start_record_button_highlight.png", "stop_record_button.png", "stop_record_button_highlight.png",
    "video_record_button.png", "video_record_button_highlight.png", "video_recording_button.png",
    "photo_take_button.png", "photo_take_button_highlight.png", "photo_taking_button.png", "switch_camera.png",
    "switch_camera_highlight.png", "switch_screen.png", "switch_screen_highlight.png", "switch_open.png",
    "switch_open_highlight.png", "switch_close.png", "switch_close_highlight.png", "textFiled.png",
    "textFiled_highlight.png", "textView.png", "textView_highlight.png", "upload_current_cell.png",
    "upload_progressView_progress.png", "upload_progressView_track.png", "picture_default.png",
    "picture_selectedStatus.png", "pre_bg5.png", "pre_0.png", "pre_1.png", "pre_2.png", "pre_3.png", "pre_4.png",
    "pre_5.png", "pre_light1.png", "pre_light2.png", "字母bg.png", "新建btn.png", "选择bg2.png",
    "custom-dialog-background", "custom-button-normal", "custom-cancel-normal", "viewBackground"};

// Parameterised over kNamedImages, one test instance per name.
class NamedImageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NamedImageTest, ResolvesToADrawnImageAtTwiceItsPointSize)
{
    const QString name = QString::fromUtf8(GetParam());
    ASSERT_TRUE(UiImage::exists(name)) << GetParam();
    const QPixmap pixmap = UiImage::named(name);
    ASSERT_FALSE(pixmap.isNull());
    // Ratio 2 means two device pixels per point, so the width must come out even.
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    const QImage image = pixmap.toImage();
    EXPECT_EQ(image.width() % 2, 0);
    bool drawn = false;
    // Stepping by two in both directions samples one device pixel per point. The loops stop at the
    // first sample with any alpha, so one visible sample is enough, and an image whose samples are
    // all fully transparent counts as blank.
    for (int y = 0; y < image.height() && !drawn; y += 2)
        for (int x = 0; x < image.width() && !drawn; x += 2)
            drawn = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn) << GetParam() << " is blank";
}

INSTANTIATE_TEST_SUITE_P(Screens, NamedImageTest, ::testing::ValuesIn(kNamedImages),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Names come from the index because the image names hold dots,
                             // hyphens and non-ASCII letters, which GoogleTest does not accept in
                             // test names.
                             return "image" + std::to_string(info.index);
                         });

// Image names written in the sources (quoted "*.png" texts) must all be in the resource.
TEST(ImageNamesInCode, EveryQuotedPngNameResolves)
{
    // Captures quoted text ending in ".png" that holds no quote, percent sign, slash or backslash.
    // Format strings such as "pre_%1.png" and paths with folders are left out, while
    // "navigationBar.png" is taken.
    const QRegularExpression quoted(QStringLiteral("\"([^\"%/\\\\]+\\.png)\""));
    QStringList missing;
    int seen = 0;
    for (const char* folder : {"app", "platform", "screens", "services", "capture"}) {
        QDirIterator it(QStringLiteral(VANTELOR_SOURCE_DIR "/") + QString::fromLatin1(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // A file that cannot be opened is skipped without a fault.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = quoted.globalMatch(text); match.hasNext();) {
                const QString name = match.next().captured(1);
                ++seen;
                if (!UiImage::exists(name))
                    missing << name + " (" + it.fileName() + ")";
            }
        }
    }
    // Guards against a scan that finds nothing, such as a wrong source root, which would otherwise
    // pass with an empty missing list.
    EXPECT_GT(seen, 0);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

TEST(ImageNamesInCode, UnknownNameGivesANullPixmap)
{
    // exists and named agree on an unknown name: false, and a null pixmap rather than a
    // placeholder.
    EXPECT_FALSE(UiImage::exists(QStringLiteral("no_such_image.png")));
    EXPECT_TRUE(UiImage::named(QStringLiteral("no_such_image.png")).isNull());
}

// A widget drawn at scale 2, as the window shows it.
QImage drawn(QWidget& widget)
{
    // With the ratio set to 2, render() paints in points and covers every device pixel of the
    // doubled buffer.
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Filled transparent first, so areas the widget leaves unpainted read as alpha 0 instead of
    // whatever the new buffer held.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Pixels of the image's columns [from, from + count) (device pixels), top to bottom.
QList<QRgb> columns(const QImage& image, int from, int count)
{
    // Column-major: all rows of column from, then of from + 1. Two results are equal only if every
    // pixel in the band matches; 16 columns of an 88-row image give 1408 pixels.
    QList<QRgb> pixels;
    for (int x = from; x < from + count; ++x)
        for (int y = 0; y < image.height(); ++y)
            pixels << image.pixel(x, y);
    return pixels;
}

struct StretchCase {
    const char* image;
    int width; // points; the image itself is 40 wide
};

class StretchedButtonTest : public ::testing::TestWithParam<StretchCase> {};

// A wide button face keeps the image's rounded ends as they are and stretches only its middle:
// its outer 8 points on either side look as on a button of the image's own width.
TEST_P(StretchedButtonTest, KeepsItsEndsUnstretched)
{
    const StretchCase c = GetParam();
    // Each call builds a fresh 44-point-tall button, so the two faces differ only in width.
    auto face = [&](int width) {
        Button button;
        button.resize(width, 44);
        button.setBackgroundImageNamed(QString::fromLatin1(c.image));
        return drawn(button);
    };
    const QImage natural = face(40);
    const QImage wide = face(c.width);
    // Eight points at scale 2 are 16 device pixels.
    const int end = 8 * 2;
    EXPECT_EQ(columns(wide, 0, end), columns(natural, 0, end)) << c.image << " left end";
    // For width 200 the wide image is 400 device pixels. Its columns 384 to 399 are compared with
    // columns 64 to 79 of the 80-pixel natural face.
    EXPECT_EQ(columns(wide, wide.width() - end, end), columns(natural, natural.width() - end, end))
        << c.image << " right end";
    // Top and bottom caps meet in the image: the face runs on without a seam where they join.
    const int x = wide.width() / 2;
    // A seam shows as one row more than 40 grey levels brighter than both neighbours in the middle
    // column. The first and last rows lack a neighbour and are not checked.
    for (int y = 1; y + 1 < wide.height(); ++y) {
        auto light = [&](int row) { return qGray(wide.pixel(x, row)); };
        EXPECT_FALSE(light(y) > light(y - 1) + 40 && light(y) > light(y + 1) + 40) << c.image << " seam at row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(WideButtons, StretchedButtonTest,
                         ::testing::Values(StretchCase{"custom-button-normal.png", 200},
                                           StretchCase{"custom-button-normal.png", 280},
                                           StretchCase{"custom-cancel-normal.png", 134}));

// The background keeps its top and bottom as drawn when a view is taller than the canvas.
TEST(StretchedBackground, KeepsItsTopAndBottom)
{
    auto background = [](int height) {
        ImageView view;
        view.resize(320, height);
        view.setImageNamed(QStringLiteral("viewBackground.png"));
        return drawn(view);
    };
    const QImage natural = background(568);
    const QImage tall = background(668);
    // Device rows 10 and 200 at device column 100 must match between the 568- and 668-point
    // heights.
    for (int y : {10, 200})
        EXPECT_EQ(tall.pixel(100, y), natural.pixel(100, y)) << "top, y " << y;
    // Counted up from the bottom edge: on the 1336-row tall image, row 10 from the bottom is row
    // 1325, compared with row 1125 of the 1136-row natural one.
    for (int y : {10, 200})
        EXPECT_EQ(tall.pixel(100, tall.height() - 1 - y), natural.pixel(100, natural.height() - 1 - y)) << "bottom, y " << y;
}

// Without pictures of its own for the disabled state, a disabled button does not look enabled.
TEST(DisabledButton, LooksDifferentFromTheEnabledOne)
{
    Button button;
    button.resize(200, 44);
    button.setTitle(QStringLiteral("下一步"));
    button.setBackgroundImageNamed(QStringLiteral("custom-button-normal.png"));
    const QImage enabled = drawn(button);
    button.setEnabled(false);
    const QImage disabled = drawn(button);
    int differing = 0;
    for (int y = 0; y < enabled.height(); ++y)
        for (int x = 0; x < enabled.width(); ++x)
            differing += enabled.pixel(x, y) != disabled.pixel(x, y);
    // More than half the device pixels must change: of 400 × 88 = 35200, at least 17601.
    EXPECT_GT(differing, enabled.width() * enabled.height() / 2);
}

} // namespace
