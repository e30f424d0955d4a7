#pragma once

#include "XConnection.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <chrono>

// Listens on an X display's root window for startup-notification messages, as a launcher does,
// and puts each one together from its 20-byte pieces ("remove: ID=...").
class StartupMessages {
public:
    explicit StartupMessages(const QString& display);
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    bool isListening() const { return listening_; }
    // Waits until a whole message equal to `message` came; false at the time-out.
    bool waitFor(const QByteArray& message, std::chrono::milliseconds timeout);
    // Every whole message so far.
    QByteArrayList received();

private:
    void take();

    XConnection x_;
    bool listening_ = false;
    xcb_atom_t begin_ = XCB_ATOM_NONE;
    xcb_atom_t more_ = XCB_ATOM_NONE;
    QByteArray partial_;
    QByteArrayList messages_;
};
