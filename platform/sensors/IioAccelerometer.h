#pragma once

#include "AccelerometerSource.h"

#include <QString>

#include <memory>

class QTimer;

// An accelerometer of the Linux IIO subsystem, polled through sysfs
// (in_accel_{x,y,z}_raw times the scale, in m/s², turned into g).
class IioAccelerometer : public AccelerometerSource {
public:
    explicit IioAccelerometer(QString deviceFolder);
    ~IioAccelerometer() override;

    bool isAvailable() const override;
    void start(double intervalSeconds, Handler handler) override;
    void stop() override;
    bool isActive() const override;

    // The first IIO device with accelerometer channels, or an empty text.
    static QString findDevice(const QString& root = QStringLiteral("/sys/bus/iio/devices"));
    // One sample in g; false when the channels cannot be read.
    bool read(double& x, double& y, double& z) const;

private:
    double scaleFor(const QString& axis) const;

    QString folder_;
    std::unique_ptr<QTimer> timer_;
};
