#pragma once

#include "AlbumData.h"
#include "ServiceBase.h"

#include <QList>

// The signed-in user's web albums (first page of up to 300). code is not read.
class AlbumsService : public ServiceBase {
    Q_OBJECT
public:
    explicit AlbumsService(QObject* parent = nullptr);

    qint32 albumCount() const { return albumCount_; }
    qint32 photoCount() const { return photoCount_; }
    QList<AlbumData> albumArray() const { return albumArray_; }
    // The page size asked for; further albums of an answer are not kept.
    static constexpr int maximumAlbums = 300;

protected:
    void requestFinished(const QByteArray& body) override;

private:
    qint32 albumCount_ = 0;
    qint32 photoCount_ = 0;
    QList<AlbumData> albumArray_;
};
