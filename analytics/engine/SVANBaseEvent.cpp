/*
 * Base of every pending record: it holds the type, the session id, a timestamp in seconds, and the
 * date and time strings derived from that timestamp. It also supplies the shared parts of the
 * debug attributes, the description and the CBOR cache form. Subclasses extend encode() and
 * decode() by calling the base versions first. className() decides both equality and the "class"
 * key that the codec reads back.
 */
#include "SVANBaseEvent.h"

#include "SVANCborFields.h"

#include <QDateTime>

#include <cmath>
#include <cstring>
#include <limits>

namespace stelvix {

SVANBaseEvent::SVANBaseEvent(const QString& type, const QString& sessionId, double ts)
    : type_(type)
    , sessionId_(sessionId)
    , ts_(ts)
{
    // A non-finite ts falls back to the epoch, so date and time are then those of the epoch in
    // local time, while ts itself is kept as given; a finite ts of 1.5 becomes 1500 ms.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::isfinite(ts) ? ts * 1000.0 : 0.0));
    date_ = when.toString(QStringLiteral("yyyy-MM-dd"));
    time_ = when.toString(QStringLiteral("HH:mm:ss"));
}

QVariantMap SVANBaseEvent::attributes() const
{
    QVariantMap map{{QStringLiteral("date"), date_}, {QStringLiteral("time"), time_}};
    // session_id is left out when empty or null; SVANEvent::attributes puts it back
    // unconditionally.
    if (!sessionId_.isEmpty())
        map.insert(QStringLiteral("session_id"), sessionId_);
    return map;
}

bool SVANBaseEvent::isEqual(const SVANBaseEvent* other) const
{
    if (other == this)
        return true;
    // Class names are compared, so records of different subclasses are never equal even with the
    // same ts.
    if (!other || std::strcmp(other->className(), className()) != 0)
        return false;
    return isEqualToEvent(*other);
}

bool SVANBaseEvent::isEqualToEvent(const SVANBaseEvent& other) const
{
    // Only the timestamp is compared; isEqualToEvent is not virtual, so subclass fields never take
    // part.
    return ts_ == other.ts_;
}

size_t SVANBaseEvent::hash() const
{
    // NaN fails ts >= 0, so NaN, negatives and values beyond size_t all hash to 0; otherwise the
    // fraction is dropped, e.g. 12.7 hashes to 12, which keeps equal records hashing alike.
    if (!(ts_ >= 0) || ts_ >= double(std::numeric_limits<size_t>::max()))
        return 0;
    return size_t(ts_);
}

QString SVANBaseEvent::description() const
{
    QString text = QString::asprintf("<%s(%p): ts=%f", className(), static_cast<const void*>(this), ts_)
        + QStringLiteral(", type=%1, date=%2, time=%3, session_id=%4, sendingFlag=%5")
              .arg(type_, date_, time_, sessionId_, QString::number(int(sendingFlag())));
    const QString part = descriptionPart();
    if (!part.isEmpty())
        text += QStringLiteral(", ") + part;
    return text + u'>';
}

void SVANBaseEvent::encode(QCborMap& map) const
{
    map.insert(QStringLiteral("class"), QString::fromLatin1(className()));
    map.insert(QStringLiteral("self.sendingFlag"), sendingFlag());
    map.insert(QStringLiteral("self.ts"), ts_);
    map.insert(QStringLiteral("self.type"), type_);
    map.insert(QStringLiteral("self.date"), date_);
    map.insert(QStringLiteral("self.time"), time_);
    // Only session_id goes through cbor::text, so a null id comes back null after a round trip.
    map.insert(QStringLiteral("self.session_id"), cbor::text(sessionId_));
}

bool SVANBaseEvent::decode(const QCborMap& map)
{
    bool flag = false;
    // Fields are read straight into the record, so a false result can leave it partly overwritten;
    // the flag is staged and set only after every read succeeds.
    if (!cbor::read(map, "self.sendingFlag", flag) || !cbor::read(map, "self.ts", ts_)
        || !cbor::read(map, "self.type", type_) || !cbor::read(map, "self.date", date_)
        || !cbor::read(map, "self.time", time_) || !cbor::read(map, "self.session_id", sessionId_))
        return false;
    setSendingFlag(flag);
    return true;
}

} // namespace stelvix
