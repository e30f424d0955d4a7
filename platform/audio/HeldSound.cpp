/*
 * Holds a capture's interleaved 16-bit frames and passes them to the sink in stream order,
 * applying the edits decided for them: a silence edit hands over zeros before its frame, and a cut
 * edit drops frames without handing them over. append buffers frames, add queues edits sorted by
 * frame, and release drains up to a limit. next_ and front_ track the stream frame and the sample
 * offset of the oldest held frame.
 */
#include "HeldSound.h"

#include <algorithm>
#include <limits>

namespace {

// Silence is handed over in pieces of at most this many frames.
constexpr std::int64_t silencePiece = 4096;

} // namespace

HeldSound::HeldSound(int channels, Sink sink)
    : channels_(channels)
    , sink_(std::move(sink))
{
}

void HeldSound::append(const std::int16_t* samples, std::int64_t frames)
{
    // Erasing only once the handed-over prefix is at least half the buffer keeps copying
    // amortised; resetting front_ keeps next_ naming samples_[0].
    if (front_ > 0 && front_ >= samples_.size() / 2) {
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(front_));
        front_ = 0;
    }
    samples_.insert(samples_.end(), samples, samples + frames * channels_);
}

void HeldSound::addSilence(std::int64_t at, std::int64_t frames)
{
    add({true, at, frames});
}

void HeldSound::addCut(std::int64_t at, std::int64_t frames)
{
    add({false, at, frames});
}

void HeldSound::add(Edit edit)
{
    // Frames handed over already keep their place: the edit goes before the next one.
    edit.at = std::max(edit.at, next_);
    // upper_bound puts the edit after any others at the same frame, so edits at one frame run in
    // the order they were added.
    const auto after = std::upper_bound(edits_.begin(), edits_.end(), edit.at,
                                        [](std::int64_t at, const Edit& other) { return at < other.at; });
    edits_.insert(after, edit);
}

void HeldSound::release(std::int64_t upTo)
{
    for (;;) {
        if (!edits_.empty() && edits_.front().at <= next_) {
            Edit& edit = edits_.front();
            if (edit.silence) {
                handOverSilence(edit.frames);
                edits_.pop_front();
                continue;
            }
            // A cut longer than what is held drops what is there and moves its start to next_;
            // release stops until more frames come.
            const std::int64_t dropped = std::min(edit.frames, heldFrames());
            front_ += static_cast<std::size_t>(dropped * channels_);
            next_ += dropped;
            edit.frames -= dropped;
            edit.at = next_;
            if (edit.frames > 0)
                return; // the rest is left out as it comes
            edits_.pop_front();
            continue;
        }
        // Example: next_ 100, 50 held, upTo 120, an edit at 110: 10 frames go, then the edit is
        // due.
        std::int64_t frames = std::min(heldFrames(), upTo - next_);
        if (!edits_.empty())
            frames = std::min(frames, edits_.front().at - next_);
        if (frames <= 0)
            return;
        handOver(frames);
    }
}

void HeldSound::releaseAll()
{
    release(std::numeric_limits<std::int64_t>::max());
    // Leftover cuts are dropped, since no frames will come for them.
    for (const Edit& edit : edits_) {
        if (edit.silence)
            handOverSilence(edit.frames);
    }
    edits_.clear();
}

void HeldSound::handOver(std::int64_t frames)
{
    sink_(samples_.data() + front_, frames);
    front_ += static_cast<std::size_t>(frames * channels_);
    next_ += frames;
}

void HeldSound::handOverSilence(std::int64_t frames)
{
    // One zeroed buffer is reused; 10000 frames go as 4096, 4096 and 1808.
    const std::vector<std::int16_t> silence(static_cast<std::size_t>(std::min(frames, silencePiece) * channels_), 0);
    while (frames > 0) {
        const std::int64_t piece = std::min(frames, silencePiece);
        sink_(silence.data(), piece);
        frames -= piece;
    }
}
