/*
 * Counted or timed events. attributes builds the upload map on top of the base one, adding the
 * label cut to 256 UTF-8 bytes, the values, a whole-second ts, the tag, and acc and du when they
 * are set. encode and decode carry the same fields in the cache form.
 */
#include "SVANEvent.h"

#include "SVANCborFields.h"

#include <QDebug>

namespace stelvix {

namespace {
constexpr int labelBytes = 256;
}

void SVANEvent::updateDu(double now)
{
    du_ = SVANUtil::milliseconds(now - ts());
}

QVariantMap SVANEvent::attributes() const
{
    QVariantMap map = SVANBaseEvent::attributes();
    if (!label_.isEmpty()) {
        QString label = label_;
        // Only the copy that is sent gets cut, while the stored label stays whole, so the warning
        // repeats on every call.
        if (label.toUtf8().size() > labelBytes) {
            qWarning().noquote() << QStringLiteral("(Warning) Stelvix event label (%1) max bytes length > %2").arg(label).arg(labelBytes);
            label = SVANUtil::getString(label, labelBytes);
        }
        map.insert(QStringLiteral("label"), label);
    }
    if (!values_.isEmpty())
        map.insert(QStringLiteral("values"), values_);
    const qint32 seconds = qint32(SVANUtil::wholeSeconds(ts()));
    // A timestamp that truncates to zero seconds is left out.
    if (seconds != 0)
        map.insert(QStringLiteral("ts"), seconds);
    map.insert(QStringLiteral("tag"), eventId_);
    // acc and du are sent only when positive.
    if (acc_ >= 1)
        map.insert(QStringLiteral("acc"), acc_);
    if (du_ >= 1)
        map.insert(QStringLiteral("du"), du_);
    // Replaces the base map's entry so that session_id is present even when empty.
    map.insert(QStringLiteral("session_id"), session_id());
    return map;
}

void SVANEvent::encode(QCborMap& map) const
{
    SVANBaseEvent::encode(map);
    map.insert(QStringLiteral("self.event_id"), cbor::text(eventId_));
    map.insert(QStringLiteral("self.label"), cbor::text(label_));
    map.insert(QStringLiteral("self.acc"), acc_);
    map.insert(QStringLiteral("self.du"), du_);
    map.insert(QStringLiteral("self.values"), QCborMap::fromVariantMap(values_));
}

bool SVANEvent::decode(const QCborMap& map)
{
    return SVANBaseEvent::decode(map) && cbor::read(map, "self.event_id", eventId_)
        && cbor::read(map, "self.label", label_) && cbor::read(map, "self.acc", acc_)
        && cbor::read(map, "self.du", du_) && cbor::read(map, "self.values", values_);
}

QString SVANEvent::descriptionPart() const
{
    return QStringLiteral(" event_id=%1,label=%2,acc=%3,du=%4,values=%5")
        .arg(eventId_, label_, QString::number(acc_), QString::number(du_), SVANUtil::JSONFragment(values_));
}

} // namespace stelvix
