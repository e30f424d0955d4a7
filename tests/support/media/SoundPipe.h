#pragma once

#include <atomic>
#include <cstddef>

// The writing end of a PulseAudio pipe source's FIFO, opened without blocking, written as a sound
// server on a busy machine hands sound over: every sample, waiting for room when the pipe is full.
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

private:
    int fd_ = -1;
};
