#include "UiImage.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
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

class NamedImageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NamedImageTest, ResolvesToADrawnImageAtTwiceItsPointSize)
{
    const QString name = QString::fromUtf8(GetParam());
    ASSERT_TRUE(UiImage::exists(name)) << GetParam();
    const QPixmap pixmap = UiImage::named(name);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    const QImage image = pixmap.toImage();
    EXPECT_EQ(image.width() % 2, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; y += 2)
        for (int x = 0; x < image.width() && !drawn; x += 2)
            drawn = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn) << GetParam() << " is blank";
}

INSTANTIATE_TEST_SUITE_P(Screens, NamedImageTest, ::testing::ValuesIn(kNamedImages),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return "image" + std::to_string(info.index);
                         });

// Image names written in the sources (quoted "*.png" texts) must all be in the resource.
TEST(ImageNamesInCode, EveryQuotedPngNameResolves)
{
    const QRegularExpression quoted(QStringLiteral("\"([^\"%/\\\\]+\\.png)\""));
    QStringList missing;
    int seen = 0;
    for (const char* folder : {"app", "platform", "screens", "services", "capture"}) {
        QDirIterator it(QStringLiteral(VANTELOR_SOURCE_DIR "/") + QString::fromLatin1(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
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
    EXPECT_GT(seen, 0);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

TEST(ImageNamesInCode, UnknownNameGivesANullPixmap)
{
    EXPECT_FALSE(UiImage::exists(QStringLiteral("no_such_image.png")));
    EXPECT_TRUE(UiImage::named(QStringLiteral("no_such_image.png")).isNull());
}

} // namespace
