/*
 * Examines written media files through FFmpeg's libraries, plus a small direct reading of MP4
 * bytes. inspect() first takes the top-level box types and the mvhd time scale from the raw file.
 * It then opens a Demuxer, copies each stream's codec parameters, and reads every packet to count
 * them and check that decode time stamps rise within each stream. The other examiners each open
 * their own Demuxer and hand the first video or audio stream to decodeAll(), whose callback sees
 * the decoded frames one at a time. decodeProblems() routes FFmpeg's process-wide log through
 * collectProblem() into a local list, under a mutex, while it decodes.
 */
#include "MediaExaminer.h"

#include <QFile>
#include <QMutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>

// Returns the first stream of that type in stream order, or null if there is none.
const StreamFacts* MediaFacts::first(const QString& type) const&
{
    for (const StreamFacts& s : streams) {
        if (s.codecType == type)
            return &s;
    }
    return nullptr;
}

namespace {

// Four bytes, most significant first: 00 00 03 E8 gives 1000.
quint32 bigEndian32(const QByteArray& bytes, int at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) | (quint32(quint8(bytes[at + 2])) << 8)
        | quint32(quint8(bytes[at + 3]));
}

// The time scale in moov/mvhd: after size, type, version and flags, and the two dates (32 or
// 64 bits each by version).
int readMovieTimeScale(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    // Both searches match the byte strings anywhere in the file, not box by box. mvhd is the
    // position of the box type, so its size lies 4 bytes earlier.
    const int moov = bytes.indexOf("moov");
    const int mvhd = moov < 0 ? -1 : bytes.indexOf("mvhd", moov);
    if (mvhd < 0 || mvhd + 32 > bytes.size())
        return 0;
    const int version = quint8(bytes[mvhd + 4]);
    // The version byte is at mvhd + 4 and the dates start at mvhd + 8. For version 0 the time
    // scale is at mvhd + 16; for version 1 it is at mvhd + 24.
    return static_cast<int>(bigEndian32(bytes, mvhd + 8 + (version == 1 ? 16 : 8)));
}

// Walks the box headers from offset 0, hopping by each box's size. Each type is recorded before
// its size is examined, so the box that ends the walk is still listed.
QList<QByteArray> readTopLevelBoxes(const QString& path)
{
    QList<QByteArray> boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 offset = 0;
    while (offset + 8 <= file.size()) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        quint64 size = (quint8(header[0]) << 24) | (quint8(header[1]) << 16) | (quint8(header[2]) << 8) | quint8(header[3]);
        boxes << header.mid(4, 4);
        // A size of 1 means the real size is the 64-bit field in bytes 8 to 15. A size of 0 means
        // the box runs to the end of the file, so nothing follows it.
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | quint8(header[i]);
        } else if (size == 0) {
            break;
        }
        // A size below the 8-byte header could not move the offset forward, so the walk stops.
        if (size < 8)
            break;
        offset += static_cast<qint64>(size);
    }
    return boxes;
}

// A context that fails to open is left null, and every examiner checks for that. Stream info is
// probed so the codec parameters are filled in before they are read.
struct Demuxer {
    AVFormatContext* context = nullptr;
    explicit Demuxer(const QString& path)
    {
        if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
            context = nullptr;
        else
            avformat_find_stream_info(context, nullptr);
    }
    ~Demuxer() { avformat_close_input(&context); }
};

// Finds a decoder for the stream's codec and copies the stream's parameters into it. A thread
// count of 1 keeps decoding on the calling thread.
struct Decoder {
    AVCodecContext* codec = nullptr;
    explicit Decoder(AVStream* stream)
    {
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, stream->codecpar);
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
    }
    ~Decoder() { avcodec_free_context(&codec); }
};

// Feeds every packet of the stream to the decoder; visit() gets each decoded frame and returns
// false to stop.
template <typename Visit>
void decodeAll(AVFormatContext* context, int streamIndex, Visit visit)
{
    // Each frame is unreferenced right after visit(), so visit() must not keep the pointer.
    // Packets of other streams are read and dropped.
    Decoder decoder(context->streams[streamIndex]);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool going = true;
    auto receive = [&] {
        while (going && avcodec_receive_frame(decoder.codec, frame) >= 0) {
            going = visit(frame);
            av_frame_unref(frame);
        }
    };
    while (going && av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == streamIndex) {
            avcodec_send_packet(decoder.codec, packet);
            receive();
        }
        av_packet_unref(packet);
    }
    if (going) {
        // A null packet starts the flush, which releases frames the decoder still holds. This is
        // skipped once visit() has asked to stop.
        avcodec_send_packet(decoder.codec, nullptr);
        receive();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
}

// Returns the index of the first stream of that type, or -1.
int firstStreamOf(AVFormatContext* context, AVMediaType type)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == type)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

MediaFacts MediaExaminer::inspect(const QString& path)
{
    MediaFacts facts;
    facts.topLevelBoxes = readTopLevelBoxes(path);
    facts.movieTimeScale = readMovieTimeScale(path);
    Demuxer demuxer(path);
    if (!demuxer.context)
        return facts;
    facts.opened = true;
    AVFormatContext* context = demuxer.context;
    // The duration is in AV_TIME_BASE units (microseconds): 2060000 gives 2.06 s. An unknown or
    // non-positive duration gives 0.
    facts.duration = context->duration > 0 ? context->duration / double(AV_TIME_BASE) : 0;
    // Starting at INT64_MIN means no stream's first packet can count as out of order.
    std::vector<std::int64_t> lastDts(context->nb_streams, INT64_MIN);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        StreamFacts s;
        s.codecType = QString::fromLatin1(av_get_media_type_string(stream->codecpar->codec_type));
        s.codecName = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
        s.profile = stream->codecpar->profile;
        s.level = stream->codecpar->level;
        s.width = stream->codecpar->width;
        s.height = stream->codecpar->height;
        s.sampleRate = stream->codecpar->sample_rate;
        s.channels = stream->codecpar->ch_layout.nb_channels;
        // A time base of 1/15360 gives 15360.
        s.timeScale = stream->time_base.den;
        s.duration = stream->duration > 0 ? stream->duration * av_q2d(stream->time_base) : 0;
        size_t sideSize = 0;
        // A display matrix is nine 32-bit values, 36 bytes.
        if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &sideSize); matrix && sideSize >= 36)
            s.rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        facts.streams << s;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        // facts.streams holds one entry per stream, in stream order, so the packet's stream index
        // selects its entry.
        StreamFacts& s = facts.streams[packet->stream_index];
        if (s.packets == 0)
            s.firstDts = packet->dts;
        ++s.packets;
        // An equal time stamp also fails, for example 100 followed by 100.
        if (packet->dts <= lastDts[packet->stream_index])
            s.dtsStrictlyIncreasing = false;
        lastDts[packet->stream_index] = packet->dts;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return facts;
}

std::optional<Rgb> MediaExaminer::colourAt(const QString& path, int index, int x, int y)
{
    Demuxer demuxer(path);
    if (!demuxer.context)
        return std::nullopt;
    const int stream = firstStreamOf(demuxer.context, AVMEDIA_TYPE_VIDEO);
    if (stream < 0)
        return std::nullopt;
    std::optional<Rgb> colour;
    int seen = 0;
    decodeAll(demuxer.context, stream, [&](AVFrame* frame) {
        // Pictures before index are skipped. Returning false after the chosen one stops decoding.
        // A file with fewer pictures leaves colour empty.
        if (seen++ < index)
            return true;
        // BT.601 limited range, as the encoder was told.
        const double Y = frame->data[0][y * frame->linesize[0] + x];
        const double U = frame->data[1][(y / 2) * frame->linesize[1] + x / 2];
        const double V = frame->data[2][(y / 2) * frame->linesize[2] + x / 2];
        // Limited-range white, Y = 235 with U = V = 128, gives c = 1.164 × 219 ≈ 254.9, which
        // rounds to 255 in each channel.
        const double c = 1.164 * (Y - 16), d = U - 128, e = V - 128;
        auto clamp = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
        colour = Rgb{clamp(c + 1.596 * e), clamp(c - 0.392 * d - 0.813 * e), clamp(c + 2.017 * d)};
        return false;
    });
    return colour;
}

int MediaExaminer::decodedFrameCount(const QString& path)
{
    Demuxer demuxer(path);
    if (!demuxer.context)
        return 0;
    const int stream = firstStreamOf(demuxer.context, AVMEDIA_TYPE_VIDEO);
    int count = 0;
    if (stream >= 0)
        decodeAll(demuxer.context, stream, [&](AVFrame*) { ++count; return true; });
    return count;
}

double MediaExaminer::audioLevel(const QString& path)
{
    Demuxer demuxer(path);
    if (!demuxer.context)
        return 0;
    const int stream = firstStreamOf(demuxer.context, AVMEDIA_TYPE_AUDIO);
    if (stream < 0)
        return 0;
    double sum = 0;
    std::int64_t n = 0;
    decodeAll(demuxer.context, stream, [&](AVFrame* frame) {
        // Only planar float frames count, and data[0] is their first channel's plane. With no such
        // samples, n stays 0 and the result is 0.
        if (frame->format == AV_SAMPLE_FMT_FLTP) {
            const float* samples = reinterpret_cast<const float*>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples; ++i)
                sum += samples[i] * samples[i];
            n += frame->nb_samples;
        }
        return true;
    });
    return n ? std::sqrt(sum / n) : 0;
}

DecodedSound MediaExaminer::decodeSound(const QString& path)
{
    DecodedSound sound;
    Demuxer demuxer(path);
    if (!demuxer.context)
        return sound;
    const int stream = firstStreamOf(demuxer.context, AVMEDIA_TYPE_AUDIO);
    if (stream < 0)
        return sound;
    const AVRational timeBase = demuxer.context->streams[stream]->time_base;
    decodeAll(demuxer.context, stream, [&](AVFrame* frame) {
        if (frame->format != AV_SAMPLE_FMT_FLTP)
            return true;
        // The rate and start time come from the first planar float frame. Its best-effort time
        // stamp is used if set, else its pts, else the start is 0. The value is converted with the
        // stream's time base.
        if (sound.samples.empty()) {
            sound.sampleRate = frame->sample_rate;
            const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            sound.start = pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(timeBase);
        }
        const float* samples = reinterpret_cast<const float*>(frame->data[0]);
        sound.samples.insert(sound.samples.end(), samples, samples + frame->nb_samples);
        return true;
    });
    return sound;
}

namespace {

// Shared by the log callback and decodeProblems(), because FFmpeg's log callback is process-wide.
QMutex problemsMutex;
QStringList* collectedProblems = nullptr;

void collectProblem(void* object, int level, const char* format, va_list arguments)
{
    // Larger levels are less severe, so only errors and worse are kept.
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    // Starting prefix at 1 lets av_log_format_line put the context prefix on the line.
    int prefix = 1;
    av_log_format_line(object, level, format, arguments, line, sizeof line, &prefix);
    // Messages logged while no list is installed are dropped.
    if (collectedProblems)
        collectedProblems->append(QString::fromUtf8(line).trimmed());
}

} // namespace

QStringList MediaExaminer::decodeProblems(const QString& path)
{
    // The lock is held from installing the callback until the function returns, so two callers
    // never share collectedProblems.
    QMutexLocker lock(&problemsMutex);
    QStringList problems;
    collectedProblems = &problems;
    av_log_set_callback(collectProblem);
    {
        Demuxer demuxer(path);
        if (!demuxer.context) {
            problems << QStringLiteral("cannot open %1").arg(path);
        } else {
            for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
                const int stream = firstStreamOf(demuxer.context, type);
                if (stream < 0)
                    continue;
                // Rewinds to the start for each stream's pass, because the pass before it read to
                // the end of the file.
                av_seek_frame(demuxer.context, -1, 0, AVSEEK_FLAG_BACKWARD);
                Decoder decoder(demuxer.context->streams[stream]);
                AVPacket* packet = av_packet_alloc();
                AVFrame* frame = av_frame_alloc();
                int rc = 0;
                while ((rc = av_read_frame(demuxer.context, packet)) >= 0) {
                    if (packet->stream_index == stream) {
                        if (packet->flags & AV_PKT_FLAG_CORRUPT)
                            problems << QStringLiteral("corrupt packet at %1").arg(packet->pts);
                        const int sent = avcodec_send_packet(decoder.codec, packet);
                        // EAGAIN is not counted, because every packet is followed by draining the
                        // decoder's frames.
                        if (sent < 0 && sent != AVERROR(EAGAIN))
                            problems << QStringLiteral("packet at %1 refused (%2)").arg(packet->pts).arg(sent);
                        while (avcodec_receive_frame(decoder.codec, frame) >= 0)
                            av_frame_unref(frame);
                    }
                    av_packet_unref(packet);
                }
                // Any end of reading other than end of file is reported together with its code.
                if (rc != AVERROR_EOF)
                    problems << QStringLiteral("reading stopped early (%1)").arg(rc);
                // Flushing lets the decoder report damage in the frames it still holds.
                avcodec_send_packet(decoder.codec, nullptr);
                while (avcodec_receive_frame(decoder.codec, frame) >= 0)
                    av_frame_unref(frame);
                av_frame_free(&frame);
                av_packet_free(&packet);
            }
        }
    }
    // The default callback is restored and the list pointer cleared before the lock is released on
    // return.
    av_log_set_callback(av_log_default_callback);
    collectedProblems = nullptr;
    return problems;
}
