// The biggest cost of a recording besides the encoders, and the merge:
//  - BGRA (750x1334) -> YUV 4:2:0 at preset 3's 728x1280 and preset 0's 728x480: the recorder's
//    VideoFrameConverter (libyuv, scale then convert, in bands of rows), libyuv scaling the whole
//    picture then converting, libyuv converting then scaling the planes, swscale fast bilinear,
//    bilinear and bicubic;
//  - the merge of a 10-minute recording (15 fps, ~1 Mbit/s video + AAC) by MediaRemuxer.
#include "BgraFrame.h"
#include "MediaRemuxer.h"
#include "SyntheticFrameSource.h"
#include "TenMinuteRecording.h"
#include "VideoFrameConverter.h"

#include <QFileInfo>
#include <QTemporaryDir>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <benchmark/benchmark.h>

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

void BM_MergeTenMinuteRecording(benchmark::State& state)
{
    static QTemporaryDir folder;
    static const TenMinuteRecording inputs(folder.path());
    const QString output = folder.filePath("saved.mp4");
    for (auto _ : state) {
        MediaRemuxer remuxer;
        const MediaRemuxer::Result result = remuxer.run({inputs.video(), inputs.audio(), output, 0});
        if (!result.ok)
            state.SkipWithError(result.error.toUtf8().constData());
    }
    state.counters["video_MB"] = QFileInfo(inputs.video()).size() / 1e6;
    state.counters["output_MB"] = QFileInfo(output).size() / 1e6;
}
BENCHMARK(BM_MergeTenMinuteRecording)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
