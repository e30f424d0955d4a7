#pragma once

#include <QColor>
#include <QLabel>
#include <QPoint>

// A text label whose text casts a hard shadow: the text drawn once in the shadow colour at the
// offset, then in its own colour. The shadow is painted by the label itself, so a dialog that
// fades in and out through an opacity effect holds no effect nested inside it.
class ShadowLabel : public QLabel {
    Q_OBJECT
public:
    explicit ShadowLabel(const QString& text, QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
    QColor textColor() const { return textColor_; }
    void setShadowColor(const QColor& color);
    void setShadowOffset(const QPoint& offset);
    QColor shadowColor() const { return shadowColor_; }
    QPoint shadowOffset() const { return shadowOffset_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor textColor_ = Qt::white;
    QColor shadowColor_;
    QPoint shadowOffset_;
};
