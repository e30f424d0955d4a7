/*
 * Answers one picture's upload mark by querying the SQLite store through a short-lived, read-only
 * connection made for this call alone.
 */
#include "PictureUploadMarkReader.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QVariant>

bool PictureUploadMarkReader::isUploaded(const QString& storeFile, const QString& picturePath, const QString& userBid)
{
    // A fresh unique connection name per call keeps concurrent calls on different threads from
    // sharing a connection.
    const QString name = QStringLiteral("marks-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool uploaded = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(storeFile);
        // A locked store is retried for up to 1000 ms before the query fails.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT didUploaded FROM PictureUploadStatus"
                                         " WHERE picturePath = ? AND userBid IS ? ORDER BY pk LIMIT 1"));
            query.addBindValue(picturePath);
            // An empty bid is bound as SQL NULL, and "IS ?" matches NULL, which "=" would not.
            query.addBindValue(userBid.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(userBid));
            if (query.exec() && query.next())
                uploaded = !query.value(0).isNull() && query.value(0).toLongLong() != 0;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return uploaded;
}
