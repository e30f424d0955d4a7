/*
 * Checks how Store reacts to faults on its SQLite file, and how StoreKeeper and PendingRows
 * recover once the fault is gone. A parameterized fixture fills a store and then makes a temporary
 * fault: a helper process holding the lock, a full scratch volume, or a read-only folder. It
 * expects open() to fail with the matching temporary failure, the file bytes to stay unchanged and
 * nothing to be moved aside, and the user's rows to come back once the fault is cleared. The other
 * tests cover a newer schema, a damaged page, retry rounds driven by a ManualScheduler and the
 * didBecomeActive notification, and rows that PendingRows keeps in a file while a writer holds the
 * lock. StoreFaultTest installs the manual scheduler in SetUp and removes it in TearDown, so
 * timers fire only when a test calls advance().
 */
#include "AppConfigSetting.h"
#include "AppPaths.h"
#include "ApplicationLifecycle.h"
#include "ManualScheduler.h"
#include "MediaFileManager.h"
#include "NotificationCenter.h"
#include "PendingRows.h"
#include "RecordingSetup.h"
#include "ScratchMount.h"
#include "Store.h"
#include "StoreKeeper.h"
#include "TestHelpers.h"
#include "VideoInfo.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <iostream>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The name and title that fillStore writes and expectUserData checks; every test comparing rows
// against a filled store depends on both.
const QString kVideo = QStringLiteral("20240101_120000.mp4");
const QString kTitle = QStringLiteral("我的第一个作品");

// A file that cannot be opened reads as an empty array instead of failing the test, so a byte
// comparison also fails if a non-empty file disappears.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A store holding a titled video and a changed setting, closed again (its journal folded in).
void fillStore(const QString& file)
{
    // ASSERT_* in this void helper returns only from the helper, so the calling test keeps running
    // after a failed fill, though it is marked failed.
    Store store(file);
    ASSERT_TRUE(store.open());
    VideoInfo info;
    info.setVideoName(kVideo);
    info.setEditTitle(kTitle);
    ASSERT_TRUE(info.save(store));
    AppConfigSetting setting = AppConfigSetting::findOrCreate(store);
    setting.setSoundEffectSetting(true);
    ASSERT_TRUE(setting.save(store));
}

// findFirst is dereferenced unchecked, so this expects the setting row that fillStore saved to
// exist.
void expectUserData(Store& store)
{
    std::optional<VideoInfo> info = VideoInfo::findByVideoName(kVideo, store);
    ASSERT_TRUE(info) << "the user's rows are still there";
    EXPECT_EQ(info->editTitle(), kTitle);
    EXPECT_EQ(AppConfigSetting::findFirst(store)->soundEffectSetting(), true);
}

// Lists files with ".broken-" in their name, which the tests count as copies moved aside; an empty
// list means nothing was moved.
QStringList brokenFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.broken-*")}, QDir::Files);
}

// A second process holding SQLite's exclusive lock on the file until release().
class Locker {
public:
    // Writing: holds a write transaction, which leaves a store already open readable.
    bool lock(const QString& file, bool writing = false)
    {
        // Forwarding stderr shows the helper's errors in the test output, while stdout stays free
        // for the "locked" message read below.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // STORE_LOCKER is a build-time macro naming the helper program; in writing mode
        // "--writing" is passed before the file path.
        process_.start(QStringLiteral(STORE_LOCKER),
                       writing ? QStringList{QStringLiteral("--writing"), file} : QStringList{file});
        if (!process_.waitForStarted(10000))
            return false;
        // Output is read until it contains "locked"; each wait allows 10 s of silence, and if the
        // helper exits or stays quiet that long, lock() returns false.
        while (process_.waitForReadyRead(10000)) {
            if (process_.readAll().contains("locked"))
                return true;
        }
        return false;
    }
    void release()
    {
        // A second call, such as the destructor's after an explicit release, returns here at once.
        if (process_.state() == QProcess::NotRunning)
            return;
        // The helper's stdin is closed first and it gets 10 s to end by itself; only then is it
        // killed, with a second wait so the process is gone before the file is used again.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }
    // Releasing in the destructor also ends the helper when an ASSERT leaves a test early, so no
    // lock outlives its test.
    ~Locker() { release(); }

private:
    QProcess process_;
};

// The faults that pass: each is made, the store is tried, then the fault is taken away again.
enum class Fault { Locked, DiskFull, ReadOnly, ReadOnlyWithSideFiles };

// Gives the names used by PrintTo and by the instantiated test names; ReadOnly breaks to the final
// return, so every value gets a name without a default label.
const char* nameOf(Fault fault)
{
    switch (fault) {
    case Fault::Locked:
        return "LockedByAnotherProcess";
    case Fault::DiskFull:
        return "DiskFull";
    case Fault::ReadOnlyWithSideFiles:
        return "ReadOnlyFolderWithSideFilesLeft";
    case Fault::ReadOnly:
        break;
    }
    return "ReadOnlyFolder";
}

// gtest finds PrintTo by argument-dependent lookup next to the enum, so failure messages show the
// name instead of a number.
void PrintTo(Fault fault, std::ostream* out)
{
    *out << nameOf(fault);
}

// Each test runs SetUp, makeFault, the checks and clearFault, and TearDown calls clearFault once
// more, so clearFault must cope with finding nothing to undo.
class TemporaryFaultTest : public ::testing::TestWithParam<Fault> {
protected:
    void SetUp() override
    {
        folder = testing_support::freshFolder(QStringLiteral("store-fault"));
        // DiskFull always uses the 1 MiB scratch mount so that filling it leaves the real disk
        // alone; the read-only faults need it only as root. For example, a read-only case run by a
        // normal user changes permission bits in a plain folder.
        if (GetParam() == Fault::DiskFull || (isReadOnly() && ::geteuid() == 0)) {
            // Root writes through permission bits, so a read-only folder needs a read-only mount.
            mount = std::make_unique<ScratchMount>(QDir(folder).filePath(QStringLiteral("volume")), 1024 * 1024);
            // Without a mount the test is skipped, not failed, and the mount's reason is reported;
            // GTEST_SKIP in SetUp keeps the test body from running.
            if (!mount->isMounted())
                GTEST_SKIP() << "skipped: " << mount->whyNot().toStdString();
            // From here on, the store file and any moved-aside copy live on the small volume.
            folder = mount->path();
        }
        file = QDir(folder).filePath(QStringLiteral("Vantelor.sqlite"));
        fillStore(file);
        // The byte comparisons need all the content in the main file, so the store must have been
        // closed with no "-wal" left.
        ASSERT_FALSE(QFile::exists(file + "-wal"));
    }

    void TearDown() override
    {
        clearFault();
        mount.reset();
    }

    void makeFault()
    {
        // ReadOnlyWithSideFiles first leaves the side files and then falls through, so it ends
        // with the same read-only folder as ReadOnly.
        switch (GetParam()) {
        case Fault::Locked:
            ASSERT_TRUE(locker.lock(file));
            break;
        case Fault::DiskFull:
            // fillUp returns the path of the file that took up the free space; an empty path means
            // the volume could not be filled, and clearFault removes that file later.
            filler = mount->fillUp();
            ASSERT_FALSE(filler.isEmpty());
            break;
        case Fault::ReadOnlyWithSideFiles:
            leaveSideFiles();
            [[fallthrough]];
        case Fault::ReadOnly:
            if (mount) {
                ASSERT_TRUE(mount->setReadOnly(true));
            } else {
                // Files become owner-read-only and the folder read-and-execute, so entries can be
                // listed and read, but no file can be created, renamed or removed in it.
                for (const QString& name : QDir(folder).entryList(QDir::Files))
                    ASSERT_TRUE(QFile::setPermissions(QDir(folder).filePath(name), QFile::ReadOwner));
                ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            }
            break;
        }
    }

    bool isReadOnly() const { return GetParam() == Fault::ReadOnly || GetParam() == Fault::ReadOnlyWithSideFiles; }

    // The "-wal" and "-shm" files as a process that ended without closing the store leaves them.
    void leaveSideFiles()
    {
        // The side files' bytes are taken while the store is open, because closing removes the
        // "-wal"; writing them back afterwards leaves the folder as an unclean exit would.
        QMap<QString, QByteArray> sideFiles;
        {
            Store store(file);
            ASSERT_TRUE(store.open());
            expectUserData(store);
            // For a side file that is absent at that moment, bytesOf gives an empty array, and an
            // empty file is still written back.
            for (const char* suffix : {"-wal", "-shm"})
                sideFiles.insert(file + suffix, bytesOf(file + suffix));
        }
        for (auto it = sideFiles.cbegin(); it != sideFiles.cend(); ++it) {
            QFile side(it.key());
            ASSERT_TRUE(side.open(QIODevice::WriteOnly));
            side.write(it.value());
        }
    }

    void clearFault()
    {
        // Every step runs whatever the parameter, and each does nothing for a fault that was not
        // made, such as a locker that never started or an empty filler.
        locker.release();
        if (!filler.isEmpty())
            QFile::remove(filler);
        filler.clear();
        // With a mount, making it writable again is enough, because no permission bits were
        // changed there.
        if (mount) {
            mount->setReadOnly(false);
            return;
        }
        // Owner read, write and execute are restored on the folder and read and write on its
        // files, so later steps can change them; for Locked this changes nothing that matters.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::setPermissions(QDir(folder).filePath(name), QFile::ReadOwner | QFile::WriteOwner);
    }

    Store::Failure expectedFailure() const
    {
        // Both read-only variants expect ReadOnly, so side files left in the folder must not
        // change how the Store classifies the fault.
        switch (GetParam()) {
        case Fault::Locked:
            return Store::Failure::Locked;
        case Fault::DiskFull:
            return Store::Failure::DiskFull;
        case Fault::ReadOnly:
        case Fault::ReadOnlyWithSideFiles:
            break;
        }
        return Store::Failure::ReadOnly;
    }

    QString folder;
    QString file;
    std::unique_ptr<ScratchMount> mount;
    Locker locker;
    QString filler;
};

TEST_P(TemporaryFaultTest, TheStoreIsLeftAsItIsAndOpensWithEverythingOnceTheFaultPasses)
{
    // Taken before makeFault, so the comparison below catches any write into the main file by the
    // failed open or by the keeper.
    const QByteArray before = bytesOf(file);
    makeFault();
    {
        Store store(file);
        EXPECT_FALSE(store.open());
        EXPECT_EQ(store.lastFailure(), expectedFailure()) << store.lastErrorText().toStdString();
        EXPECT_TRUE(Store::isTemporary(store.lastFailure()));
        // A temporary failure moves nothing aside, and a lookup on the unopened store returns no
        // row.
        EXPECT_TRUE(store.movedAsidePath().isEmpty());
        EXPECT_FALSE(VideoInfo::findByVideoName(kVideo, store));
        // The keeper and the failed store are destroyed at the end of this block, before the bytes
        // are compared and the fault is cleared. The handler is set before watch(), and exactly
        // one notice is expected: the one noticeFor gives for the failure.
        StoreKeeper keeper(store);
        QStringList notices;
        keeper.setNoticeHandler([&](const QString& notice) { notices << notice; });
        keeper.watch();
        EXPECT_EQ(notices, QStringList{StoreKeeper::noticeFor(expectedFailure())});
    }
    EXPECT_EQ(brokenFiles(folder), QStringList());
    EXPECT_EQ(bytesOf(file), before) << "the file is not touched";

    // The fault is cleared here so that a fresh Store in the same test can open; TearDown's second
    // clearFault then finds nothing to undo.
    clearFault();
    Store store(file);
    ASSERT_TRUE(store.open()) << store.lastErrorText().toStdString();
    expectUserData(store);
    EXPECT_EQ(brokenFiles(folder), QStringList());
}

// The generator names the tests after the fault, for example
// Faults/TemporaryFaultTest.TheStoreIs…/DiskFull, instead of an index.
INSTANTIATE_TEST_SUITE_P(Faults, TemporaryFaultTest, ::testing::Values(Fault::Locked, Fault::DiskFull, Fault::ReadOnly, Fault::ReadOnlyWithSideFiles),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(nameOf(info.param)); });

class StoreFaultTest : public ::testing::Test {
protected:
    void SetUp() override { Scheduler::setCurrent(&scheduler); }
    void TearDown() override { Scheduler::setCurrent(nullptr); }

    // Members are initialized in declaration order, and file is built from folder, so folder must
    // stay declared first.
    QString folder = testing_support::freshFolder(QStringLiteral("store-fault"));
    QString file = QDir(folder).filePath(QStringLiteral("Vantelor.sqlite"));
    ManualScheduler scheduler;
};

// The user's works: Documents with its saved-video folder, in the test's folder.
class SavedVideos {
public:
    // The saved videos live in a "Documents" folder inside the test's folder, and MediaFileManager
    // gives the saved-video folder below it.
    explicit SavedVideos(const QString& folder)
        : files_(QDir(folder).filePath(QStringLiteral("Documents")))
    {
    }

    // A recording saved under that name.
    bool save(const QString& name) const
    {
        QFile video(QDir(files_.videoSaveDirectory()).filePath(name));
        // Succeeds only if the file opens and at least one byte is written.
        return video.open(QIODevice::WriteOnly) && video.write("a recording") > 0;
    }
    bool remove(const QString& name) const { return QFile::remove(QDir(files_.videoSaveDirectory()).filePath(name)); }
    // What the application gives PendingRows.
    std::function<bool(const QString&)> check() const
    {
        // The lambda captures this, so the SavedVideos must outlive any PendingRows holding the
        // check; the fixture below clears it in TearDown.
        return [this](const QString& name) { return files_.isSavedVideo(name); };
    }
    QString folder() const { return files_.videoSaveDirectory(); }

private:
    MediaFileManager files_;
};

TEST_F(StoreFaultTest, ASchemaNewerThanThisBuildIsLeftAloneAndNotTriedAgain)
{
    fillStore(file);
    {
        Store newer(file);
        ASSERT_TRUE(newer.open());
        QSqlQuery query(newer.database());
        // One above currentSchemaVersion is the smallest user_version this build must refuse; the
        // block closes the store before the reopen below.
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(Store::currentSchemaVersion + 1)));
    }
    const QByteArray before = bytesOf(file);

    Store store(file);
    EXPECT_FALSE(store.open());
    EXPECT_EQ(store.lastFailure(), Store::Failure::NewerSchema);
    StoreKeeper keeper(store);
    QStringList notices;
    keeper.setNoticeHandler([&](const QString& notice) { notices << notice; });
    keeper.watch();
    EXPECT_EQ(notices, QStringList{"数据文件来自更新的版本，请升级应用"});
    EXPECT_FALSE(keeper.isRetrying());
    // No task is pending on the scheduler, since waiting cannot make a newer schema readable.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(brokenFiles(folder), QStringList());
    EXPECT_EQ(bytesOf(file), before);
}

// The root page of the video table: a page in the middle of the file that open() never reads.
qint64 videoTableRootPage(const QString& file)
{
    // Returns -1 if the store does not open or has no VideoInfo table. SQLite numbers pages from
    // 1.
    Store store(file);
    if (!store.open())
        return -1;
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'VideoInfo'")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

TEST_F(StoreFaultTest, APageDamagedInsideAValidFileIsFoundAtOpenAndTheFileMovedAsideOnce)
{
    {
        Store store(file);
        ASSERT_TRUE(store.open());
        // 200 rows with 40-character titles put real data into the table; names pad i to four
        // digits, so i = 7 gives "20240101_120007.mp4".
        for (int i = 0; i < 200; ++i) {
            VideoInfo info;
            info.setVideoName(QStringLiteral("20240101_12%1.mp4").arg(i, 4, 10, QLatin1Char('0')));
            info.setEditTitle(QString(40, QChar(u'作')));
            ASSERT_TRUE(info.save(store));
        }
    }
    const qint64 page = videoTableRootPage(file);
    // Page 1 holds the file header; the damage must sit in a later page.
    ASSERT_GT(page, 1);
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        // The offset assumes 4096-byte pages: page 3 starts at (3 - 1) * 4096 = 8192, and the
        // whole page is overwritten with one repeated byte.
        ASSERT_TRUE(damaged.seek((page - 1) * 4096));
        damaged.write(QByteArray(4096, '\x5a'));
    }
    const QByteArray damagedBytes = bytesOf(file);

    Store store(file);
    // open() succeeds after moving the file aside: the copy holds exactly the damaged bytes, there
    // is one broken file, and the new store is empty but writable.
    ASSERT_TRUE(store.open());
    ASSERT_FALSE(store.movedAsidePath().isEmpty()) << "the damage is found at open";
    EXPECT_EQ(bytesOf(store.movedAsidePath()), damagedBytes);
    EXPECT_EQ(brokenFiles(folder).size(), 1);
    EXPECT_TRUE(VideoInfo::findAll(store).isEmpty());
    EXPECT_TRUE(AppConfigSetting::findOrCreate(store).save(store));

    StoreKeeper keeper(store);
    keeper.watch();
    keeper.watch();
    QStringList notices;
    // The handler is set only after both watch() calls, yet one notice is expected, so the keeper
    // must hold the notice until a handler exists and must not add one per watch().
    keeper.setNoticeHandler([&](const QString& notice) { notices << notice; });
    EXPECT_EQ(notices, QStringList{StoreKeeper::movedAsideNotice()}) << "told once";
    EXPECT_FALSE(keeper.isRetrying());
}

// The user's store, open as the default one, while another program is in the middle of a write.
class StoreLockedWhileWritingTest : public StoreFaultTest {
protected:
    void SetUp() override
    {
        // The order matters: the scheduler is installed, the store is filled and opened as the
        // default, and only then is the writing lock taken, because an open under the lock would
        // fail. An empty file path keeps the shared rows in memory only.
        StoreFaultTest::SetUp();
        fillStore(file);
        ASSERT_TRUE(store.open());
        Store::setDefaultStore(&store);
        PendingRows::shared().setFile(QString(), videos.check());
        ASSERT_TRUE(locker.lock(file, true));
    }
    void TearDown() override
    {
        // Undone in reverse, and the check that captures videos is dropped before the members are
        // destroyed.
        PendingRows::shared().setFile(QString(), nullptr);
        Store::setDefaultStore(nullptr);
        StoreFaultTest::TearDown();
    }

    // file comes from the base class, whose members are initialized before these.
    Store store{file};
    SavedVideos videos{folder};
    Locker locker;
};

TEST_F(StoreLockedWhileWritingTest, ARecordingsRowThatALockedStoreRefusedIsWrittenOnceTheLockIsReleased)
{
    const QString recorded = QStringLiteral("20240102_080000.mp4");
    ASSERT_TRUE(videos.save(recorded));

    // The writer's lock makes the write fail, so the row is kept; one retry while the lock is held
    // changes nothing, and the round after release writes it.
    EXPECT_FALSE(RecordingSetup::replaceVideoInfo(recorded));
    EXPECT_EQ(PendingRows::shared().count(), 1);
    scheduler.advance(PendingRows::retryInterval);
    EXPECT_EQ(PendingRows::shared().count(), 1) << "kept while the lock is held";

    locker.release();
    scheduler.advance(PendingRows::retryInterval);
    EXPECT_EQ(PendingRows::shared().count(), 0);
    EXPECT_TRUE(VideoInfo::findByVideoName(recorded, store));
    expectUserData(store);
}

// The user quits while another program still writes into the store: the rows kept for later are
// written at the next start, except where the store holds the video's row by then (the trim
// screen made it with the range the user chose). The user is told once per row.
TEST_F(StoreLockedWhileWritingTest, RowsKeptAtAQuitAreWrittenAtTheNextStartWithoutReplacingRowsMadeSince)
{
    const QString recorded = QStringLiteral("20240102_080000.mp4");
    const QString trimmed = QStringLiteral("20240102_090000.mp4");
    const QString keptFile = QDir(folder).filePath(PendingRows::fileName);
    ASSERT_TRUE(videos.save(recorded));
    ASSERT_TRUE(videos.save(trimmed));
    QStringList notices;
    {
        PendingRows firstRun;
        firstRun.setFile(keptFile, videos.check());
        firstRun.setNoticeHandler([&](const QString& notice) { notices << notice; });
        firstRun.keepVideoInfo(trimmed);
        firstRun.keepVideoInfo(recorded);
        // Keeping recorded twice still gives two rows, so duplicate names collapse into one.
        firstRun.keepVideoInfo(recorded);
        EXPECT_EQ(firstRun.count(), 2);
        scheduler.advance(PendingRows::retryInterval);
        EXPECT_EQ(firstRun.count(), 2) << "kept while the lock is held";
    }
    EXPECT_EQ(notices, QStringList(2, PendingRows::keptNotice));
    // The names are written in sorted order, not in the order they were kept, and only two notices
    // were sent, one per distinct row.
    EXPECT_EQ(bytesOf(keptFile), (recorded + QLatin1Char('\n') + trimmed + QLatin1Char('\n')).toUtf8());

    locker.release();
    // After the release, a row for trimmed is saved directly with start time 12.5, as the trim
    // screen would.
    VideoInfo range;
    range.setVideoName(trimmed);
    range.setStartTime(12.5);
    ASSERT_TRUE(range.save(store));

    PendingRows nextRun;
    nextRun.setFile(keptFile, videos.check());
    // setFile at start writes the kept rows at once and removes the file. trimmed keeps 12.5, and
    // the three rows are kVideo, recorded and trimmed.
    EXPECT_EQ(nextRun.count(), 0);
    EXPECT_FALSE(QFile::exists(keptFile));
    EXPECT_TRUE(VideoInfo::findByVideoName(recorded, store));
    std::optional<VideoInfo> kept = VideoInfo::findByVideoName(trimmed, store);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->startTime(), 12.5);
    EXPECT_EQ(VideoInfo::findAll(store).size(), 3);
    expectUserData(store);
}

// The file of kept rows as the next start finds it: damaged or written by someone else, and naming
// a video the user deleted after it was kept. Only a saved video gets a row; the rest is dropped
// and the file goes.
TEST_F(StoreFaultTest, KeptRowsAreWrittenOnlyForSavedVideos)
{
    fillStore(file);
    Store store(file);
    ASSERT_TRUE(store.open());
    Store::setDefaultStore(&store);
    const auto noDefaultStore = qScopeGuard([] { Store::setDefaultStore(nullptr); });
    const SavedVideos videos(folder);
    const QString saved = QStringLiteral("20240103_100000.mp4");
    const QString deleted = QStringLiteral("20240103_110000.mp4");
    ASSERT_TRUE(videos.save(saved));
    ASSERT_TRUE(videos.save(QStringLiteral(".hidden.mp4")));
    ASSERT_TRUE(videos.save(QStringLiteral("20240103_100000.xml")));
    // Files that exist, outside the saved-video folder.
    {
        // A real file reached by leaving the saved-video folder, so a name's file merely existing
        // must not be enough.
        QFile outside(QDir(videos.folder()).filePath(QStringLiteral("../../escape.mp4")));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    }
    // A folder named like a video, which must not count as a saved video.
    ASSERT_TRUE(QDir(videos.folder()).mkdir(QStringLiteral("folder.mp4")));

    QByteArray garbage(4096, Qt::Uninitialized);
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 256); // every byte value, NUL and invalid UTF-8 among them
    // Every line must be refused except the last: garbage bytes, a 200000-character name, paths
    // leaving the folder, an absolute path, a path naming saved from another folder, saved
    // followed by a NUL, a hidden file, a non-video extension, the folder, "." and "..", and a
    // deleted video.
    const QByteArray lines = garbage + '\n' + QByteArray(200000, 'a') + ".mp4\n../../escape.mp4\n/etc/passwd\n"
                             + "../我的视频/" + saved.toUtf8() + '\n' + saved.toUtf8() + QByteArray(1, '\0') + "x\n"
                             + ".hidden.mp4\n20240103_100000.xml\nfolder.mp4\n.\n..\n" + deleted.toUtf8() + '\n'
                             + saved.toUtf8() + '\n';
    const QString keptFile = QDir(folder).filePath(PendingRows::fileName);
    {
        QFile kept(keptFile);
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        ASSERT_EQ(kept.write(lines), lines.size());
    }

    PendingRows nextRun;
    nextRun.setFile(keptFile, videos.check());
    // On failure, the output shows up to 200 characters of the names still kept.
    EXPECT_EQ(nextRun.count(), 0) << nextRun.videoNames().join(QLatin1Char('|')).left(200).toStdString();
    EXPECT_FALSE(QFile::exists(keptFile));
    QStringList names;
    for (const VideoInfo& info : VideoInfo::findAll(store))
        names.append(info.videoName());
    names.sort();
    // Sorted, the names must be exactly kVideo and saved, so the other lines naming saved add no
    // second row.
    EXPECT_EQ(names.join(QLatin1Char('|')).left(300).toStdString(), (kVideo + QLatin1Char('|') + saved).toStdString());
}

// A video kept for later and deleted by the user before the store took its row.
TEST_F(StoreLockedWhileWritingTest, ADeletedVideoLosesItsKeptRow)
{
    const QString kept = QStringLiteral("20240104_090000.mp4");
    const QString deletedInTheList = QStringLiteral("20240104_100000.mp4");
    const QString keptFile = QDir(folder).filePath(PendingRows::fileName);
    ASSERT_TRUE(videos.save(kept));
    ASSERT_TRUE(videos.save(deletedInTheList));
    PendingRows rows;
    rows.setFile(keptFile, videos.check());
    rows.keepVideoInfo(kept);
    rows.keepVideoInfo(deletedInTheList);
    ASSERT_EQ(rows.count(), 2);

    // The video list deletes its video and tells the rows; the other goes behind the
    // application's back.
    ASSERT_TRUE(videos.remove(deletedInTheList));
    // forget rewrites the file at once, leaving only kept.
    rows.forget(deletedInTheList);
    EXPECT_EQ(bytesOf(keptFile), (kept + QLatin1Char('\n')).toUtf8());
    ASSERT_TRUE(videos.remove(kept));

    locker.release();
    // kept is gone by the time of the retry, so the check refuses it: no row is written and the
    // file is removed.
    scheduler.advance(PendingRows::retryInterval);
    EXPECT_EQ(rows.count(), 0);
    EXPECT_FALSE(QFile::exists(keptFile));
    EXPECT_FALSE(VideoInfo::findByVideoName(kept, store));
    EXPECT_FALSE(VideoInfo::findByVideoName(deletedInTheList, store));
}

TEST_F(StoreFaultTest, ALockedStoreIsToldOnceAndOpenedWhenTriedAgainLater)
{
    fillStore(file);
    Locker locker;
    ASSERT_TRUE(locker.lock(file));
    Store store(file);
    ASSERT_FALSE(store.open());
    StoreKeeper keeper(store);
    QStringList notices;
    keeper.setNoticeHandler([&](const QString& notice) { notices << notice; });
    int reopened = 0;
    keeper.setReopenedHandler([&] { ++reopened; });
    keeper.watch();
    EXPECT_EQ(notices, QStringList{"数据文件正被其他程序占用，稍后重试"});
    EXPECT_TRUE(keeper.isRetrying());

    // Advancing in two steps shows that the attempt falls due exactly at retryInterval; it fails,
    // with no second notice.
    scheduler.advance(StoreKeeper::retryInterval - 1ms);
    scheduler.advance(1ms);
    EXPECT_FALSE(store.isOpen()) << "still locked";
    EXPECT_EQ(notices.size(), 1) << "not told again";
    EXPECT_TRUE(keeper.isRetrying());

    locker.release();
    // Becoming active triggers an attempt without waiting for the timer, and the reopened handler
    // runs once.
    NotificationCenter::defaultCenter().postNotification(ApplicationLifecycle::didBecomeActive);
    ASSERT_TRUE(store.isOpen()) << "tried again when the application became active";
    EXPECT_EQ(reopened, 1);
    expectUserData(store);
    EXPECT_FALSE(keeper.isRetrying());
    EXPECT_EQ(brokenFiles(folder), QStringList());
}

// A locked store is tried once per round, whether the round ends by the timer or by the
// application becoming active, and no attempt waits for the lock on the main thread.
TEST_F(StoreFaultTest, EachRetryRoundOpensALockedStoreOnceWithoutWaitingForTheLock)
{
    fillStore(file);
    Locker locker;
    ASSERT_TRUE(locker.lock(file));
    Store store(file);
    ASSERT_FALSE(store.open());
    StoreKeeper keeper(store);
    keeper.watch();

    const struct {
        std::chrono::milliseconds wait;
        bool becomesActive;
        int attempts;
    } rounds[] = {
        {5s, true, 1},
        {StoreKeeper::retryInterval, false, 1},
        {StoreKeeper::retryInterval, false, 1},
        {10s, true, 1},
        {StoreKeeper::retryInterval - 1ms, false, 0},
        {1ms, false, 1},
    };
    int attempts = 0;
    for (const auto& round : rounds) {
        SCOPED_TRACE(testing::Message() << "round after " << round.wait.count() << " ms"
                                        << (round.becomesActive ? ", becoming active" : ""));
        const auto start = std::chrono::steady_clock::now();
        scheduler.advance(round.wait);
        if (round.becomesActive)
            NotificationCenter::defaultCenter().postNotification(ApplicationLifecycle::didBecomeActive);
        const auto blocked = std::chrono::steady_clock::now() - start;
        attempts += round.attempts;
        EXPECT_EQ(keeper.attempts(), attempts);
        // Every round must return within 50 ms; with the file locked, an open that waited out a
        // 1000 ms busy timeout would fail this.
        EXPECT_LT(blocked, 50ms) << "the main thread was held "
                                 << std::chrono::duration_cast<std::chrono::milliseconds>(blocked).count() << " ms";
        EXPECT_FALSE(store.isOpen());
        EXPECT_EQ(store.lastFailure(), Store::Failure::Locked);
        EXPECT_TRUE(keeper.isRetrying());
    }

    locker.release();
    scheduler.advance(StoreKeeper::retryInterval);
    EXPECT_EQ(keeper.attempts(), attempts + 1);
    ASSERT_TRUE(store.isOpen());
    expectUserData(store);
    QSqlQuery query(store.database());
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA busy_timeout")) && query.next());
    // Once the store is open, the 1000 ms busy timeout applies to later queries, even though
    // opening did not wait.
    EXPECT_EQ(query.value(0).toInt(), 1000) << "later queries wait for a short lock as before";
}

TEST_F(StoreFaultTest, TheDefaultStoreIsNotOpenedAgainOnEveryCall)
{
    const QString defaultFile = AppPaths::storeFile();
    // AppPaths::storeFile gives the default store's path, and its folder is created before the
    // fill.
    QDir().mkpath(QFileInfo(defaultFile).path());
    fillStore(defaultFile);
    Locker locker;
    ASSERT_TRUE(locker.lock(defaultFile));
    EXPECT_FALSE(Store::defaultStore().isOpen());
    EXPECT_EQ(Store::defaultStore().lastFailure(), Store::Failure::Locked);
    locker.release();
    // defaultStore() made one attempt on first use and reported Locked; later lookups return that
    // same store without trying again, so only an explicit open() reopens it.
    EXPECT_FALSE(Store::defaultStore().isOpen()) << "a lookup does not reopen the store";
    EXPECT_EQ(brokenFiles(QFileInfo(defaultFile).path()), QStringList());
    ASSERT_TRUE(Store::defaultStore().open());
    expectUserData(Store::defaultStore());
}

} // namespace
