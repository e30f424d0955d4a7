/*
 * Helpers used by the records and the sender. Most methods forward to SVANProtocolData, SVANUtils
 * or SVANDeflated; the rest hash with QCryptographicHash, build session ids or convert timestamps.
 * now() gives timestamps as seconds since the epoch in a double with millisecond precision.
 * milliseconds() and wholeSeconds() turn such values into clamped integers for the du and ts
 * fields.
 */
#include "SVANUtil.h"

#include "SVANDeflated.h"
#include "SVANProtocolData.h"
#include "SVANUtils.h"
#include "TallyApp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace stelvix {

std::unique_ptr<QObject> SVANUtil::mainThreadContext()
{
    auto context = std::make_unique<QObject>();
    // With no application object, or when already on its thread, the context stays where it was
    // made; otherwise it is moved so that work queued with it as context runs on the application
    // thread. The caller owns it.
    if (QCoreApplication* app = QCoreApplication::instance(); app && context->thread() != app->thread())
        context->moveToThread(app->thread());
    return context;
}

QString SVANUtil::deviceMacAddressString()
{
    return QStringLiteral("02:00:00:00:00:00");
}

QByteArray SVANUtil::md5BytesWithString(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
}

QByteArray SVANUtil::md5DataWithData(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QString SVANUtil::bytesToHexString(const QByteArray& bytes, int length)
{
    // Lengths below 1 give an empty string, and left() caps at the byte count: a 16-byte digest
    // with length 4 gives 8 hex digits, and with length 40 gives 32.
    if (length < 1)
        return QStringLiteral("");
    return QString::fromLatin1(bytes.left(length).toHex());
}

QString SVANUtil::md5(const QString& text)
{
    return SVANUtils::md5Value(text);
}

QString SVANUtil::returnCheck(const QString& text)
{
    // Turns null into an empty, non-null string; any other text, empty included, is returned as
    // is.
    return text.isNull() ? QStringLiteral("") : text;
}

QString SVANUtil::sdkVersionString()
{
    return QStringLiteral("3.1.8");
}

QString SVANUtil::sdkTypeString()
{
    return QStringLiteral("iOS");
}

QString SVANUtil::appVersionString()
{
    // The TallyApp version wins when set; otherwise the bundle version string is used.
    const QString version = TallyApp::sharedInstance().appVersion();
    return version.isEmpty() ? SVANProtocolData::appBundleVersionString() : version;
}

int SVANUtil::timezone()
{
    return SVANProtocolData::timezoneHours();
}

int SVANUtil::resolutionHeight()
{
    return SVANProtocolData::screenPixelSize().height();
}

int SVANUtil::resolutionWidth()
{
    return SVANProtocolData::screenPixelSize().width();
}

QString SVANUtil::idfa()
{
    return QStringLiteral("");
}

QString SVANUtil::idfv()
{
    return SVANProtocolData::deviceIDVendorString();
}

QString SVANUtil::sessionId(const QString& appKey)
{
    auto* random = QRandomGenerator::global();
    // The current time, the app key and two 32-bit random numbers are hashed together, so ids made
    // in the same millisecond for the same key differ unless the random numbers also repeat.
    const QString text = QString::asprintf("%f", now()) + appKey + QString::number(random->generate())
        + QString::number(random->generate());
    return md5(text);
}

bool SVANUtil::isDebugging()
{
    return false;
}

QString SVANUtil::getString(const QString& text, int bytesLength)
{
    return SVANUtils::subString(text, QStringConverter::Utf8, bytesLength);
}

QString SVANUtil::sha1WithData(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

QString SVANUtil::sha1WithString(const QString& text)
{
    return sha1WithData(text.toUtf8());
}

QString SVANUtil::urlEncode(const QString& text)
{
    return SVANUtils::urlEncode(text);
}

QString SVANUtil::JSONFragment(const QVariant& value)
{
    return SVANUtils::JSONFragment(value);
}

QVariant SVANUtil::JSONValue(const QString& text)
{
    return SVANUtils::JSONValue(text);
}

std::optional<QByteArray> SVANUtil::deflatedData(const QByteArray& source)
{
    return SVANDeflated::deflatedData(source);
}

std::optional<QByteArray> SVANUtil::deflatedDataPrefixedWith(const QByteArray& prefix, int level, const QByteArray& source)
{
    return SVANDeflated::deflatedDataPrefixedWith(prefix, level, source);
}

QString SVANUtil::svStringDecode(const QString& text)
{
    QString decoded(text.size(), Qt::Uninitialized);
    // Every UTF-16 code unit is lowered by one, e.g. "B" becomes "A"; a zero unit wraps to 0xFFFF,
    // and the length never changes.
    for (qsizetype i = 0; i < text.size(); ++i)
        decoded[i] = QChar(char16_t(text.at(i).unicode() - 1u));
    return decoded;
}

double SVANUtil::now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

namespace {

qint64 clampedTruncation(double value)
{
    constexpr auto lowest = std::numeric_limits<qint64>::min();
    constexpr auto highest = std::numeric_limits<qint64>::max();
    // NaN maps to 0, and out-of-range values clamp to the qint64 limits rather than going through
    // an out-of-range conversion.
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (value >= 9223372036854775808.0)
        return highest;
    if (value < -9223372036854775808.0)
        return lowest;
    // e.g. -1.7 gives -1 and 2.9 gives 2.
    return qint64(value); // truncates toward zero
}

} // namespace

qint64 SVANUtil::milliseconds(double seconds)
{
    // e.g. 2.5 seconds gives 2500; the product itself is clamped, so huge or infinite inputs
    // saturate.
    return clampedTruncation(seconds * 1000.0);
}

qint64 SVANUtil::wholeSeconds(double seconds)
{
    return clampedTruncation(seconds);
}

// These getters forward to SVANProtocolData unchanged.
QString SVANUtil::countryString() { return SVANProtocolData::countryString(); }
QString SVANUtil::languageString() { return SVANProtocolData::languageString(); }
QString SVANUtil::deviceModelString() { return SVANProtocolData::deviceModelString(); }
QString SVANUtil::appShortVersionString() { return SVANProtocolData::appShortVersionString(); }
QString SVANUtil::osString() { return SVANProtocolData::osString(); }
QString SVANUtil::osVersionString() { return SVANProtocolData::osVersionString(); }
QString SVANUtil::timezoneString() { return SVANProtocolData::timezoneString(); }
QString SVANUtil::resolutionString() { return SVANProtocolData::resolutionString(); }
QString SVANUtil::accessString() { return SVANProtocolData::accessString(); }
QString SVANUtil::carrierString() { return SVANProtocolData::carrierString(); }
QString SVANUtil::timeString() { return SVANProtocolData::timeString(); }
QString SVANUtil::dateString() { return SVANProtocolData::dateString(); }
QString SVANUtil::openUDIDString() { return SVANProtocolData::openUDIDString(); }
QString SVANUtil::appPackageNameString() { return SVANProtocolData::appPackageNameString(); }
QString SVANUtil::appDisplayNameString() { return SVANProtocolData::appDisplayNameString(); }
bool SVANUtil::isPad() { return SVANProtocolData::isPad(); }

} // namespace stelvix
