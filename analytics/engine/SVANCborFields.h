#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QVariantMap>

#include <limits>

// Typed reading of the record cache's CBOR fields: each read answers false when the key is
// missing or holds another type, so a damaged cache never yields a half-filled record.
namespace stelvix::cbor {

// A null text is kept as CBOR null, so that it comes back null rather than empty.
inline QCborValue text(const QString& value)
{
    return value.isNull() ? QCborValue(nullptr) : QCborValue(value);
}

inline bool read(const QCborMap& map, const char* key, QString& out)
{
    const QCborValue value = map.value(QLatin1String(key));
    if (value.isNull()) {
        out = QString();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

inline bool read(const QCborMap& map, const char* key, bool& out)
{
    const QCborValue value = map.value(QLatin1String(key));
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

inline bool read(const QCborMap& map, const char* key, double& out)
{
    const QCborValue value = map.value(QLatin1String(key));
    if (value.isDouble())
        out = value.toDouble();
    else if (value.isInteger())
        out = double(value.toInteger());
    else
        return false;
    return true;
}

inline bool read(const QCborMap& map, const char* key, qint64& out)
{
    const QCborValue value = map.value(QLatin1String(key));
    if (!value.isInteger())
        return false;
    out = value.toInteger();
    return true;
}

inline bool read(const QCborMap& map, const char* key, int& out)
{
    qint64 wide = 0;
    if (!read(map, key, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    out = int(wide);
    return true;
}

inline bool read(const QCborMap& map, const char* key, QVariantMap& out)
{
    const QCborValue value = map.value(QLatin1String(key));
    if (!value.isMap())
        return false;
    out = value.toMap().toVariantMap();
    return true;
}

inline bool read(const QCborMap& map, const char* key, QCborArray& out)
{
    const QCborValue value = map.value(QLatin1String(key));
    if (!value.isArray())
        return false;
    out = value.toArray();
    return true;
}

} // namespace stelvix::cbor
