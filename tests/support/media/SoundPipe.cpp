/*
 * Wraps the non-blocking write end of a FIFO. The constructor opens it and sizes its pipe buffer,
 * writeAll loops until every byte is out or it has to stop, and offer makes a single write
 * attempt.
 */
#include "SoundPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

SoundPipe::SoundPipe(const char* fifo, int pipeBytes)
{
    // A reader that goes away ends the writing with an error, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    fd_ = ::open(fifo, O_WRONLY | O_NONBLOCK);
    if (fd_ < 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", fifo, std::strerror(errno));
        return;
    }
    // The kernel may round this size up or refuse it; a refusal is ignored.
    fcntl(fd_, F_SETPIPE_SZ, pipeBytes);
}

SoundPipe::~SoundPipe()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool SoundPipe::writeAll(const void* data, std::size_t size)
{
    const std::atomic<bool> always{true};
    return writeAll(data, size, always);
}

bool SoundPipe::writeAll(const void* data, std::size_t size, const std::atomic<bool>& running)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0 && running) {
        const ssize_t n = ::write(fd_, bytes, size);
        // A full pipe waits up to 100 ms for room and then retries, so running is checked at least
        // that often while the reader stalls.
        if (n < 0 && errno == EAGAIN) {
            pollfd room{fd_, POLLOUT, 0};
            ::poll(&room, 1, 100);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return size == 0;
}

bool SoundPipe::offer(const void* data, std::size_t size)
{
    return ::write(fd_, data, size) >= 0 || errno == EAGAIN;
}
