/*
 * A single background thread turns any number of schedule calls into one write per batch interval.
 * When stampMs passes without a request, the thread calls stamp instead. Requests and the stop
 * signal reach the thread through pending_ and stopping_ under mutex_, while writeMutex_
 * serialises every write_ call, whether it comes from the thread or from writeNow.
 */
#include "TallyCacheWriter.h"

#include <chrono>
#include <utility>

namespace stelvix {

TallyCacheWriter::TallyCacheWriter(std::function<void()> write, int batchMs, std::function<void()> stamp, int stampMs)
    : write_(std::move(write))
    , batchMs_(batchMs)
    , stamp_(std::move(stamp))
    , stampMs_(stampMs)
    , thread_([this] { run(); })
{
}

TallyCacheWriter::~TallyCacheWriter()
{
    stop();
}

void TallyCacheWriter::schedule()
{
    std::lock_guard lock(mutex_);
    // A pending write has not run yet, so it will also cover this change.
    if (pending_ || stopping_)
        return;
    pending_ = true;
    wake_.notify_one();
}

void TallyCacheWriter::writeNow()
{
    {
        std::lock_guard lock(mutex_);
        // Clearing the flag first lets the thread skip a batch this write already covers, while a
        // schedule arriving after the clear asks for a fresh write.
        pending_ = false;
    }
    write();
}

void TallyCacheWriter::stop()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
        wake_.notify_one();
    }
    if (thread_.joinable())
        thread_.join();
}

void TallyCacheWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Waiting timed out with nothing requested: stamp runs with the lock released, so schedule
        // callers are not blocked meanwhile.
        if (!wake_.wait_for(lock, std::chrono::milliseconds(stampMs_), [this] { return pending_ || stopping_; })) {
            lock.unlock();
            stamp_();
            lock.lock();
            continue;
        }
        if (!stopping_)
            wake_.wait_for(lock, std::chrono::milliseconds(batchMs_), [this] { return stopping_; });
        const bool wanted = std::exchange(pending_, false);
        const bool last = stopping_;
        lock.unlock();
        if (wanted) {
            write();
            stamp_(); // a record is a sign of life too
        }
        if (last)
            return;
        lock.lock();
    }
}

void TallyCacheWriter::write()
{
    std::lock_guard lock(writeMutex_);
    write_();
}

} // namespace stelvix
