#pragma once

#include <QJsonObject>
#include <QString>

// The upload package of one picture for the photo service: a zip in the "tempForUpload" subfolder
// of the picture's folder, named after the picture with ".zip" appended, holding the picture as
// its one entry "2_normal.jpg"; and the metadata dictionary the service reads with it.
class PictureUploadPackage {
public:
    static inline const QString entryName = QStringLiteral("2_normal.jpg");

    // <picture's folder>/tempForUpload/<picture's file name>.zip
    static QString packagePathForPicture(const QString& picturePath);

    // Writes the zip (deflated, the picture's modification time as the entry's date). The file
    // appears whole or not at all; false when the picture cannot be read or the zip not written.
    static bool createZip(const QString& picturePath, const QString& zipPath);

    // "photos" (one record: "id" "2", "filename" "2_normal.jpg", "detail" the picture's file
    // name), "filename" (the package's file name), "sid" "8", "aid" "1", "albumId", "bid" and the
    // signing "key" of the bid with "12".
    static QJsonObject metadata(const QString& picturePath, const QString& albumId);
};
