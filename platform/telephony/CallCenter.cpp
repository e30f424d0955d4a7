/*
 * Chooses the call centre: an installed factory under the mutex, else ModemManager when its
 * service is registered on the system bus, else a centre without calls. The service check asks the
 * bus and waits for the answer each time createDefault runs.
 */
#include "CallCenter.h"

#include "ModemManagerCallCenter.h"
#include "NullCallCenter.h"

#include <mutex>

namespace {

std::mutex factoryMutex;
std::function<std::unique_ptr<CallCenter>()>& factory()
{
    static std::function<std::unique_ptr<CallCenter>()> f;
    return f;
}

} // namespace

std::unique_ptr<CallCenter> CallCenter::createDefault()
{
    {
        std::lock_guard lock(factoryMutex);
        if (factory())
            return factory()();
    }
    if (ModemManagerCallCenter::isServicePresent())
        return std::make_unique<ModemManagerCallCenter>();
    return std::make_unique<NullCallCenter>();
}

void CallCenter::setDefaultFactory(std::function<std::unique_ptr<CallCenter>()> f)
{
    std::lock_guard lock(factoryMutex);
    factory() = std::move(f);
}
