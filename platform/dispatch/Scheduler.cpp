#include "Scheduler.h"

#include "QtScheduler.h"

#include <atomic>

namespace {
// Null means no override; current() then returns the QtScheduler built on its first call.
std::atomic<Scheduler*> installed{nullptr};
}

Scheduler& Scheduler::current()
{
    static QtScheduler real;
    Scheduler* s = installed.load();
    return s ? *s : real;
}

void Scheduler::setCurrent(Scheduler* scheduler)
{
    installed.store(scheduler);
}
