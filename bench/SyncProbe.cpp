// The flash-and-beep probe of sound-to-picture sync.
//   vantelor-sync-probe flash :N FIFO SECONDS [LOST_AT LOST_FOR [CLOCK_RATE]]
//     Keeps the display black and feeds FIFO (a PulseAudio pipe source: s16le, 2 channels,
//     44100 Hz) with silence in real time, 10 ms at a time, dropping what the reader does not take
//     in time, as a microphone does. Every 1.5 s, from 1 s on, the display turns white for 200 ms
//     and, at the same instant, the sound carries a 100 ms 1 kHz beep. With LOST_AT and LOST_FOR
//     (seconds) the sound of that stretch is lost: the source delivers nothing then, as a
//     microphone that starts late or whose reader starved. With CLOCK_RATE the sound card's clock
//     runs off the system's: a 10 ms piece goes out every 10 ms / CLOCK_RATE (0.997: 0.3 % slow),
//     the flashes keeping pace with the pieces.
//   vantelor-sync-probe tone :N FIFO SECONDS [LATE]
//     The same flashes over a 440 Hz tone at half scale, which the beeps (at nearly full scale)
//     replace for their 100 ms: a recording's holes show in the tone, and its beeps show where its
//     sound lies against its pictures. Every sample is handed over, waiting for room in the pipe,
//     and with LATE (see LateSchedule: "AT:BY:CATCHUP,...", or "random:SEED") late as a busy
//     machine holds sound up, while the flashes keep their time.
//   vantelor-sync-probe measure [--loud LEVEL] FILE...
//     Prints, per recording, one JSON line with the sound onset minus the picture onset of every
//     flash, in milliseconds, and their range; a beep begins at the first sample above LEVEL
//     (0 to 1, default 0.1; 0.7 for the tone).
#include "LateSchedule.h"
#include "OnsetFinder.h"
#include "SoundPipe.h"

#include <QString>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <atomic>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int chunkFrames = rate / 100;
constexpr int periodChunks = 150; // 1.5 s
constexpr int firstChunk = 100;   // 1 s
constexpr int flashChunks = 20;   // 200 ms
constexpr int beepFrames = rate / 10;

class Display {
public:
    explicit Display(const char* name)
    {
        int screenNumber = 0;
        connection_ = xcb_connect(name, &screenNumber);
        if (xcb_connection_has_error(connection_))
            return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        gc_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc_, screen_->root, 0, nullptr);
    }
    ~Display() { xcb_disconnect(connection_); }

    bool ok() const { return screen_ != nullptr; }

    // Sends the server a fill of the whole display.
    void fill(std::uint32_t rgb)
    {
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &rgb);
        const xcb_rectangle_t all{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
        xcb_poly_fill_rectangle(connection_, screen_->root, gc_, 1, &all);
        xcb_flush(connection_);
    }

    // Returns once the server has carried out everything sent before.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_gcontext_t gc_ = 0;
};

int flash(const char* displayName, const char* fifo, double seconds, double lostAt, double lostFor, double clockRate)
{
    Display display(displayName);
    if (!display.ok()) {
        std::fprintf(stderr, "cannot connect to %s\n", displayName);
        return 1;
    }
    SoundPipe out(fifo, 4096);
    if (!out.isOpen())
        return 1;
    display.fill(0x000000);
    display.sync();

    std::vector<std::int16_t> samples(2 * chunkFrames);
    const auto start = std::chrono::steady_clock::now();
    const long chunks = std::lround(seconds * 100);
    for (long k = 0; k < chunks; ++k) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(std::llround(10000 * k / clockRate)));
        const long sinceFlash = k >= firstChunk ? (k - firstChunk) % periodChunks : -1;
        // The fill goes out first and the sound right after it; only then is the fill waited for.
        if (sinceFlash == 0)
            display.fill(0xffffff);
        else if (sinceFlash == flashChunks)
            display.fill(0x000000);
        for (int i = 0; i < chunkFrames; ++i) {
            const long beepFrame = sinceFlash * chunkFrames + i;
            const bool beep = sinceFlash >= 0 && beepFrame < beepFrames;
            samples[2 * i] = samples[2 * i + 1] =
                beep ? static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 1000 * beepFrame / rate)) : 0;
        }
        const bool lost = k >= std::lround(lostAt * 100) && k < std::lround((lostAt + lostFor) * 100);
        if (!lost && !out.offer(samples.data(), samples.size() * sizeof(std::int16_t)))
            break; // the reader went away
        display.sync();
    }
    return 0;
}

int tone(const char* displayName, const char* fifo, double seconds, const LateSchedule& late)
{
    Display display(displayName);
    if (!display.ok()) {
        std::fprintf(stderr, "cannot connect to %s\n", displayName);
        return 1;
    }
    SoundPipe out(fifo, 256 * 1024);
    if (!out.isOpen())
        return 1;
    display.fill(0x000000);
    display.sync();
    std::fprintf(stderr, "sound %s\n", qPrintable(late.describe()));

    const auto start = std::chrono::steady_clock::now();
    const auto at = [&](double t) { return start + std::chrono::microseconds(std::llround(t * 1e6)); };
    const long chunks = std::lround(seconds * 100);
    std::atomic<bool> running{true};
    // The pictures keep the time; only the sound is held up.
    std::thread flasher([&] {
        for (long k = firstChunk; k < chunks && running; k += periodChunks) {
            std::this_thread::sleep_until(at(k / 100.0));
            display.fill(0xffffff);
            display.sync();
            std::this_thread::sleep_until(at((k + flashChunks) / 100.0));
            display.fill(0x000000);
            display.sync();
        }
    });
    std::vector<std::int16_t> samples(2 * chunkFrames);
    for (long k = 0; k < chunks; ++k) {
        // A piece is handed over once captured, at the end of its 10 ms, or later.
        std::this_thread::sleep_until(at(late.handedOverAt((k + 1) / 100.0)));
        const long sinceFlash = k >= firstChunk ? (k - firstChunk) % periodChunks : -1;
        for (int i = 0; i < chunkFrames; ++i) {
            const long frame = k * chunkFrames + i;
            const long beepFrame = sinceFlash * chunkFrames + i;
            const bool beep = sinceFlash >= 0 && beepFrame < beepFrames;
            samples[2 * i] = samples[2 * i + 1] = beep
                ? static_cast<std::int16_t>(31000 * std::sin(2 * M_PI * 1000 * beepFrame / rate))
                : static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * 440 * frame / rate));
        }
        if (!out.writeAll(samples.data(), samples.size() * sizeof(std::int16_t)))
            break;
    }
    running = false;
    flasher.join();
    return 0;
}

int measure(int count, char** paths, double loudLevel)
{
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const OnsetFinder::Onsets onsets = OnsetFinder::find(QString::fromLocal8Bit(paths[i]), 128, loudLevel);
        const QList<double> offsets = OnsetFinder::offsets(onsets);
        if (!onsets.opened || offsets.isEmpty()) {
            std::printf("{\"file\":\"%s\",\"error\":\"no flashes found\"}\n", paths[i]);
            ++failures;
            continue;
        }
        QString list;
        for (const double offset : offsets)
            list += (list.isEmpty() ? "" : ",") + QString::number(std::lround(offset * 1000));
        const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
        std::printf("{\"file\":\"%s\",\"flashes\":%lld,\"beeps\":%lld,\"offsets_ms\":[%s],\"min_ms\":%ld,\"max_ms\":%ld}\n",
                    paths[i], static_cast<long long>(onsets.pictures.size()), static_cast<long long>(onsets.sounds.size()),
                    qPrintable(list), std::lround(*low * 1000), std::lround(*high * 1000));
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 5 || argc == 7 || argc == 8) && QString::fromLatin1(argv[1]) == "flash")
        return flash(argv[2], argv[3], std::atof(argv[4]), argc >= 7 ? std::atof(argv[5]) : 0.0,
                     argc >= 7 ? std::atof(argv[6]) : 0.0, argc == 8 ? std::atof(argv[7]) : 1.0);
    if ((argc == 5 || argc == 6) && QString::fromLatin1(argv[1]) == "tone") {
        const double seconds = std::atof(argv[4]);
        const std::optional<LateSchedule> late = LateSchedule::parse(argc == 6 ? QString::fromLatin1(argv[5]) : QString(), seconds);
        if (late)
            return tone(argv[2], argv[3], seconds, *late);
    }
    if (argc >= 5 && QString::fromLatin1(argv[1]) == "measure" && QString::fromLatin1(argv[2]) == "--loud")
        return measure(argc - 4, argv + 4, std::atof(argv[3]));
    if (argc >= 3 && QString::fromLatin1(argv[1]) == "measure")
        return measure(argc - 2, argv + 2, 0.1);
    std::fprintf(stderr, "usage: %s flash :DISPLAY FIFO SECONDS [LOST_AT LOST_FOR [CLOCK_RATE]]\n"
                         "       %s tone :DISPLAY FIFO SECONDS [AT:BY:CATCHUP,...|random:SEED]\n"
                         "       %s measure [--loud LEVEL] FILE...\n", argv[0], argv[0], argv[0]);
    return 2;
}
