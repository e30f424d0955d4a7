/*
 * Reads voice calls from ModemManager over D-Bus. currentCalls walks the object tree from
 * GetManagedObjects to find modems with the Voice interface, asks each one for ListCalls, and
 * reads the State property of every call; each of these is a blocking call. Live changes arrive
 * through the StateChanged signals matched in the constructor. stateText maps ModemManager's
 * numeric call states onto Call's texts, and mutex_ guards the handler shared between its setter
 * and the signal slot.
 */
#include "ModemManagerCallCenter.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

const QString rootPath = QStringLiteral("/org/freedesktop/ModemManager1");
const QString voiceInterface = QStringLiteral("org.freedesktop.ModemManager1.Modem.Voice");
const QString callInterface = QStringLiteral("org.freedesktop.ModemManager1.Call");

} // namespace

ModemManagerCallCenter::ModemManagerCallCenter(QDBusConnection bus)
    : bus_(std::move(bus))
{
    // An empty path matches StateChanged from every object of the service, so calls created later
    // are heard too; the slot takes the message to learn which call path sent it.
    bus_.connect(service, QString(), callInterface, QStringLiteral("StateChanged"), this,
                 SLOT(callStateChanged(int, int, uint, QDBusMessage)));
}

bool ModemManagerCallCenter::isServicePresent(QDBusConnection bus)
{
    // Short-circuits so that no registration query goes out on a disconnected bus; value() waits
    // for the answer.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value();
}

QString ModemManagerCallCenter::stateText(int callState)
{
    // For example 2 (ringing out) maps to dialing and 5 (held) to connected; 0 and any other
    // unlisted number give an empty text, which callers drop.
    switch (callState) {
    case 1: // dialing
    case 2: // ringing out
        return Call::stateDialing;
    case 3: // ringing in
    case 6: // waiting
        return Call::stateIncoming;
    case 4: // active
    case 5: // held
        return Call::stateConnected;
    case 7: // terminated
        return Call::stateDisconnected;
    default:
        return {};
    }
}

QStringList ModemManagerCallCenter::voiceModems() const
{
    const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(
        service, rootPath, QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects")));
    QStringList modems;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return modems;
    // The reply maps each object path to a map of interface names to their properties; each
    // beginMap and beginMapEntry is paired with its end call so the reading stays in step with the
    // nesting.
    const QDBusArgument objects = reply.arguments().constFirst().value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        objects.beginMapEntry();
        QDBusObjectPath path;
        objects >> path;
        objects.beginMap();
        while (!objects.atEnd()) {
            objects.beginMapEntry();
            QString interfaceName;
            QVariantMap properties;
            // Properties are read only to move past the entry; a path is added once for each entry
            // that names the Voice interface.
            objects >> interfaceName >> properties;
            objects.endMapEntry();
            if (interfaceName == voiceInterface)
                modems << path.path();
        }
        objects.endMap();
        objects.endMapEntry();
    }
    objects.endMap();
    return modems;
}

int ModemManagerCallCenter::stateOf(const QString& callPath) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, callPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << callInterface << QStringLiteral("State");
    const QDBusMessage reply = bus_.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toInt();
}

QList<Call> ModemManagerCallCenter::currentCalls() const
{
    QList<Call> calls;
    for (const QString& modem : voiceModems()) {
        const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(service, modem, voiceInterface, QStringLiteral("ListCalls")));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
        for (const QDBusObjectPath& path : paths) {
            const QString state = stateText(stateOf(path.path()));
            // Terminated calls and calls in an unknown state are left out, so only calls in
            // progress are listed.
            if (!state.isEmpty() && state != Call::stateDisconnected)
                calls.append(Call{path.path(), state});
        }
    }
    return calls;
}

void ModemManagerCallCenter::setCallEventHandler(Handler handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void ModemManagerCallCenter::callStateChanged(int, int newState, uint, const QDBusMessage& message)
{
    // Unknown states are dropped, but terminated calls are reported so a handler learns that a
    // call ended.
    const QString state = stateText(newState);
    if (state.isEmpty())
        return;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called after it is released, so the handler may set a new
        // handler without deadlocking.
        handler = handler_;
    }
    if (handler)
        handler(Call{message.path(), state});
}
