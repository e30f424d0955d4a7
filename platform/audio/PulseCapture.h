#pragma once

#include "CaptureTimeLine.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
class SerialQueue;

// Records interleaved signed 16-bit samples from the PulseAudio server's default source.
// Samples arrive on PulseAudio's own thread. When the stream is taken away before stop() (its
// source was removed, the server asked to cork it, the server went away) the interruption
// handler is called once, on a thread of its own ("audio_events"), with no lock of this object
// held, so it may call stop().
class PulseCapture {
public:
    using SampleHandler = std::function<void(const std::int16_t* samples, int frameCount)>;
    using InterruptionHandler = std::function<void(const QString& reason)>;
    // CLOCK_MONOTONIC. PulseAudio stamps its timing figures with the wall clock (gettimeofday);
    // they are turned into this clock by their age against the wall clock now.
    using Clock = std::chrono::steady_clock;
    // When the first sample handed over was captured (the moment the sample handler's time 0 stands
    // for), from the server's timing figures of the first half second; called once, on
    // PulseAudio's thread. Sound a source held from before start() (its buffer, a backlog) is not
    // handed over: the first sample is the stream's, or the first captured once start() was called.
    using StartHandler = std::function<void(Clock::time_point firstSample)>;
    // Frames per second of the card's own clock as measured so far (cardRate()); called about
    // once a second, on PulseAudio's thread, so that a killed recording still knows it.
    using ClockHandler = std::function<void(double framesPerSecond)>;

    PulseCapture();
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Connects and starts the stream; false with errorString() when no server or source can be had.
    bool start(int sampleRate, int channels, SampleHandler onSamples, InterruptionHandler onInterrupted,
               StartHandler onStart = {}, ClockHandler onClock = {});
    // Delivers every sample captured before the instant (what the server still holds comes in
    // the next reads) and none captured after it. Returns at once.
    void endAt(Clock::time_point instant);
    // Waits, at most for the limit, until the samples up to the end instant were delivered and no
    // sound waits for a verdict on sound the source may have lost.
    void waitForEnd(std::chrono::milliseconds limit);
    // Ends the stream; no samples are delivered after it returns, and no interruption handler
    // starts (one already running may still be finishing; the destructor waits for it). Safe from
    // inside the interruption handler; must not be called from the sample handler.
    void stop();
    bool isRunning() const { return running_; }
    // Frames per second of the card's own clock, as the stream's time line measures it from its
    // first sample (within 1 % of the nominal rate); empty until the first timing figures after
    // the start. Safe from any thread.
    std::optional<double> cardRate() const;
    // True on the thread that runs the interruption handler.
    bool isEventThread() const;
    QString errorString() const { return error_; }

private:
    static void contextStateChanged(pa_context* context, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);
    static void streamReadable(pa_stream* stream, std::size_t bytes, void* self);
    static void streamEvent(pa_stream* stream, const char* name, struct pa_proplist* properties, void* self);

    bool connect(int sampleRate, int channels);
    static void timingUpdated(pa_stream* stream, int success, void* self);
    void requestTiming();
    // Takes the capture moment of the first sample from the first figures, and from later ones
    // the card's rate and the sound the source lost (see CaptureTimeLine).
    void useTiming(const struct pa_timing_info* info);
    // The first sample's moment from the candidates of the first figures.
    static Clock::time_point startFrom(std::vector<Clock::time_point> candidates);
    // Frames read from the stream: held while the source is behind and its sound not yet judged,
    // delivered otherwise.
    void take(const std::int16_t* samples, std::int64_t frames);
    void releaseHeld();
    void deliverSilence(std::int64_t frames);
    // At the end: what is still missing is lost, and what was held follows it.
    void settle();
    // Hands frames to the sample handler, none before the first frame or past the end frame.
    void deliver(const std::int16_t* samples, std::int64_t frames);
    void interrupted(const QString& reason);
    void teardown();

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    SampleHandler onSamples_;
    InterruptionHandler onInterrupted_;
    StartHandler onStart_;
    ClockHandler onClock_;
    int sampleRate_ = 44100;
    // On PulseAudio's thread (or under its lock): frames of the time line so far, silence made up
    // for lost sound included, and the moment of the first.
    std::int64_t framesRead_ = 0;
    std::int64_t framesTaken_ = 0; // from the stream
    Clock::time_point firstSample_{};
    Clock::time_point startedAt_{};
    std::int64_t firstFrame_ = 0;      // the first frame captured once start() was called
    std::vector<Clock::time_point> startCandidates_;
    bool timingPending_ = false;
    std::int64_t timingAskedAt_ = 0;   // frame taken at the last timing request
    CaptureTimeLine timeLine_{44100, 0, 0, 0};
    std::vector<std::int16_t> held_;   // taken before the start is known, or while the source is behind
    std::int64_t leaveOut_ = 0;        // frames still to leave out: sound judged lost that came after all
    double nextClockReport_ = 0; // seconds of the time line
    std::atomic<double> cardRate_{0};                   // 0 until measured
    std::atomic<std::int64_t> framesDelivered_{0};
    std::atomic<bool> awaitingVerdict_{false};
    std::atomic<std::int64_t> lastFrame_{INT64_MAX};    // nothing from this frame on is delivered
    bool startNoted_ = false;                           // firstSample_ is known
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> armed_{false}; // interruptions count once the stream runs
    std::atomic<bool> interruptionSent_{false};
    int channels_ = 2;
    QString error_;
    std::mutex eventMutex_;    // orders the handler's start against stop(); never held while it runs
    std::mutex teardownMutex_; // one teardown at a time when stop() comes from two threads
    std::unique_ptr<SerialQueue> events_;
};
