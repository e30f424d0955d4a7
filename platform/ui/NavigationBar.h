#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

struct NavigationItem;

// The bar over a navigation stack: a background image, the top screen's title view in the
// middle and its left item at the left edge. 44 points high below a 20-point status bar area
// that its background also covers.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);

    void setBackgroundImage(const QPixmap& image);
    QPixmap backgroundImage() const { return background_; }
    // Shows the item's title view and left item (the widgets are reparented into the bar).
    void showItem(NavigationItem* item);

    static constexpr int kStatusBarHeight = 20;
    static constexpr int kBarHeight = 44;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutItem();

    QPixmap background_;
    QPointer<QWidget> title_;
    QPointer<QWidget> left_;
};
