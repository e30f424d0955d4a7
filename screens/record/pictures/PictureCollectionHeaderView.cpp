/*
 * Builds one day heading in its constructor: a bold date label at the left and a weekday label
 * from x 140, both the full kHeight tall and white on a transparent background, with their texts
 * set by the controller for each section.
 */
#include "PictureCollectionHeaderView.h"

#include "UiFont.h"

#include <QLabel>

PictureCollectionHeaderView::PictureCollectionHeaderView()
    : ReusableView(reuseIdentifier)
{
    resize(320, kHeight);
    const QString style = QStringLiteral("color: white; background: transparent;");
    dateLabel_ = new QLabel(this);
    dateLabel_->setObjectName(QStringLiteral("dateLabel"));
    dateLabel_->setGeometry(10, 0, 120, kHeight);
    dateLabel_->setFont(UiFont::boldSystem(15));
    dateLabel_->setStyleSheet(style);
    weekLabel_ = new QLabel(this);
    weekLabel_->setObjectName(QStringLiteral("weekLabel"));
    weekLabel_->setGeometry(140, 0, 120, kHeight);
    weekLabel_->setFont(UiFont::system(14));
    weekLabel_->setStyleSheet(style);
}
