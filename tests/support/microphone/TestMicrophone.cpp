// Writes a 440 Hz tone at half scale to stdout in real time, 10 ms at a time, until the
// reader goes away: s16le, 2 channels, 44100 Hz. Like a real microphone it does not wait for
// its reader: when the (small) pipe is full, the chunk is lost, so a reader that starts late
// never gets a backlog of old sound. With "--every-sample" it waits for room instead, as a sound
// server on a busy machine does: what it could not hand over in time comes late, all of it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    const bool everySample = argc > 1 && std::strcmp(argv[1], "--every-sample") == 0;
    std::signal(SIGPIPE, SIG_DFL);
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, everySample ? 256 * 1024 : 4096);
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    constexpr int rate = 44100;
    constexpr int chunk = rate / 100;
    std::vector<std::int16_t> samples(2 * chunk);
    std::int64_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < chunk; ++i) {
            const double t = static_cast<double>(written + i) / rate;
            samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * 440 * t));
        }
        const auto* bytes = reinterpret_cast<const char*>(samples.data());
        std::size_t left = samples.size() * sizeof(std::int16_t);
        while (left > 0) {
            const ssize_t n = write(STDOUT_FILENO, bytes, left);
            if (n < 0 && errno == EAGAIN && everySample) {
                pollfd room{STDOUT_FILENO, POLLOUT, 0};
                poll(&room, 1, 100);
                continue;
            }
            if (n < 0 && errno == EAGAIN)
                break; // nobody is reading: this chunk is lost
            if (n <= 0)
                return 0;
            bytes += n;
            left -= static_cast<std::size_t>(n);
        }
        written += chunk;
        std::this_thread::sleep_until(start + std::chrono::microseconds(written * 1000000 / rate));
    }
}
