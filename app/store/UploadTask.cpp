/*
 * Queries and numbering for UploadTask rows, plus conversion of the para column between a
 * QVariantMap and compact JSON text.
 */
#include "UploadTask.h"

#include "UniqueIndex.h"

#include <QJsonDocument>
#include <QJsonObject>

QList<UploadTask> UploadTask::findAllForUser(const QString& userBID, Store& store)
{
    return fetch<UploadTask>(store, {{QStringLiteral("userBID"), userBID}});
}

QList<UploadTask> UploadTask::findAll(Store& store)
{
    return fetch<UploadTask>(store);
}

bool UploadTask::saveNumbered(Store& store)
{
    const std::optional<qint64> previousId = id();
    const bool saved = store.transaction([&] {
        const qint64 number = UniqueIndex::getIndex(tableName, store);
        if (number < 0)
            return false;
        setId(number);
        return save(store);
    });
    // On failure the old id is put back, so the record keeps no number that was never stored.
    if (!saved)
        setId(previousId);
    return saved;
}

void UploadTask::setParaDict(const QVariantMap& dict)
{
    setPara(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(dict)).toJson(QJsonDocument::Compact)));
}

std::optional<QVariantMap> UploadTask::getParaDict() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(para().toUtf8());
    // Invalid JSON, a JSON array or an empty para all give nullopt.
    if (!doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}
