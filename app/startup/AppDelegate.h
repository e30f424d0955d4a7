#pragma once

#include <QObject>
#include <QString>

class QWidget;
class Store;
class StoreKeeper;

// Prepares, in a fixed order, what the screens expect before the first scene is shown.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString appKey = QStringLiteral("5f0c3a7e91d24b6a08e3c1f7");

    explicit AppDelegate(QObject* parent = nullptr);

    bool didFinishLaunching();

    QWidget* window() const { return window_; }
    // Notices about the store and the rows it could not take yet wait for the window and are
    // shown over everything in it.
    void setWindow(QWidget* window);
    StoreKeeper* storeKeeper() const { return storeKeeper_; }

    // The identifier handed to the beta-update manager: the bundle identifier, with "." and the
    // build's version appended unless that version is "release".
    static QString betaAppIdentifier(const QByteArray& sourceJson);
    // Configures the beta-update manager from the "source" resource.
    static void setUpBetaUpdate();

private:
    void watchStore();
    // The rows the screens expect in the store; written again when a store closed at launch opens.
    static void writeLaunchRows(Store& store);
    void showNotice(const QString& notice);

    QWidget* window_ = nullptr;
    StoreKeeper* storeKeeper_ = nullptr;
};
