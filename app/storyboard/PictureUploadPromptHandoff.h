#pragma once

#include <QString>
#include <QStringList>

// What the picture publishing form tells the cellular-data prompt before showing it: the pictures
// to package and queue, their album and the bytes they take. The prompt implements it.
class PictureUploadPromptHandoff {
public:
    virtual ~PictureUploadPromptHandoff() = default;
    virtual void setUploadFileSize(quint64 bytes) = 0;
    virtual void setFileType(qint64 type) = 0;
    virtual void setPhotoUploadAlbumId(const QString& albumId) = 0;
    virtual void setPictureSelectForUpload(const QStringList& paths) = 0;
};
