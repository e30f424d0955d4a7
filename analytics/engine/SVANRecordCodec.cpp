/*
 * Turns records to and from the versioned CBOR list. encodeList wraps each record's own encode()
 * output in a document with format and version. decodeList checks those, rebuilds each record from
 * a blank instance chosen by its "class" name, and gives up on the whole list if any entry fails.
 */
#include "SVANRecordCodec.h"

#include "SVANEkv.h"
#include "SVANError.h"
#include "SVANEvent.h"
#include "SVANLaunch.h"
#include "SVANTerminate.h"

#include <QCborArray>
#include <QCborValue>

namespace stelvix {

namespace {

const QString formatName = QStringLiteral("stelvix-records");

// Blank instances with zero timestamps; a successful decode() overwrites every base field, so
// these constructor values do not survive. Unknown or missing class names give null.
SVANRecord emptyRecord(const QString& className)
{
    if (className == QLatin1String("SVANLaunch"))
        return std::make_shared<SVANLaunch>(QString(), 0.0);
    if (className == QLatin1String("SVANTerminate"))
        return std::make_shared<SVANTerminate>(QString(), 0.0, 0.0);
    if (className == QLatin1String("SVANEvent"))
        return std::make_shared<SVANEvent>(QString(), 0.0);
    if (className == QLatin1String("SVANEkv"))
        return std::make_shared<SVANEkv>(QString(), QString(), QString(), QVariantMap{}, 0.0);
    if (className == QLatin1String("SVANError"))
        return std::make_shared<SVANError>(QString(), 0.0);
    return nullptr;
}

} // namespace

QCborMap SVANRecordCodec::encode(const SVANBaseEvent& record)
{
    QCborMap map;
    record.encode(map);
    return map;
}

SVANRecord SVANRecordCodec::decode(const QCborMap& map)
{
    SVANRecord record = emptyRecord(map.value(QLatin1String("class")).toString());
    if (!record || !record->decode(map))
        return nullptr;
    return record;
}

QByteArray SVANRecordCodec::encodeList(const QList<SVANRecord>& records)
{
    QCborArray list;
    // Each record is dereferenced, so the list must hold no null pointers.
    for (const SVANRecord& record : records)
        list.append(encode(*record));
    const QCborMap document{{QStringLiteral("format"), formatName},
                            {QStringLiteral("version"), version},
                            {QStringLiteral("records"), list}};
    return QCborValue(document).toCbor();
}

std::optional<QList<SVANRecord>> SVANRecordCodec::decodeList(const QByteArray& bytes)
{
    QCborParserError error{};
    const QCborValue document = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !document.isMap())
        return std::nullopt;
    const QCborMap map = document.toMap();
    if (map.value(QLatin1String("format")).toString() != formatName
        || map.value(QLatin1String("version")).toInteger(-1) != version
        || !map.value(QLatin1String("records")).isArray())
        return std::nullopt;
    QList<SVANRecord> records;
    for (const QCborValue& value : map.value(QLatin1String("records")).toArray()) {
        SVANRecord record = value.isMap() ? decode(value.toMap()) : nullptr;
        // One bad entry discards the whole list rather than returning the records read so far.
        if (!record)
            return std::nullopt;
        records.append(record);
    }
    return records;
}

} // namespace stelvix
