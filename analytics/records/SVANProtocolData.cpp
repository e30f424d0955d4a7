/*
 * Reads device, locale and application facts on each call, mostly by forwarding to platform
 * helpers, with a fixed "" where this platform has no source. The access type takes two steps:
 * ipv4Interfaces lists the non-loopback IPv4 interfaces from getifaddrs and classifies each from
 * sysfs, then accessFromInterfaces ranks them.
 */
#include "SVANProtocolData.h"

#include "SVANUtils.h"
#include "StelvixLog.h"

#include <AppBundle.h>
#include <DeviceIdentifiers.h>
#include <DeviceInfo.h>
#include <ScreenMetrics.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

namespace stelvix {

namespace {

QString now(const char* format)
{
    return QDateTime::currentDateTime().toString(QString::fromLatin1(format));
}

// Reads at most 4096 bytes and trims them; a file that cannot be opened gives a null text.
QString sysfsText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// The uevent file holds KEY=VALUE lines: "DEVTYPE=wlan" gives "wlan", with the 8 characters of the
// prefix skipped. With no such line the result is a null text.
QString deviceType(const QString& interface)
{
    const QString uevent = sysfsText(QStringLiteral("/sys/class/net/%1/uevent").arg(interface));
    for (const QString& line : uevent.split(u'\n')) {
        if (line.startsWith(QLatin1String("DEVTYPE=")))
            return line.mid(8);
    }
    return {};
}

bool isMobileLink(const SVANProtocolData::NetworkInterface& interface)
{
    // A link counts as mobile by its sysfs device type, by its point-to-point hardware type, or by
    // a "wwan" or "ppp" name prefix.
    return interface.deviceType == QLatin1String("wwan") || interface.hardwareType == ARPHRD_PPP
        || interface.name.startsWith(QLatin1String("wwan"))
        || interface.name.startsWith(QLatin1String("ppp"));
}

} // namespace

QString SVANProtocolData::dateString() { return now("yyyy-MM-dd"); }
QString SVANProtocolData::timeString() { return now("HH:mm:ss"); }
QString SVANProtocolData::timeMSString() { return now("HH:mm:ss.zzz"); }
QString SVANProtocolData::latString() { return QStringLiteral(""); }
QString SVANProtocolData::lngString() { return QStringLiteral(""); }

QString SVANProtocolData::deviceIDVendorString()
{
    return DeviceIdentifiers::vendorIdentifier();
}

QString SVANProtocolData::openUDIDString()
{
    // Exceptions from the identifier source are logged and give "", as does a null identifier.
    try {
        const QString value = DeviceIdentifiers::openUDID();
        return value.isNull() ? QStringLiteral("") : value;
    } catch (const std::exception& e) {
        logException(e);
        return QStringLiteral("");
    }
}

QString SVANProtocolData::UUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString SVANProtocolData::UUIDMD5String()
{
    return md5Value(UUIDString());
}

QString SVANProtocolData::deviceModelString()
{
    return DeviceInfo::modelIdentifier();
}

QString SVANProtocolData::resolutionString()
{
    const QSize size = screenPixelSize();
    // Height comes first: a screen 1920 pixels wide and 1080 high gives "1080 x 1920".
    return QStringLiteral("%1 x %2").arg(size.height()).arg(size.width());
}

QSize SVANProtocolData::screenPixelSize()
{
    return ScreenMetrics::pixelSize();
}

QString SVANProtocolData::osString()
{
    return QStringLiteral("Linux");
}

QString SVANProtocolData::cpuString()
{
    return QStringLiteral("");
}

QString SVANProtocolData::osVersionString()
{
    return QSysInfo::kernelVersion();
}

QString SVANProtocolData::orientationString()
{
    return ScreenMetrics::isPortrait() ? QStringLiteral("0") : QStringLiteral("1");
}

bool SVANProtocolData::isPad()
{
    return false;
}

QString SVANProtocolData::accessString()
{
    return accessFromInterfaces(ipv4Interfaces());
}

QString SVANProtocolData::accessFromInterfaces(const QList<NetworkInterface>& interfaces)
{
    bool mobile = false;
    // Any non-mobile interface wins at once, so [ppp0, eth0] and [eth0, ppp0] both give "WiFi".
    // Only mobile links give "CellNetwork", and no interfaces give "". The result therefore does
    // not depend on the order of the list.
    for (const NetworkInterface& interface : interfaces) {
        if (!isMobileLink(interface))
            return QStringLiteral("WiFi");
        mobile = true;
    }
    return mobile ? QStringLiteral("CellNetwork") : QStringLiteral("");
}

QList<SVANProtocolData::NetworkInterface> SVANProtocolData::ipv4Interfaces()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    // A set, so an interface with several IPv4 addresses is listed once.
    QSet<QString> names;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        names.insert(QString::fromLocal8Bit(entry->ifa_name));
    }
    // Freed before the sysfs reads, which need only the copied names.
    freeifaddrs(list);

    QList<NetworkInterface> interfaces;
    for (const QString& name : names) {
        bool ok = false;
        // A type file that cannot be read or is not numeric gives hardware type 0.
        const int type = sysfsText(QStringLiteral("/sys/class/net/%1/type").arg(name)).toInt(&ok);
        interfaces.append({name, ok ? type : 0, deviceType(name)});
    }
    return interfaces;
}

QString SVANProtocolData::carrierString()
{
    return QStringLiteral("");
}

QString SVANProtocolData::appPackageNameString() { return AppBundle::identifier(); }
QString SVANProtocolData::appDisplayNameString() { return AppBundle::displayName(); }
QString SVANProtocolData::appBundleVersionString() { return AppBundle::version(); }
QString SVANProtocolData::appShortVersionString() { return AppBundle::shortVersion(); }

QString SVANProtocolData::countryString()
{
    const QLocale locale = QLocale::system();
    // A locale with no territory gives "" rather than a code.
    if (locale.territory() == QLocale::AnyTerritory)
        return QStringLiteral("");
    return QLocale::territoryToCode(locale.territory());
}

QString SVANProtocolData::languageString()
{
    // The first preferred UI language, or "" when the list is empty.
    return QLocale::system().uiLanguages().value(0, QStringLiteral(""));
}

QString SVANProtocolData::timezoneString()
{
    return QString::number(timezoneHours());
}

int SVANProtocolData::timezoneHours()
{
    // Integer division truncates toward zero: +5:30 (19800 s) gives 5 and -3:30 (-12600 s) gives
    // -3.
    return QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::currentDateTimeUtc()) / 3600;
}

QString SVANProtocolData::md5Value(const QString& text)
{
    return SVANUtils::md5Value(text);
}

} // namespace stelvix
