#include "PictureTestSupport.h"

#include "Button.h"
#include "EidtPictureViewController.h"
#include "PictureRotationView.h"
#include "PictureUploadStatus.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
#include <QThread>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

// A 60x40 picture: red on the left half, blue on the right, with a green top-right corner block.
QImage marker()
{
    QImage image(60, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 30, 40, Qt::red);
    painter.fillRect(30, 0, 30, 40, Qt::blue);
    painter.fillRect(45, 0, 15, 10, Qt::green);
    return image;
}

bool near(QRgb pixel, QColor colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 60 && std::abs(qGreen(pixel) - colour.green()) < 60
        && std::abs(qBlue(pixel) - colour.blue()) < 60;
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
}

class EditPictureTest : public PictureScreenTest {
protected:
    void SetUp() override
    {
        PictureScreenTest::SetUp();
        album = files->pictureSaveDirectory();
        picture = QDir(album).filePath("20261201_080000_000.JPG");
        thumbnail = QDir(album).filePath("thumbnail/20261201_080000_000.JPG");
        ASSERT_TRUE(marker().save(picture, "JPEG", 100));
        ASSERT_TRUE(marker().save(thumbnail, "JPEG", 100));
        stamp = QDateTime::currentDateTime().addDays(-2);
        for (const QString& path : {picture, thumbnail}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
    }

    std::shared_ptr<EidtPictureViewController> open()
    {
        auto editor = MainStoryboard::storyboard().instantiate<EidtPictureViewController>("EidtPictureViewController");
        editor->setPicturePath(picture);
        editor->setIndexPath(IndexPath::forItem(3, 1));
        editor->setPictureDidEidtedHandler([this](const QString& path, const IndexPath& index, bool deleted) {
            QMutexLocker lock(&mutex);
            reports.append({path, index, deleted, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
        navigation->pushViewController(editor, false);
        runUntilMainQueueIdle();
        return editor;
    }

    struct Report {
        QString path;
        IndexPath index;
        bool deleted;
        bool onMainThread;
    };

    int reportCount()
    {
        QMutexLocker lock(&mutex);
        return int(reports.size());
    }

    QString album;
    QString picture;
    QString thumbnail;
    QDateTime stamp;
    QMutex mutex;
    QList<Report> reports;
};

TEST_F(EditPictureTest, TurnsStayWithinAFullTurnEitherWay)
{
    struct Case {
        int right;
        int left;
        qint64 rotation;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{4, 0, 4}, Case{5, 0, 1}, Case{0, 4, -4}, Case{0, 5, -1},
                          Case{9, 0, 1}, Case{2, 3, -1}}) {
        auto editor = open();
        for (int i = 0; i < c.right; ++i)
            editor->rotationRightButtonAction();
        for (int i = 0; i < c.left; ++i)
            editor->rotationLeftButtonAction();
        EXPECT_EQ(editor->rotation(), c.rotation) << c.right << " right, " << c.left << " left";
        clock.advance(300ms);
        EXPECT_DOUBLE_EQ(editor->imageView()->angle(), 90.0 * double(c.rotation));
        navigation->popViewControllerAnimated(false);
    }
}

TEST_F(EditPictureTest, SaveButtonAppearsWithTheFirstTurnAndStays)
{
    auto editor = open();
    EXPECT_FALSE(editor->saveButton()->isVisibleTo(editor.get()));
    editor->rotationRightButtonAction();
    EXPECT_TRUE(editor->saveButton()->isVisibleTo(editor.get()));
    editor->rotationLeftButtonAction();
    EXPECT_EQ(editor->rotation(), 0);
    EXPECT_TRUE(editor->saveButton()->isVisibleTo(editor.get()));
}

TEST_F(EditPictureTest, ALeftTurnIsSavedIntoPictureAndThumbnailKeepingTheirTime)
{
    auto editor = open();
    editor->rotationLeftButtonAction();
    clock.advance(300ms);
    editor->saveButtonAction();
    for (const QString& path : {picture, thumbnail}) {
        const QImage saved(path);
        ASSERT_EQ(saved.size(), QSize(40, 60)) << path.toStdString();
        // Turned a quarter counter-clockwise: the right half (blue, green corner on top) is now on top.
        EXPECT_TRUE(near(saved.pixel(5, 5), Qt::green)) << path.toStdString();
        EXPECT_TRUE(near(saved.pixel(30, 20), Qt::blue)) << path.toStdString();
        EXPECT_TRUE(near(saved.pixel(20, 50), Qt::red)) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    }
    EXPECT_EQ(editor->rotation(), 0);
    EXPECT_DOUBLE_EQ(editor->imageView()->angle(), 0.0);
    EXPECT_EQ(editor->imageView()->image().size(), QSize(40, 60));
    clock.advance(0ms);
    EXPECT_EQ(hudTexts(), QStringList{"保存成功"});
    ASSERT_TRUE(testing_support::waitUntil([this] { return reportCount() == 1; }));
    EXPECT_EQ(reports[0].path, picture);
    EXPECT_EQ(reports[0].index, IndexPath::forItem(3, 1));
    EXPECT_FALSE(reports[0].deleted);
    EXPECT_FALSE(reports[0].onMainThread);
    EXPECT_EQ(navigation->topViewController(), editor.get()) << "the screen stays open";
}

TEST_F(EditPictureTest, AFullTurnRewritesThePictureUnturned)
{
    auto editor = open();
    for (int i = 0; i < 4; ++i)
        editor->rotationRightButtonAction();
    editor->saveButtonAction();
    const QImage saved(picture);
    ASSERT_EQ(saved.size(), QSize(60, 40));
    EXPECT_TRUE(near(saved.pixel(55, 5), Qt::green));
    EXPECT_TRUE(near(saved.pixel(5, 30), Qt::red));
    ASSERT_TRUE(testing_support::waitUntil([this] { return reportCount() == 1; }));
}

TEST_F(EditPictureTest, SavingWithoutATurnWritesNothingAndConfirmsAfterASecond)
{
    const QByteArray before = digest(picture);
    auto editor = open();
    editor->saveButtonAction();
    clock.advance(999ms);
    EXPECT_TRUE(hudTexts().isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(hudTexts(), QStringList{"保存成功"});
    EXPECT_EQ(digest(picture), before);
    testing_support::spinEventLoop(50ms);
    EXPECT_EQ(reportCount(), 0);
}

TEST_F(EditPictureTest, DeletingRemovesBothFilesOneUploadMarkAndReportsAtOnce)
{
    for (const char* bid : {"10001", "10002"}) {
        PictureUploadStatus mark;
        mark.setPicturePath(picture);
        mark.setUserBid(bid);
        mark.setDidUploaded(true);
        ASSERT_TRUE(mark.save());
    }
    auto editor = open();
    editor->deleteButtonAction();
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->title(), "删除图片");
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(500ms);
    EXPECT_FALSE(QFile::exists(picture));
    EXPECT_FALSE(QFile::exists(thumbnail));
    EXPECT_FALSE(PictureUploadStatus::find(picture, "10001"));
    EXPECT_TRUE(PictureUploadStatus::find(picture, "10002")) << "one mark per deletion";
    ASSERT_EQ(reportCount(), 1);
    EXPECT_TRUE(reports[0].deleted);
    EXPECT_TRUE(reports[0].onMainThread);
    EXPECT_EQ(navigation->topViewController(), library.get());
}

TEST_F(EditPictureTest, DeletingAPictureWithoutMarkStillReports)
{
    auto editor = open();
    editor->deleteButtonAction();
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(500ms);
    EXPECT_FALSE(QFile::exists(picture));
    ASSERT_EQ(reportCount(), 1);
    EXPECT_TRUE(reports[0].deleted);
}

} // namespace
