#pragma once

#include <mutex>
#include <optional>

namespace stelvix {

class TallyEngine;

// The last position the application reported; the next terminate record takes it, once.
class TallyLocation {
public:
    struct Fix {
        double latitude = 0;
        double longitude = 0;
        double gpsTime = 0; // seconds since 1970
    };

    explicit TallyLocation(TallyEngine& engine);

    static TallyLocation& sharedInstance();

    // Both coordinates must be non-zero; otherwise only a debug line is written.
    void setLatitudeLongitude(double latitude, double longitude);

    double latitude() const;
    double longitude() const;
    double gps_time() const;
    // The position when one is held, which is then forgotten.
    std::optional<Fix> takeFix();

private:
    TallyEngine& engine_;
    mutable std::mutex mutex_;
    Fix fix_;
};

} // namespace stelvix
