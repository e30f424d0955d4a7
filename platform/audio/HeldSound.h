#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// The frames of a capture's stream that wait for their place on the time line, in the stream's
// order, and the edits decided for them: silence put in before a frame, frames left out. Frames
// are numbered from the stream's first. Not thread-safe: PulseCapture uses it on PulseAudio's
// thread, and from elsewhere (its stop) only while it holds the main loop's lock.
class HeldSound {
public:
    using Sink = std::function<void(const std::int16_t* samples, std::int64_t frames)>;

    HeldSound(int channels, Sink sink);

    void append(const std::int16_t* samples, std::int64_t frames);
    // Silence of `frames` frames before the frame `at` (after every frame held so far, when it was
    // handed over already or `at` lies beyond them all at the end).
    void addSilence(std::int64_t at, std::int64_t frames);
    // Leaves out `frames` frames from `at` on, as they come.
    void addCut(std::int64_t at, std::int64_t frames);
    // Hands over, with their edits, the frames before `upTo` that have come.
    void release(std::int64_t upTo);
    // Hands over everything held, and the silence still due after it.
    void releaseAll();

    std::int64_t heldFrames() const { return static_cast<std::int64_t>(samples_.size() - front_) / channels_; }
    // The stream's frame the next one handed over is.
    std::int64_t next() const { return next_; }

private:
    struct Edit {
        bool silence;
        std::int64_t at;
        std::int64_t frames;
    };

    void add(Edit edit);
    void handOverSilence(std::int64_t frames);
    void handOver(std::int64_t frames);

    int channels_;
    Sink sink_;
    std::int64_t next_ = 0;      // the stream's frame at samples_[front_]
    std::vector<std::int16_t> samples_;
    std::size_t front_ = 0;      // samples already handed over
    std::deque<Edit> edits_;     // by frame
};
