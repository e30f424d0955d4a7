/*
 * Builds a ten-minute video file and a matching audio file in one folder. The constructor encodes
 * ten seconds of synthetic frames into a scratch file with H264FileWriter. It then copies that
 * file's packets sixty times into video_, shifting their timestamps, and deletes the scratch file.
 * Last, it writes 600 one-second blocks of a stereo tone into audio_ through AacFileWriter.
 */
#include "TenMinuteRecording.h"

#include "AacFileWriter.h"
#include "H264FileWriter.h"

#include <QDir>
#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Shared by the encoder settings and by the timestamp arithmetic in repeat(), where fps also gives
// the 1/15 time base.
constexpr int width = 728, height = 1280, fps = 15;

} // namespace

TenMinuteRecording::TenMinuteRecording(const QString& folder)
    : video_(QDir(folder).filePath("video_0.mp4"))
    , audio_(QDir(folder).filePath("audio_0.m4a"))
{
    // The scratch clip has to be complete before repeat() reads it, and it is removed only after
    // the copy.
    const QString seconds = QDir(folder).filePath("ten-seconds.mp4");
    writeSeconds(seconds);
    repeat(seconds, 60);
    QFile::remove(seconds);
    writeAudio();
}

void TenMinuteRecording::writeSeconds(const QString& path) const
{
    H264FileWriter writer;
    writer.open(path, {width, height, fps, 1000000, 4});
    AVFrame* picture = writer.allocateFrame();
    std::mt19937 random(7);
    // 10 * fps = 150 frames, with n passed to write() as the frame index.
    for (int n = 0; n < 10 * fps; ++n) {
        // The encoder may still hold references to the last frame's buffers, so they are made
        // writable again before they are overwritten.
        av_frame_make_writable(picture);
        for (int plane = 0; plane < 3; ++plane) {
            // Planes 1 and 2 get half as many rows as plane 0.
            const int rows = plane ? height / 2 : height;
            // Each byte up to linesize is written. The XOR pattern moves with n, and random() >>
            // 29 adds 0 to 7 of grain from a fixed seed, so every run produces the same bytes. The
            // sum wraps modulo 256 in the cast.
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < picture->linesize[plane]; ++x)
                    picture->data[plane][y * picture->linesize[plane] + x]
                        = static_cast<std::uint8_t>(((x + 3 * n) ^ (y + 5 * n)) + (random() >> 29));
        }
        writer.write(picture, n);
    }
    av_frame_free(&picture);
    writer.finish();
}

// Copies the packets of `second` `times` over, one after the other, into the video file.
void TenMinuteRecording::repeat(const QString& second, int times) const
{
    AVFormatContext* input = nullptr;
    avformat_open_input(&input, QFile::encodeName(second).constData(), nullptr, nullptr);
    AVFormatContext* output = nullptr;
    avformat_alloc_output_context2(&output, nullptr, "mp4", QFile::encodeName(video_).constData());
    AVStream* stream = avformat_new_stream(output, nullptr);
    avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar);
    stream->time_base = AVRational{1, fps};
    avio_open(&output->pb, QFile::encodeName(video_).constData(), AVIO_FLAG_WRITE);
    AVDictionary* options = nullptr;
    // Makes the MP4 track's time scale match the 1/15 stream time base, so tick values are kept as
    // they are.
    av_dict_set(&options, "video_track_timescale", "15", 0);
    const int header = avformat_write_header(output, &options);
    av_dict_free(&options);
    if (header < 0) {
        avio_closep(&output->pb);
        avformat_free_context(output);
        avformat_close_input(&input);
        return;
    }
    std::vector<AVPacket*> packets;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        // Converting to frame ticks here lets the copies below be offset by whole frames.
        av_packet_rescale_ts(packet, input->streams[0]->time_base, AVRational{1, fps});
        packets.push_back(av_packet_clone(packet));
        av_packet_unref(packet);
    }
    // Ten seconds in 1/15 ticks. For example, a packet with pts 3 in copy k = 2 is written at 3 +
    // 300 = 303, which is 20.2 s.
    const std::int64_t span = 10 * fps;
    for (int k = 0; k < times; ++k) {
        for (AVPacket* p : packets) {
            av_packet_ref(packet, p);
            packet->pts += span * k;
            packet->dts += span * k;
            packet->stream_index = 0;
            av_write_frame(output, packet);
        }
    }
    av_write_trailer(output);
    avio_closep(&output->pb);
    avformat_free_context(output);
    for (AVPacket*& p : packets)
        av_packet_free(&p);
    av_packet_free(&packet);
    avformat_close_input(&input);
}

void TenMinuteRecording::writeAudio() const
{
    AacFileWriter sound;
    sound.open(audio_, {});
    // Holds one second of interleaved stereo frames, with both channels equal and a peak of 8000.
    std::vector<std::int16_t> samples(2 * 44100);
    for (int i = 0; i < 44100; ++i)
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(i * 0.0627));
    // 600 writes of 44100 frames each make the ten minutes.
    for (int s = 0; s < 600; ++s)
        sound.write(samples.data(), 44100);
    sound.finish();
}
