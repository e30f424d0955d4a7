/*
 * A value type holding an album's identifier and title, copied as plain strings and compared field
 * by field.
 */
#pragma once

#include <QString>

// A web album of the photo service.
class AlbumData {
public:
    QString albumId() const { return albumId_; }
    void setAlbumId(const QString& v) { albumId_ = v; }
    QString albumTitle() const { return albumTitle_; }
    void setAlbumTitle(const QString& v) { albumTitle_ = v; }

    bool operator==(const AlbumData&) const = default;

private:
    QString albumId_;
    QString albumTitle_;
};
