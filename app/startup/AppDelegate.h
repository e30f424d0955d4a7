#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Prepares, in a fixed order, what the screens expect before the first scene is shown.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString appKey = QStringLiteral("5f0c3a7e91d24b6a08e3c1f7");

    explicit AppDelegate(QObject* parent = nullptr);

    bool didFinishLaunching();

    QWidget* window() const { return window_; }
    void setWindow(QWidget* window) { window_ = window; }

    // The identifier handed to the beta-update manager: the bundle identifier, with "." and the
    // build's version appended unless that version is "release".
    static QString betaAppIdentifier(const QByteArray& sourceJson);
    // Configures the beta-update manager from the "source" resource.
    static void setUpBetaUpdate();

private:
    QWidget* window_ = nullptr;
};
