#pragma once

#include <QRect>
#include <QWidget>

class ImageView;
class QLabel;

// The 320x45 error banner that slides in at the top of a screen (see
// GlobalFunction::showErrorAlertFromTop): the "error_alert.png" strip with the message over it.
// The message keeps clear of the strip's warning sign at the left: a text too long for one line
// at 16 points is set smaller, down to 12 points, and then on two lines.
class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(const QString& message, QWidget* parent = nullptr);
    QString message() const;
    QLabel* messageLabel() const { return label_; }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 45;
    // Where the warning sign of "error_alert.png" is drawn, and the room left for the message.
    static constexpr QRect kIconFrame{11, 11, 23, 23};
    static constexpr QRect kMessageFrame{40, 2, kWidth - 48, kHeight - 4};

signals:
    // A tap on the banner (notices go away on it).
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitMessage();

    ImageView* image_ = nullptr;
    QLabel* label_ = nullptr;
};
