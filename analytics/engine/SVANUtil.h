#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

class QObject;

#include <memory>
#include <optional>

namespace stelvix {

// The component's own toolbox: hashing, hex, identifiers, session ids, compression, JSON and URL
// encoding, and the device facts forwarded from SVANProtocolData.
class SVANUtil {
public:
    static QString deviceMacAddressString(); // always "02:00:00:00:00:00"
    static QByteArray md5BytesWithString(const QString& text);
    static QByteArray md5DataWithData(const QByteArray& data);
    // Two lower-case hexadecimal digits per byte of the first length bytes.
    static QString bytesToHexString(const QByteArray& bytes, int length);
    static QString md5(const QString& text); // 32 upper-case hexadecimal digits
    static QString returnCheck(const QString& text); // "" for a null text
    static QString sdkVersionString(); // "3.1.8"
    static QString sdkTypeString();    // "iOS"
    static QString appVersionString(); // TallyApp's version, else the bundle version
    static int timezone();             // whole hours from GMT, truncated toward zero
    static int resolutionHeight();
    static int resolutionWidth();
    static QString idfa();             // "": there is no advertising identifier
    static QString idfv();
    // A new session id: MD5 of the time, the application key and two random numbers.
    static QString sessionId(const QString& appKey);
    static bool isDebugging(); // always false
    // The longest prefix whose UTF-8 form fits in bytesLength bytes, cut between whole characters.
    static QString getString(const QString& text, int bytesLength);
    static QString sha1WithData(const QByteArray& data);
    static QString sha1WithString(const QString& text);
    static QString urlEncode(const QString& text);
    static QString JSONFragment(const QVariant& value);
    static QVariant JSONValue(const QString& text);
    static std::optional<QByteArray> deflatedData(const QByteArray& source);
    static std::optional<QByteArray> deflatedDataPrefixedWith(const QByteArray& prefix, int level, const QByteArray& source);
    // Every UTF-16 unit minus one (0 wraps to 65535).
    static QString svStringDecode(const QString& text);

    // A plain object living on the application's main thread (on the calling thread when there is
    // no application object): the context of main-queue work and notification observers.
    static std::unique_ptr<QObject> mainThreadContext();

    // Now, in seconds since 1970.
    static double now();
    // Milliseconds of a time in seconds: truncated toward zero, in 64 bits; NaN gives 0 and
    // infinities the 64-bit limits.
    static qint64 milliseconds(double seconds);
    // Whole seconds of a time, truncated toward zero and clamped like milliseconds().
    static qint64 wholeSeconds(double seconds);

    // Device facts (SVANProtocolData).
    static QString countryString();
    static QString languageString();
    static QString deviceModelString();
    static QString appShortVersionString();
    static QString osString();
    static QString osVersionString();
    static QString timezoneString();
    static QString resolutionString();
    static QString accessString();
    static QString carrierString();
    static QString timeString();
    static QString dateString();
    static QString openUDIDString();
    static QString appPackageNameString();
    static QString appDisplayNameString();
    static bool isPad();
};

} // namespace stelvix
