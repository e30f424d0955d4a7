#include "Store.h"

#include "AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtDebug>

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
    };
    return steps;
}

bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning().noquote() << "store:" << sql.left(60) << "failed:" << query.lastError().text();
    return false;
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
        return created;
    }();
    if (!store->isOpen())
        store->open();
    return *store;
}

void Store::setDefaultStore(Store* store)
{
    replacedDefault = store;
}

bool Store::open()
{
    if (isOpen())
        return true;
    if (openDatabase() && migrate())
        return true;
    qWarning().noquote() << "store: cannot open or migrate" << filePath_ << "- moving it aside";
    close();
    moveAside();
    return openDatabase() && migrate();
}

bool Store::openDatabase()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(filePath_);
    if (!db.open())
        return false;
    // A file that is not a database fails here, not at open().
    return exec(db, QStringLiteral("PRAGMA journal_mode=WAL")) && exec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
}

bool Store::migrate()
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return false;
    int version = query.value(0).toInt();
    if (version > currentSchemaVersion) {
        qWarning() << "store: schema version" << version << "is newer than this build knows";
        return false;
    }
    for (; version < currentSchemaVersion; ++version) {
        const bool ok = transaction([&] {
            for (const QString& sql : migrations().at(version)) {
                if (!exec(db, sql))
                    return false;
            }
            return exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
        });
        if (!ok)
            return false;
    }
    return true;
}

void Store::moveAside()
{
    if (!QFile::exists(filePath_))
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    movedAside_ = filePath_ + QStringLiteral(".broken-") + stamp;
    if (!QFile::rename(filePath_, movedAside_)) {
        qWarning().noquote() << "store: cannot move" << filePath_ << "aside";
        movedAside_.clear();
        return;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        if (QFile::exists(filePath_ + suffix))
            QFile::rename(filePath_ + suffix, movedAside_ + suffix);
    }
    qWarning().noquote() << "store: moved the unreadable store to" << movedAside_;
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
    if (!db.transaction())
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
