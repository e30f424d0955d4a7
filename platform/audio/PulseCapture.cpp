#include "PulseCapture.h"

#include "SerialQueue.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Fragments of 20 ms keep the stream's end close to the moment it is stopped.
constexpr int fragmentMilliseconds = 20;
// How the sound is placed on the card's time line (see CaptureTimeLine): within 20 ms of it is
// the figures' jitter; a distance that holds for half a second is sound lost (or sound from before
// the start); a source that is still moving after 8 s is judged as it stands.
constexpr CaptureTimeLine::Settings timeLineSettings{44100, 0.020, 0.5, 0.005, 8.0, 0.01};
// The server is asked where the stream stands after every read and on this timer, so that a
// source that stops delivering is seen to fall behind (raw figures, not interpolated ones, which
// run on through a source that stalls).
constexpr auto timingPeriod = std::chrono::milliseconds(50);
// Sound read after a longer wait than this follows a pause: a source that stalled resumed there.
constexpr auto readPause = std::chrono::milliseconds(50);
// An answer that has not come by then is given up, and asked again.
constexpr auto timingGivenUpAfter = std::chrono::seconds(1);
// Sound waits for figures at most this long; then it goes as it comes until they are back.
constexpr auto figuresOverdueAfter = std::chrono::seconds(1);
// Sets of timing figures the first sample's moment is taken from, how close two must lie to
// agree, and how long the first sound waits for them.
constexpr std::size_t startFigures = 5;
constexpr auto startAgreement = std::chrono::milliseconds(2);
constexpr auto startWait = std::chrono::seconds(1);

} // namespace

PulseCapture::PulseCapture()
    : events_(std::make_unique<SerialQueue>(QStringLiteral("audio_events")))
{
}

PulseCapture::~PulseCapture()
{
    stop();
    events_.reset();
}

bool PulseCapture::start(int sampleRate, int channels, SampleHandler onSamples, InterruptionHandler onInterrupted,
                         StartHandler onStart, ClockHandler onClock)
{
    stop();
    onSamples_ = std::move(onSamples);
    onInterrupted_ = std::move(onInterrupted);
    onStart_ = std::move(onStart);
    onClock_ = std::move(onClock);
    startedAt_ = Clock::now();
    firstSoundAt_.reset();
    lastReadAt_ = startedAt_;
    endInstant_.reset();
    firstFrame_ = 0;
    channels_ = channels;
    sampleRate_ = sampleRate;
    framesTaken_ = 0;
    lineFrames_ = 0;
    timeLine_.reset();
    held_ = std::make_unique<HeldSound>(channels, [this](const std::int16_t* samples, std::int64_t frames) {
        deliver(samples, frames);
    });
    framesDelivered_ = 0;
    framesInHand_ = 0;
    awaitingVerdict_ = false;
    lastFrame_ = INT64_MAX;
    startNoted_ = false;
    startCandidates_.clear();
    timingPending_ = false;
    figuresAt_ = startedAt_;
    overdue_ = false;
    nextClockReport_ = 0;
    cardRate_ = 0;
    stopping_ = false;
    armed_ = false;
    interruptionSent_ = false;
    error_.clear();
    running_ = true;
    if (!connect(sampleRate, channels)) {
        running_ = false;
        teardown();
        return false;
    }
    armed_ = true;
    return true;
}

bool PulseCapture::connect(int sampleRate, int channels)
{
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) {
        error_ = QStringLiteral("cannot create the PulseAudio main loop");
        return false;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Vantelor");
    pa_context_set_state_callback(context_, &PulseCapture::contextStateChanged, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error_ = QStringLiteral("cannot connect to PulseAudio: %1").arg(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
        return false;
    }
    pa_threaded_mainloop_lock(mainloop_);
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_unlock(mainloop_);
        error_ = QStringLiteral("cannot start the PulseAudio main loop");
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            error_ = QStringLiteral("cannot connect to PulseAudio: %1").arg(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
            pa_threaded_mainloop_unlock(mainloop_);
            return false;
        }
        pa_threaded_mainloop_wait(mainloop_);
    }

    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(sampleRate), static_cast<std::uint8_t>(channels)};
    stream_ = pa_stream_new(context_, "Microphone", &sampleFormat, nullptr);
    if (!stream_) {
        error_ = QStringLiteral("cannot create a record stream: %1").arg(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
        pa_threaded_mainloop_unlock(mainloop_);
        return false;
    }
    pa_stream_set_state_callback(stream_, &PulseCapture::streamStateChanged, this);
    pa_stream_set_read_callback(stream_, &PulseCapture::streamReadable, this);
    pa_stream_set_event_callback(stream_, &PulseCapture::streamEvent, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragmentMilliseconds * PA_USEC_PER_MSEC, &sampleFormat));
    // Without DONT_MOVE the server would quietly move the stream to another source when the
    // microphone goes away; the recorder must hear of it instead.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, nullptr, &attributes, flags) < 0) {
        error_ = QStringLiteral("cannot start recording: %1").arg(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
        pa_threaded_mainloop_unlock(mainloop_);
        return false;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state)) {
            error_ = QStringLiteral("cannot start recording: %1").arg(QString::fromUtf8(pa_strerror(pa_context_errno(context_))));
            pa_threaded_mainloop_unlock(mainloop_);
            return false;
        }
        pa_threaded_mainloop_wait(mainloop_);
    }
    startTimer();
    pa_threaded_mainloop_unlock(mainloop_);
    return true;
}

bool PulseCapture::isEventThread() const
{
    return events_ && events_->isCurrent();
}

void PulseCapture::startTimer()
{
    const pa_usec_t when = pa_rtclock_now() + std::chrono::duration_cast<std::chrono::microseconds>(timingPeriod).count();
    if (timer_)
        pa_context_rttime_restart(context_, timer_, when);
    else
        timer_ = pa_context_rttime_new(context_, when, &PulseCapture::timerFired, this);
}

void PulseCapture::timerFired(pa_mainloop_api*, pa_time_event*, const timeval*, void* self)
{
    auto* capture = static_cast<PulseCapture*>(self);
    const Clock::time_point now = Clock::now();
    if (!capture->startNoted_ && capture->firstSoundAt_ && now - *capture->firstSoundAt_ >= startWait)
        capture->noteStart(capture->startCandidates_.empty() ? std::nullopt : std::optional(startFrom(capture->startCandidates_)));
    // Before the start, figures are asked at reads only: a source that has not begun to deliver
    // says nothing of its first sample.
    if (capture->startNoted_)
        capture->requestTiming();
    capture->checkOverdue();
    capture->startTimer();
}

void PulseCapture::requestTiming()
{
    if (!stream_ || (timingPending_ && Clock::now() - timingAskedAt_ < timingGivenUpAfter))
        return;
    if (pa_operation* operation = pa_stream_update_timing_info(stream_, &PulseCapture::timingUpdated, this)) {
        timingPending_ = true;
        timingAskedAt_ = Clock::now();
        pa_operation_unref(operation);
    }
}

void PulseCapture::timingUpdated(pa_stream* stream, int success, void* self)
{
    auto* capture = static_cast<PulseCapture*>(self);
    capture->timingPending_ = false;
    if (success)
        capture->useTiming(pa_stream_get_timing_info(stream));
}

void PulseCapture::useTiming(const pa_timing_info* info)
{
    if (!info || info->write_index_corrupt)
        return;
    // When the server took these figures the source had captured `position` frames: those it
    // wrote into the stream's buffer and those it still held.
    timeval wallNow{};
    pa_gettimeofday(&wallNow);
    const Clock::time_point now = Clock::now();
    // The figures' time stamp is the server's moment of taking them (libpulse moves it there
    // itself when the clocks differ); the reply's way back does not count.
    const auto age = std::chrono::microseconds(pa_timeval_diff(&wallNow, &info->timestamp));
    const Clock::time_point taken = now - age;
    const double frameBytes = sizeof(std::int16_t) * channels_;
    const double position = static_cast<double>(info->write_index) / frameBytes
        + static_cast<double>(info->source_usec) * sampleRate_ / PA_USEC_PER_SEC;
    figuresAt_ = now;
    overdue_ = false;
    if (!startNoted_) {
        startCandidates_.push_back(taken - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(position / sampleRate_)));
        if (startCandidates_.size() >= startFigures)
            noteStart(startFrom(startCandidates_));
        return;
    }
    const double elapsed = std::chrono::duration<double>(taken - firstSample_).count();
    apply(timeLine_->addFigures(elapsed, position));
    cardRate_ = timeLine_->rate();
    if (onClock_ && elapsed >= nextClockReport_) {
        nextClockReport_ = elapsed + 1.0;
        onClock_(cardRate_);
    }
}

PulseCapture::Clock::time_point PulseCapture::startFrom(std::vector<Clock::time_point> candidates)
{
    // Sound on its way between the source and the stream is counted nowhere, so figures mostly come
    // late, the more so on a busy machine; now and then one set comes early (counted twice while it
    // moved). The earliest that another agrees with stands for the start, else the middle one.
    std::sort(candidates.begin(), candidates.end());
    for (std::size_t i = 0; i + 1 < candidates.size(); ++i) {
        if (candidates[i + 1] - candidates[i] <= startAgreement)
            return candidates[i];
    }
    return candidates[candidates.size() / 2];
}

void PulseCapture::noteStart(std::optional<Clock::time_point> firstSample)
{
    // Without figures, the sound read first was captured just before it came.
    firstSample_ = firstSample.value_or(*firstSoundAt_);
    startNoted_ = true;
    // A source hands over what it held when the stream began (its buffer, a backlog that built
    // while nobody read it): sound from before the recording started is not the recording's.
    const double early = std::chrono::duration<double>(startedAt_ - firstSample_).count();
    firstFrame_ = std::max<std::int64_t>(0, std::llround(early * sampleRate_));
    timeLine_.emplace(timeLineSettings, firstFrame_);
    if (endInstant_)
        lastFrame_ = std::max<std::int64_t>(0, std::llround(timeLine_->framesAt(std::chrono::duration<double>(*endInstant_ - firstSample_).count())));
    if (onStart_)
        onStart_(firstSample_ + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(double(firstFrame_) / sampleRate_)));
    held_->release(firstFrame_);
    if (!firstSample)
        overdue_ = true;
}

std::optional<double> PulseCapture::cardRate() const
{
    const double rate = cardRate_;
    return rate > 0 ? std::optional(rate) : std::nullopt;
}

void PulseCapture::take(const std::int16_t* samples, std::int64_t frames)
{
    const Clock::time_point now = Clock::now();
    if (!firstSoundAt_)
        firstSoundAt_ = now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frames) / sampleRate_));
    if (timeLine_ && now - lastReadAt_ > readPause)
        timeLine_->noteResumption(framesTaken_);
    lastReadAt_ = now;
    framesTaken_ += frames;
    held_->append(samples, frames);
    if (overdue_)
        held_->release(INT64_MAX);
    if (timeLine_)
        framesInHand_ = std::llround(timeLine_->lineFrames(static_cast<double>(framesTaken_)));
}

void PulseCapture::apply(const CaptureTimeLine::Decision& decision)
{
    for (const CaptureTimeLine::Edit& edit : decision.edits) {
        if (edit.kind == CaptureTimeLine::Edit::Kind::Silence)
            held_->addSilence(edit.at, edit.frames);
        else
            held_->addCut(edit.at, edit.frames);
    }
    held_->release(overdue_ ? INT64_MAX : decision.placedUpTo);
    framesInHand_ = std::llround(timeLine_->lineFrames(static_cast<double>(framesTaken_)));
    awaitingVerdict_ = timeLine_->isWaiting();
}

void PulseCapture::checkOverdue()
{
    if (!startNoted_ || overdue_ || Clock::now() - figuresAt_ < figuresOverdueAfter)
        return;
    overdue_ = true;
    held_->release(INT64_MAX);
}

void PulseCapture::settle()
{
    if (!held_)
        return;
    if (!startNoted_ && firstSoundAt_)
        noteStart(startCandidates_.empty() ? std::nullopt : std::optional(startFrom(startCandidates_)));
    if (timeLine_) {
        const double end = lastFrame_ == INT64_MAX ? std::numeric_limits<double>::infinity() : static_cast<double>(lastFrame_);
        apply(timeLine_->settle(static_cast<double>(framesTaken_), end));
    }
    held_->releaseAll();
}

void PulseCapture::deliver(const std::int16_t* samples, std::int64_t frames)
{
    const std::int64_t first = lineFrames_;
    const std::int64_t skipped = std::clamp<std::int64_t>(firstFrame_ - first, 0, frames);
    const std::int64_t wanted = std::clamp<std::int64_t>(lastFrame_ - first, skipped, frames);
    if (running_ && onSamples_ && wanted > skipped)
        onSamples_(samples + skipped * channels_, static_cast<int>(wanted - skipped));
    lineFrames_ += frames;
    framesDelivered_ = first + wanted;
}

void PulseCapture::endAt(Clock::time_point instant)
{
    std::lock_guard lock(teardownMutex_);
    if (!mainloop_ || !running_)
        return;
    // The time line follows the card's clock from the first sample on.
    pa_threaded_mainloop_lock(mainloop_);
    endInstant_ = instant;
    if (timeLine_) {
        const double seconds = std::chrono::duration<double>(instant - firstSample_).count();
        lastFrame_ = std::max<std::int64_t>(0, std::llround(timeLine_->framesAt(seconds)));
    }
    pa_threaded_mainloop_unlock(mainloop_);
}

void PulseCapture::waitForEnd(std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    // Until every frame up to the end has gone on, or has come and no verdict is pending on where
    // it goes; sound the source lost never comes, and the limit ends the wait.
    const auto waiting = [this] {
        return lastFrame_ != INT64_MAX && framesDelivered_ < lastFrame_ && (framesInHand_ < lastFrame_ || awaitingVerdict_);
    };
    while (running_ && waiting() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void PulseCapture::stop()
{
    {
        std::lock_guard lock(eventMutex_);
        stopping_ = true;
        armed_ = false;
    }
    std::lock_guard lock(teardownMutex_);
    if (mainloop_) {
        // Sound that waits for its place still goes into the recording, here on the caller's thread.
        pa_threaded_mainloop_lock(mainloop_);
        settle();
        pa_threaded_mainloop_unlock(mainloop_);
    }
    teardown();
    running_ = false;
}

void PulseCapture::teardown()
{
    if (mainloop_) {
        pa_threaded_mainloop_lock(mainloop_);
        if (timer_) {
            pa_threaded_mainloop_get_api(mainloop_)->time_free(timer_);
            timer_ = nullptr;
        }
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_event_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(mainloop_);
        pa_threaded_mainloop_stop(mainloop_);
        pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
    } else if (context_) {
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

void PulseCapture::interrupted(const QString& reason)
{
    if (stopping_ || interruptionSent_.exchange(true))
        return;
    running_ = false;
    events_->async([this, reason] {
        InterruptionHandler handler;
        {
            std::lock_guard lock(eventMutex_);
            if (stopping_)
                return;
            handler = onInterrupted_;
        }
        // Run unlocked: the handler may stop this capture, directly or through its owner.
        if (handler)
            handler(reason);
    });
}

void PulseCapture::contextStateChanged(pa_context* context, void* self)
{
    auto* capture = static_cast<PulseCapture*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        if (capture->armed_)
            capture->interrupted(QStringLiteral("the sound server went away"));
    }
    pa_threaded_mainloop_signal(capture->mainloop_, 0);
}

void PulseCapture::streamStateChanged(pa_stream* stream, void* self)
{
    auto* capture = static_cast<PulseCapture*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        if (capture->armed_)
            capture->interrupted(QStringLiteral("the microphone was taken away"));
    }
    pa_threaded_mainloop_signal(capture->mainloop_, 0);
}

void PulseCapture::streamEvent(pa_stream*, const char* name, pa_proplist*, void* self)
{
    auto* capture = static_cast<PulseCapture*>(self);
    if (capture->armed_ && qstrcmp(name, PA_STREAM_EVENT_REQUEST_CORK) == 0)
        capture->interrupted(QStringLiteral("the sound server asked to pause recording"));
}

void PulseCapture::streamReadable(pa_stream* stream, std::size_t, void* self)
{
    auto* capture = static_cast<PulseCapture*>(self);
    const std::size_t frameBytes = sizeof(std::int16_t) * capture->channels_;
    std::vector<std::int16_t> silence;
    bool read = false;
    for (;;) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            break;
        if (!data) {
            // A hole in the stream: keep the time line with silence.
            silence.assign(bytes / sizeof(std::int16_t), 0);
            data = silence.data();
        }
        capture->take(static_cast<const std::int16_t*>(data), static_cast<std::int64_t>(bytes / frameBytes));
        pa_stream_drop(stream);
        read = true;
    }
    // What was read waits until figures taken after it say where it goes.
    if (read)
        capture->requestTiming();
}
