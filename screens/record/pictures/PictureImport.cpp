/*
 * Writes one imported picture and its square thumbnail into a picture folder and gives the date
 * texts used to group it. A free name is first found by stepping the moment forward. The picture
 * is then shrunk to fit the screen and saved, and the thumbnail is cropped from that shrunk copy.
 * Each file is written through QSaveFile so that it appears only once it is complete.
 */
#include "PictureImport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QSaveFile>
#include <QtDebug>

namespace {

// A single shared locale, so that day and weekday texts come out in Chinese whatever the system
// locale is.
const QLocale chinese(QLocale::Chinese, QLocale::China);

// QSaveFile writes to a temporary file and only replaces the target on commit, so if opening,
// encoding or commit fails, the target is left as it was and a warning is logged.
bool writeJpeg(const QImage& image, const QString& path, int quality)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "JPEG", quality) && file.commit())
        return true;
    qWarning().noquote() << "error: cannot write" << path << file.errorString();
    return false;
}

} // namespace

QSize PictureImport::screenPixelSize()
{
    return {640, 1136};
}

QImage PictureImport::readPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        qWarning().noquote() << "error: cannot read" << path << reader.errorString();
    return image;
}

QImage PictureImport::scaledToScreen(const QImage& image)
{
    const QSize screen = screenPixelSize();
    // Null images and images already inside 640x1136 are returned unchanged, so pictures are never
    // enlarged.
    if (image.isNull() || (image.width() <= screen.width() && image.height() <= screen.height()))
        return image;
    return image.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage PictureImport::thumbnailOf(const QImage& image)
{
    if (image.isNull())
        return {};
    const QSize side(kThumbnailPixels, kThumbnailPixels);
    // For example, 400x300 is expanded to 160x120, covering the 120 square, and the copy starts at
    // x 20 and y 0 to take the middle.
    const QImage covered = image.scaled(side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return covered.copy((covered.width() - side.width()) / 2, (covered.height() - side.height()) / 2, side.width(),
                        side.height());
}

QString PictureImport::savePicture(const QImage& image, const QString& folder, QDateTime* moment)
{
    const QDir dir(folder);
    QString name;
    // Each collision moves the moment on by 1 ms; for example, a file for …_123 already present
    // gives …_124, and the caller sees the moment that was used.
    for (;;) {
        name = moment->toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + QStringLiteral(".JPG");
        if (!QFile::exists(dir.filePath(name)))
            break;
        *moment = moment->addMSecs(1);
    }
    const QImage picture = scaledToScreen(image);
    writeJpeg(picture, dir.filePath(name), 95);
    const QString thumbnailPath = dir.filePath(QStringLiteral("thumbnail/") + name);
    // The thumbnail folder is made before writing, because QSaveFile cannot open a file in a
    // folder that does not exist.
    dir.mkpath(QStringLiteral("thumbnail"));
    writeJpeg(thumbnailOf(picture), thumbnailPath, 70);
    return thumbnailPath;
}

QString PictureImport::dayText(const QDateTime& time)
{
    return chinese.toString(time.date(), QStringLiteral("yyyy-MM-dd"));
}

QString PictureImport::weekText(const QDateTime& time)
{
    return chinese.toString(time.date(), QStringLiteral("dddd"));
}
