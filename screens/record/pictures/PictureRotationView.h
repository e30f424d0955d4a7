#pragma once

#include <QImage>
#include <QWidget>

// Shows an image fitted into the view, turned about its centre by an angle (degrees, clockwise),
// as a transformed image view would. The angle is a property so that it can be animated.
class PictureRotationView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle)
public:
    explicit PictureRotationView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    QImage image() const { return image_; }
    qreal angle() const { return angle_; }
    void setAngle(qreal degrees);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    qreal angle_ = 0;
};
