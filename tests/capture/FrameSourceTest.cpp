/*
 * Tests the frame sources against a live X display, whose name comes from an environment variable;
 * the X tests are skipped when it is unset. A DisplayPainter paints known colours on the root
 * window, an X11ShmFrameSource grabs the screen, and BgraFrame pixels are checked in blue, green,
 * red byte order. The parameterised tests run once per Transfer mode and expect shared memory only
 * for Automatic. The synthetic and framebuffer sources are tested without a display, covering
 * resizing, forced failure and refusal of a file that is no framebuffer.
 */
#include "DisplayPainter.h"
#include "FbdevFrameSource.h"
#include "SyntheticFrameSource.h"
#include "X11ShmFrameSource.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

QString testDisplay()
{
    return qEnvironmentVariable("VANTELOR_TEST_DISPLAY");
}

// The fields are in the frame's byte order, blue first.
struct Pixel {
    int b, g, r;
};

// Each pixel takes 4 bytes from the start of its row, so x = 10 starts at byte 40. The fourth byte
// is not read.
Pixel pixelAt(const BgraFrame& frame, int x, int y)
{
    const std::uint8_t* p = frame.row(y) + x * 4;
    return {p[0], p[1], p[2]};
}

class X11FrameSourceTest : public ::testing::TestWithParam<X11ShmFrameSource::Transfer> {};

TEST_P(X11FrameSourceTest, ReadsPaintedColoursInBgraOrder)
{
    if (testDisplay().isEmpty())
        GTEST_SKIP() << "no test X display (run through scripts/test)";
    DisplayPainter painter(testDisplay());
    ASSERT_TRUE(painter.isConnected());
    const QSize size = painter.size();
    // Left half red, top right green, bottom right blue. The right side's width is width - width /
    // 2, so odd sizes are covered: a width of 1025 gives 512 and 513.
    painter.fill(QRect(0, 0, size.width() / 2, size.height()), 0xff0000);
    painter.fill(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height() / 2), 0x00ff00);
    painter.fill(QRect(size.width() / 2, size.height() / 2, size.width() - size.width() / 2, size.height() - size.height() / 2), 0x0000ff);

    X11ShmFrameSource source(testDisplay(), GetParam());
    ASSERT_TRUE(source.open()) << source.errorString().toStdString();
    EXPECT_EQ(source.usesSharedMemory(), GetParam() == X11ShmFrameSource::Transfer::Automatic);
    EXPECT_EQ(source.size(), size);

    BgraFrame frame;
    // The second round grabs into the same frame again and must find the same colours.
    for (int round = 0; round < 2; ++round) { // the shared segment is reused
        ASSERT_TRUE(source.grab(frame)) << source.errorString().toStdString();
        ASSERT_EQ(frame.width, size.width());
        ASSERT_EQ(frame.height, size.height());
        const Pixel red = pixelAt(frame, 10, 10);
        // Each sample point lies 10 pixels inside a corner of its own region.
        const Pixel green = pixelAt(frame, size.width() - 10, 10);
        const Pixel blue = pixelAt(frame, size.width() - 10, size.height() - 10);
        EXPECT_EQ(red.r, 255); EXPECT_EQ(red.g, 0); EXPECT_EQ(red.b, 0);
        EXPECT_EQ(green.r, 0); EXPECT_EQ(green.g, 255); EXPECT_EQ(green.b, 0);
        EXPECT_EQ(blue.r, 0); EXPECT_EQ(blue.g, 0); EXPECT_EQ(blue.b, 255);
    }
}

// Frames that are grabbed one after the other keep their own pictures: a later grab into
// another frame leaves the earlier frame as it was, while a grab into the same frame renews it.
TEST_P(X11FrameSourceTest, EachFrameKeepsItsOwnPicture)
{
    if (testDisplay().isEmpty())
        GTEST_SKIP() << "no test X display (run through scripts/test)";
    DisplayPainter painter(testDisplay());
    ASSERT_TRUE(painter.isConnected());
    const QRect all(QPoint(0, 0), painter.size());
    X11ShmFrameSource source(testDisplay(), GetParam());
    ASSERT_TRUE(source.open()) << source.errorString().toStdString();

    // Each painted 0x00RRGGBB value is paired with the channel values the frame should hold.
    const struct {
        std::uint32_t rgb;
        int r, g, b;
    } colours[] = {{0xff0000, 255, 0, 0}, {0x00ff00, 0, 255, 0}, {0x0000ff, 0, 0, 255}};
    BgraFrame frames[3];
    for (int i = 0; i < 3; ++i) {
        painter.fill(all, colours[i].rgb);
        ASSERT_TRUE(source.grab(frames[i])) << source.errorString().toStdString();
    }
    for (int i = 0; i < 3; ++i) {
        const Pixel p = pixelAt(frames[i], all.width() / 2, all.height() / 2);
        EXPECT_EQ(p.r, colours[i].r) << "frame " << i;
        EXPECT_EQ(p.g, colours[i].g) << "frame " << i;
        EXPECT_EQ(p.b, colours[i].b) << "frame " << i;
    }
    // After the white fill, frames[0] is grabbed again and its green turns from 0 to 255.
    // frames[1] must keep red at 0, which shows the grab into frames[0] left it alone.
    painter.fill(all, 0xffffff);
    ASSERT_TRUE(source.grab(frames[0]));
    EXPECT_EQ(pixelAt(frames[0], 5, 5).g, 255);
    EXPECT_EQ(pixelAt(frames[1], 5, 5).r, 0);
}

// A frame outlives its source: the pixels stay readable after the connection is closed.
TEST(X11FrameSource, FrameOutlivesItsSource)
{
    if (testDisplay().isEmpty())
        GTEST_SKIP() << "no test X display (run through scripts/test)";
    DisplayPainter painter(testDisplay());
    ASSERT_TRUE(painter.isConnected());
    painter.fill(QRect(QPoint(0, 0), painter.size()), 0x0000ff);
    BgraFrame frame;
    {
        X11ShmFrameSource source(testDisplay());
        ASSERT_TRUE(source.open());
        ASSERT_TRUE(source.grab(frame));
    }
    EXPECT_EQ(pixelAt(frame, 3, 3).b, 255);
    EXPECT_EQ(pixelAt(frame, 3, 3).r, 0);
}

// Every TEST_P above runs once with each of these two Transfer values.
INSTANTIATE_TEST_SUITE_P(Transfers, X11FrameSourceTest,
                         ::testing::Values(X11ShmFrameSource::Transfer::Automatic, X11ShmFrameSource::Transfer::GetImageOnly));

TEST(X11FrameSource, UnknownDisplayFailsToOpen)
{
    // The display :4999 is expected not to exist. A grab after the failed open must fail as well.
    X11ShmFrameSource source(QStringLiteral(":4999"));
    EXPECT_FALSE(source.open());
    EXPECT_FALSE(source.errorString().isEmpty());
    BgraFrame frame;
    EXPECT_FALSE(source.grab(frame));
}

TEST(SyntheticFrameSource, FramesFollowTheDisplaySize)
{
    SyntheticFrameSource source(QSize(64, 48));
    BgraFrame frame;
    ASSERT_TRUE(source.grab(frame));
    EXPECT_EQ(frame.width, 64);
    // 64 pixels of 4 bytes make a row of 256 bytes, with no padding.
    EXPECT_EQ(frame.stride, 256);
    source.resize(QSize(32, 16));
    ASSERT_TRUE(source.grab(frame));
    EXPECT_EQ(frame.width, 32);
    EXPECT_EQ(frame.height, 16);
    source.setFailing(true);
    EXPECT_FALSE(source.grab(frame));
}

TEST(FbdevFrameSource, AFileThatIsNoFramebufferIsRefused)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // A regular file of 4096 zero bytes, which the framebuffer source must refuse with that
    // wording.
    file.write(QByteArray(4096, '\0'));
    file.flush();
    FbdevFrameSource source(file.fileName());
    EXPECT_FALSE(source.open());
    EXPECT_TRUE(source.errorString().contains(QStringLiteral("not a framebuffer")));
    // A path that does not exist is refused as well.
    FbdevFrameSource missing(QStringLiteral("/nonexistent/fb9"));
    EXPECT_FALSE(missing.open());
}

} // namespace
