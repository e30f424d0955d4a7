#pragma once

#include "ReusableView.h"

class QLabel;

// The heading of one day of the picture grid: the date and the weekday.
class PictureCollectionHeaderView : public ReusableView {
    Q_OBJECT
public:
    static inline const QString reuseIdentifier = QStringLiteral("PictureCollectionHeaderView");
    static constexpr int kHeight = 30;

    PictureCollectionHeaderView();

    QLabel* dateLabel() const { return dateLabel_; }
    QLabel* weekLabel() const { return weekLabel_; }

private:
    QLabel* dateLabel_ = nullptr;
    QLabel* weekLabel_ = nullptr;
};
