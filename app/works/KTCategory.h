#pragma once

#include <QImage>
#include <QSizeF>

// Thumbnail operations: scaling, cropping and fitting an image into a size. Sizes are in pixels
// (one pixel per point). Every operation returns a new image with an alpha channel
// (ARGB32 premultiplied, transparent where nothing is drawn); the source is left alone. A null
// source or an empty size gives a null image.
class KTCategory {
public:
    // Scaled (up or down) so that the longer side is maxSize, aspect kept.
    static QImage imageScaleAspectToMaxSize(const QImage& image, qreal maxSize);
    // A square of side max(width, height) of target, cut from the middle of the image scaled so
    // that its shorter side fills that side.
    static QImage imageScaleAndCropToMaxSize(const QImage& image, const QSizeF& target);
    // The image at its own size, centred in target; what lies outside is cut off.
    static QImage imageCenterCropToSize(const QImage& image, const QSizeF& target);
    // The image scaled to fit inside target, aspect kept, centred; the uncovered bands stay
    // transparent.
    static QImage imageCenterScaleCropToSize(const QImage& image, const QSizeF& target);
};
