#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <chrono>

struct xcb_connection_t;

// Listens on an X display's root window for startup-notification messages, as a launcher does,
// and puts each one together from its 20-byte pieces ("remove: ID=...").
class StartupMessages {
public:
    explicit StartupMessages(const QString& display);
    ~StartupMessages();
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    bool isListening() const { return connection_ != nullptr; }
    // Waits until a whole message equal to `message` came; false at the time-out.
    bool waitFor(const QByteArray& message, std::chrono::milliseconds timeout);
    // Every whole message so far.
    QByteArrayList received();

private:
    void take();

    xcb_connection_t* connection_ = nullptr;
    quint32 begin_ = 0;
    quint32 more_ = 0;
    QByteArray partial_;
    QByteArrayList messages_;
};
