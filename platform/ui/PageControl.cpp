/*
 * Holds a page count and a current index kept within it, paints centred dots, and emits
 * currentPageChanged only when the clamped index changes.
 */
#include "PageControl.h"

#include <QPainter>

PageControl::PageControl(QWidget* parent)
    : QWidget(parent)
{
    // Taps pass through to the widgets underneath; the control only displays.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PageControl::setNumberOfPages(int pages)
{
    pages_ = std::max(0, pages);
    // Re-clamps after a count change: on page 4 of 5, setting 3 pages moves to page 2 and emits.
    setCurrentPage(current_);
    update();
}

void PageControl::setCurrentPage(int page)
{
    const int clamped = pages_ > 0 ? std::clamp(page, 0, pages_ - 1) : 0;
    if (clamped == current_)
        return;
    current_ = clamped;
    update();
    emit currentPageChanged(current_);
}

void PageControl::paintEvent(QPaintEvent*)
{
    if (pages_ <= 1)
        return;
    constexpr double kDot = 7.0;
    constexpr double kGap = 9.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Example: 3 pages give 3 × 7 + 2 × 9 = 39 points, centred.
    const double total = pages_ * kDot + (pages_ - 1) * kGap;
    double x = (width() - total) / 2;
    const double y = (height() - kDot) / 2;
    for (int i = 0; i < pages_; ++i) {
        painter.setBrush(i == current_ ? QColor(Qt::white) : QColor(255, 255, 255, 90));
        painter.drawEllipse(QRectF(x, y, kDot, kDot));
        x += kDot + kGap;
    }
}
