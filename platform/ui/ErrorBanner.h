#pragma once

#include <QWidget>

class ImageView;
class QLabel;

// The 320x45 error banner that slides in at the top of a screen (see
// GlobalFunction::showErrorAlertFromTop): the "error_alert.png" strip with the message over it.
class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(const QString& message, QWidget* parent = nullptr);
    QString message() const;

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 45;

private:
    ImageView* image_ = nullptr;
    QLabel* label_ = nullptr;
};
