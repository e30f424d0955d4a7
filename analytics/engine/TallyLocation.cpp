/*
 * Holds the last reported position and the time it was set, under one mutex, and hands it out
 * once. Zero in either coordinate marks that no position is held.
 */
#include "TallyLocation.h"

#include "StelvixLog.h"
#include "TallyEngine.h"

namespace stelvix {

TallyLocation::TallyLocation(TallyEngine& engine)
    : engine_(engine)
{
}

TallyLocation& TallyLocation::sharedInstance()
{
    return TallyEngine::shared().location();
}

void TallyLocation::setLatitudeLongitude(double latitude, double longitude)
{
    // A zero coordinate would read as "no position" in takeFix, so it is never stored.
    if (latitude == 0.0 || longitude == 0.0) {
        debugLog(QStringLiteral("Latitude or longitude may be wrong."));
        return;
    }
    std::lock_guard lock(mutex_);
    fix_ = {latitude, longitude, engine_.now()};
}

double TallyLocation::latitude() const
{
    std::lock_guard lock(mutex_);
    return fix_.latitude;
}

double TallyLocation::longitude() const
{
    std::lock_guard lock(mutex_);
    return fix_.longitude;
}

double TallyLocation::gps_time() const
{
    std::lock_guard lock(mutex_);
    return fix_.gpsTime;
}

std::optional<TallyLocation::Fix> TallyLocation::takeFix()
{
    std::lock_guard lock(mutex_);
    if (fix_.latitude == 0.0 || fix_.longitude == 0.0)
        return std::nullopt;
    // The held value is reset to zeros, so a second call returns nothing until a new position is
    // set.
    return std::exchange(fix_, Fix{});
}

} // namespace stelvix
