/*
 * Derives a picture's path from its thumbnail path and decodes the thumbnail in the background,
 * keeping the image only while it is still current.
 */
#include "PictureProperty.h"

#include "GlobalQueue.h"
#include "MainQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

PictureProperty::PictureProperty(QObject* parent)
    : QObject(parent)
{
}

void PictureProperty::setThumbnialPath(const QString& thumbnailPath)
{
    thumbnialPath_ = thumbnailPath;
    const QFileInfo thumbnail(thumbnailPath);
    // Drops the thumbnail folder: for F/thumbnail/x.jpg the parent of F/thumbnail is F, giving
    // F/x.jpg.
    path_ = QDir(QFileInfo(thumbnail.path()).path()).filePath(thumbnail.fileName());

    QPointer<PictureProperty> self(this);
    globalQueue().async([self, thumbnailPath] {
        QImage image(thumbnailPath);
        if (image.isNull())
            return;
        mainQueue().async([self, image, thumbnailPath] {
            // A destroyed object or a newer path discards the image; an unreadable file never
            // emits thumbnailLoaded.
            if (!self || self->thumbnialPath_ != thumbnailPath)
                return;
            self->thumbnailImage_ = image;
            emit self->thumbnailLoaded();
        });
    });
}
