#pragma once

#include <QWidget>

// A slider with two thumbs choosing a range between minimumValue and maximumValue, the thumbs kept
// at least minimumRange apart. valueChanged() fires while a thumb moves, editingDidEnd() when the
// move ends.
class RangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit RangeSlider(QWidget* parent = nullptr);

    void setMinimumValue(double value);
    double minimumValue() const { return minimum_; }
    void setMaximumValue(double value);
    double maximumValue() const { return maximum_; }
    void setMinimumRange(double range) { minimumRange_ = range; }
    double minimumRange() const { return minimumRange_; }

    void setLowerValue(double value);
    double lowerValue() const { return lower_; }
    void setUpperValue(double value);
    double upperValue() const { return upper_; }
    void setLowerValue(double lower, double upper);

    // The thumbs' centres in the slider's coordinates.
    QPointF lowerCenter() const;
    QPointF upperCenter() const;

    static constexpr int kThumbSize = 28;

signals:
    void valueChanged();
    void editingDidEnd();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double xForValue(double value) const;
    double valueForX(double x) const;

    double minimum_ = 0.0;
    double maximum_ = 1.0;
    double minimumRange_ = 0.0;
    double lower_ = 0.0;
    double upper_ = 1.0;
    enum class Thumb { None, Lower, Upper } active_ = Thumb::None;
};
