// Writes a 440 Hz tone at half scale to stdout in real time, 10 ms at a time, until the
// reader goes away: s16le, 2 channels, 44100 Hz.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <thread>
#include <unistd.h>
#include <vector>

int main()
{
    std::signal(SIGPIPE, SIG_DFL);
    constexpr int rate = 44100;
    constexpr int piece = rate / 100;
    std::vector<std::int16_t> samples(2 * piece);
    std::int64_t written = 0;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < piece; ++i) {
            const double t = static_cast<double>(written + i) / rate;
            samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * 440 * t));
        }
        const auto* bytes = reinterpret_cast<const char*>(samples.data());
        std::size_t left = samples.size() * sizeof(std::int16_t);
        while (left > 0) {
            const ssize_t n = write(STDOUT_FILENO, bytes, left);
            if (n <= 0)
                return 0;
            bytes += n;
            left -= static_cast<std::size_t>(n);
        }
        written += piece;
        const auto due = start + std::chrono::microseconds(written * 1000000 / rate);
        // A reader that stalled (the sound server stops reading an unused source) missed that
        // time; a microphone does not deliver it later in a burst.
        const auto now = std::chrono::steady_clock::now();
        if (now - due > std::chrono::milliseconds(50))
            start += now - due;
        std::this_thread::sleep_until(start + std::chrono::microseconds(written * 1000000 / rate));
    }
}
