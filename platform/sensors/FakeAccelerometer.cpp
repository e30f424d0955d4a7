/*
 * Keeps every setting and the handler in one shared State, so all copies see the same
 * availability, interval, start count and handler.
 */
#include "FakeAccelerometer.h"

FakeAccelerometer::FakeAccelerometer()
    : state_(std::make_shared<State>())
{
}

bool FakeAccelerometer::isAvailable() const { return state_->available; }
bool FakeAccelerometer::isActive() const { return state_->active; }
double FakeAccelerometer::interval() const { return state_->interval; }
int FakeAccelerometer::startCount() const { return state_->starts; }
void FakeAccelerometer::setAvailable(bool available) { state_->available = available; }

void FakeAccelerometer::start(double intervalSeconds, Handler handler)
{
    // An unavailable fake ignores start entirely: no handler is kept, it stays inactive and
    // startCount does not grow.
    if (!state_->available)
        return;
    state_->interval = intervalSeconds;
    state_->handler = std::move(handler);
    state_->active = true;
    ++state_->starts;
}

void FakeAccelerometer::stop()
{
    state_->active = false;
    // Dropping the handler also releases whatever it captured, and report delivers nothing until
    // the next start.
    state_->handler = nullptr;
}

void FakeAccelerometer::report(double x, double y, double z)
{
    if (state_->active && state_->handler)
        state_->handler(x, y, z);
}
