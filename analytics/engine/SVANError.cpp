/*
 * Error records add one context text to the base: as "context" beside message_type "error" in
 * attributes, and under "self.context" in the cache form, where a null context stays null.
 */
#include "SVANError.h"

#include "SVANCborFields.h"

namespace stelvix {

QVariantMap SVANError::attributes() const
{
    QVariantMap map = SVANBaseEvent::attributes();
    map.insert(QStringLiteral("message_type"), QStringLiteral("error"));
    map.insert(QStringLiteral("context"), context_);
    return map;
}

void SVANError::encode(QCborMap& map) const
{
    SVANBaseEvent::encode(map);
    map.insert(QStringLiteral("self.context"), cbor::text(context_));
}

bool SVANError::decode(const QCborMap& map)
{
    return SVANBaseEvent::decode(map) && cbor::read(map, "self.context", context_);
}

} // namespace stelvix
