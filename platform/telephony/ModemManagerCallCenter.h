#pragma once

#include "CallCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <mutex>

// Voice calls of the modems that ModemManager drives, over the system bus. Call changes come
// from the calls' StateChanged signals, on the thread that created the call centre.
class ModemManagerCallCenter : public QObject, public CallCenter {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.ModemManager1");

    explicit ModemManagerCallCenter(QDBusConnection bus = QDBusConnection::systemBus());

    static bool isServicePresent(QDBusConnection bus = QDBusConnection::systemBus());
    // ModemManager's MMCallState as a call state text; empty for an unknown state.
    static QString stateText(int callState);

    QList<Call> currentCalls() const override;
    void setCallEventHandler(Handler handler) override;

private slots:
    void callStateChanged(int oldState, int newState, uint reason, const QDBusMessage& message);

private:
    QStringList voiceModems() const;
    int stateOf(const QString& callPath) const;

    QDBusConnection bus_;
    mutable std::mutex mutex_;
    Handler handler_;
};
