#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace stelvix {

// Keeps the log cache file up to date without writing on every record: a change asks for a
// write, and a thread of its own writes once per batch interval, whatever the number of changes
// in it. Paths that must reach the disk before they go on (a send, the end of the process) write
// at once. Writes never overlap, so a later snapshot is never overwritten by an earlier one.
// When no write has come for stampMs, the thread calls stamp instead: a cheap sign of life,
// so that the end of a process killed after a quiet time is known.
class TallyCacheWriter {
public:
    TallyCacheWriter(std::function<void()> write, int batchMs, std::function<void()> stamp, int stampMs);
    // Writes what is still asked for, then stops.
    ~TallyCacheWriter();
    TallyCacheWriter(const TallyCacheWriter&) = delete;
    TallyCacheWriter& operator=(const TallyCacheWriter&) = delete;

    // A write within the batch interval; nothing once stopped. Never writes on the calling
    // thread, so callers may hold the locks the write takes.
    void schedule();
    // A write now, on the calling thread; it answers for what was asked before it.
    void writeNow();
    // Writes what is asked for and stops the thread.
    void stop();

private:
    void run();
    void write();

    std::function<void()> write_;
    const int batchMs_;
    std::function<void()> stamp_;
    const int stampMs_;
    std::mutex writeMutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace stelvix
