#pragma once

#include <QImage>
#include <QRect>

class QWidget;

// A top-level widget drawn offscreen at a given scale, the way the window shows it (graphics
// effects included), and questions about what the pixels show.
class RenderedScreen {
public:
    explicit RenderedScreen(QWidget* window, qreal scale = 2.0);

    const QImage& image() const { return image_; }
    qreal scale() const { return scale_; }

    // The share (0..1) of pixels inside the rectangle (window points) that differ from the same
    // rectangle of the other rendering by more than a small tolerance.
    double differingShare(const RenderedScreen& other, const QRect& rect) const;
    // The rectangle of the widget in the window's points.
    static QRect rectInWindow(const QWidget* widget);

    bool save(const QString& path) const { return image_.save(path); }

private:
    QImage image_;
    qreal scale_;
};
