/*
 * Draws the play sign at twice the requested size with a device pixel ratio of 2, so it keeps the
 * requested logical size but has double-density detail.
 */
#include "PlayIcon.h"

#include <QPainter>
#include <QPolygonF>

QPixmap PlayIcon::pixmap(const QSize& points)
{
    constexpr double kScale = 2.0;
    QPixmap pixmap(points * kScale);
    pixmap.setDevicePixelRatio(kScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one point so the 2-wide pen, centred on the edge, stays inside the pixmap. For
    // 44×44 the circle spans 1 to 43, so r is 42 × 0.22 = 9.24.
    const QRectF circle(1, 1, points.width() - 2, points.height() - 2);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawEllipse(circle);
    const QPointF c = circle.center();
    const double r = circle.width() * 0.22;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({QPointF(c.x() - r * 0.7, c.y() - r), QPointF(c.x() - r * 0.7, c.y() + r),
                                   QPointF(c.x() + r, c.y())}));
    return pixmap;
}
