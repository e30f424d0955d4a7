#pragma once

#include <atomic>
#include <cstddef>

// The writing end of a PulseAudio pipe source's FIFO, opened without blocking. writeAll() hands
// sound over as a sound server on a busy machine does: every sample, waiting for room when the
// pipe is full; offer() as a card does: what does not fit is lost.
class SoundPipe {
public:
    // Opens the FIFO with room for `pipeBytes`; isOpen() is false, with a line on stderr, when it
    // cannot be opened.
    SoundPipe(const char* fifo, int pipeBytes);
    ~SoundPipe();
    SoundPipe(const SoundPipe&) = delete;
    SoundPipe& operator=(const SoundPipe&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Writes all of it; false when the reader went away or `running` turned false meanwhile.
    bool writeAll(const void* data, std::size_t size, const std::atomic<bool>& running);
    bool writeAll(const void* data, std::size_t size);
    // Writes what the pipe has room for and drops the rest, as a card does whose buffer is full;
    // false when the reader went away.
    bool offer(const void* data, std::size_t size);

private:
    int fd_ = -1;
};
