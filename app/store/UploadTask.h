#pragma once

#include "StoredEntity.h"

#include <QVariantMap>

// One stored upload. Numbered from the "UploadTask" counter when first saved with saveNumbered().
class UploadTask : public StoredEntity {
public:
    static inline const QString tableName = QStringLiteral("UploadTask");

    UploadTask() : StoredEntity(tableName) {}

    static QList<UploadTask> findAllForUser(const QString& userBID, Store& store = Store::defaultStore());
    static QList<UploadTask> findAll(Store& store = Store::defaultStore());

    // Takes the next task number and inserts the row in one transaction, so a number is never
    // handed out twice or lost.
    bool saveNumbered(Store& store = Store::defaultStore());

    QString filePath() const { return text("filePath"); }
    void setFilePath(const QString& v) { setAttribute("filePath", v); }
    std::optional<qint64> fileType() const { return integer("fileType"); }
    void setFileType(std::optional<qint64> v) { setInteger("fileType", v); }
    QByteArray metadata() const { return data("metadata"); }
    void setMetadata(const QByteArray& v) { setAttribute("metadata", v.isNull() ? QVariant() : QVariant(v)); }
    std::optional<qint64> photoAlbumId() const { return integer("photoAlbumId"); }
    void setPhotoAlbumId(std::optional<qint64> v) { setInteger("photoAlbumId", v); }
    std::optional<bool> uploadOnlyWiFi() const { return boolean("uploadOnlyWiFi"); }
    void setUploadOnlyWiFi(std::optional<bool> v) { setBoolean("uploadOnlyWiFi", v); }
    QString uploadURL() const { return text("uploadURL"); }
    void setUploadURL(const QString& v) { setAttribute("uploadURL", v); }
    QString userBID() const { return text("userBID"); }
    void setUserBID(const QString& v) { setAttribute("userBID", v); }
    QString videoTitle() const { return text("videoTitle"); }
    void setVideoTitle(const QString& v) { setAttribute("videoTitle", v); }
    QString para() const { return text("para"); }
    void setPara(const QString& v) { setAttribute("para", v); }
    std::optional<qint64> id() const { return integer("id"); }
    void setId(std::optional<qint64> v) { setInteger("id", v); }
    std::optional<qint64> needToSync() const { return integer("needToSync"); }
    void setNeedToSync(std::optional<qint64> v) { setInteger("needToSync", v); }
    // The whole package has been sent and no answer was read: the server may have stored it, so
    // it is not sent again unless the user asks.
    bool awaitingAnswer() const { return boolean("awaitingAnswer").value_or(false); }
    void setAwaitingAnswer(bool v) { setBoolean("awaitingAnswer", v); }
    // Why the task last failed, by the name of its kind; empty when it has not failed since it was
    // last sent whole or asked for by the user.
    QString failure() const { return text("failure"); }
    void setFailure(const QString& v) { setAttribute("failure", v.isEmpty() ? QVariant() : QVariant(v)); }
    // Sends the server refused since the user last asked for the task.
    qint64 refusedSends() const { return integer("refusedSends").value_or(0); }
    void setRefusedSends(qint64 v) { setInteger("refusedSends", v); }

    // The parameter dictionary kept as JSON text in para.
    void setParaDict(const QVariantMap& dict);
    // para parsed back; empty when para is not a JSON object.
    std::optional<QVariantMap> getParaDict() const;

    friend class StoredEntity;
};
