#pragma once

#include "SVANBaseEvent.h"
#include "SVANUtil.h"

#include <QList>

#include <mutex>

namespace stelvix {

// The end of a session: its length, the pages seen and the last known position.
class SVANTerminate : public SVANBaseEvent {
public:
    struct PageView {
        QString name;
        qint64 seconds = 0;
        bool operator==(const PageView&) const = default;
    };

    explicit SVANTerminate(const QString& sessionId, double duration = 0.0, double ts = SVANUtil::now())
        : SVANBaseEvent(QStringLiteral("terminate"), sessionId, ts)
        , duration_(duration)
    {
    }

    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    // Guarded: the cache bound may take a filed session's page views away while a send reads them.
    QList<PageView> pageViews() const
    {
        std::lock_guard lock(pageViewsMutex_);
        return pageViews_;
    }
    void setPageViews(const QList<PageView>& pageViews)
    {
        std::lock_guard lock(pageViewsMutex_);
        pageViews_ = pageViews;
    }
    double latitude() const { return latitude_; }
    void setLatitude(double latitude) { latitude_ = latitude; }
    double longitude() const { return longitude_; }
    void setLongitude(double longitude) { longitude_ = longitude; }
    // Milliseconds since 1970 of the position.
    qint64 gps_time() const { return gpsTime_; }
    void setGps_time(qint64 ms) { gpsTime_ = ms; }

    // A position with both coordinates non-zero and a time after 1970.
    bool hasGPSInfo() const { return latitude_ != 0.0 && longitude_ != 0.0 && gpsTime_ > 0; }

    QVariantMap attributes() const override;
    void encode(QCborMap& map) const override;
    bool decode(const QCborMap& map) override;
    const char* className() const override { return "SVANTerminate"; }

protected:
    QString descriptionPart() const override;

private:
    double duration_ = 0.0;
    mutable std::mutex pageViewsMutex_;
    QList<PageView> pageViews_;
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    qint64 gpsTime_ = 0;
};

} // namespace stelvix
