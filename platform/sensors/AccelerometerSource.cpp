/*
 * Picks the accelerometer source to create: the factory installed by setDefaultFactory when there
 * is one, else the first IIO device found, else a source that never reports. The mutex guards only
 * the factory, which is called with the lock held.
 */
#include "AccelerometerSource.h"

#include "IioAccelerometer.h"
#include "NullAccelerometer.h"

#include <mutex>

namespace {

std::mutex factoryMutex;
std::function<std::unique_ptr<AccelerometerSource>()>& factory()
{
    static std::function<std::unique_ptr<AccelerometerSource>()> f;
    return f;
}

} // namespace

std::unique_ptr<AccelerometerSource> AccelerometerSource::createDefault()
{
    {
        std::lock_guard lock(factoryMutex);
        if (factory())
            return factory()();
    }
    const QString device = IioAccelerometer::findDevice();
    if (!device.isEmpty())
        return std::make_unique<IioAccelerometer>(device);
    return std::make_unique<NullAccelerometer>();
}

void AccelerometerSource::setDefaultFactory(std::function<std::unique_ptr<AccelerometerSource>()> f)
{
    std::lock_guard lock(factoryMutex);
    factory() = std::move(f);
}
