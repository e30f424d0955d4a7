/*
 * Serves Inhibit and UnInhibit on the given bus connection, counting calls, remembering callers
 * and keeping the set of cookies not yet released.
 */
#include "FakeScreenSaver.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

FakeScreenSaver::FakeScreenSaver(QDBusConnection bus)
    : bus_(std::move(bus))
{
    // The service name is requested only if the object registered; both must succeed for
    // isRegistered().
    registered_ = bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) && bus_.registerService(kService);
}

FakeScreenSaver::~FakeScreenSaver()
{
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
}

uint FakeScreenSaver::Inhibit(const QString& applicationName, const QString&)
{
    ++inhibitCalls_;
    applications_.append(applicationName);
    // Cookies count up from 1000 and are not reused; an unknown or repeated UnInhibit cookie
    // changes nothing.
    const uint cookie = next_++;
    active_.insert(cookie);
    return cookie;
}

void FakeScreenSaver::UnInhibit(uint cookie)
{
    active_.remove(cookie);
}
