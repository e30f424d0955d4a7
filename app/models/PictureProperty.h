#pragma once

#include <QImage>
#include <QObject>
#include <QString>

// One picture of the picture grid. Setting the thumbnail path also sets the picture's path and
// loads the thumbnail in the background; thumbnailLoaded() tells when the image has arrived.
class PictureProperty : public QObject {
    Q_OBJECT
public:
    explicit PictureProperty(QObject* parent = nullptr);

    QString path() const { return path_; }
    void setPath(const QString& v) { path_ = v; }
    QString thumbnialPath() const { return thumbnialPath_; }
    // F/thumbnail/x.jpg belongs to the picture F/x.jpg.
    void setThumbnialPath(const QString& thumbnailPath);
    QImage thumbnailImage() const { return thumbnailImage_; }
    void setThumbnailImage(const QImage& image) { thumbnailImage_ = image; }
    qint32 status() const { return status_; }
    void setStatus(qint32 v) { status_ = v; }
    qint32 selectUploadStatus() const { return selectUploadStatus_; }
    void setSelectUploadStatus(qint32 v) { selectUploadStatus_ = v; }

signals:
    void thumbnailLoaded();

private:
    QString path_;
    QString thumbnialPath_;
    QImage thumbnailImage_;
    qint32 status_ = 0;
    qint32 selectUploadStatus_ = 0;
};
