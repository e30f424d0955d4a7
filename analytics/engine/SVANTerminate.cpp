/*
 * Session-end records: a duration in seconds, page views as name/seconds pairs, and a position
 * with its time. attributes, encode and descriptionPart each take one locked copy of the page
 * views through pageViews(). A concurrent setPageViews therefore cannot change the list while it
 * is being read.
 */
#include "SVANTerminate.h"

#include "SVANCborFields.h"

#include <QStringList>

namespace stelvix {

QVariantMap SVANTerminate::attributes() const
{
    QVariantMap map = SVANBaseEvent::attributes();
    map.insert(QStringLiteral("duration"), duration_);
    if (const QList<PageView> views = pageViews(); !views.isEmpty()) {
        QVariantList activities;
        for (const PageView& view : views)
            activities.append(QVariant(QVariantList{view.name, view.seconds}));
        map.insert(QStringLiteral("activities"), activities);
    }
    // A coordinate of exactly 0 drops both; gps_time is checked on its own, unlike in hasGPSInfo.
    if (latitude_ != 0.0 && longitude_ != 0.0) {
        map.insert(QStringLiteral("lat"), latitude_);
        map.insert(QStringLiteral("lng"), longitude_);
    }
    if (gpsTime_ >= 1)
        map.insert(QStringLiteral("gps_time"), gpsTime_);
    return map;
}

void SVANTerminate::encode(QCborMap& map) const
{
    SVANBaseEvent::encode(map);
    QCborArray views;
    for (const PageView& view : pageViews())
        views.append(QCborArray{view.name, view.seconds});
    map.insert(QStringLiteral("self.duration"), duration_);
    map.insert(QStringLiteral("self.pageViews"), views);
    map.insert(QStringLiteral("self.latitude"), latitude_);
    map.insert(QStringLiteral("self.longitude"), longitude_);
    map.insert(QStringLiteral("self.gps_time"), gpsTime_);
}

bool SVANTerminate::decode(const QCborMap& map)
{
    QCborArray views;
    // Scalar fields are assigned as they are read; page views are staged in decoded and stored
    // only after every pair checks out.
    if (!SVANBaseEvent::decode(map) || !cbor::read(map, "self.duration", duration_)
        || !cbor::read(map, "self.pageViews", views) || !cbor::read(map, "self.latitude", latitude_)
        || !cbor::read(map, "self.longitude", longitude_) || !cbor::read(map, "self.gps_time", gpsTime_))
        return false;
    QList<PageView> decoded;
    for (const QCborValue& view : views) {
        const QCborArray pair = view.toArray();
        // A non-array entry converts to an empty array and fails the size check, so any malformed
        // pair rejects the whole record.
        if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isInteger())
            return false;
        decoded.append({pair.at(0).toString(), pair.at(1).toInteger()});
    }
    setPageViews(decoded);
    return true;
}

QString SVANTerminate::descriptionPart() const
{
    QStringList views;
    for (const PageView& view : pageViews())
        views << QStringLiteral("(%1, %2)").arg(view.name).arg(view.seconds);
    return QString::asprintf(" duration=%f", duration_) + QStringLiteral(",pageViews=(%1)").arg(views.join(u", "))
        + QString::asprintf(",latitude=%f,longitude=%f,gps_time=%lld", latitude_, longitude_, static_cast<long long>(gpsTime_));
}

} // namespace stelvix
