/*
 * Implements the vendor toolbox as stateless static helpers plus one shared instance that holds
 * the log switch and prefix. The helpers turn texts into MD5, percent and Base64 encodings, JSON
 * and query strings, and read typed values out of QVariant maps, each falling back to a fixed
 * value. The instance from sharedInstance() keeps openLog_ and prefix_ under one mutex, so
 * setOpenLog(), setPrefix() and outLog() may be called from different threads.
 */
#include "SVANUtils.h"

#include "SVANProtocolData.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include <limits>

#include <sys/syscall.h>
#include <unistd.h>

namespace stelvix {

SVANUtils& SVANUtils::sharedInstance()
{
    // A function-local static: it is built on the first call, initialised once even when first
    // calls race, and returned on every later call; the private constructor leaves this as the
    // only instance.
    static SVANUtils utils;
    return utils;
}

QString SVANUtils::utilsVersion()
{
    return QStringLiteral("1.2.4");
}

QString SVANUtils::md5Value(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // Only the bytes before the first NUL are hashed, so "ab\0cd" gives the same digits as "ab".
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString SVANUtils::urlEncode(const QString& text)
{
    // Example: "a b/é" becomes "a%20b%2F%C3%A9", since é is the two UTF-8 bytes C3 A9.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString SVANUtils::urlDecode(const QString& text)
{
    // Percent escapes are decoded to bytes and read as UTF-8; a '+' stays a '+'.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString SVANUtils::base64Encode(const QString& text)
{
    return base64EncodeData(text.toUtf8());
}

QString SVANUtils::base64EncodeData(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

QString SVANUtils::JSONFragment(const QVariant& value)
{
    // A variant that converts to JSON null without itself being null falls through every branch
    // below, leaves text empty and is reported as a failure.
    const QJsonValue json = QJsonValue::fromVariant(value);
    QByteArray text;
    if (json.isObject())
        text = QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
    else if (json.isArray())
        text = QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
    else if (!json.isUndefined() && (!json.isNull() || value.isNull())) {
        // A bare value: written inside an array, then unwrapped.
        text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
        // Drops the wrapping brackets: "[42]" has size 4, so mid(1, 2) gives "42"; a text value
        // keeps its quotes, as "\"hi\"".
        text = text.mid(1, text.size() - 2);
    }
    if (text.isEmpty()) {
        qWarning().noquote() << QStringLiteral("-JSONFragment failed. Error trace is: %1").arg(QStringLiteral("unsupported value"));
        return {};
    }
    return QString::fromUtf8(text);
}

QVariant SVANUtils::JSONValue(const QString& text)
{
    QJsonParseError error{};
    // Wrapping the text in brackets lets a bare scalar such as 42 or "x" parse as a one-element
    // array.
    const QJsonDocument doc = QJsonDocument::fromJson(u'[' + text.toUtf8() + u']', &error);
    // "1,2" parses as two elements and "" as none; both are refused, so only texts holding exactly
    // one JSON value succeed.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1) {
        qWarning().noquote() << QStringLiteral("-JSONValue failed. Error trace is: %1").arg(error.errorString());
        return {};
    }
    return doc.array().at(0).toVariant();
}

QString SVANUtils::getStringFromDictionary(const QVariant& dictionary, const QString& key)
{
    // Every failure here and below gives an empty text, never a null one, so callers cannot tell a
    // missing key from an empty stored string.
    if (dictionary.typeId() != QMetaType::QVariantMap || key.isEmpty())
        return QStringLiteral("");
    const QVariant value = dictionary.toMap().value(key);
    if (!value.isValid() || value.isNull())
        return QStringLiteral("");
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Nested maps and lists come back as compact JSON; other scalars go through
    // QVariant::toString(), so true gives "true".
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}

qint64 SVANUtils::getIntergerFromDictionary(const QVariant& dictionary, const QString& key)
{
    // The fallback is the largest qint64, returned for a non-map, an empty key, a missing key or
    // an unconvertible value.
    constexpr qint64 failure = std::numeric_limits<qint64>::max();
    if (dictionary.typeId() != QMetaType::QVariantMap || key.isEmpty())
        return failure;
    const QVariant value = dictionary.toMap().value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        // A text counts only when the whole of it is an integer: "42" gives 42, while "4.2" and
        // "x" give the fallback.
        return ok ? number : failure;
    }
    default:
        return failure;
    }
}

QVariantMap SVANUtils::getDictionaryFromDictionary(const QVariant& dictionary, const QString& key)
{
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant value = dictionary.toMap().value(key);
    // Unlike the two look-ups above, an empty key is not refused here; it is simply looked up.
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap{};
}

QVariantMap SVANUtils::dictionaryWithQueryString(const QString& query)
{
    QVariantMap result;
    for (const QString& piece : query.split(u'&')) {
        const QStringList parts = piece.split(u'=');
        // A piece without '=' or with more than one, as "a=b=c", is skipped.
        if (parts.size() != 2)
            continue;
        // Decoding after splitting keeps an encoded %26 or %3D inside a key or value; a repeated
        // key keeps its last value. "a=1&b&c=x%3Dy" gives {a: "1", c: "x=y"}.
        result.insert(urlDecode(parts.at(0)), urlDecode(parts.at(1)));
    }
    return result;
}

QString SVANUtils::queryStringWithDictionary(const QVariantMap& dictionary)
{
    QStringList pairs;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        pairs << QStringLiteral("%1=%2").arg(it.key(), urlEncode(it.value().toString()));
    return pairs.join(u'&');
}

QString SVANUtils::subString(const QString& text, QStringConverter::Encoding encoding, int bytesLength)
{
    if (bytesLength <= 0)
        return text;
    QStringEncoder encoder(encoding);
    // The whole text is encoded once first, so a text that already fits is returned as it is.
    if (QByteArray(encoder.encode(text)).size() <= bytesLength)
        return text;
    // Grow whole characters (a surrogate pair counts as one) while the encoded prefix fits.
    qsizetype end = 0;
    qsizetype bytes = 0;
    while (end < text.size()) {
        // A high surrogate with a unit after it is measured together with that unit; a lone one at
        // the end counts by itself.
        const qsizetype step = (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
        QStringEncoder piece(encoding, QStringConverter::Flag::Stateless);
        // Each character is measured on its own. UTF-8 "aé€" with bytesLength 4: a adds 1, é adds
        // 2 (total 3), € would add 3 and reach 6, so "aé" is returned.
        const qsizetype size = QByteArray(piece.encode(QStringView(text).mid(end, step))).size();
        if (bytes + size > bytesLength)
            break;
        bytes += size;
        end += step;
    }
    return text.left(end);
}

bool SVANUtils::isPureInt(const QString& text)
{
    bool ok = false;
    // Succeeds only when the whole text is an integer within qint64: "12" yes, "1.5", "" or a
    // 20-digit number no.
    text.toLongLong(&ok);
    return ok;
}

bool SVANUtils::isPureFloat(const QString& text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

int SVANUtils::getRand(int min, int max)
{
    // The span is computed in unsigned arithmetic; for min INT_MIN and max INT_MAX it wraps to 0
    // and the raw 32-bit value is used whole. For 5..7 the span is 3, so random % 3 plus 5 gives
    // 5, 6 or 7.
    const quint32 span = quint32(max) - quint32(min) + 1u;
    const quint32 random = QRandomGenerator::global()->generate();
    return int((span == 0 ? random : random % span) + quint32(min));
}

void SVANUtils::setOpenLog(bool open)
{
    std::lock_guard lock(mutex_);
    openLog_ = open;
}

bool SVANUtils::openLog() const
{
    std::lock_guard lock(mutex_);
    return openLog_;
}

void SVANUtils::setPrefix(const QString& prefix)
{
    std::lock_guard lock(mutex_);
    prefix_ = prefix;
}

void SVANUtils::outLog(const QString& text) const
{
    QString prefix;
    {
        std::lock_guard lock(mutex_);
        if (!openLog_)
            return;
        // The prefix is copied under the lock and the lock released before formatting and writing,
        // so output never holds the mutex.
        prefix = prefix_;
    }
    // Only a null text prints "nil"; an empty but non-null one prints nothing after the prefix.
    const QString body = text.isNull() ? QStringLiteral("nil") : text;
    // The kernel thread id is right-aligned in five columns: thread 42 gives "(   42)".
    const QString line = QStringLiteral("[%1(%2)] - ").arg(SVANProtocolData::timeMSString()).arg(long(syscall(SYS_gettid)), 5)
        + (prefix.isEmpty() ? QString() : prefix + u' ') + body + QStringLiteral(" \n");
    qInfo().noquote() << line;
}

} // namespace stelvix
