/*
 * Lays out a game-result row: one white label, inset 20 px on each side, resized to the cell's
 * full height on every resize.
 */
#include "GameTableViewCell.h"

#include <QLabel>

GameTableViewCell::GameTableViewCell(QWidget* parent) : TableViewCell(reuseIdentifier, parent)
{
    gameName_ = new QLabel(this);
    gameName_->setObjectName(QStringLiteral("gameName"));
    gameName_->setStyleSheet(QStringLiteral("color: white; font-size: 16px; background: transparent;"));
    setShowsSeparator(false);
}

void GameTableViewCell::resizeEvent(QResizeEvent* event)
{
    TableViewCell::resizeEvent(event);
    gameName_->setGeometry(20, 0, width() - 40, height());
}
