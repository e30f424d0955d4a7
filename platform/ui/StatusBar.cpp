/*
 * Draws a status bar showing only the clock. The most recently constructed bar becomes the one the
 * static calls act on; the QPointer reads as null once that bar is destroyed.
 */
#include "StatusBar.h"

#include "UiFont.h"

#include <QPainter>
#include <QPointer>
#include <QTime>
#include <QTimer>

namespace {
QPointer<StatusBar>& current()
{
    static QPointer<StatusBar> bar;
    return bar;
}
} // namespace

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    // Mouse events pass through to the widgets underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* clock = new QTimer(this);
    // Repaints every 30 seconds, so the HH:mm display shows a new minute within half a minute.
    clock->start(30 * 1000);
    connect(clock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    current() = this;
}

StatusBar* StatusBar::shared()
{
    return current();
}

void StatusBar::setHidden(bool hidden)
{
    if (StatusBar* bar = current())
        bar->setVisible(!hidden);
}

bool StatusBar::isStatusBarHidden()
{
    StatusBar* bar = current();
    // With no bar at all, the status bar counts as hidden.
    return !bar || bar->isHidden();
}

void StatusBar::setStyle(Style style)
{
    if (StatusBar* bar = current()) {
        bar->style_ = style;
        bar->update();
    }
}

QRect StatusBar::frame()
{
    StatusBar* bar = current();
    // The frame is empty when the bar is hidden or missing; otherwise it spans the bar's width at
    // the top and is kHeight tall.
    if (!bar || bar->isHidden())
        return {};
    return QRect(0, 0, bar->width(), kHeight);
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(UiFont::boldSystem(12));
    painter.setPen(style_ == Style::LightContent ? Qt::white : Qt::black);
    painter.drawText(rect(), Qt::AlignCenter, QTime::currentTime().toString(QStringLiteral("HH:mm")));
}
