/*
 * Turns the disabled flag into Inhibit and UnInhibit calls on the screen saver service.
 * setIdleTimerDisabled acts only on a change of the flag. inhibit sends an asynchronous Inhibit
 * and marks it pending, inhibitFinished stores the returned cookie, and uninhibit hands the cookie
 * back with an UnInhibit that waits for no reply. The pending flag and the cookie together keep at
 * most one inhibition asked for or held at a time. shared() returns the timer set through
 * setShared when there is one, else one static timer on the session bus.
 */
#include "IdleTimer.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {
// Holds the timer set through setShared; a function-local static, so it exists before any caller
// asks for it.
IdleTimer*& replaced()
{
    static IdleTimer* timer = nullptr;
    return timer;
}

QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    // An empty application name is replaced, so the service is still given a name for the
    // inhibition.
    return name.isEmpty() ? QStringLiteral("vantelor") : name;
}
} // namespace

IdleTimer::IdleTimer(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
}

IdleTimer::~IdleTimer()
{
    // The shared timer goes away after the application object; the bus is gone by then and the
    // service drops the inhibition of a client that left.
    if (QCoreApplication::instance())
        uninhibit();
}

IdleTimer& IdleTimer::shared()
{
    if (replaced())
        return *replaced();
    static IdleTimer sessionTimer;
    return sessionTimer;
}

void IdleTimer::setShared(IdleTimer* timer)
{
    replaced() = timer;
}

void IdleTimer::setIdleTimerDisabled(bool disabled)
{
    if (disabled == disabled_)
        return;
    disabled_ = disabled;
    if (disabled)
        inhibit();
    else
        uninhibit();
}

void IdleTimer::inhibit()
{
    // Skips while an Inhibit awaits its answer or a cookie is held: disabling, enabling and
    // disabling again before the answer sends no second Inhibit, and the one cookie that arrives
    // is kept.
    if (pending_ || cookie_)
        return;
    if (!bus_.isConnected()) {
        qWarning().noquote() << "IdleTimer: no session bus; the screen may lock";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << applicationName() << QStringLiteral("Saving a recording");
    pending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &IdleTimer::inhibitFinished);
}

void IdleTimer::inhibitFinished(QDBusPendingCallWatcher* watcher)
{
    // deleteLater, because the watcher is the sender of the signal being handled here.
    watcher->deleteLater();
    pending_ = false;
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        qWarning().noquote() << "IdleTimer: the screen saver cannot be held off:" << reply.error().message();
        return;
    }
    // Stored even when the flag was cleared meanwhile, so that uninhibit below has a cookie to
    // hand back.
    cookie_ = reply.value();
    emit inhibitionChanged(true);
    // Enabled again while the answer was on its way.
    if (!disabled_)
        uninhibit();
}

void IdleTimer::uninhibit()
{
    if (!cookie_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << *cookie_;
    // Cleared before sending, so isInhibiting turns false at once and a later inhibit may ask
    // again; send returns without waiting for the service.
    cookie_.reset();
    bus_.send(call);
    emit inhibitionChanged(false);
}
