#include "ErrorBanner.h"

#include "ImageView.h"
#include "UiFont.h"

#include <QLabel>

ErrorBanner::ErrorBanner(const QString& message, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ErrorBanner"));
    resize(kWidth, kHeight);
    image_ = new ImageView(this);
    image_->setGeometry(0, 0, kWidth, kHeight);
    image_->setImageNamed(QStringLiteral("error_alert.png"));
    label_ = new QLabel(message, this);
    label_->setGeometry(0, 0, kWidth, kHeight);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(UiFont::boldSystem(16));
    label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
}

QString ErrorBanner::message() const
{
    return label_->text();
}
