#pragma once

#include <QRect>
#include <QWidget>

// The 20-point strip at the top of the canvas with the time, over every screen. Screens hide
// it (the welcome picture) and choose its text style.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    enum class Style { Default = 0, LightContent = 1 };

    explicit StatusBar(QWidget* parent = nullptr);

    // The application's status bar (the main window's); nullptr before one exists.
    static StatusBar* shared();
    static void setHidden(bool hidden);
    static bool isStatusBarHidden();
    static void setStyle(Style style);
    // Its frame in canvas coordinates: (0, 0, 320, 20), or empty while hidden.
    static QRect frame();

    static constexpr int kHeight = 20;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_ = Style::LightContent;
};
