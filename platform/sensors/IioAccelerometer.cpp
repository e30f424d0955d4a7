/*
 * Reads an IIO accelerometer from its sysfs folder and polls it with a QTimer. findDevice returns
 * the first device folder, in name order, that has all three raw channel files. read turns each
 * raw value into g with its scale. start creates a timer whose timeout reads a sample and hands it
 * on, and stop destroys that timer.
 */
#include "IioAccelerometer.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

constexpr double standardGravity = 9.80665;

bool readNumber(const QString& path, double& value)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    // Text that does not parse gives false, so a missing or garbled channel fails the whole
    // sample.
    value = QString::fromLatin1(file.readAll()).trimmed().toDouble(&ok);
    return ok;
}

} // namespace

IioAccelerometer::IioAccelerometer(QString deviceFolder)
    : folder_(std::move(deviceFolder))
{
}

IioAccelerometer::~IioAccelerometer() = default;

QString IioAccelerometer::findDevice(const QString& root)
{
    const QDir devices(root);
    for (const QString& name : devices.entryList({QStringLiteral("iio:device*")}, QDir::Dirs | QDir::System, QDir::Name)) {
        const QString folder = devices.filePath(name);
        if (QFile::exists(folder + QStringLiteral("/in_accel_x_raw")) && QFile::exists(folder + QStringLiteral("/in_accel_y_raw"))
            && QFile::exists(folder + QStringLiteral("/in_accel_z_raw")))
            return folder;
    }
    return {};
}

bool IioAccelerometer::isAvailable() const
{
    return QFile::exists(folder_ + QStringLiteral("/in_accel_x_raw"));
}

double IioAccelerometer::scaleFor(const QString& axis) const
{
    // A per-axis scale wins over the shared in_accel_scale; with neither, the raw value is taken
    // as m/s² unchanged.
    double scale = 1.0;
    if (readNumber(folder_ + QStringLiteral("/in_accel_%1_scale").arg(axis), scale))
        return scale;
    if (readNumber(folder_ + QStringLiteral("/in_accel_scale"), scale))
        return scale;
    return 1.0;
}

bool IioAccelerometer::read(double& x, double& y, double& z) const
{
    double raw[3];
    const char* axes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        if (!readNumber(folder_ + QStringLiteral("/in_accel_%1_raw").arg(QLatin1String(axes[i])), raw[i]))
            return false;
        // Raw 1000 with scale 0.0098 gives 9.8 m/s², divided by 9.80665 about 0.999 g.
        raw[i] *= scaleFor(QLatin1String(axes[i])) / standardGravity;
    }
    x = raw[0];
    y = raw[1];
    z = raw[2];
    return true;
}

void IioAccelerometer::start(double intervalSeconds, Handler handler)
{
    if (!isAvailable())
        return;
    // Replacing timer_ destroys any earlier timer and its connection, so a second start replaces
    // the first handler instead of polling twice.
    timer_ = std::make_unique<QTimer>();
    // Intervals under 1 ms truncate to 0, which makes the timer fire each time the event loop is
    // idle.
    timer_->setInterval(static_cast<int>(intervalSeconds * 1000));
    // The captured this is used only while the timer lives, and the timer is owned by this object
    // and destroyed with it or in stop.
    QObject::connect(timer_.get(), &QTimer::timeout, [this, handler = std::move(handler)] {
        double x, y, z;
        if (read(x, y, z))
            handler(x, y, z);
    });
    timer_->start();
}

void IioAccelerometer::stop()
{
    timer_.reset();
}

bool IioAccelerometer::isActive() const
{
    return timer_ && timer_->isActive();
}
