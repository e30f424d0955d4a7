// The two biggest costs of a recording besides the encoder, and the merge:
//  - BGRA (750x1334) -> YUV 4:2:0 (728x1280): libyuv (scale the pixels, then convert: the
//    recorder's VideoFrameConverter), libyuv (convert, then scale the planes), swscale fast
//    bilinear, bilinear and bicubic;
//  - the merge of a 10-minute recording (15 fps, ~1 Mbit/s video + AAC) by MediaRemuxer.
#include "AacFileWriter.h"
#include "BgraFrame.h"
#include "H264FileWriter.h"
#include "MediaRemuxer.h"
#include "SyntheticFrameSource.h"
#include "VideoFrameConverter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int displayWidth = 750, displayHeight = 1334;
constexpr int outputWidth = 728, outputHeight = 1280;

BgraFrame displayPicture()
{
    SyntheticFrameSource source(QSize(displayWidth, displayHeight));
    BgraFrame frame;
    source.grab(frame);
    return frame;
}

AVFrame* outputPicture(int width = outputWidth, int height = outputHeight)
{
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    av_frame_get_buffer(picture, 32);
    return picture;
}

// Both output sizes of a 750x1334 display: preset 3 (728x1280) and preset 0 (728x480).
void outputSizes(benchmark::internal::Benchmark* b)
{
    b->Args({outputWidth, outputHeight})->Args({outputWidth, 480})->Unit(benchmark::kMillisecond);
}

// What the recorder uses: libyuv, scale the pixels band by band, then convert each band.
void BM_VideoFrameConverter(benchmark::State& state)
{
    const BgraFrame frame = displayPicture();
    AVFrame* picture = outputPicture(state.range(0), state.range(1));
    VideoFrameConverter converter;
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(frame, picture));
    av_frame_free(&picture);
}
BENCHMARK(BM_VideoFrameConverter)->Apply(outputSizes);

// libyuv, scale the whole picture into a scaled copy, then convert that.
void BM_LibyuvScaleWholeThenConvert(benchmark::State& state)
{
    const BgraFrame frame = displayPicture();
    const int width = state.range(0), height = state.range(1);
    AVFrame* picture = outputPicture(width, height);
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(width) * 4 * height);
    for (auto _ : state) {
        libyuv::ARGBScale(frame.row(0), frame.stride, displayWidth, displayHeight, scaled.data(), width * 4, width,
                          height, libyuv::kFilterBilinear);
        libyuv::ARGBToI420(scaled.data(), width * 4, picture->data[0], picture->linesize[0], picture->data[1],
                           picture->linesize[1], picture->data[2], picture->linesize[2], width, height);
        benchmark::ClobberMemory();
    }
    av_frame_free(&picture);
}
BENCHMARK(BM_LibyuvScaleWholeThenConvert)->Apply(outputSizes);

// libyuv the other way round: convert at the display's size, then scale the three planes.
void BM_LibyuvConvertThenScale(benchmark::State& state)
{
    const BgraFrame frame = displayPicture();
    const int width = state.range(0), height = state.range(1);
    AVFrame* picture = outputPicture(width, height);
    AVFrame* full = outputPicture(displayWidth, displayHeight);
    for (auto _ : state) {
        libyuv::ARGBToI420(frame.row(0), frame.stride, full->data[0], full->linesize[0], full->data[1], full->linesize[1],
                           full->data[2], full->linesize[2], displayWidth, displayHeight);
        libyuv::I420Scale(full->data[0], full->linesize[0], full->data[1], full->linesize[1], full->data[2],
                          full->linesize[2], displayWidth, displayHeight, picture->data[0], picture->linesize[0],
                          picture->data[1], picture->linesize[1], picture->data[2], picture->linesize[2], width,
                          height, libyuv::kFilterBilinear);
        benchmark::ClobberMemory();
    }
    av_frame_free(&full);
    av_frame_free(&picture);
}
BENCHMARK(BM_LibyuvConvertThenScale)->Apply(outputSizes);

void swscale(benchmark::State& state, int flags)
{
    const BgraFrame frame = displayPicture();
    const int width = state.range(0), height = state.range(1);
    AVFrame* picture = outputPicture(width, height);
    SwsContext* context = sws_getContext(displayWidth, displayHeight, AV_PIX_FMT_BGRA, width, height,
                                         AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
    const std::uint8_t* source[1] = {frame.row(0)};
    const int strides[1] = {frame.stride};
    for (auto _ : state) {
        sws_scale(context, source, strides, 0, displayHeight, picture->data, picture->linesize);
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    av_frame_free(&picture);
}

void BM_SwscaleFastBilinear(benchmark::State& state) { swscale(state, SWS_FAST_BILINEAR); }
BENCHMARK(BM_SwscaleFastBilinear)->Apply(outputSizes);
void BM_SwscaleBilinear(benchmark::State& state) { swscale(state, SWS_BILINEAR); }
BENCHMARK(BM_SwscaleBilinear)->Apply(outputSizes);
void BM_SwscaleBicubic(benchmark::State& state) { swscale(state, SWS_BICUBIC); }
BENCHMARK(BM_SwscaleBicubic)->Apply(outputSizes);

// A 10-minute screen file and microphone file: ten seconds of moving, grainy pictures encoded at
// the preset-3 bit rate, repeated 60 times (each second starts with a key frame), and 600 s of AAC.
struct TenMinutes {
    QTemporaryDir folder;
    QString video, audio;

    TenMinutes()
    {
        video = folder.filePath("video_0.mp4");
        audio = folder.filePath("audio_0.m4a");
        const QString second = folder.filePath("second.mp4");
        H264FileWriter writer;
        writer.open(second, {outputWidth, outputHeight, 15, 1000000, 4});
        AVFrame* picture = writer.allocateFrame();
        std::mt19937 random(7);
        for (int n = 0; n < 150; ++n) {
            av_frame_make_writable(picture);
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane ? outputHeight / 2 : outputHeight;
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < picture->linesize[plane]; ++x)
                        picture->data[plane][y * picture->linesize[plane] + x]
                            = static_cast<std::uint8_t>(((x + 3 * n) ^ (y + 5 * n)) + (random() >> 29));
            }
            writer.write(picture, n);
        }
        av_frame_free(&picture);
        writer.finish();
        repeat(second, 60);

        AacFileWriter sound;
        sound.open(audio, {});
        std::vector<std::int16_t> samples(2 * 44100);
        for (int i = 0; i < 44100; ++i)
            samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(i * 0.0627));
        for (int s = 0; s < 600; ++s)
            sound.write(samples.data(), 44100);
        sound.finish();
    }

    void repeat(const QString& second, int times)
    {
        AVFormatContext* input = nullptr;
        avformat_open_input(&input, QFile::encodeName(second).constData(), nullptr, nullptr);
        AVFormatContext* output = nullptr;
        avformat_alloc_output_context2(&output, nullptr, "mp4", QFile::encodeName(video).constData());
        AVStream* stream = avformat_new_stream(output, nullptr);
        avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar);
        stream->time_base = AVRational{1, 15};
        avio_open(&output->pb, QFile::encodeName(video).constData(), AVIO_FLAG_WRITE);
        AVDictionary* options = nullptr;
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
            av_packet_rescale_ts(packet, input->streams[0]->time_base, AVRational{1, 15});
            packets.push_back(av_packet_clone(packet));
            av_packet_unref(packet);
        }
        for (int k = 0; k < times; ++k) {
            for (AVPacket* p : packets) {
                av_packet_ref(packet, p);
                packet->pts += 150 * k;
                packet->dts += 150 * k;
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
};

void BM_MergeTenMinuteRecording(benchmark::State& state)
{
    static TenMinutes inputs;
    const QString output = inputs.folder.filePath("saved.mp4");
    for (auto _ : state) {
        MediaRemuxer remuxer;
        const MediaRemuxer::Result result = remuxer.run({inputs.video, inputs.audio, output, 0});
        if (!result.ok)
            state.SkipWithError(result.error.toUtf8().constData());
    }
    state.counters["video_MB"] = QFileInfo(inputs.video).size() / 1e6;
    state.counters["output_MB"] = QFileInfo(output).size() / 1e6;
}
BENCHMARK(BM_MergeTenMinuteRecording)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
