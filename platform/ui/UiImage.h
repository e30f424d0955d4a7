#pragma once

#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

// Images of the application by name, as the screens name them ("error_alert.png",
// "custom-dialog-background", "recordScreen_Guide_1.png"...). They live in the Qt resource under
// ":/images/", drawn at twice the point size; a pixmap comes back with device pixel ratio 2, so
// that its size() / devicePixelRatio() is its size in points. A name without extension means
// ".png". An unknown name is logged and gives a null pixmap.
class UiImage {
public:
    static QPixmap named(const QString& name);
    static bool exists(const QString& name);
    // The resource path a name resolves to (whether or not it exists).
    static QString resourcePath(const QString& name);
    // Every image in the resource, by file name.
    static QStringList allNames();
    // The size of an image in points.
    static QSize pointSize(const QPixmap& pixmap);
    // The cap insets (points) with which the application stretches a resizable image, or none
    // for an image that is simply scaled. Buttons and image views that take an image by name
    // stretch it with these.
    static std::optional<QMargins> capInsets(const QString& name);
};

// Draws a pixmap stretched over a rectangle, keeping the borders given by the cap insets (in points)
// unscaled: the resizable images of the dialogs, the background and the buttons.
void drawResizableImage(class QPainter& painter, const QRect& target, const QPixmap& pixmap, const QMargins& capInsets);
