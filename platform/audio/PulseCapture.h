#pragma once

#include "CaptureTimeLine.h"
#include "HeldSound.h"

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
struct pa_time_event;
struct pa_mainloop_api;
struct pa_threaded_mainloop;
class SerialQueue;

// Records interleaved signed 16-bit samples from the PulseAudio server's default source, each
// sample at its place on the sound card's time line (see CaptureTimeLine): sound that comes late
// waits until it is placed, sound the source lost is made up with silence where it fell behind.
// The sample handler runs on PulseAudio's thread, and once more on the thread that calls stop(),
// which hands over what still waits; never on two threads at once. When the stream is taken away
// before stop() (its source was removed, the server asked to cork it, the server went away) the
// interruption handler is called once, on a thread of its own ("audio_events"), with no lock of
// this object held, so it may call stop().
class PulseCapture {
public:
    using SampleHandler = std::function<void(const std::int16_t* samples, int frameCount)>;
    using InterruptionHandler = std::function<void(const QString& reason)>;
    // CLOCK_MONOTONIC. PulseAudio stamps its timing figures with the wall clock (gettimeofday);
    // they are turned into this clock by their age against the wall clock now.
    using Clock = std::chrono::steady_clock;
    // When the first sample handed over was captured (the moment the sample handler's time 0 stands
    // for), from the server's first timing figures (or, when they do not come within a second, from
    // when the first sound came); called once, on PulseAudio's thread, or on the thread that calls
    // stop() when that comes first. Sound a source held from before start() (its buffer, a
    // backlog) is not handed over: the first sample is the stream's, or the first captured once
    // start() was called.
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
    // Waits, at most for the limit, until every sample up to the end instant has come and its
    // place is known.
    void waitForEnd(std::chrono::milliseconds limit);
    // Ends the stream, and hands what still waits for its place over to the sample handler on the
    // calling thread: what is still missing up to the end instant is made up with silence where
    // the source stalled. No samples are delivered after it returns, and no interruption handler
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
    static void timerFired(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void timingUpdated(pa_stream* stream, int success, void* self);

    bool connect(int sampleRate, int channels);
    void startTimer();
    void requestTiming();
    // The first figures give the first sample's moment; later ones place the sound (see
    // CaptureTimeLine) and tell the card's rate.
    void useTiming(const struct pa_timing_info* info);
    // The first sample's moment from the candidates of the first figures.
    static Clock::time_point startFrom(std::vector<Clock::time_point> candidates);
    // Sets the first sample's moment and begins the time line; without figures, from when the
    // first sound came.
    void noteStart(std::optional<Clock::time_point> firstSample);
    void take(const std::int16_t* samples, std::int64_t frames);
    void apply(const CaptureTimeLine::Decision& decision);
    // Figures overdue: what waits goes as it comes.
    void checkOverdue();
    // At the end: what still waits is placed and handed over.
    void settle();
    // Hands frames of the time line to the sample handler, none before the first frame or past
    // the end frame.
    void deliver(const std::int16_t* samples, std::int64_t frames);
    void interrupted(const QString& reason);
    void teardown();

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* timer_ = nullptr;
    SampleHandler onSamples_;
    InterruptionHandler onInterrupted_;
    StartHandler onStart_;
    ClockHandler onClock_;
    int sampleRate_ = 44100;
    int channels_ = 2;
    // On PulseAudio's thread, or under its lock.
    std::int64_t framesTaken_ = 0;     // from the stream
    std::int64_t lineFrames_ = 0;      // of the time line handed on so far, silence included
    Clock::time_point firstSample_{};
    Clock::time_point startedAt_{};
    std::optional<Clock::time_point> firstSoundAt_; // when the first frames were captured
    Clock::time_point lastReadAt_{};
    std::optional<Clock::time_point> endInstant_;
    std::int64_t firstFrame_ = 0;      // the first frame captured once start() was called
    std::vector<Clock::time_point> startCandidates_;
    bool startNoted_ = false;          // firstSample_ is known
    bool timingPending_ = false;
    Clock::time_point timingAskedAt_{};
    Clock::time_point figuresAt_{};    // when the last figures came
    bool overdue_ = false;             // figures stopped coming: sound goes as it comes
    std::optional<CaptureTimeLine> timeLine_;
    std::unique_ptr<HeldSound> held_;
    double nextClockReport_ = 0;       // seconds of the time line
    std::atomic<double> cardRate_{0};                   // 0 until measured
    std::atomic<std::int64_t> framesDelivered_{0};      // of the time line
    std::atomic<std::int64_t> framesInHand_{0};         // of the time line, delivered or waiting
    std::atomic<bool> awaitingVerdict_{false};          // sound waits for its place
    std::atomic<std::int64_t> lastFrame_{INT64_MAX};    // nothing from this frame on is delivered
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> armed_{false}; // interruptions count once the stream runs
    std::atomic<bool> interruptionSent_{false};
    QString error_;
    std::mutex eventMutex_;    // orders the handler's start against stop(); never held while it runs
    std::mutex teardownMutex_; // one teardown at a time when stop() comes from two threads
    std::unique_ptr<SerialQueue> events_;
};
