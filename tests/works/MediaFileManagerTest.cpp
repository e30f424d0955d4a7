/*
 * Exercises MediaFileManager against real folders and a real Store on disk. SetUp gives each test
 * fresh Documents, outside and store folders, opens the store and makes it the default, so
 * PictureUploadStatus marks saved by the helpers land in it. The tests check the fixed folder
 * layout, the per-user folders made from a digit-only bid, how works and pictures are listed and
 * counted, deleting a work with its .xml file, and the guarded delete and rename of a user's
 * picture folders, including carrying upload marks along. The last test checks the square folder
 * thumbnail.
 */
#include "ColourSampler.h"
#include "MediaFileManager.h"
#include "PictureUploadStatus.h"
#include "Store.h"
#include "TestHelpers.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// gtest looks for a PrintTo overload when it prints a value in a failure message, so a failed
// EXPECT_EQ on QString values shows them as quoted UTF-8 text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class MediaFileManagerTest : public ::testing::Test {
protected:
    // The store is opened and set as the default before the manager is built. A failed ASSERT here
    // ends SetUp, and gtest then skips the test body.
    void SetUp() override
    {
        documents = testing_support::freshFolder(QStringLiteral("works/Documents"));
        outside = testing_support::freshFolder(QStringLiteral("works/outside"));
        store = std::make_unique<Store>(QDir(testing_support::freshFolder(QStringLiteral("works/store")))
                                            .filePath(QStringLiteral("Vantelor.sqlite")));
        ASSERT_TRUE(store->open());
        Store::setDefaultStore(store.get());
        manager = std::make_unique<MediaFileManager>(documents);
    }

    // Clears the default pointer before the fixture's unique_ptr destroys the store, so nothing
    // holds a dangling default between tests.
    void TearDown() override { Store::setDefaultStore(nullptr); }

    // Creates any missing parent folders, then writes the content. The flush comes before
    // setFileTime; otherwise buffered bytes written when the file closes could move the
    // modification time past the one set. An invalid (default) time leaves the time of the write.
    // A failed ASSERT only returns from this helper.
    static void writeFile(const QString& path, const QByteArray& content = "x",
                          const QDateTime& modified = QDateTime())
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
        file.flush();
        if (modified.isValid())
            file.setFileTime(modified, QFileDevice::FileModificationTime);
    }

    // A picture folder of the signed-in user with the subfolders every picture folder holds.
    QString userFolder(const QString& name)
    {
        // Needs a signed-in user: before createUserDirectoryWithBid, userPictureDirectory is null,
        // and the folder would then resolve against the current directory.
        const QString folder = QDir(manager->userPictureDirectory()).filePath(name);
        QDir().mkpath(folder + QStringLiteral("/thumbnail"));
        QDir().mkpath(folder + QStringLiteral("/tempForUpload"));
        return folder;
    }

    // Saves one mark, flagged as uploaded, to the default store. A failed save stops only this
    // helper.
    static void addMark(const QString& picturePath, const QString& bid)
    {
        PictureUploadStatus mark;
        mark.setPicturePath(picturePath);
        mark.setUserBid(bid);
        mark.setDidUploaded(true);
        ASSERT_TRUE(mark.save());
    }

    // Collects marks for bids "7" and "8" only and sorts them, so comparisons do not depend on the
    // order the store returns.
    static QStringList markedPaths()
    {
        QStringList paths;
        for (const QString& bid : {QStringLiteral("7"), QStringLiteral("8")})
            for (const PictureUploadStatus& mark : PictureUploadStatus::findAllForUser(bid))
                paths << mark.picturePath();
        paths.sort();
        return paths;
    }

    // A folder outside Documents, used as a target the manager must refuse to touch.
    QString documents;
    QString outside;
    std::unique_ptr<Store> store;
    std::unique_ptr<MediaFileManager> manager;
};

TEST_F(MediaFileManagerTest, BuildsTheFolderLayoutUnderDocuments)
{
    // Construction alone must build the whole layout. The per-user paths stay null until a bid is
    // given.
    const QDir docs(documents);
    EXPECT_EQ(manager->videoTempDirectory(), docs.filePath(QStringLiteral("VideoTemp")));
    EXPECT_EQ(manager->videoSaveDirectory(), docs.filePath(QStringLiteral("我的视频")));
    EXPECT_EQ(manager->pictureSaveDirectory(), docs.filePath(QStringLiteral("我的图片")));
    EXPECT_EQ(manager->usersDirectory(), docs.filePath(QStringLiteral("Users")));
    for (const char* sub : {"VideoTemp", "我的视频", "我的图片/thumbnail", "我的图片/tempForUpload", "Users"})
        EXPECT_TRUE(QFileInfo(docs.filePath(QString::fromUtf8(sub))).isDir()) << sub;
    EXPECT_TRUE(manager->userVideoDirectory().isNull());
    EXPECT_TRUE(manager->userTempForUploadDirectory().isNull());
    EXPECT_TRUE(manager->userPictureDirectory().isNull());
}

// Bid "2013" passes because it is all digits. Every later rejected bid must leave that user's
// paths in place.
TEST_F(MediaFileManagerTest, CreatesUserFoldersForDigitBidsOnly)
{
    ASSERT_TRUE(manager->createUserDirectoryWithBid(QStringLiteral("2013")));
    const QDir user(QDir(documents).filePath(QStringLiteral("Users/2013")));
    EXPECT_EQ(manager->userVideoDirectory(), user.filePath(QStringLiteral("我的视频")));
    EXPECT_EQ(manager->userTempForUploadDirectory(), user.filePath(QStringLiteral("我的视频/tempForUpload")));
    EXPECT_EQ(manager->userPictureDirectory(), user.filePath(QStringLiteral("我的图片")));
    for (const QString& folder : {manager->userVideoDirectory(), manager->userTempForUploadDirectory(),
                                  manager->userPictureDirectory()})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();

    // Rejected: empty, a letter inside, a parent-directory step, a slash, and a minus sign.
    for (const QString& bid : {QString(), QStringLiteral("12a"), QStringLiteral("../1"), QStringLiteral("1/2"),
                               QStringLiteral("-1")}) {
        EXPECT_FALSE(manager->createUserDirectoryWithBid(bid)) << bid.toStdString();
        EXPECT_EQ(manager->userPictureDirectory(), user.filePath(QStringLiteral("我的图片")));
    }
    // Exactly one entry under Users, so none of the rejected bids created a folder.
    EXPECT_EQ(QDir(manager->usersDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("2013")});
}

// The .xml companion and the subfolder are left out even though the xml is newer than the video.
TEST_F(MediaFileManagerTest, ListsWorksNewestFirstWithoutXmlFilesOrFolders)
{
    const QDir videos(manager->videoSaveDirectory());
    // One day back, so every time set below stays in the past.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    writeFile(videos.filePath(QStringLiteral("20140101_120000.mp4")), "v", base);
    writeFile(videos.filePath(QStringLiteral("20140101_120000.mp4.xml")), "<x/>", base.addSecs(50));
    QDir().mkpath(videos.filePath(QStringLiteral("子目录")));
    EXPECT_EQ(manager->videoFiles(), QStringList{videos.filePath(QStringLiteral("20140101_120000.mp4"))});

    // Order is by modification time, newest first. 录像 (base+100) comes before 20140101 (base),
    // which comes before 20140103 (base−100). Sorting by name would put 20140103 first. The
    // dot-prefixed .part file at base+200 is the newest, yet it must not appear.
    writeFile(videos.filePath(QStringLiteral("20140103_090000.mp4")), "v", base.addSecs(-100));
    writeFile(videos.filePath(QStringLiteral("录像.mp4")), "v", base.addSecs(100));
    writeFile(videos.filePath(QStringLiteral(".20140104_000000.mp4.part")), "v", base.addSecs(200));
    EXPECT_EQ(manager->mediaFilesInDirectory(videos.path()),
              (QStringList{videos.filePath(QStringLiteral("录像.mp4")),
                           videos.filePath(QStringLiteral("20140101_120000.mp4")),
                           videos.filePath(QStringLiteral("20140103_090000.mp4"))}));
    // A folder that does not exist gives an empty list, not a failure.
    EXPECT_TRUE(manager->mediaFilesInDirectory(QDir(outside).filePath(QStringLiteral("missing"))).isEmpty());
}

// Expected order is by the time in the name, newest first: 20140102_080000 before 20140101_235959,
// and the name with no time comes last. Each file's modification time points the other way.
TEST_F(MediaFileManagerTest, ListsPicturesByTheTimeInTheirNames)
{
    const QDir pictures(manager->pictureSaveDirectory());
    const QDateTime now = QDateTime::currentDateTime();
    // Modification times run against the names, so only the names can give this order.
    writeFile(pictures.filePath(QStringLiteral("20140101_235959_999.jpg")), "p", now);
    writeFile(pictures.filePath(QStringLiteral("20140102_080000_000.jpg")), "p", now.addDays(-3));
    writeFile(pictures.filePath(QStringLiteral("照片.jpg")), "p", now.addDays(1));
    // A file inside the thumbnail subfolder must not be listed.
    writeFile(pictures.filePath(QStringLiteral("thumbnail/20140105_000000_000.jpg")), "p");
    EXPECT_EQ(manager->pictureFilesInDirectory(pictures.path()),
              (QStringList{pictures.filePath(QStringLiteral("20140102_080000_000.jpg")),
                           pictures.filePath(QStringLiteral("20140101_235959_999.jpg")),
                           pictures.filePath(QStringLiteral("照片.jpg"))}));
}

// Only picture files directly in the folder count. The subfolder 其他 and the copy in thumbnail add
// nothing, and the upper-case .JPG extension is accepted.
TEST_F(MediaFileManagerTest, CountsOnlyPictureFiles)
{
    ASSERT_TRUE(manager->createUserDirectoryWithBid(QStringLiteral("7")));
    const QString folder = userFolder(QStringLiteral("旅行"));
    EXPECT_EQ(manager->pictureCountInDirectory(folder), 0);
    QDir().mkpath(folder + QStringLiteral("/其他"));
    EXPECT_EQ(manager->pictureCountInDirectory(folder), 0);
    writeFile(folder + QStringLiteral("/20140101_120000_000.JPG"));
    writeFile(folder + QStringLiteral("/20140101_120001_000.JPG"));
    writeFile(folder + QStringLiteral("/thumbnail/20140101_120000_000.JPG"));
    EXPECT_EQ(manager->pictureCountInDirectory(folder), 2);
    EXPECT_EQ(manager->pictureCountInDirectory(QDir(outside).filePath(QStringLiteral("missing"))), 0);
}

// Deleting a work also removes its ".xml" companion. A work without one still counts as deleted.
TEST_F(MediaFileManagerTest, DeletesAWorkAndThenItsXml)
{
    const QDir videos(manager->videoSaveDirectory());
    const QString withXml = videos.filePath(QStringLiteral("20140101_120000.mp4"));
    writeFile(withXml);
    writeFile(withXml + QStringLiteral(".xml"));
    EXPECT_TRUE(manager->deleteMediaFileAtPath(withXml));
    EXPECT_FALSE(QFile::exists(withXml));
    EXPECT_FALSE(QFile::exists(withXml + QStringLiteral(".xml")));

    const QString withoutXml = videos.filePath(QStringLiteral("20140101_130000.mp4"));
    writeFile(withoutXml);
    EXPECT_TRUE(manager->deleteMediaFileAtPath(withoutXml));
    EXPECT_FALSE(QFile::exists(withoutXml));

    // A work that cannot be removed (here a folder in its place) keeps its information file.
    const QString stuck = videos.filePath(QStringLiteral("20140101_140000.mp4"));
    // A folder with content sits at the work's path, so removing the work fails. The xml surviving
    // shows it is removed only after the work.
    writeFile(stuck + QStringLiteral("/inside"));
    writeFile(stuck + QStringLiteral(".xml"));
    EXPECT_FALSE(manager->deleteMediaFileAtPath(stuck));
    EXPECT_TRUE(QFile::exists(stuck + QStringLiteral(".xml")));
    // A missing work reports failure.
    EXPECT_FALSE(manager->deleteMediaFileAtPath(videos.filePath(QStringLiteral("missing.mp4"))));
}

TEST_F(MediaFileManagerTest, DeletesOnlyTheUsersPictureFolders)
{
    writeFile(QDir(outside).filePath(QStringLiteral("keep.txt")));
    // With no user signed in, no folder may be deleted.
    EXPECT_FALSE(manager->deleteMediaFolderAtPath(outside)) << "nobody signed in";

    ASSERT_TRUE(manager->createUserDirectoryWithBid(QStringLiteral("7")));
    const QString root = manager->userPictureDirectory();
    const QString trip = userFolder(QStringLiteral("旅行"));
    writeFile(trip + QStringLiteral("/thumbnail/a.JPG"));
    // A symbolic link inside the user's picture root that points at the outside folder.
    QFile::link(outside, QDir(root).filePath(QStringLiteral("链接")));

    // Refused: the shared picture folder, the user root, the root's parent, the outside folder, a
    // path that climbs back to the user root (trip/../.. is Users/7, plus 我的图片), the link, a
    // missing folder and an empty path.
    const QStringList refused = {
        manager->pictureSaveDirectory(),
        root,
        QFileInfo(root).absolutePath(),
        outside,
        trip + QStringLiteral("/../../我的图片"),
        QDir(root).filePath(QStringLiteral("链接")),
        QDir(root).filePath(QStringLiteral("不存在")),
        QString(),
    };
    for (const QString& path : refused)
        EXPECT_FALSE(manager->deleteMediaFolderAtPath(path)) << path.toStdString();
    // keep.txt surviving shows the link was not followed into the outside folder.
    EXPECT_TRUE(QFile::exists(QDir(outside).filePath(QStringLiteral("keep.txt"))));
    EXPECT_TRUE(QFileInfo(manager->pictureSaveDirectory()).isDir());
    EXPECT_TRUE(QFileInfo(root).isDir());

    // A direct subfolder of the user root is deleted even when written with a trailing slash.
    EXPECT_TRUE(manager->deleteMediaFolderAtPath(trip + QLatin1Char('/')));
    EXPECT_FALSE(QFileInfo::exists(trip));
}

TEST_F(MediaFileManagerTest, RenameRefusesNamesThatLeaveTheFolder)
{
    ASSERT_TRUE(manager->createUserDirectoryWithBid(QStringLiteral("7")));
    const QString trip = userFolder(QStringLiteral("旅行"));
    // Rejected names: empty, "." and "..", a leading dot, any slash, an embedded NUL, and control
    // characters (newline, tab, CR, ESC, DEL and U+0085).
    const QStringList names = {QString(),           QStringLiteral("."),      QStringLiteral(".."),
                               QStringLiteral(".隐藏"), QStringLiteral("a/b"),    QStringLiteral("../逃出"),
                               QString::fromUtf16(u"a\u0000b", 3), QStringLiteral("旅\n行"),
                               QStringLiteral("旅\t行"), QStringLiteral("旅行\r"), QStringLiteral("\x1b[31m红"),
                               QStringLiteral("旅\x7f行"), QStringLiteral("旅\u0085行")};
    for (const QString& name : names) {
        EXPECT_FALSE(manager->renameMediaFolderWithOldPath(trip, name)) << name.toStdString();
        EXPECT_TRUE(QFileInfo(trip).isDir());
    }
    // A plain space inside a name is allowed.
    EXPECT_TRUE(MediaFileManager::isValidFolderName(QStringLiteral("新的 目录")));
    // After all the refusals, the only entry is still 旅行.
    EXPECT_EQ(QDir(manager->userPictureDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("旅行")});
}

// Marks move by folder, not by bid or by file. The bid-8 mark moves even though its picture does
// not exist on disk. The mark under 旅行2, whose name starts with 旅行, must stay put.
TEST_F(MediaFileManagerTest, RenameMovesTheFolderAndItsUploadMarks)
{
    ASSERT_TRUE(manager->createUserDirectoryWithBid(QStringLiteral("7")));
    const QString root = manager->userPictureDirectory();
    const QString trip = userFolder(QStringLiteral("旅行"));
    const QString sibling = userFolder(QStringLiteral("旅行2"));
    const QString picture = trip + QStringLiteral("/20140101_120000_000.JPG");
    writeFile(picture);
    writeFile(trip + QStringLiteral("/thumbnail/20140101_120000_000.JPG"));
    addMark(picture, QStringLiteral("7"));
    addMark(trip + QStringLiteral("/20140101_120001_000.JPG"), QStringLiteral("8"));
    addMark(sibling + QStringLiteral("/20140101_120002_000.JPG"), QStringLiteral("7"));

    ASSERT_TRUE(manager->renameMediaFolderWithOldPath(trip, QStringLiteral("新旅行")));
    const QString renamed = QDir(root).filePath(QStringLiteral("新旅行"));
    EXPECT_FALSE(QFileInfo::exists(trip));
    EXPECT_TRUE(QFile::exists(renamed + QStringLiteral("/20140101_120000_000.JPG")));
    EXPECT_TRUE(QFile::exists(renamed + QStringLiteral("/thumbnail/20140101_120000_000.JPG")));
    EXPECT_TRUE(QFileInfo(renamed + QStringLiteral("/tempForUpload")).isDir());
    EXPECT_EQ(markedPaths(), (QStringList{renamed + QStringLiteral("/20140101_120000_000.JPG"),
                                          renamed + QStringLiteral("/20140101_120001_000.JPG"),
                                          sibling + QStringLiteral("/20140101_120002_000.JPG")}));
    // The moved mark must be found under its new path and the same bid.
    ASSERT_TRUE(PictureUploadStatus::find(renamed + QStringLiteral("/20140101_120000_000.JPG"), QStringLiteral("7")));
}

// A name taken by another folder, by the folder itself, or by a plain file is refused.
TEST_F(MediaFileManagerTest, RenameOntoAnExistingNameMovesNothing)
{
    ASSERT_TRUE(manager->createUserDirectoryWithBid(QStringLiteral("7")));
    const QString trip = userFolder(QStringLiteral("旅行"));
    const QString food = userFolder(QStringLiteral("美食"));
    writeFile(trip + QStringLiteral("/a.JPG"));
    writeFile(food + QStringLiteral("/b.JPG"));
    writeFile(QDir(manager->userPictureDirectory()).filePath(QStringLiteral("文件")));
    addMark(trip + QStringLiteral("/a.JPG"), QStringLiteral("7"));

    for (const QString& taken : {QStringLiteral("美食"), QStringLiteral("旅行"), QStringLiteral("文件")})
        EXPECT_FALSE(manager->renameMediaFolderWithOldPath(trip, taken)) << taken.toStdString();
    // Both folders keep their files and the mark keeps its old path, so a refused rename changes
    // nothing.
    EXPECT_EQ(QDir(trip).entryList(QDir::Files), QStringList{QStringLiteral("a.JPG")});
    EXPECT_EQ(QDir(food).entryList(QDir::Files), QStringList{QStringLiteral("b.JPG")});
    EXPECT_EQ(markedPaths(), QStringList{trip + QStringLiteral("/a.JPG")});
}

TEST_F(MediaFileManagerTest, RenameOutsideTheUsersFolderOrWithoutTheStoreMovesNothing)
{
    // Renaming is refused before sign-in, for the shared picture folder, and for anything outside
    // the user's root.
    EXPECT_FALSE(manager->renameMediaFolderWithOldPath(outside, QStringLiteral("别处"))) << "nobody signed in";
    ASSERT_TRUE(manager->createUserDirectoryWithBid(QStringLiteral("7")));
    EXPECT_FALSE(manager->renameMediaFolderWithOldPath(manager->pictureSaveDirectory(), QStringLiteral("默认")));
    EXPECT_FALSE(manager->renameMediaFolderWithOldPath(outside, QStringLiteral("别处")));
    EXPECT_TRUE(QFileInfo(outside).isDir());
    EXPECT_TRUE(QFileInfo(manager->pictureSaveDirectory()).isDir());

    // The marks cannot follow without the store, so the folder stays.
    const QString trip = userFolder(QStringLiteral("旅行"));
    // With the store closed the marks cannot be rewritten, so the rename must fail before moving
    // the folder.
    store->close();
    EXPECT_FALSE(manager->renameMediaFolderWithOldPath(trip, QStringLiteral("新旅行")));
    EXPECT_TRUE(QFileInfo(trip).isDir());
    EXPECT_FALSE(QFileInfo::exists(QDir(manager->userPictureDirectory()).filePath(QStringLiteral("新旅行"))));
}

// Encodes the image as JPEG at quality 95 in memory, ready to write as a picture file.
QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Red and blue side bands, each (width−height)/2 wide, leave a centred height×height square of the
// middle colour. For 640×480, band is 80: red covers x 0–79, blue x 560–639, and the middle x
// 80–559 is 480 wide. For 2000×1500, band is 250.
QImage banded(QSize size, QColor middle)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int band = (size.width() - size.height()) / 2;
    painter.fillRect(image.rect(), middle);
    painter.fillRect(0, 0, band, size.height(), Qt::red);
    painter.fillRect(size.width() - band, 0, band, size.height(), Qt::blue);
    return image;
}

TEST_F(MediaFileManagerTest, FolderThumbnailIsTheNewestPictureCroppedSquare)
{
    ASSERT_TRUE(manager->createUserDirectoryWithBid(QStringLiteral("7")));
    const QString trip = userFolder(QStringLiteral("旅行"));
    // A folder holding only its thumbnail and tempForUpload subfolders has no picture, so the
    // image is null.
    EXPECT_TRUE(manager->thumbnailFromPictureDirectoryPath(trip).isNull()) << "only subfolders";
    EXPECT_TRUE(manager->thumbnailFromPictureDirectoryPath(QDir(outside).filePath(QStringLiteral("无"))).isNull());

    const QColor yellow(240, 220, 20);
    writeFile(trip + QStringLiteral("/20140101_120000_000.JPG"), jpeg(banded(QSize(640, 480), Qt::green)));
    // The March picture is the newest. Yellow at both side edges and the top of a 220×220 result
    // shows it was chosen, cropped to its centre square and scaled. Any red or blue would mean the
    // bands were kept.
    writeFile(trip + QStringLiteral("/20140301_120000_000.JPG"), jpeg(banded(QSize(2000, 1500), yellow)));
    const QImage thumb = manager->thumbnailFromPictureDirectoryPath(trip);
    ASSERT_EQ(thumb.size(), QSize(220, 220));
    for (QPoint p : {QPoint(2, 110), QPoint(110, 110), QPoint(217, 110), QPoint(110, 2)})
        EXPECT_TRUE(ColourSampler::near(ColourSampler::around(thumb, p.x(), p.y(), 1), yellow))
            << p.x() << "," << p.y() << " " << ColourSampler::around(thumb, p.x(), p.y(), 1).name().toStdString();
}

} // namespace
