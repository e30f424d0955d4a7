#include "Store.h"

#include "AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUuid>
#include <QtDebug>

#include <sqlite3.h>
#include <unistd.h>

namespace {

Store* replacedDefault = nullptr;

// Schema steps; step n brings user_version from n to n + 1.
const QList<QStringList>& migrations()
{
    static const QList<QStringList> steps = {
        {
            "CREATE TABLE UploadTask (pk INTEGER PRIMARY KEY AUTOINCREMENT, filePath TEXT, fileType INTEGER,"
            " metadata BLOB, photoAlbumId INTEGER, uploadOnlyWiFi INTEGER, uploadURL TEXT, userBID TEXT,"
            " videoTitle TEXT, para TEXT, id INTEGER, needToSync INTEGER)",
            "CREATE TABLE VideoInfo (pk INTEGER PRIMARY KEY AUTOINCREMENT, videoName TEXT, editTitle TEXT,"
            " editIntroduce TEXT, editTag TEXT, editCategory TEXT, editCategoryId TEXT, appid TEXT,"
            " startTime REAL, endTime REAL, needToSync INTEGER)",
            "CREATE TABLE AppConfigSetting (pk INTEGER PRIMARY KEY AUTOINCREMENT, firstTimeRunApp INTEGER,"
            " firstTimeShowUploadTrip INTEGER, originalPhotoSetting INTEGER, soundEffectSetting INTEGER,"
            " uploadViaWiFiSetting INTEGER)",
            "CREATE TABLE PictureUploadStatus (pk INTEGER PRIMARY KEY AUTOINCREMENT, picturePath TEXT,"
            " didUploaded INTEGER, userBid TEXT)",
            "CREATE TABLE \"Unique\" (pk INTEGER PRIMARY KEY AUTOINCREMENT, \"table\" TEXT, \"index\" INTEGER)",
            "CREATE INDEX VideoInfoByName ON VideoInfo (videoName)",
            "CREATE INDEX PictureUploadStatusByPath ON PictureUploadStatus (picturePath, userBid)",
            "CREATE INDEX UploadTaskByUser ON UploadTask (userBID)",
        },
        {
            // 1 while a task's whole package has been sent and no answer has been read.
            "ALTER TABLE UploadTask ADD COLUMN awaitingAnswer INTEGER",
        },
        {
            // Why a task last failed (the name of its kind), and how many sends the server
            // refused since the user last asked for it.
            "ALTER TABLE UploadTask ADD COLUMN failure TEXT",
            "ALTER TABLE UploadTask ADD COLUMN refusedSends INTEGER",
        },
    };
    return steps;
}

// SQLite's primary result codes that open() tells apart (the extended codes carry them in their
// low byte).
enum SqliteCode {
    sqliteBusy = 5,
    sqliteLocked = 6,
    sqliteReadOnly = 8,
    sqliteIoError = 10,
    sqliteCorrupt = 11,
    sqliteFull = 13,
    sqliteCannotOpen = 14,
    sqliteNotADatabase = 26,
};

// How long a query waits for a lock another connection holds before it fails as busy.
constexpr std::chrono::milliseconds queryBusyWait{1000};

// Below this much free space a failed write is taken for a full disk.
constexpr qint64 nearlyFullBytes = 256 * 1024;

bool canWrite(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

Store::Store(QString filePath)
    : filePath_(std::move(filePath))
    , connectionName_(QStringLiteral("store-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Store::~Store()
{
    close();
    if (replacedDefault == this)
        replacedDefault = nullptr;
}

Store& Store::defaultStore()
{
    if (replacedDefault)
        return *replacedDefault;
    // Created on the heap and closed while the application object still exists: a connection
    // closed from a static destructor would outlive Qt Sql's own state.
    static Store* store = [] {
        auto* created = new Store(AppPaths::storeFile());
        qAddPostRoutine([] { defaultStore().close(); });
        created->open();
        return created;
    }();
    return *store;
}

void Store::setDefaultStore(Store* store)
{
    replacedDefault = store;
}

bool Store::isTemporary(Failure failure)
{
    return failure != Failure::None && failure != Failure::Corrupt && failure != Failure::NewerSchema;
}

bool Store::open()
{
    return openWaitingAtMost(queryBusyWait);
}

bool Store::openWithoutWaiting()
{
    return openWaitingAtMost(std::chrono::milliseconds::zero());
}

bool Store::openWaitingAtMost(std::chrono::milliseconds busyWait)
{
    if (isOpen())
        return true;
    if (attemptOpen(busyWait))
        return true;
    close();
    if (failure_ != Failure::Corrupt) {
        qWarning().noquote() << "store: cannot open" << filePath_ << "(" << errorText_ << ") - leaving it as it is";
        return false;
    }
    qWarning().noquote() << "store:" << filePath_ << "is damaged (" << errorText_ << ") - moving it aside";
    if (!moveAside())
        return false;
    if (attemptOpen(busyWait))
        return true;
    close();
    return false;
}

bool Store::attemptOpen(std::chrono::milliseconds busyWait)
{
    failure_ = Failure::None;
    errorText_.clear();
    if (!openDatabase(busyWait) || !isWritable() || !passesQuickCheck() || !migrate())
        return false;
    // Later queries wait for a short lock as usual, however long the open itself waited.
    return busyWait == queryBusyWait
        || exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(queryBusyWait.count()));
}

bool Store::openDatabase(std::chrono::milliseconds busyWait)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(filePath_);
    // A store held by another process is not waited for long on the main thread; the caller
    // tries again later. (SQLite waits in growing sleeps; zero fails at once.)
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyWait.count()));
    if (!db.open()) {
        noteError(db.lastError());
        return false;
    }
    // A file that is not a database fails here, not at open().
    return exec(QStringLiteral("PRAGMA journal_mode=WAL")) && exec(QStringLiteral("PRAGMA foreign_keys=ON"));
}

// SQLite opens a file it may not write read-only without a word, and reads it when its side files
// lie beside it (a read-only folder or mount, a file of another user); every write then fails.
bool Store::isWritable()
{
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return true;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection || sqlite3_db_readonly(connection, "main") != 1)
        return true;
    failure_ = Failure::ReadOnly;
    errorText_ = QStringLiteral("the store can only be read");
    return false;
}

// A page damaged inside an otherwise valid file passes open() and the header checks; without
// this every later lookup that touches the page fails.
bool Store::passesQuickCheck()
{
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
        noteError(query.lastError());
        return false;
    }
    const QString verdict = query.value(0).toString();
    if (verdict == QLatin1String("ok"))
        return true;
    failure_ = Failure::Corrupt;
    errorText_ = verdict;
    return false;
}

bool Store::migrate()
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        noteError(query.lastError());
        return false;
    }
    int version = query.value(0).toInt();
    if (version > currentSchemaVersion) {
        failure_ = Failure::NewerSchema;
        errorText_ = QStringLiteral("schema version %1 is newer than this build knows (%2)")
                         .arg(version)
                         .arg(currentSchemaVersion);
        return false;
    }
    for (; version < currentSchemaVersion; ++version) {
        const bool ok = transaction([&] {
            for (const QString& sql : migrations().at(version)) {
                if (!exec(sql))
                    return false;
            }
            return exec(QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
        });
        if (!ok) {
            if (failure_ == Failure::None)
                noteError(db.lastError());
            return false;
        }
    }
    return true;
}

bool Store::exec(const QString& sql)
{
    QSqlQuery query(database());
    if (query.exec(sql))
        return true;
    qWarning().noquote() << "store:" << sql.left(60) << "failed:" << query.lastError().text();
    noteError(query.lastError());
    return false;
}

void Store::noteError(const QSqlError& error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    errorText_ = error.text();
    failure_ = classify(numeric ? code & 0xff : 0);
}

Store::Failure Store::classify(int sqliteCode) const
{
    if (sqliteCode == sqliteCorrupt || sqliteCode == sqliteNotADatabase)
        return Failure::Corrupt;
    if (sqliteCode == sqliteBusy || sqliteCode == sqliteLocked)
        return Failure::Locked;
    if (sqliteCode == sqliteFull)
        return Failure::DiskFull;
    // SQLite reports a read-only folder or a full disk in several ways (its journal or shared
    // memory file cannot be made or grown); the folder itself tells which it is.
    const QString folder = QFileInfo(filePath_).absolutePath();
    if (!canWrite(folder) || (QFileInfo::exists(filePath_) && !canWrite(filePath_)))
        return Failure::ReadOnly;
    const QStorageInfo volume(folder);
    if (volume.isValid() && volume.bytesAvailable() < nearlyFullBytes)
        return Failure::DiskFull;
    if (sqliteCode == sqliteReadOnly)
        return Failure::ReadOnly;
    if (sqliteCode == sqliteIoError)
        return Failure::IoError;
    return Failure::CannotOpen;
}

bool Store::moveAside()
{
    if (!QFile::exists(filePath_))
        return true;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString aside = filePath_ + QStringLiteral(".broken-") + stamp;
    if (!QFile::rename(filePath_, aside)) {
        qWarning().noquote() << "store: cannot move" << filePath_ << "aside";
        return false;
    }
    movedAside_ = aside;
    for (const char* suffix : {"-wal", "-shm"}) {
        if (QFile::exists(filePath_ + suffix))
            QFile::rename(filePath_ + suffix, movedAside_ + suffix);
    }
    qWarning().noquote() << "store: moved the damaged store to" << movedAside_;
    return true;
}

void Store::close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

bool Store::isOpen() const
{
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

QSqlDatabase Store::database() const
{
    return QSqlDatabase::database(connectionName_, false);
}

bool Store::transaction(const std::function<bool()>& work)
{
    QSqlDatabase db = database();
    if (transactionDepth_ > 0) {
        ++transactionDepth_;
        const bool ok = work();
        --transactionDepth_;
        transactionFailed_ = transactionFailed_ || !ok;
        return ok;
    }
    if (!db.isOpen() || !db.transaction())
        return false;
    transactionDepth_ = 1;
    transactionFailed_ = false;
    const bool ok = work() && !transactionFailed_;
    transactionDepth_ = 0;
    if (ok && db.commit())
        return true;
    db.rollback();
    return false;
}
