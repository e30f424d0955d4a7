#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

// Stores an imported picture in a picture folder: the picture reduced to the screen's size as
// JPEG (quality 0.95) under the import moment "yyyyMMdd_HHmmss_SSS" with the extension "JPG", and
// a 60x60-point thumbnail cropped to fill (JPEG, quality 0.7) under the same name in "thumbnail".
// Safe on any thread.
class PictureImport {
public:
    // The screen in pixels: the 320x568-point canvas at the images' scale of 2.
    static QSize screenPixelSize();
    static constexpr int kThumbnailPixels = 120;

    // The picture of a file, upright (the photo's orientation tag applied).
    static QImage readPicture(const QString& path);
    // Aspect kept, reduced to fit inside the screen; a smaller image stays as it is.
    static QImage scaledToScreen(const QImage& image);
    // Scaled to cover the square and cut from its middle.
    static QImage thumbnailOf(const QImage& image);

    // Writes the picture and its thumbnail for the moment; a name already taken moves the moment
    // on by a millisecond, so that two pictures of one moment never overwrite each other. Returns
    // the thumbnail's path; *moment becomes the moment used.
    static QString savePicture(const QImage& image, const QString& folder, QDateTime* moment);

    // "yyyy-MM-dd" and the weekday ("星期一"...) in the zh_CN locale.
    static QString dayText(const QDateTime& time);
    static QString weekText(const QDateTime& time);
};
