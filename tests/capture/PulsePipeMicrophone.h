#pragma once

#include "SoundPipe.h"

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// A microphone of its own on the test PulseAudio daemon: a pipe source fed with a 440 Hz tone in
// real time, 10 ms at a time, made the default source of this process and of the processes it
// starts (PULSE_SOURCE) while it lives. Like a sound card it never drops a sample of its own:
// what the server has not read yet waits in the pipe. Like a microphone whose reader comes too
// late, it can lose a stretch of sound on purpose: the source then delivers nothing for that
// long. Like a real sound card its clock may run off the system's: `clockRate` samples of its
// second pass in one second. Like a sound server on a busy machine it can hand the sound over late
// without losing any: nothing for a while, then all of it, faster than real time. It can also hand
// a stretch over early, all at once, as a source whose figures count sound twice while it moves
// seems to. Markers, 10 ms of the tone at nearly full scale, show where its sound lies.
class PulsePipeMicrophone {
public:
    using Duration = std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;

    // From `at` after the start, the sound comes `by` late, then `catchUp` times faster than real
    // time until it is on time again.
    struct LateDelivery {
        Duration at;
        Duration by;
        double catchUp;
    };

    struct Behaviour {
        Duration dropoutAt{};     // the sound from then on is lost for dropoutLength
        Duration dropoutLength{};
        double clockRate = 1.0;
        std::vector<LateDelivery> lateDeliveries;
        Duration earlyAt{};       // the sound of earlyBy from then on is handed over at once
        Duration earlyBy{};
        Duration markerPeriod{};  // a marker (markerLength of louder tone) at every multiple of it
                                  // (on the card's clock)
    };

    // A dropout that lasts as long as the test: the source stops delivering, its pipe held open.
    static constexpr Duration forGood = std::chrono::hours(24);
    // Markers are louder than this; the tone is below it.
    static constexpr double markerLevel = 0.75;
    // The AAC encoder flattens a burst much shorter than its frame now and then: 10 ms markers
    // came back below the level in about one recording in thirty, 30 ms ones never.
    static constexpr Duration markerLength = std::chrono::milliseconds(30);

    // Loses the sound from `dropoutAt` after the start for `dropoutLength`.
    explicit PulsePipeMicrophone(Duration dropoutAt = Duration::zero(), Duration dropoutLength = Duration::zero(),
                                 double clockRate = 1.0, std::vector<LateDelivery> lateDeliveries = {});
    explicit PulsePipeMicrophone(Behaviour behaviour);

    // When the tone's first sample was due (sound at t after it was played at start() + t).
    Clock::time_point start() const { return start_; }
    ~PulsePipeMicrophone();
    PulsePipeMicrophone(const PulsePipeMicrophone&) = delete;
    PulsePipeMicrophone& operator=(const PulsePipeMicrophone&) = delete;

    bool isLoaded() const { return module_ >= 0 && pipe_ && pipe_->isOpen(); }

private:
    void feed();
    void fill(std::vector<std::int16_t>& samples, std::int64_t first) const;
    // When the sound captured at a moment after the start is handed over.
    std::chrono::microseconds handedOverAt(std::chrono::microseconds captured) const;

    // Room for over a second of sound: the server never falls that far behind.
    static constexpr int pipeBytes = 256 * 1024;

    QTemporaryDir folder_;
    QString name_;
    int module_ = -1;
    std::unique_ptr<SoundPipe> pipe_;
    std::atomic<bool> running_{true};
    Behaviour behaviour_;
    Clock::time_point start_ = Clock::now();
    std::thread writer_;
};
