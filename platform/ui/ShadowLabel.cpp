/*
 * Paints the label's text itself, first shifted by the shadow offset in the shadow colour, then in
 * place in the text colour. The setters repaint.
 */
#include "ShadowLabel.h"

#include <QPainter>

ShadowLabel::ShadowLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ShadowLabel::setTextColor(const QColor& color)
{
    textColor_ = color;
    update();
}

void ShadowLabel::setShadowColor(const QColor& color)
{
    shadowColor_ = color;
    update();
}

void ShadowLabel::setShadowOffset(const QPoint& offset)
{
    shadowOffset_ = offset;
    update();
}

void ShadowLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    // Both passes use the same alignment and wrap flags, so the shadow follows the text's layout
    // exactly.
    const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    const QRect box = contentsRect();
    // An invalid or fully transparent shadow colour skips the shadow pass.
    if (shadowColor_.isValid() && shadowColor_.alpha() > 0) {
        painter.setPen(shadowColor_);
        painter.drawText(box.translated(shadowOffset_), flags, text());
    }
    painter.setPen(textColor_);
    painter.drawText(box, flags, text());
}
