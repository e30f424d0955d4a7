#pragma once

#include <QList>
#include <QSize>
#include <QString>

namespace stelvix {

// Facts about the machine, the operating system, the locale and the application, each read
// afresh at every call. Absent values give "".
class SVANProtocolData {
public:
    static QString dateString();   // "yyyy-MM-dd", local time
    static QString timeString();   // "HH:mm:ss"
    static QString timeMSString(); // "HH:mm:ss.SSS"
    static QString latString();    // ""
    static QString lngString();    // ""
    static QString deviceIDVendorString(); // random UUID of this installation
    static QString openUDIDString();       // random 40-digit identifier of this installation
    static QString UUIDString();           // a new UUID
    static QString UUIDMD5String();
    static QString deviceModelString();    // DMI product name or device-tree model
    static QString resolutionString();     // "<height> x <width>" in pixels
    static QSize screenPixelSize();        // read on the main thread
    static QString osString();             // "Linux"
    static QString cpuString();            // ""
    static QString osVersionString();      // kernel release
    static QString orientationString();    // "0" portrait, "1" otherwise
    static bool isPad();                   // false: a desktop has no pad idiom
    static QString accessString();         // "WiFi", "CellNetwork" or ""
    static QString carrierString();        // "": no mobile carrier is known
    static QString appPackageNameString();
    static QString appDisplayNameString();
    static QString appBundleVersionString();
    static QString appShortVersionString();
    static QString countryString();
    static QString languageString();
    static QString timezoneString();
    static int timezoneHours();
    static QString md5Value(const QString& text); // 32 upper-case hexadecimal digits

    // One IPv4 interface that is up, as the access type sees it.
    struct NetworkInterface {
        QString name;
        int hardwareType = 0; // ARPHRD_* of /sys/class/net/<name>/type
        QString deviceType;   // DEVTYPE of /sys/class/net/<name>/uevent ("wlan", "wwan", ...)
    };
    // Wi-Fi or wired ("WiFi") before mobile broadband and point-to-point links ("CellNetwork");
    // "" with none.
    static QString accessFromInterfaces(const QList<NetworkInterface>& interfaces);
    static QList<NetworkInterface> ipv4Interfaces();
};

} // namespace stelvix
