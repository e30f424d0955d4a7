#pragma once

#include "StoredEntity.h"

// Upload mark of one picture for one user.
class PictureUploadStatus : public StoredEntity {
public:
    static inline const QString tableName = QStringLiteral("PictureUploadStatus");

    PictureUploadStatus() : StoredEntity(tableName) {}

    static std::optional<PictureUploadStatus> find(const QString& picturePath, const QString& userBid,
                                                   Store& store = Store::defaultStore());
    static QList<PictureUploadStatus> findAllForUser(const QString& userBid, Store& store = Store::defaultStore());
    // Marks of the pictures anywhere under a folder (paths starting with the folder and "/"),
    // whatever their user.
    static QList<PictureUploadStatus> findAllInFolder(const QString& folderPath, Store& store = Store::defaultStore());

    QString picturePath() const { return text("picturePath"); }
    void setPicturePath(const QString& v) { setAttribute("picturePath", v); }
    std::optional<bool> didUploaded() const { return boolean("didUploaded"); }
    void setDidUploaded(std::optional<bool> v) { setBoolean("didUploaded", v); }
    QString userBid() const { return text("userBid"); }
    void setUserBid(const QString& v) { setAttribute("userBid", v); }

    friend class StoredEntity;
};
