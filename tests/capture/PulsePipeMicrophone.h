#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

// A microphone of its own on the test PulseAudio daemon: a pipe source fed with a 440 Hz tone in
// real time, 10 ms at a time, made the default source of this process and of the processes it
// starts (PULSE_SOURCE) while it lives. Like a microphone whose reader comes too late, it can
// lose a stretch of sound: the source then delivers nothing for that long.
class PulsePipeMicrophone {
public:
    using Duration = std::chrono::milliseconds;

    // Loses the sound from `dropoutAt` after the start for `dropoutLength`.
    explicit PulsePipeMicrophone(Duration dropoutAt = Duration::zero(), Duration dropoutLength = Duration::zero());
    ~PulsePipeMicrophone();
    PulsePipeMicrophone(const PulsePipeMicrophone&) = delete;
    PulsePipeMicrophone& operator=(const PulsePipeMicrophone&) = delete;

    bool isLoaded() const { return module_ >= 0 && fd_ >= 0; }

private:
    void feed(Duration dropoutAt, Duration dropoutLength);

    QTemporaryDir folder_;
    QString name_;
    int module_ = -1;
    int fd_ = -1;
    std::atomic<bool> running_{true};
    std::thread writer_;
};
