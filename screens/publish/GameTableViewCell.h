#pragma once

#include "TableViewCell.h"

class QLabel;

// A row of the game search results: the game's name.
class GameTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString reuseIdentifier = QStringLiteral("GameTableViewCell");

    explicit GameTableViewCell(QWidget* parent = nullptr);
    QLabel* gameName() const { return gameName_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* gameName_ = nullptr;
};
