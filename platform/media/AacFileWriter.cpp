/*
 * Buffers interleaved 16-bit samples into a planar float frame of the encoder's frame size and
 * hands each full frame to EncodedStreamFile, which encodes it and writes the packets to the
 * "ipod" muxer. open must succeed before write; finish sends the partial last frame, drains the
 * encoder and closes the file, after which the writer is released and may be opened again. Frame
 * timestamps count samples per channel, matching the time base of 1/sampleRate.
 */
#include "AacFileWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>

AacFileWriter::~AacFileWriter()
{
    release();
}

void AacFileWriter::release()
{
    // av_frame_free sets frame_ to null, which write and finish use to tell that no file is open.
    av_frame_free(&frame_);
    output_.release();
}

bool AacFileWriter::open(const QString& path, const Settings& settings)
{
    // Reopening throws away a file still open without writing its trailer, and resets the sample
    // counters.
    release();
    settings_ = settings;
    buffered_ = 0;
    nextPts_ = 0;
    samplesIn_ = 0;
    const auto configure = [&settings](AVCodecContext* codec) {
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = settings.sampleRate;
        av_channel_layout_default(&codec->ch_layout, settings.channels);
        codec->bit_rate = settings.bitRate;
        codec->profile = FF_PROFILE_AAC_LOW;
        codec->time_base = AVRational{1, settings.sampleRate};
    };
    AVDictionary* options = nullptr;
    if (settings.fragmented) {
        // frag_duration is in microseconds, so 500000 cuts a fragment about every half second.
        av_dict_set(&options, "movflags", "+empty_moov+default_base_moof", 0);
        av_dict_set(&options, "frag_duration", "500000", 0);
        // Straight to the disk: nothing waits in a buffer for a crash to lose, and a full disk
        // shows at the write that meets it.
        av_dict_set(&options, "flush_packets", "1", 0);
    }
    const bool opened = output_.open(path, "ipod", avcodec_find_encoder(AV_CODEC_ID_AAC), configure, &options,
                                     QStringLiteral("AAC"));
    // Frees whatever options the muxer did not take.
    av_dict_free(&options);
    if (!opened) {
        release();
        return false;
    }
    const AVCodecContext* codec = output_.codec();
    frame_ = av_frame_alloc();
    frame_->format = codec->sample_fmt;
    // The frame holds exactly one encoder frame per channel; write fills it up to this size before
    // encoding.
    frame_->nb_samples = codec->frame_size;
    av_channel_layout_copy(&frame_->ch_layout, &codec->ch_layout);
    frame_->sample_rate = settings.sampleRate;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        output_.fail(QStringLiteral("out of memory"), 0);
        release();
        return false;
    }
    return true;
}

int AacFileWriter::primingSamples() const
{
    // initial_padding exists only while the encoder is open; before open and after finish the
    // codec is gone and this gives 0.
    return output_.codec() ? output_.codec()->initial_padding : 0;
}

bool AacFileWriter::write(const std::int16_t* samples, int frameCount)
{
    if (!frame_)
        return output_.fail(QStringLiteral("the file is not open"), 0);
    const int channels = settings_.channels;
    const int frameSize = output_.codec()->frame_size;
    // Counted on input, before encoding, so a failure later in this call still leaves these
    // samples counted.
    samplesIn_ += frameCount;
    while (frameCount > 0) {
        // The encoder may still hold the previous frame's buffers; making the frame writable
        // copies them when shared, so earlier samples are not overwritten.
        if (av_frame_make_writable(frame_) < 0)
            return output_.fail(QStringLiteral("out of memory"), 0);
        // Example: frame size 1024 with 1000 buffered and 100 incoming takes 24 to complete the
        // frame, which is encoded, then the next pass takes the remaining 76.
        const int take = std::min(frameCount, frameSize - buffered_);
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(frame_->data[c]) + buffered_;
            for (int i = 0; i < take; ++i)
                plane[i] = samples[i * channels + c] * (1.0f / 32768.0f);
        }
        samples += static_cast<std::ptrdiff_t>(take) * channels;
        frameCount -= take;
        buffered_ += take;
        if (buffered_ == frameSize && !encodeFrame(buffered_))
            return false;
    }
    return true;
}

bool AacFileWriter::encodeFrame(int frameCount)
{
    // Only the final partial frame is shorter; restoring nb_samples afterwards lets full frames
    // use the whole buffer again.
    frame_->nb_samples = frameCount;
    frame_->pts = nextPts_;
    nextPts_ += frameCount;
    buffered_ = 0;
    const bool ok = output_.send(frame_);
    frame_->nb_samples = output_.codec()->frame_size;
    return ok;
}

bool AacFileWriter::finish()
{
    if (!frame_) {
        release();
        return false;
    }
    bool ok = buffered_ == 0 || encodeFrame(buffered_);
    // output_.finish runs even when the last frame failed, so the file is still closed, and ok
    // keeps the earlier failure.
    ok = output_.finish() && ok;
    release();
    return ok;
}
