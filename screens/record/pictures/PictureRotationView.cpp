#include "PictureRotationView.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

PictureRotationView::PictureRotationView(QWidget* parent)
    : QWidget(parent)
{
}

void PictureRotationView::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void PictureRotationView::setAngle(qreal degrees)
{
    angle_ = degrees;
    update();
}

void PictureRotationView::paintEvent(QPaintEvent*)
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    // The image is fitted into the unturned view, then the whole is turned, as a view transform does.
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    painter.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), image_);
}
