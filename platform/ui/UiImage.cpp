/*
 * Loads application images from the Qt resource by name and caches them in QPixmapCache, keyed by
 * resource path, with device pixel ratio 2 so their sizes read in points. capInsets() gives the
 * stretch margins of a few named images, and drawResizableImage() draws a pixmap with those
 * margins through qDrawBorderPixmap, converting points to pixels.
 */
#include "UiImage.h"

#include "Resources.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QDebug>
#include <qdrawutil.h>

namespace {
constexpr double kImageScale = 2.0;
}

QString UiImage::resourcePath(const QString& name)
{
    // Only a name without a suffix gains ".png": "dialog" resolves to ":/images/dialog.png", while
    // "a.jpg" is kept.
    const QString file = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".png") : name;
    return QStringLiteral(":/images/") + file;
}

bool UiImage::exists(const QString& name)
{
    // Runs before the resource is queried; an empty name always counts as missing.
    Resources::initialize();
    return !name.isEmpty() && QFileInfo::exists(resourcePath(name));
}

QPixmap UiImage::named(const QString& name)
{
    const QString path = resourcePath(name);
    QPixmap pixmap;
    // A cache hit returns before exists(), so the resource is checked only on a miss; an evicted
    // pixmap is simply loaded again.
    if (QPixmapCache::find(path, &pixmap))
        return pixmap;
    if (!exists(name) || !pixmap.load(path)) {
        qWarning().noquote() << "UiImage: no image named" << name;
        return {};
    }
    // A 640x1136-pixel image thus reports 320x568 points through pointSize().
    pixmap.setDevicePixelRatio(kImageScale);
    QPixmapCache::insert(path, pixmap);
    return pixmap;
}

std::optional<QMargins> UiImage::capInsets(const QString& name)
{
    // The dialogs' button faces stretch between 8-point ends and 20-point top and bottom caps; the
    // background keeps its top 500 and bottom 502 points (QMargins: left, top, right, bottom).
    static const QHash<QString, QMargins> kResizable = {
        {QStringLiteral("custom-button-normal.png"), QMargins(8, 20, 8, 20)},
        {QStringLiteral("custom-cancel-normal.png"), QMargins(8, 20, 8, 20)},
        {QStringLiteral("viewBackground.png"), QMargins(0, 500, 320, 502)},
    };
    // The same suffix rule as resourcePath(), so "custom-button-normal" and
    // "custom-button-normal.png" find the same entry.
    const QString file = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".png") : name;
    const auto found = kResizable.constFind(file);
    if (found == kResizable.constEnd())
        return std::nullopt;
    return *found;
}

QStringList UiImage::allNames()
{
    Resources::initialize();
    return QDir(QStringLiteral(":/images")).entryList(QDir::Files, QDir::Name);
}

QSize UiImage::pointSize(const QPixmap& pixmap)
{
    // A 40x80-pixel pixmap at ratio 2 gives 20x40 points.
    return (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
}

void drawResizableImage(QPainter& painter, const QRect& target, const QPixmap& pixmap, const QMargins& capInsets)
{
    if (pixmap.isNull())
        return;
    const double ratio = pixmap.devicePixelRatio();
    const QSize points = UiImage::pointSize(pixmap);
    // Cap insets larger than the image or the target (as a fully stretched centre) are clamped.
    auto clampPair = [](int a, int b, int limit) {
        if (a + b <= limit)
            return std::pair{a, b};
        const int total = std::max(1, a + b);
        return std::pair{a * limit / total, b * limit / total};
    };
    // The limit is the smaller of image and target, in points, so the caps fit both.
    auto [left, right] = clampPair(capInsets.left(), capInsets.right(), std::min(points.width(), target.width()));
    auto [top, bottom] = clampPair(capInsets.top(), capInsets.bottom(), std::min(points.height(), target.height()));
    QMargins targetMargins(left, top, right, bottom);
    // The source side is in pixels: a left cap of 8 points at ratio 2 is 16 pixels.
    QMargins sourceMargins(qRound(left * ratio), qRound(top * ratio), qRound(right * ratio), qRound(bottom * ratio));
    // Caps that meet leave no middle to stretch; the last pixel before the far cap becomes it.
    const QSize pixels = pixmap.size();
    // Example: a 16-pixel-wide pixmap (8 points) with caps clamped to 4 and 4 gives 8+8 source
    // pixels; for a wider target the right cap shrinks to 7 pixels and 3 points, leaving column 8
    // to stretch.
    if (sourceMargins.left() + sourceMargins.right() >= pixels.width() && target.width() > points.width()) {
        sourceMargins.setRight(std::max(0, pixels.width() - sourceMargins.left() - 1));
        targetMargins.setRight(int(sourceMargins.right() / ratio));
    }
    if (sourceMargins.top() + sourceMargins.bottom() >= pixels.height() && target.height() > points.height()) {
        sourceMargins.setBottom(std::max(0, pixels.height() - sourceMargins.top() - 1));
        targetMargins.setBottom(int(sourceMargins.bottom() / ratio));
    }
    QPixmap source = pixmap;
    // With ratio 1, qDrawBorderPixmap takes the source rect and margins as the pixels computed
    // above.
    source.setDevicePixelRatio(1.0);
    qDrawBorderPixmap(&painter, target, targetMargins, source, source.rect(), sourceMargins);
}
