/*
 * Paints a table row in layers: the background image, then, while the row is selected or
 * highlighted, the selected image or a translucent white tint, then a one-pixel separator along
 * the bottom. Each setter schedules a repaint.
 */
#include "TableViewCell.h"

#include <QPainter>

TableViewCell::TableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : ReusableView(reuseIdentifier, parent)
{
}

void TableViewCell::setBackgroundImage(const QPixmap& image)
{
    background_ = image;
    update();
}

void TableViewCell::setSelectedBackgroundImage(const QPixmap& image)
{
    selectedBackground_ = image;
    update();
}

void TableViewCell::setShowsSeparator(bool shows)
{
    separator_ = shows;
    update();
}

void TableViewCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!background_.isNull())
        painter.drawPixmap(rect(), background_);
    if (isSelected() || isHighlighted()) {
        if (!selectedBackground_.isNull())
            painter.drawPixmap(rect(), selectedBackground_);
        else
            painter.fillRect(rect(), QColor(255, 255, 255, 40));
    }
    if (separator_) {
        painter.setPen(QColor(255, 255, 255, 36));
        // height() - 1 is the last pixel row inside the widget, so the line is drawn within the
        // cell.
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
}
