#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>

// A private X server (Xvfb) of the given size on a free display, for one test. Its desktop can be
// set as a user's would be: resources such as Xft.dpi (what a desktop set to 125 % writes) and the
// work area a panel leaves (_NET_WORKAREA, which window managers publish).
class PrivateXServer {
public:
    explicit PrivateXServer(const QSize& size);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Empty when no server could be started.
    QString display() const { return display_; }

    // Merges resource lines ("Xft.dpi: 120") into the server's resource database.
    bool mergeResources(const QByteArray& lines) const;
    // Publishes the area windows may use, in pixels.
    bool setWorkArea(const QRect& area) const;

private:
    void tryStart(const QSize& size, int number);
    static bool answers(const QString& display);
    void stop();

    QProcess server_;
    QString display_;
};
