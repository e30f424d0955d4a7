/*
 * A two-thumb range slider that maps values to x positions across a track inset by half a thumb at
 * each end, and maps pointer x back to values. A press picks the nearer thumb, moves drive that
 * thumb's one-value setter, and a release clears it. The setters for the bounds re-clamp both
 * thumbs through the two-value setter, and every setter repaints.
 */
#include "RangeSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

RangeSlider::RangeSlider(QWidget* parent)
    : QWidget(parent)
{
}

void RangeSlider::setMinimumValue(double value)
{
    minimum_ = value;
    // Re-runs the two-value setter so both thumbs are pulled back inside the new bounds, swapping
    // them if the clamp leaves them crossed.
    setLowerValue(lower_, upper_);
}

void RangeSlider::setMaximumValue(double value)
{
    maximum_ = value;
    setLowerValue(lower_, upper_);
}

void RangeSlider::setLowerValue(double value)
{
    // The upper limit keeps minimumRange_ below the upper thumb, but never below minimum_. For
    // example, with upper 0.8 and range 0.2, lower can reach at most 0.6; with upper 0.1 and range
    // 0.2 it is pinned to minimum_.
    lower_ = std::clamp(value, minimum_, std::max(minimum_, upper_ - minimumRange_));
    update();
}

void RangeSlider::setUpperValue(double value)
{
    // Mirrors the lower setter: the lower limit is minimumRange_ above the lower thumb, but never
    // above maximum_.
    upper_ = std::clamp(value, std::min(maximum_, lower_ + minimumRange_), maximum_);
    update();
}

void RangeSlider::setLowerValue(double lower, double upper)
{
    // Only clamps to the bounds and orders the pair; this overload does not apply minimumRange_.
    lower_ = std::clamp(lower, minimum_, maximum_);
    upper_ = std::clamp(upper, minimum_, maximum_);
    if (upper_ < lower_)
        std::swap(lower_, upper_);
    update();
}

double RangeSlider::xForValue(double value) const
{
    const double span = maximum_ - minimum_;
    const double track = width() - kThumbSize;
    // With width 228, minimum_ 0 and maximum_ 1, track is 200, so 0.5 maps to 14 + 100 = 114. An
    // empty span puts every value at the left inset.
    return kThumbSize / 2.0 + (span > 0 ? (value - minimum_) / span * track : 0.0);
}

double RangeSlider::valueForX(double x) const
{
    // The inverse of xForValue: 114 maps back to (114 - 14) / 200 = 0.5. The max with 1 keeps a
    // view narrower than a thumb from dividing by zero or a negative track.
    const double track = std::max(1, width() - kThumbSize);
    return minimum_ + (x - kThumbSize / 2.0) / track * (maximum_ - minimum_);
}

QPointF RangeSlider::lowerCenter() const
{
    return {xForValue(lower_), height() / 2.0};
}

QPointF RangeSlider::upperCenter() const
{
    return {xForValue(upper_), height() / 2.0};
}

void RangeSlider::mousePressEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    const double toLower = std::abs(x - lowerCenter().x());
    const double toUpper = std::abs(x - upperCenter().x());
    // A press farther than a full thumb size from both centres starts no drag.
    if (std::min(toLower, toUpper) > kThumbSize)
        return;
    // Overlapping thumbs: the one on the side of the press moves.
    active_ = toLower < toUpper || (toLower == toUpper && x < lowerCenter().x()) ? Thumb::Lower : Thumb::Upper;
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (active_ == Thumb::None)
        return;
    const double value = valueForX(event->position().x());
    if (active_ == Thumb::Lower)
        setLowerValue(value);
    else
        setUpperValue(value);
    // Fires on every move of an active thumb, even when clamping leaves the value unchanged.
    emit valueChanged();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent*)
{
    if (active_ == Thumb::None)
        return;
    active_ = Thumb::None;
    emit editingDidEnd();
}

void RangeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawRoundedRect(QRectF(kThumbSize / 2.0, y - 2, width() - kThumbSize, 4), 2, 2);
    painter.setBrush(QColor(0xff, 0x7a, 0x1a));
    // The filled part runs between the two thumb centres, drawn over the translucent full track.
    painter.drawRect(QRectF(lowerCenter().x(), y - 2, upperCenter().x() - lowerCenter().x(), 4));
    for (const QPointF& center : {lowerCenter(), upperCenter()}) {
        painter.setBrush(Qt::white);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        // The radius is one less than half a thumb (13), so the 1-pixel outline stays inside the
        // thumb's size.
        painter.drawEllipse(center, kThumbSize / 2.0 - 1, kThumbSize / 2.0 - 1);
    }
}
