/*
 * Key-value events. The constructor cleans values through processDictionary, and updateDu stores
 * the milliseconds elapsed since ts. attributes builds the upload map from id, values, du and a
 * whole-second ts. encode and decode add this record's own fields after the base ones. The limits
 * are applied again in attributes, because setValues or decode can replace values without cleaning
 * them.
 */
#include "SVANEkv.h"

#include "SVANCborFields.h"
#include "StelvixLog.h"

namespace stelvix {

namespace {

constexpr int maxEntries = 10;
constexpr int keyBytes = 128;
constexpr int valueBytes = 256;

void warnDropped()
{
    debugLog(QStringLiteral("(Warning) Stelvix event's keys and values must be string ,key's max length 128 and value's max length 256"));
}

QString cut(const QString& text, int bytes)
{
    // Only text longer than the byte limit goes through getString; shorter text is returned
    // untouched.
    return text.toUtf8().size() > bytes ? SVANUtil::getString(text, bytes) : text;
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

SVANEkv::SVANEkv(const QString& sessionId, const QString& id, const QString& key, const QVariantMap& values, double ts)
    : SVANBaseEvent(QStringLiteral("ekv"), sessionId, ts)
    , id_(id)
    , key_(key)
    , values_(processDictionary(values))
{
}

void SVANEkv::updateDu(double now)
{
    du_ = SVANUtil::milliseconds(now - ts());
}

QVariantMap SVANEkv::processDictionary(const QVariantMap& values)
{
    // The limit counts entries examined, dropped ones included, in the map's key order; e.g. 12
    // entries containing "__ct__" means only the first 11 keys are looked at.
    const int limit = values.contains(QStringLiteral("__ct__")) ? maxEntries + 1 : maxEntries;
    QVariantMap kept;
    int examined = 0;
    for (auto it = values.cbegin(); it != values.cend() && examined < limit; ++it, ++examined) {
        if (!isText(it.value())) {
            warnDropped();
            continue;
        }
        kept.insert(cut(it.key(), keyBytes), cut(it.value().toString(), valueBytes));
    }
    return kept;
}

QVariantMap SVANEkv::attributes() const
{
    // For "gkv", any valid non-null value is kept as is and only keys are cut; for other types,
    // only text values pass and are cut to 256 bytes.
    const bool game = type() == QLatin1String("gkv");
    // This map starts empty rather than from the base attributes, so it carries no date, time or
    // session_id.
    QVariantMap map{{QStringLiteral("id"), id_}};
    int examined = 0;
    for (auto it = values_.cbegin(); it != values_.cend() && examined < maxEntries; ++it, ++examined) {
        const bool keep = game ? (!it.key().isNull() && it.value().isValid() && !it.value().isNull()) : isText(it.value());
        if (!keep) {
            warnDropped();
            continue;
        }
        map.insert(cut(it.key(), keyBytes), game ? it.value() : QVariant(cut(it.value().toString(), valueBytes)));
    }
    // du is sent only when at least 1 ms; ts is whole seconds truncated toward zero and then
    // narrowed to 32 bits.
    if (du_ >= 1)
        map.insert(QStringLiteral("du"), du_);
    map.insert(QStringLiteral("ts"), qint32(SVANUtil::wholeSeconds(ts())));
    return map;
}

void SVANEkv::encode(QCborMap& map) const
{
    SVANBaseEvent::encode(map);
    map.insert(QStringLiteral("self.du"), du_);
    map.insert(QStringLiteral("self.id"), cbor::text(id_));
    map.insert(QStringLiteral("self.key"), cbor::text(key_));
    map.insert(QStringLiteral("self.values"), QCborMap::fromVariantMap(values_));
}

bool SVANEkv::decode(const QCborMap& map)
{
    return SVANBaseEvent::decode(map) && cbor::read(map, "self.du", du_) && cbor::read(map, "self.id", id_)
        && cbor::read(map, "self.key", key_) && cbor::read(map, "self.values", values_);
}

QString SVANEkv::descriptionPart() const
{
    return QStringLiteral(",id=%1 du=%2,key=%3,values=%4")
        .arg(id_, QString::number(du_), key_, SVANUtil::JSONFragment(values_));
}

} // namespace stelvix
