/*
 * Builds the banner from an image strip with a label laid over it. Both parts let mouse events
 * through to the banner itself, which turns a release inside it into tapped(). The label's font is
 * fitted once, in the constructor.
 */
#include "ErrorBanner.h"

#include "ImageView.h"
#include "UiFont.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

namespace {
constexpr int kLargestPoints = 16;
constexpr int kSmallestPoints = 12;
} // namespace

ErrorBanner::ErrorBanner(const QString& message, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ErrorBanner"));
    resize(kWidth, kHeight);
    image_ = new ImageView(this);
    image_->setGeometry(0, 0, kWidth, kHeight);
    image_->setImageNamed(QStringLiteral("error_alert.png"));
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_ = new QLabel(message, this);
    label_->setGeometry(kMessageFrame);
    label_->setAlignment(Qt::AlignCenter);
    label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fitMessage();
}

QString ErrorBanner::message() const
{
    return label_->text();
}

void ErrorBanner::fitMessage()
{
    const QString text = label_->text();
    // Tries 16 points down to 12 and takes the first size at which the text fits the frame's
    // 272-pixel width on one line. Example: a text 300 pixels wide at 16 points and 270 at 15 is
    // set at 15.
    for (int points = kLargestPoints; points >= kSmallestPoints; --points) {
        const QFont font = UiFont::boldSystem(points);
        if (QFontMetrics(font).horizontalAdvance(text) <= kMessageFrame.width()) {
            label_->setFont(font);
            label_->setWordWrap(false);
            return;
        }
    }
    // When no size fits, the text wraps at 12 points inside the frame.
    label_->setFont(UiFont::boldSystem(kSmallestPoints));
    label_->setWordWrap(true);
}

void ErrorBanner::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes the matching release come back to this widget.
    event->accept();
}

void ErrorBanner::mouseReleaseEvent(QMouseEvent* event)
{
    // A release after dragging off the banner is not a tap.
    if (rect().contains(event->position().toPoint()))
        emit tapped();
}
