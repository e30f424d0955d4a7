/*
 * A search field inset on a grey background strip. Pressing Return in the field emits
 * searchButtonClicked, the same signal a separate search button would give. resizeEvent keeps the
 * strip filling the bar and keeps the field inset 8 pixels at the sides and 7 at the top and
 * bottom.
 */
#include "SearchBar.h"

#include "TextField.h"

SearchBar::SearchBar(QWidget* parent) : QWidget(parent)
{
    background_ = new QWidget(this);
    background_->setObjectName(QStringLiteral("SearchBarBackground"));
    background_->setAutoFillBackground(true);
    background_->setStyleSheet(QStringLiteral("background: rgb(200, 200, 205);"));
    field_ = new TextField(this);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setClearButtonEnabled(true);
    field_->setStyleSheet(QStringLiteral("background: white; border-radius: 5px; padding: 0 6px;"));
    connect(field_, &QLineEdit::returnPressed, this, &SearchBar::searchButtonClicked);
}

QString SearchBar::text() const
{
    return field_->text();
}

void SearchBar::setText(const QString& text)
{
    field_->setText(text);
}

void SearchBar::setPlaceholder(const QString& placeholder)
{
    field_->setPlaceholderText(placeholder);
}

void SearchBar::resignFirstResponder()
{
    field_->clearFocus();
}

void SearchBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (background_)
        background_->setGeometry(rect());
    // A 260 by 44 bar gives a field at (8, 7) that is 244 by 30.
    field_->setGeometry(8, 7, width() - 16, height() - 14);
}
