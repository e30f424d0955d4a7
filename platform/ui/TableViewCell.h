#pragma once

#include "ReusableView.h"

#include <QPixmap>

// A row of a table view. Subclasses add their own subviews; the cell paints an optional
// background image, its selected background (image or tint) and the separator line.
class TableViewCell : public ReusableView {
    Q_OBJECT
public:
    explicit TableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    void setBackgroundImage(const QPixmap& image);
    void setSelectedBackgroundImage(const QPixmap& image);
    void setShowsSeparator(bool shows);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background_;
    QPixmap selectedBackground_;
    bool separator_ = true;
};
