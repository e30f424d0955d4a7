/*
 * Tests Store, an SQLite file store, together with the records saved through it. It checks task
 * numbering through a per-type counter that survives reopening, and that a missing counter is
 * created. It checks that an unreadable file is moved aside, and that the schema version and WAL
 * journal are set. It checks that stores of the first and second schema are upgraded without
 * losing rows, that quoted and null values round-trip, and the JSON para field. Each test gets its
 * own fixture, so the folder and file path are worked out again for every test.
 */
#include "AppConfigSetting.h"
#include "PictureUploadStatus.h"
#include "Store.h"
#include "TestHelpers.h"
#include "Unique.h"
#include "UniqueIndex.h"
#include "UploadTask.h"
#include "VideoInfo.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

class StoreTest : public ::testing::Test {
protected:
    QString folder = testing_support::freshFolder("store-test");
    QString file = QDir(folder).filePath("Vantelor.sqlite");

    // Builds an unsaved task with only the user BID and file path set; counting tasks per user
    // depends on the BID given here.
    UploadTask newTask(const QString& bid)
    {
        UploadTask task;
        task.setUserBID(bid);
        task.setFilePath("/tmp/work.mp4");
        return task;
    }
};

TEST_F(StoreTest, TaskNumbersGrowAndAreNeverReusedAcrossReopening)
{
    {
        Store store(file);
        ASSERT_TRUE(store.open());
        // The counter is built from 0, so the three numbered saves that follow get ids 0, 1 and 2.
        ASSERT_TRUE(UniqueIndex::buildIndex("UploadTask", 0, store));
        QList<UploadTask> tasks;
        for (int i = 0; i < 3; ++i) {
            UploadTask task = newTask("42");
            ASSERT_TRUE(task.saveNumbered(store));
            tasks.append(task);
        }
        EXPECT_EQ(tasks[0].id(), 0);
        EXPECT_EQ(tasks[1].id(), 1);
        EXPECT_EQ(tasks[2].id(), 2);
        // Deleting task 1 does not free its number: the next numbered save gets 3, not 1.
        ASSERT_TRUE(tasks[1].deleteEntity(store));
        UploadTask fourth = newTask("42");
        ASSERT_TRUE(fourth.saveNumbered(store));
        EXPECT_EQ(fourth.id(), 3);
    }
    Store reopened(file);
    ASSERT_TRUE(reopened.open());
    // Building the index again on an existing counter keeps it rather than resetting it to 0:
    // after ids 0 to 3 it stays at 4, and only one counter row exists.
    EXPECT_TRUE(UniqueIndex::buildIndex("UploadTask", 0, reopened));
    EXPECT_EQ(UniqueIndex::getIndex("UploadTask", reopened), 4);
    EXPECT_EQ(UploadTask::findAllForUser("42", reopened).size(), 3);
    EXPECT_EQ(Unique::findAll(reopened).size(), 1);
}

TEST_F(StoreTest, MissingCounterIsCreatedInsteadOfGivingMinusOne)
{
    Store store(file);
    ASSERT_TRUE(store.open());
    // A new store has no counter, yet the first numbered save still gets id 0 and leaves the
    // counter in place.
    EXPECT_FALSE(UniqueIndex::checkTable("UploadTask", store));
    UploadTask task = newTask("7");
    ASSERT_TRUE(task.saveNumbered(store));
    EXPECT_EQ(task.id(), 0);
    EXPECT_TRUE(UniqueIndex::checkTable("UploadTask", store));
}

TEST_F(StoreTest, CorruptFileIsMovedAsideAndAFreshStoreCreated)
{
    {
        // 8192 bytes of 'x' are not an SQLite file, so open must still succeed by moving this file
        // aside intact and starting an empty store, where the config row is newly inserted.
        QFile garbage(file);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, 'x'));
    }
    Store store(file);
    ASSERT_TRUE(store.open());
    EXPECT_FALSE(store.movedAsidePath().isEmpty());
    QFile aside(store.movedAsidePath());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray(8192, 'x'));
    EXPECT_TRUE(store.movedAsidePath().startsWith(file + ".broken-"));
    EXPECT_TRUE(AppConfigSetting::findOrCreate(store).isInserted());
}

TEST_F(StoreTest, SchemaVersionAndWalAreSet)
{
    Store store(file);
    ASSERT_TRUE(store.open());
    QSqlQuery q(store.database());
    // The schema version is kept in user_version; journal_mode reports the journal in use.
    ASSERT_TRUE(q.exec("PRAGMA user_version") && q.next());
    EXPECT_EQ(q.value(0).toInt(), Store::currentSchemaVersion);
    ASSERT_TRUE(q.exec("PRAGMA journal_mode") && q.next());
    EXPECT_EQ(q.value(0).toString(), "wal");
}

// A store of the first schema keeps its tasks; they have sent nothing that awaits an answer.
TEST_F(StoreTest, FirstSchemaStoreGainsTheAwaitingAnswerMark)
{
    {
        // Writes a first-schema table straight through its own named connection; the block closes
        // and drops that connection before removeDatabase, and before Store opens the same file.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "first-schema");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE UploadTask (pk INTEGER PRIMARY KEY AUTOINCREMENT, filePath TEXT, fileType INTEGER,"
                           " metadata BLOB, photoAlbumId INTEGER, uploadOnlyWiFi INTEGER, uploadURL TEXT, userBID TEXT,"
                           " videoTitle TEXT, para TEXT, id INTEGER, needToSync INTEGER)"));
        // The id 4 differs from the autoincrement pk, so the check below shows that id itself is
        // carried through the upgrade.
        ASSERT_TRUE(q.exec("INSERT INTO UploadTask (filePath, userBID, id) VALUES ('/tmp/old.mp4', '10001', 4)"));
        ASSERT_TRUE(q.exec("PRAGMA user_version = 1"));
        db.close();
    }
    QSqlDatabase::removeDatabase("first-schema");

    Store store(file);
    ASSERT_TRUE(store.open()) << store.lastErrorText().toStdString();
    QSqlQuery q(store.database());
    ASSERT_TRUE(q.exec("PRAGMA user_version") && q.next());
    EXPECT_EQ(q.value(0).toInt(), Store::currentSchemaVersion);
    QList<UploadTask> tasks = UploadTask::findAll(store);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].filePath(), "/tmp/old.mp4");
    EXPECT_EQ(tasks[0].id(), 4);
    // Rows from the first schema read back with no awaiting-answer mark, and the new column can be
    // saved afterwards.
    EXPECT_FALSE(tasks[0].awaitingAnswer());
    tasks[0].setAwaitingAnswer(true);
    ASSERT_TRUE(tasks[0].save(store));
    EXPECT_TRUE(UploadTask::findAll(store).value(0).awaitingAnswer());
}

// A store of the second schema keeps its tasks, the no-answer mark included, and gains the failure
// kept with each task.
TEST_F(StoreTest, SecondSchemaStoreGainsTheFailureKeptWithATask)
{
    {
        // Opens a current store, then drops the two newest columns and sets user_version to 2, so
        // the file matches a second-schema store holding one task that awaits an answer.
        Store old(file);
        ASSERT_TRUE(old.open());
        QSqlQuery q(old.database());
        ASSERT_TRUE(q.exec("ALTER TABLE UploadTask DROP COLUMN failure"));
        ASSERT_TRUE(q.exec("ALTER TABLE UploadTask DROP COLUMN refusedSends"));
        ASSERT_TRUE(q.exec("INSERT INTO UploadTask (filePath, userBID, id, awaitingAnswer) VALUES ('/tmp/old.mp4', '10001', 4, 1)"));
        ASSERT_TRUE(q.exec("PRAGMA user_version = 2"));
    }
    Store store(file);
    ASSERT_TRUE(store.open()) << store.lastErrorText().toStdString();
    QSqlQuery q(store.database());
    ASSERT_TRUE(q.exec("PRAGMA user_version") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    UploadTask task = UploadTask::findAll(store).value(0);
    EXPECT_EQ(task.filePath(), "/tmp/old.mp4");
    EXPECT_TRUE(task.awaitingAnswer());
    // The upgraded row has a null failure and zero refused sends until they are set and saved.
    EXPECT_TRUE(task.failure().isNull());
    EXPECT_EQ(task.refusedSends(), 0);

    task.setFailure("tooLarge");
    task.setRefusedSends(2);
    ASSERT_TRUE(task.save(store));
    const UploadTask back = UploadTask::findAll(store).value(0);
    EXPECT_EQ(back.failure(), "tooLarge");
    EXPECT_EQ(back.refusedSends(), 2);
}

TEST_F(StoreTest, ValuesWithQuotesAndNullsRoundTrip)
{
    Store store(file);
    ASSERT_TRUE(store.open());
    VideoInfo info;
    info.setVideoName("20240101_120000.mp4");
    // Quotes, a semicolon and a comment marker must be stored and read back exactly.
    info.setEditTitle("it's \"ok\"; DROP TABLE VideoInfo; --");
    ASSERT_TRUE(info.save(store));

    std::optional<VideoInfo> found = VideoInfo::findByVideoName("20240101_120000.mp4", store);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->editTitle(), "it's \"ok\"; DROP TABLE VideoInfo; --");
    // Unset fields read back as an empty optional and a null string rather than 0 or "".
    EXPECT_FALSE(found->endTime().has_value());
    EXPECT_TRUE(found->editIntroduce().isNull());
    // A name made of a quote and an always-true clause matches no row, because the name is
    // compared only as a value.
    EXPECT_FALSE(VideoInfo::findByVideoName("' OR 1=1 --", store));

    found->setEndTime(12.5);
    ASSERT_TRUE(found->save(store));
    EXPECT_EQ(VideoInfo::findByVideoName("20240101_120000.mp4", store)->endTime(), 12.5);
    // Saving the found record again updates it in place, so there is still one row.
    EXPECT_EQ(VideoInfo::findAll(store).size(), 1);
}

TEST_F(StoreTest, PictureMarksAreFoundByPathAndUser)
{
    Store store(file);
    ASSERT_TRUE(store.open());
    PictureUploadStatus mark;
    mark.setPicturePath("/p/a.JPG");
    mark.setUserBid("1");
    mark.setDidUploaded(false);
    ASSERT_TRUE(mark.save(store));
    // The lookup uses both path and user: the same path under user "2" finds nothing.
    EXPECT_TRUE(PictureUploadStatus::find("/p/a.JPG", "1", store));
    EXPECT_FALSE(PictureUploadStatus::find("/p/a.JPG", "2", store));
    EXPECT_EQ(PictureUploadStatus::find("/p/a.JPG", "1", store)->didUploaded(), false);
}

TEST_F(StoreTest, ParaDictionaryRoundTripsAndBadJsonGivesNothing)
{
    UploadTask task;
    // The dictionary is kept as JSON text in para; non-ASCII text and '&' must survive, while text
    // that is not JSON gives no dictionary at all.
    task.setParaDict({{"id", "12"}, {"title", "标题 & more"}});
    ASSERT_TRUE(task.getParaDict());
    EXPECT_EQ(*task.getParaDict(), (QVariantMap{{"id", "12"}, {"title", "标题 & more"}}));
    task.setPara("{not json");
    EXPECT_FALSE(task.getParaDict());
}

} // namespace
